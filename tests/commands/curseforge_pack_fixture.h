#pragma once

// CurseForge packs built in the test the way real ones look: a pack zip with manifest.json naming
// mods, a resource pack and a shader pack by project and file id, and override trees; the records
// of the pack and of every file on a loopback CurseForge API, and the bytes on its CDN.

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "modpack_fixture.h"
#include "support/zip_writer.h"

namespace pellix::testing::curseforge_packs {

using nlohmann::json;
using namespace pellix::testing::modpack_commands;

inline constexpr std::string_view kKey = "test-curseforge-key";

struct CurseForgeFile {
    std::uint32_t project = 0;
    std::uint32_t file = 0;
    std::string name;  // the file name
    std::string body;
    int class_id = 6;
    json required = true;  // the manifest entry's `required`; null leaves it out
};

struct CurseForgePack {
    std::uint32_t project = 1000;
    std::uint32_t file = 2000;
    std::string display = "Adventure 1.0.0";
    std::string date = "2024-01-01T00:00:00Z";
    std::string loader_id = "fabric-0.15.0";  // empty: a vanilla pack, no primary loader
    std::vector<CurseForgeFile> files;
    std::vector<ZipEntry> entries;  // overrides and anything else besides manifest.json

    std::string id() const { return fmt::format("curseforge-{}-{}", project, file); }

    json manifest() const {
        json listed = json::array();
        for (const CurseForgeFile& file : files) {
            json entry = {{"projectID", file.project}, {"fileID", file.file}};
            if (!file.required.is_null()) entry["required"] = file.required;
            listed.push_back(std::move(entry));
        }
        json loaders = json::array({{{"id", "forge-47.2.0"}, {"primary", false}}});
        if (!loader_id.empty()) loaders.push_back({{"id", loader_id}, {"primary", true}});
        return {{"manifestType", "minecraftModpack"},
                {"manifestVersion", 1},
                {"name", "Adventure"},
                {"version", display},
                {"minecraft", {{"version", "1.20.1"}, {"modLoaders", std::move(loaders)}}},
                {"files", std::move(listed)},
                {"overrides", "overrides"}};
    }

    std::string zip() const {
        std::vector<ZipEntry> all{{"manifest.json", manifest().dump(2), true}};
        all.insert(all.end(), entries.begin(), entries.end());
        return make_zip(all);
    }

    // The CurseForge file record of the pack file, as the listing and the file request give it.
    json record(const std::string& archive) const {
        return {
            {"id", file},
            {"modId", project},
            {"fileName", fmt::format("adventure-{}.zip", file)},
            {"displayName", display},
            {"releaseType", 1},
            {"fileDate", date},
            {"gameVersions", loader_id.empty() ? json::array({"1.20.1"}) : json::array({"1.20.1", "Fabric"})},
            {"downloadUrl", fmt::format("https://edge.forgecdn.net/files/pack/{}.zip", file)},
            {"hashes",
             {{{"algo", 2}, {"value", std::string(32, 'f')}}, {{"algo", 1}, {"value", sha1_hex(archive)}}}},
            {"fileLength", archive.size()}};
    }
};

// A pack of three mods, a resource pack and a shader pack, with configs in its overrides and an
// override that replaces one of the mods.
inline CurseForgePack adventure_pack() {
    CurseForgePack pack;
    pack.files = {{100, 1100, "alpha.jar", pattern_bytes(1800, 31)},
                  {101, 1101, "beta.jar", pattern_bytes(1900, 32)},
                  {102, 1102, "gamma.jar", pattern_bytes(2000, 33)},
                  {103, 1103, "Faithful.zip", pattern_bytes(1200, 34), 12},
                  {104, 1104, "Complementary.zip", pattern_bytes(1300, 35), 6552},
                  {105, 1105, "optional.jar", pattern_bytes(500, 36), 6, false}};
    pack.entries = {{"overrides/config/adventure.toml", "difficulty = \"normal\"\n", true},
                    {"overrides/options.txt", "renderDistance:10\n", true},
                    {"overrides/mods/gamma.jar", pattern_bytes(2100, 37), true}};
    return pack;
}

inline std::string cdn_path(const CurseForgeFile& file) {
    return fmt::format("/files/{}/{}", file.file, file.name);
}

// The dispatcher of the pack tests with the CurseForge API on loopback, reached directly with a
// key from the backend's environment.
class CurseForgePackTest : public ModpackCommandsTest {
  protected:
    CurseForgePackTest() {
        network->map(api.server());
        endpoints.curseforge_proxy.clear();
        options.endpoints = &endpoints;
        environment.set("PELLIX_CURSEFORGE_API_KEY", std::string(kKey));
    }

    // The file's project and file records on the API and its bytes on the CDN.
    void publish_file(const CurseForgeFile& file) {
        api.set(fmt::format("/v1/mods/{}", file.project),
                {{"data",
                  {{"id", file.project},
                   {"name", "Project " + std::to_string(file.project)},
                   {"classId", file.class_id},
                   {"allowModDistribution", true},
                   {"logo",
                    {{"url", fmt::format("https://media.forgecdn.net/avatars/{}.png", file.project)}}}}}});
        const std::string url = mirror.put("edge.forgecdn.net", cdn_path(file), file.body);
        api.set(fmt::format("/v1/mods/{}/files/{}", file.project, file.file),
                {{"data",
                  {{"id", file.file},
                   {"modId", file.project},
                   {"fileName", file.name},
                   {"downloadUrl", url},
                   {"hashes", {{{"algo", 1}, {"value", sha1_hex(file.body)}}}},
                   {"fileLength", file.body.size()}}}});
    }

    // The pack's project, its file and every file it lists; answers the archive.
    std::string publish(const CurseForgePack& pack) {
        for (const CurseForgeFile& file : pack.files)
            publish_file(file);
        const std::string archive = pack.zip();
        mirror.put("edge.forgecdn.net", fmt::format("/files/pack/{}.zip", pack.file), archive);
        api.set(fmt::format("/v1/mods/{}", pack.project),
                {{"data",
                  {{"id", pack.project},
                   {"name", "Adventure"},
                   {"classId", 4471},
                   {"logo", {{"url", "https://media.forgecdn.net/avatars/pack.png"}}}}}});
        api.set(fmt::format("/v1/mods/{}/files/{}", pack.project, pack.file),
                {{"data", pack.record(archive)}});
        return archive;
    }

    pellix::testing::RecordingResponder::Answer install(const CurseForgePack& pack) {
        return call("install_curseforge_pack",
                    {{"projectId", pack.project}, {"fileId", pack.file}, {"versionId", "ignored"}});
    }

    std::size_t requests_for(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& seen : api.requests())
            count += seen.path == path ? 1 : 0;
        return count;
    }

    pellix::testing::FakeCurseForgeService api{"api.curseforge.com"};
    pellix::net::Endpoints endpoints;
};

}  // namespace pellix::testing::curseforge_packs
