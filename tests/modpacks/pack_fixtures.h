#pragma once

// Modrinth packs built in the test from the shapes of real ones: an index listing mods, resource
// packs and shader packs on Modrinth's CDN, override trees with configs and resource packs, and
// the Modrinth version that names the archive, all served by the loopback mirror.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "game/prepare_fixtures.h"
#include "support/digest.h"
#include "support/zip_writer.h"

namespace pellix::testing {

inline const std::vector<std::string> kModrinthHosts = {"api.modrinth.com", "cdn.modrinth.com"};

inline std::string sha512_hex(std::string_view bytes) {
    return digest_hex(bytes, EVP_sha512());
}

// One file of the pack index.
struct PackFile {
    std::string path;
    std::string body = {};
    std::optional<std::string> client = std::nullopt;  // env.client; none: no env at all
    bool sha1_only = false;
};

struct Pack {
    std::string project = "AbCd1234";
    std::string version = "XyZ98765";
    std::string name = "Test Pack";
    std::string version_id = "1.0.0";
    nlohmann::json dependencies = {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}};
    std::vector<PackFile> files;
    // Everything the archive holds besides its index (override trees among them).
    std::vector<ZipEntry> entries;

    std::string file_url(const PackFile& file) const {
        return fmt::format("https://cdn.modrinth.com/data/{}/files/{}", project, file.path);
    }
    std::string file_path(const PackFile& file) const {
        return fmt::format("/data/{}/files/{}", project, file.path);
    }
    std::string archive_path() const {
        return fmt::format("/data/{}/versions/{}/pack.mrpack", project, version);
    }

    nlohmann::json index() const {
        nlohmann::json files_json = nlohmann::json::array();
        for (const PackFile& file : files) {
            nlohmann::json hashes = {{"sha1", sha1_hex(file.body)}};
            if (!file.sha1_only) hashes["sha512"] = sha512_hex(file.body);
            nlohmann::json entry = {{"path", file.path},
                                    {"hashes", hashes},
                                    {"downloads", {file_url(file)}},
                                    {"fileSize", file.body.size()}};
            if (file.client) entry["env"] = {{"client", *file.client}, {"server", "required"}};
            files_json.push_back(std::move(entry));
        }
        return {{"formatVersion", 1},
                {"game", "minecraft"},
                {"versionId", version_id},
                {"name", name},
                {"files", std::move(files_json)},
                {"dependencies", dependencies}};
    }

    // The archive with `index_text` as its index (the pack's own index when empty).
    std::string mrpack(const std::string& index_text = {}) const {
        std::vector<ZipEntry> all{
            {"modrinth.index.json", index_text.empty() ? index().dump(2) : index_text, true}};
        all.insert(all.end(), entries.begin(), entries.end());
        return make_zip(all);
    }
};

// A pack the way real ones look: `mods` jars of a few hundred KiB, resource and shader packs, a
// server-only mod the client skips, configs and a resource pack in the overrides, and a client
// override that replaces a common one.
inline Pack realistic_pack(const std::string& loader_key, const std::string& loader_version, int mods,
                           const std::string& project = "AbCd1234") {
    Pack pack;
    pack.project = project;
    pack.dependencies = {{"minecraft", "1.20.1"}, {loader_key, loader_version}};
    for (int i = 0; i < mods; ++i) {
        PackFile file{fmt::format("mods/mod-{:03}.jar", i), pattern_bytes(2000 + 37 * i, 100 + i)};
        if (i % 7 == 3) file.client = "optional";
        if (i % 11 == 5) file.client = "required";
        if (i % 13 == 6) file.sha1_only = true;
        pack.files.push_back(std::move(file));
    }
    pack.files.push_back({"mods/server-only.jar", pattern_bytes(900, 7), "unsupported"});
    pack.files.push_back({"resourcepacks/Faithful.zip", pattern_bytes(4000, 8)});
    pack.files.push_back({"shaderpacks/Complementary.zip", pattern_bytes(3000, 9)});
    pack.entries = {
        {"overrides/", ""},
        {"overrides/config/", ""},
        {"overrides/config/sodium-options.json", R"({"quality":{"weather":"FAST"}})", true},
        {"overrides/config/modmenu.toml", "count_libraries = true\n", true},
        {"overrides/options.txt", "renderDistance:8\n", true},
        {"overrides/resourcepacks/PackOverlay.zip", pattern_bytes(1500, 10), true},
        {"overrides/mods/extra-bundled.jar", pattern_bytes(800, 11)},
        {"client-overrides/options.txt", "renderDistance:12\n", true},
        {"server-overrides/server.properties", "motd=hi\n"},
    };
    for (int i = 0; i < 40; ++i)
        pack.entries.push_back({fmt::format("overrides/config/mod-{:03}.toml", i),
                                fmt::format("enabled = {}\n", i % 2 == 0), true});
    return pack;
}

// Serves the pack's files, its archive and its Modrinth version on the mirror. Answers the archive.
inline std::string publish_pack(Mirror& mirror, const Pack& pack, std::string archive = {}) {
    if (archive.empty()) archive = pack.mrpack();
    for (const PackFile& file : pack.files)
        mirror.put("cdn.modrinth.com", pack.file_path(file), file.body);
    mirror.put("cdn.modrinth.com", pack.archive_path(), archive);
    const nlohmann::json version = {
        {"id", pack.version},
        {"project_id", pack.project},
        {"files",
         {{{"url", "https://cdn.modrinth.com/data/other/readme.zip"},
           {"filename", "readme.zip"},
           {"primary", true},
           {"hashes", {{"sha1", std::string(40, '0')}}},
           {"size", nullptr}},
          {{"url", "https://cdn.modrinth.com" + pack.archive_path()},
           {"filename", "pack.mrpack"},
           {"primary", false},
           {"hashes", {{"sha512", sha512_hex(archive)}, {"sha1", sha1_hex(archive)}}},
           {"size", archive.size()}}}}};
    mirror.put("api.modrinth.com", "/v2/version/" + pack.version, version.dump());
    return archive;
}

}  // namespace pellix::testing
