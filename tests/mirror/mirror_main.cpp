// pellix-test-mirror: a loopback HTTPS mirror of the game publisher's, Fabric's and Quilt's services
// for the browser tests of the whole road (create, prepare, launch), and of a small corner of
// Modrinth (two mods, one needing the other, and a modpack) for the content and catalogue tests.
// The game it publishes is the javac-built fake game, so an instance made from it really starts
// and talks.
//
//     pellix-test-mirror --ca-out FILE
//
// It writes the certificate authority that signed its certificate to FILE and, when ready, prints
//     pellix-test-mirror listening PORT hosts HOST,HOST,...
// Then it reads commands from standard input, one per line:
//     hold PATH     requests for PATH wait (printing "arrived PATH" as each arrives) ...
//     release PATH  ... until they are released
// and ends when standard input closes.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launch/fake_game.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "service_control.h"
#include "support/digest.h"
#include "support/temp_dir.h"
#include "support/test_network.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace pellix::testing;

const std::vector<std::string> kHosts{"piston-meta.mojang.com",  "piston-data.mojang.com",
                                      "libraries.minecraft.net", "resources.download.minecraft.net",
                                      "meta.fabricmc.net",       "maven.fabricmc.net",
                                      "meta.quiltmc.org",        "maven.quiltmc.org",
                                      "api.modrinth.com",        "cdn.modrinth.com"};

// Bodies by path (the host does not matter: every host is this one server), and held paths.
class Files {
  public:
    // Serves `body` at `path` on `host`; the {sha1, size, url} a version document names it by.
    json put(const std::string& host, const std::string& path, std::string body) {
        json entry = {{"sha1", sha1_hex(body)}, {"size", body.size()}, {"url", "https://" + host + path}};
        std::lock_guard lock(mutex_);
        bodies_[path] = std::move(body);
        return entry;
    }

    void hold(const std::string& path) { held_.hold(path); }
    void release(const std::string& path) { held_.release(path); }

    void answer(const httplib::Request& req, httplib::Response& res) {
        // A held request that its client gave up on ends with the mirror.
        held_.arrive(req.path, false, std::chrono::minutes(5));
        std::lock_guard lock(mutex_);
        const auto found = bodies_.find(req.path);
        if (found == bodies_.end()) {
            res.status = 404;
            return;
        }
        res.set_content(found->second, "application/octet-stream");
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    HeldPaths held_;
};

// The major version of the javac on PATH ("javac 17.0.15" is 17, "javac 1.8.0_412" is 8): the fake
// game is built for it, and the published versions ask for a Java of that major.
unsigned javac_major() {
    const auto javac = find_on_path("javac");
    if (!javac) throw std::runtime_error("javac not found");
    pellix::platform::SpawnOptions options;
    options.program = *javac;
    options.arguments = {"-version"};
    options.environment = pellix::platform::current_environment();
    options.stdout_stream = pellix::platform::ChildStream::pipe;
    options.stderr_stream = pellix::platform::ChildStream::pipe;
    auto child = pellix::platform::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("javac -version did not start");
    // Newer javac prints its version on standard output, javac 8 on standard error; either is one
    // short line, so reading one stream after the other cannot fill a pipe.
    std::string text;
    for (const pellix::platform::UniqueFd& stream : {child->take_stdout(), child->take_stderr()}) {
        char buffer[512];
        while (true) {
            auto got = pellix::platform::read_some(stream, buffer);
            if (!got || *got == 0) break;
            text.append(buffer, *got);
        }
    }
    (void)child->wait();
    text.erase(0, text.find("javac "));
    unsigned first = 0, second = 0;
    if (std::sscanf(text.c_str(), "javac %u.%u", &first, &second) < 1)
        throw std::runtime_error("cannot read the javac version from: " + text);
    return first == 1 ? second : first;
}

// The client jar: the fake game's classes.
std::string fake_game_jar() {
    TempDir work;
    compile_fake_game(work / "src", work / "classes");
    std::vector<ZipEntry> entries{{.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\r\n\r\n"}};
    for (const auto& entry : fs::directory_iterator(work / "classes"))
        entries.push_back(
            {.name = entry.path().filename().string(), .data = read_file(entry.path()), .deflate = true});
    return make_zip(entries);
}

// A version document of the fake game. Its game arguments keep it running until it is stopped.
json version_document(const std::string& id, const std::string& type, unsigned java_major, const json& client,
                      const json& asset_index, const json& library) {
    return {
        {"id", id},
        {"type", type},
        {"mainClass", "FakeGame"},
        {"releaseTime", "2024-08-08T12:24:45+00:00"},
        {"time", "2024-08-08T12:24:45+00:00"},
        {"minimumLauncherVersion", 21},
        {"javaVersion", {{"component", "java-runtime-delta"}, {"majorVersion", java_major}}},
        {"arguments",
         {{"game",
           {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
            "${game_directory}", "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}",
            "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}", "--userType", "${user_type}",
            "--wait"}},
          {"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}}},
        {"assetIndex", asset_index},
        {"assets", asset_index["id"]},
        {"downloads", {{"client", client}}},
        {"libraries", json::array({library})},
    };
}

// One Fabric modpack on Modrinth, "mirror-pack", whose release "pack-100" is a pack file naming the
// game and loader this mirror publishes.
void publish_modrinth_pack(Files& files) {
    const json index = {
        {"formatVersion", 1},     {"game", "minecraft"},
        {"versionId", "1.0.0"},   {"name", "Meadow Pack"},
        {"files", json::array()}, {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.5"}}}};
    const std::string pack = make_zip({{.name = "modrinth.index.json", .data = index.dump()}});
    const json file = files.put("cdn.modrinth.com", "/data/mirror-pack/pack.mrpack", pack);
    const json version = {
        {"id", "pack-100"},
        {"project_id", "mirror-pack"},
        {"version_number", "1.0.0"},
        {"game_versions", {"1.21.1"}},
        {"loaders", {"fabric"}},
        {"files",
         {{{"url", file["url"]},
           {"filename", "meadow-1.0.0.mrpack"},
           {"size", pack.size()},
           {"primary", true},
           {"hashes", {{"sha512", digest_hex(pack, EVP_sha512())}, {"sha1", file["sha1"]}}}}}}};
    files.put("api.modrinth.com", "/v2/version/pack-100", version.dump());
}

void publish(Files& files) {
    const unsigned java_major = javac_major();
    const std::string game = fake_game_jar();
    const json client =
        files.put("piston-data.mojang.com", "/v1/objects/" + sha1_hex(game) + "/client.jar", game);

    const std::string logging = make_zip({{.name = "com/mojang/logging/LogUtils.txt", .data = "logging"}});
    const std::string logging_path = "com/mojang/logging/1.2.7/logging-1.2.7.jar";
    json library = {
        {"name", "com.mojang:logging:1.2.7"},
        {"downloads", {{"artifact", files.put("libraries.minecraft.net", "/" + logging_path, logging)}}}};
    library["downloads"]["artifact"]["path"] = logging_path;

    json objects = json::object();
    for (const auto& [name, body] : std::map<std::string, std::string>{{"icons/icon_16x16.png", "icon 16"},
                                                                       {"minecraft/lang/en_us.json", "{}"},
                                                                       {"sounds.json", "{\"a\":1}"}}) {
        const std::string hash = sha1_hex(body);
        files.put("resources.download.minecraft.net", "/" + hash.substr(0, 2) + "/" + hash, body);
        objects[name] = {{"hash", hash}, {"size", body.size()}};
    }
    const std::string index = json{{"objects", objects}}.dump();
    json asset_index =
        files.put("piston-meta.mojang.com", "/v1/packages/" + sha1_hex(index) + "/17.json", index);
    asset_index["id"] = "17";
    asset_index["totalSize"] = 20;

    json versions = json::array();
    for (const auto& [id, type] : std::vector<std::pair<std::string, std::string>>{
             {"24w33a", "snapshot"}, {"1.21.1", "release"}, {"b1.7.3", "old_beta"}, {"1.20.1", "release"}}) {
        const std::string document =
            version_document(id, type, java_major, client, asset_index, library).dump();
        json entry = files.put("piston-meta.mojang.com",
                               "/v1/packages/" + sha1_hex(document) + "/" + id + ".json", document);
        versions.push_back({{"id", id},
                            {"type", type},
                            {"url", entry["url"]},
                            {"time", "2024-08-08T12:24:45+00:00"},
                            {"releaseTime", "2024-08-08T12:24:45+00:00"},
                            {"sha1", entry["sha1"]},
                            {"complianceLevel", 1}});
    }
    files.put(
        "piston-meta.mojang.com", "/mc/game/version_manifest_v2.json",
        json{{"latest", {{"release", "1.21.1"}, {"snapshot", "24w33a"}}}, {"versions", versions}}.dump());

    // Fabric and Quilt list 1.21.1 and 1.20.1; only 1.21.1 has loader versions. Fabric's loader
    // profile starts the fake game too.
    const std::string games = R"([{"version":"1.21.1","stable":true},{"version":"1.20.1","stable":true}])";
    files.put("meta.fabricmc.net", "/v2/versions/game", games);
    files.put("meta.quiltmc.org", "/v3/versions/game", games);
    files.put(
        "meta.fabricmc.net", "/v2/versions/loader/1.21.1",
        R"([{"loader":{"version":"0.16.5","stable":true}},{"loader":{"version":"0.15.11","stable":true}}])");
    files.put("meta.fabricmc.net", "/v2/versions/loader/1.20.1", "[]");
    files.put("meta.quiltmc.org", "/v3/versions/loader/1.21.1", R"([{"loader":{"version":"0.26.4"}}])");
    files.put("meta.quiltmc.org", "/v3/versions/loader/1.20.1", "[]");

    const std::string loader = make_zip({{.name = "fabric.mod.json", .data = R"({"id":"fabricloader"})"}});
    const std::string loader_path = "net/fabricmc/fabric-loader/0.16.5/fabric-loader-0.16.5.jar";
    const json loader_entry = files.put("maven.fabricmc.net", "/" + loader_path, loader);
    const std::string intermediary =
        make_zip({{.name = "mappings/mappings.tiny", .data = "v1\tofficial\tintermediary\n"}});
    files.put("maven.fabricmc.net", "/net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar",
              intermediary);
    const json profile = {
        {"id", "fabric-loader-0.16.5-1.21.1"},
        {"inheritsFrom", "1.21.1"},
        {"releaseTime", "2024-08-08T12:24:45+00:00"},
        {"time", "2024-08-08T12:24:45+00:00"},
        {"type", "release"},
        {"mainClass", "FakeGame"},
        {"arguments",
         {{"game", json::array()}, {"jvm", json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}}},
        {"libraries",
         {{{"name", "net.fabricmc:intermediary:1.21.1"}, {"url", "https://maven.fabricmc.net/"}},
          {{"name", "net.fabricmc:fabric-loader:0.16.5"},
           {"url", "https://maven.fabricmc.net/"},
           {"sha1", loader_entry["sha1"]},
           {"size", loader_entry["size"]}}}}};
    files.put("meta.fabricmc.net", "/v2/versions/loader/1.21.1/0.16.5/profile/json", profile.dump());
}

// Two Fabric mods for 1.21.1 on Modrinth, each with one release: "mirror-sodium" needs
// "mirror-lib". The hash lookup knows no file.
void publish_modrinth(Files& files) {
    struct Mod {
        std::string project;
        std::string version;
        std::string mod_id;
        json dependencies;
    };
    const std::vector<Mod> mods{
        {"mirror-lib", "lib-100", "mirrorlib", json::array()},
        {"mirror-sodium", "sodium-100", "mirrorsodium",
         json::array({{{"project_id", "mirror-lib"}, {"dependency_type", "required"}}})},
    };
    for (const Mod& mod : mods) {
        const std::string jar = make_zip(
            {{.name = "fabric.mod.json",
              .data =
                  json{{"schemaVersion", 1}, {"id", mod.mod_id}, {"name", mod.mod_id}, {"version", "1.0.0"}}
                      .dump()}});
        const std::string filename = mod.project + "-1.0.0.jar";
        const json file = files.put("cdn.modrinth.com", "/data/" + mod.project + "/" + filename, jar);
        const json version = {
            {"id", mod.version},
            {"project_id", mod.project},
            {"name", "1.0.0"},
            {"version_number", "1.0.0"},
            {"version_type", "release"},
            {"game_versions", {"1.21.1"}},
            {"loaders", {"fabric"}},
            {"date_published", "2024-08-01T00:00:00Z"},
            {"dependencies", mod.dependencies},
            {"files",
             {{{"url", file["url"]},
               {"filename", filename},
               {"size", jar.size()},
               {"primary", true},
               {"hashes", {{"sha512", digest_hex(jar, EVP_sha512())}, {"sha1", file["sha1"]}}}}}}};
        files.put("api.modrinth.com", "/v2/project/" + mod.project,
                  json{{"id", mod.project},
                       {"slug", mod.project},
                       {"title", mod.mod_id},
                       {"project_type", "mod"},
                       {"client_side", "required"},
                       {"loaders", {"fabric"}}}
                      .dump());
        files.put("api.modrinth.com", "/v2/project/" + mod.project + "/version",
                  json::array({version}).dump());
        files.put("api.modrinth.com", "/v2/version/" + mod.version, version.dump());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--ca-out") {
        std::fprintf(stderr, "usage: pellix-test-mirror --ca-out FILE\n");
        return 2;
    }
    Files files;
    try {
        publish(files);
        publish_modrinth(files);
        publish_modrinth_pack(files);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pellix-test-mirror: %s\n", error.what());
        return 1;
    }
    if (!write_authority("pellix-test-mirror", argv[2])) return 1;

    TestHttpsServer server(kHosts);
    server.server().new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.server().Get(
        ".*", [&files](const httplib::Request& req, httplib::Response& res) { files.answer(req, res); });
    server.server().Post("/v2/version_files", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    serve_control_lines("pellix-test-mirror", static_cast<unsigned>(server.port()), kHosts, files);
    // Held requests may still wait on the server's threads.
    std::fflush(nullptr);
    ::_exit(0);
}
