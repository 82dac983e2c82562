// Modrinth packs through the command layer, as the interface drives them: install_modpack from the
// Modrinth API and CDN on loopback, and the .mrpack preview and import, each ending in the real
// preparation of the game and its loader (Fabric, Quilt, Forge or NeoForge) from the game mirror.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.h"
#include "commands/command_services.h"
#include "commands/program_steps.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "dispatch_fixture.h"
#include "game/loader_fixtures.h"
#include "modpacks/pack_fixtures.h"
#include "support/memory_credential_store.h"
#include "support/scripted_dialogs.h"

namespace {

using nlohmann::json;
using pellix::testing::Pack;
using pellix::testing::pattern_bytes;
using pellix::testing::served;
using pellix::testing::sha1_hex;
namespace core = pellix::core;
namespace fs = std::filesystem;

constexpr std::string_view kTask = "c56a4180-65aa-42ec-a945-5fd21dec0538";
constexpr std::string_view kRequest = "7d444840-9dc0-11d1-b245-5ffdce74fad2";

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An official installer for `version` that writes the patched client jar the way Forge's and
// NeoForge's do, built with javac.
std::string official_installer(const std::string& profile_version, const std::string& generated) {
    const pellix::testing::TempDir build;
    const std::string source = R"(
import java.nio.file.*;
public class Installer {
    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !args[0].equals("--installClient")) System.exit(2);
        Path out = Paths.get(args[1]).resolve("libraries/)" +
                               generated + R"(");
        Files.createDirectories(out.getParent());
        Files.write(out, "patched client jar".getBytes("UTF-8"));
    }
}
)";
    const json profile = {{"spec", 1},
                          {"profile", "forge"},
                          {"version", profile_version},
                          {"minecraft", "1.20.1"},
                          {"json", "/version.json"},
                          {"libraries", json::array()},
                          {"processors", json::array()}};
    const json version = {
        {"id", profile_version},
        {"inheritsFrom", "1.20.1"},
        {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
        {"arguments", {{"game", {"--launchTarget", "forgeclient"}}, {"jvm", json::array()}}},
        {"libraries",
         {{{"name", "generated:client:1"},
           {"downloads",
            {{"artifact",
              {{"path", generated},
               {"url", ""},
               {"sha1", sha1_hex("patched client jar")},
               {"size", 18}}}}}}}}};
    pellix::testing::write_test_zip(
        build / "installer.jar",
        {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
         {"Installer.class", pellix::testing::compile_java_class("Installer", source)},
         {"install_profile.json", profile.dump()},
         {"version.json", version.dump()}});
    return read(build / "installer.jar");
}

class ModpackCommandsTest : public ::testing::Test {
  protected:
    ModpackCommandsTest() {
        network->map(mirror.server());
        core::BackendOptions backend_options;
        backend_options.data_dir = data.path() / "Pellix";
        backend_options.events = &events;
        backend_options.credential_store = &credentials;
        pellix::net::use_http_clients(backend_options, network);
        backend = core::Backend::create(std::move(backend_options)).value();
        backend->state.lock()->settings.concurrency = 8;
        options.java_search =
            pellix::java::JavaSearchEnvironment{std::nullopt, std::nullopt, {{"/usr/lib/jvm", 3}}};
        options.prepare_version = pellix::commands::make_prepare_version_step(runtime, options);
        options.file_dialogs = &dialogs;
        publish_game();
        dispatcher = std::make_unique<pellix::app::Dispatcher>(
            pellix::app::AppServices{shell, runtime, material, backend, &options});
    }

    // 1.20.1 with one library and one asset, and the four loaders' metadata, libraries and installers.
    void publish_game() {
        const std::string asset = pattern_bytes(300, 52);
        const std::string asset_hash = sha1_hex(asset);
        mirror.put("resources.download.minecraft.net", "/" + asset_hash.substr(0, 2) + "/" + asset_hash,
                   asset);
        json index =
            served(mirror, "piston-meta.mojang.com", "/v1/packages/i/5.json",
                   json{{"objects", {{"icons/icon.png", {{"hash", asset_hash}, {"size", 300}}}}}}.dump());
        index["id"] = "5";
        json library = served(mirror, "libraries.minecraft.net",
                              "/com/mojang/logging/1.1.1/logging-1.1.1.jar", pattern_bytes(400, 53));
        library["path"] = "com/mojang/logging/1.1.1/logging-1.1.1.jar";
        const json version = {
            {"id", "1.20.1"},
            {"type", "release"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"arguments", {{"game", json::array()}, {"jvm", {"-cp", "${classpath}"}}}},
            {"assetIndex", index},
            {"assets", "5"},
            {"downloads",
             {{"client", served(mirror, "piston-data.mojang.com", "/client.jar", pattern_bytes(1500, 51))}}},
            {"javaVersion", {{"majorVersion", 17}}},
            {"libraries", {{{"name", "com.mojang:logging:1.1.1"}, {"downloads", {{"artifact", library}}}}}}};
        json entry = served(mirror, "piston-meta.mojang.com", "/v1/packages/v/1.20.1.json", version.dump());
        entry["id"] = "1.20.1";
        entry["type"] = "release";
        mirror.put("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json",
                   json{{"versions", {entry}}}.dump());

        const std::string fabric_jar = pattern_bytes(880, 43);
        mirror.put("maven.fabricmc.net", "/net/fabricmc/fabric-loader/0.15.0/fabric-loader-0.15.0.jar",
                   fabric_jar);
        mirror.put("maven.fabricmc.net", "/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
                   pattern_bytes(520, 42));
        mirror.put("maven.quiltmc.org",
                   "/repository/release/org/quiltmc/quilt-loader/0.23.0/quilt-loader-0.23.0.jar",
                   pattern_bytes(910, 44));
        const json fabric = {
            {"id", "fabric-loader-0.15.0-1.20.1"},
            {"inheritsFrom", "1.20.1"},
            {"type", "release"},
            {"mainClass", "net.fabricmc.loader.impl.launch.knot.KnotClient"},
            {"libraries",
             {{{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", "https://maven.fabricmc.net/"}},
              {{"name", "net.fabricmc:fabric-loader:0.15.0"},
               {"url", "https://maven.fabricmc.net/"},
               {"sha1", sha1_hex(fabric_jar)},
               {"size", fabric_jar.size()}}}}};
        mirror.put("meta.fabricmc.net", "/v2/versions/loader/1.20.1/0.15.0/profile/json", fabric.dump());
        const json quilt = {
            {"id", "quilt-loader-0.23.0-1.20.1"},
            {"inheritsFrom", "1.20.1"},
            {"type", "release"},
            {"mainClass", "org.quiltmc.loader.impl.launch.knot.KnotClient"},
            {"libraries",
             {{{"name", "org.quiltmc:quilt-loader:0.23.0"},
               {"url", "https://maven.quiltmc.org/repository/release/"}},
              {{"name", "net.fabricmc:intermediary:1.20.1"}, {"url", "https://maven.fabricmc.net/"}}}}};
        mirror.put("meta.quiltmc.org", "/v3/versions/loader/1.20.1/0.23.0/profile/json", quilt.dump());

        for (const auto& [host, path, profile, generated] :
             {std::tuple<std::string, std::string, std::string, std::string>{
                  "maven.minecraftforge.net",
                  "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
                  "1.20.1-forge-47.2.0",
                  "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar"},
              {"maven.neoforged.net", "/releases/net/neoforged/forge/47.1.106/forge-47.1.106-installer.jar",
               "1.20.1-forge-47.1.106",
               "net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-client.jar"}}) {
            const std::string jar = official_installer(profile, generated);
            mirror.put(host, path, jar);
            mirror.put(host, path + ".sha1", sha1_hex(jar));
        }
    }

    std::shared_ptr<pellix::testing::RecordingResponder> start(std::string command, json args) {
        auto responder = std::make_shared<pellix::testing::RecordingResponder>();
        EXPECT_TRUE(dispatcher->invoke_handler(pellix::webview::InvokeCall{
            std::move(command), pellix::webview::InvokePayload(std::move(args)), "main", responder}));
        return responder;
    }
    pellix::testing::RecordingResponder::Answer call(std::string command, json args = json::object()) {
        return start(std::move(command), std::move(args))->wait();
    }
    static std::string error_text(const pellix::testing::RecordingResponder::Answer& answer) {
        if (answer.ok) return "";
        const json value = answer.json();
        return value.value("code", "") + ": " + value.value("message", "");
    }
    json install_args(const Pack& pack) const {
        return {
            {"projectId", pack.project}, {"versionId", pack.version}, {"name", "My Pack"}, {"taskId", kTask}};
    }
    bool catalogued(std::string_view id) {
        auto state = backend->state.lock();
        return std::ranges::any_of(state->instance_catalog,
                                   [&](const core::Instance& i) { return i.id == id; });
    }
    fs::path instances() const { return backend->data_dir / "instances"; }

    pellix::testing::TempDir data;
    pellix::testing::RecordingEventSink events;
    pellix::testing::MemoryCredentialStore credentials;
    pellix::testing::Mirror mirror{pellix::testing::kModrinthHosts};
    std::shared_ptr<pellix::testing::TestNetwork> network = std::make_shared<pellix::testing::TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    pellix::testing::ScriptedDialogs dialogs;
    pellix::commands::CommandOptions options;
    pellix::testing::FakeShell shell;
    pellix::app::ShellMaterialEffects material{shell};
    std::unique_ptr<pellix::app::Dispatcher> dispatcher;
    core::Runtime runtime;
};

TEST_F(ModpackCommandsTest, InstallsPacksOfEveryLoaderReadyToPlay) {
    struct Case {
        std::string key;
        std::string version;
        std::string loader;
        std::string project;
    };
    const std::vector<Case> cases = {{"fabric-loader", "0.15.0", "fabric", "FabricPk"},
                                     {"quilt-loader", "0.23.0", "quilt", "QuiltPk1"},
                                     {"forge", "47.2.0", "forge", "ForgePk1"},
                                     {"neoforge", "47.1.106", "neoforge", "NeoPack1"}};
    for (const Case& c : cases) {
        const Pack pack = pellix::testing::realistic_pack(c.key, c.version, 240, c.project);
        publish_pack(mirror, pack);
        events.clear();
        json args = install_args(pack);
        args.erase("taskId");
        const auto answer = call("install_modpack", args);
        ASSERT_TRUE(answer.ok) << c.loader << " " << error_text(answer);
        const std::string id = pack.project + "-" + pack.version;
        const fs::path folder = instances() / id;
        EXPECT_EQ(answer.json(), folder.string()) << c.loader;

        const core::Instance instance = core::load_instance(*backend, id).value();
        EXPECT_EQ(instance.status, "ready") << c.loader;
        EXPECT_EQ(instance.loader, c.loader);
        EXPECT_EQ(instance.loader_version, c.version);
        EXPECT_EQ(instance.minecraft, "1.20.1");
        EXPECT_TRUE(catalogued(id)) << c.loader;
        EXPECT_TRUE(fs::is_regular_file(folder / "runtime.json")) << c.loader;
        EXPECT_EQ(read(folder / "options.txt"), "renderDistance:12\n");
        EXPECT_EQ(read(folder / "mods/mod-239.jar"), pack.files[239].body);
        EXPECT_FALSE(fs::exists(folder / "mods/server-only.jar"));
        EXPECT_FALSE(fs::exists(folder / "server.properties"));
        EXPECT_EQ(json::parse(read(folder / "pack-content-files.json")).size(), 240u + 2u + 1u + 1u)
            << c.loader;

        // The exact percent sequence: four reports per file the client downloads (all but the
        // server-only mod).
        const int total = static_cast<int>(pack.files.size()) - 1;
        std::vector<double> percents;
        for (const auto& event : events.named("install-progress"))
            percents.push_back(event.json()["percent"]);
        std::vector<double> expected{0, 2, 5, 7};
        for (int k = 0; k < total; ++k)
            for (int r = 0; r < 4; ++r)
                expected.push_back(10.0 + 78.0 * k / total);
        for (double p : {90.0, 94.0, 97.0, 98.0})
            expected.push_back(p);
        EXPECT_EQ(percents, expected) << c.loader;
        const json last_task = events.named("activity-task").back().json();
        EXPECT_EQ(last_task.value("status", ""), "completed");
        EXPECT_EQ(last_task.value("provider", ""), "modrinth");
        EXPECT_EQ(entries(instances()).size(), static_cast<std::size_t>(&c - cases.data() + 1)) << c.loader;
    }
}

TEST_F(ModpackCommandsTest, ReinstallingPreparesTheExistingFolderWithoutDownloads) {
    const Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 20);
    publish_pack(mirror, pack);
    ASSERT_TRUE(call("install_modpack", install_args(pack)).ok);
    events.clear();
    json again = install_args(pack);
    again["taskId"] = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";
    const auto answer = call("install_modpack", again);
    ASSERT_TRUE(answer.ok) << error_text(answer);
    EXPECT_TRUE(events.named("install-progress").empty());
    EXPECT_EQ(mirror.log.count(pack.archive_path()), 1);
    EXPECT_EQ(mirror.log.count(pack.file_path(pack.files[0])), 1);
}

TEST_F(ModpackCommandsTest, FailuresAndCancelsLeaveNoFolderNoJournalAndNoRecord) {
    Pack pack = pellix::testing::realistic_pack("fabric-loader", "0.15.0", 30);
    publish_pack(mirror, pack);
    // A wrong file: the checksum fails after its retries.
    mirror.put("cdn.modrinth.com", pack.file_path(pack.files[4]),
               pattern_bytes(pack.files[4].body.size(), 1));
    auto answer = call("install_modpack", install_args(pack));
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(error_text(answer), "modpack: [verify_hashes] Downloaded file checksum mismatch");
    const json failure = events.named("install-progress").back().json();
    EXPECT_EQ(failure.value("status", ""), "failure");
    EXPECT_EQ(failure.value("stage", ""), "verify_hashes");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(pack.project + "-" + pack.version));
    EXPECT_FALSE(core::has_busy_marks(*backend));

    // A cancel while the files download.
    publish_pack(mirror, pack);
    std::atomic<bool> reached{false};
    mirror.hook(pack.file_path(pack.files[10]), [&] {
        reached = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    json args = install_args(pack);
    args["taskId"] = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";
    auto responder = start("install_modpack", args);
    while (!reached)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(call("cancel_operation", {{"id", "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d"}}).ok);
    answer = responder->wait();
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(error_text(answer), "cancelled: [cancelled] Operation cancelled");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(pack.project + "-" + pack.version));

    // A refused id is answered by the installer before any request.
    json bad = install_args(pack);
    bad["versionId"] = "1.0";
    bad.erase("taskId");
    EXPECT_EQ(error_text(call("install_modpack", bad)),
              "modpack: [fetch_version] Invalid project or version ID");
    EXPECT_EQ(mirror.log.count("/v2/version/1.0"), 0);
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
}

TEST_F(ModpackCommandsTest, ImportsAPreviewedFileAndRefusesOneThatChanged) {
    const Pack pack = pellix::testing::realistic_pack("quilt-loader", "0.23.0", 25);
    const std::string archive = publish_pack(mirror, pack);
    const fs::path source = data.path() / "Downloads" / "My Pack.mrpack";
    fs::create_directories(source.parent_path());
    std::ofstream(source, std::ios::binary) << archive;

    dialogs.choose(source);
    const auto preview = call("choose_mrpack_file");
    ASSERT_TRUE(preview.ok) << error_text(preview);
    const json shown = preview.json();
    EXPECT_EQ(shown.dump(), json::parse(preview.text).dump());
    EXPECT_EQ(preview.text.substr(0, 9), "{\"path\":\"");
    EXPECT_EQ(shown["loader"], "quilt");
    EXPECT_EQ(shown["files"], 27);
    EXPECT_EQ(shown["sha256"], pellix::testing::sha256_hex(archive));
    EXPECT_EQ(shown["archive_bytes"], archive.size());

    // The file changed after the preview: refused, nothing left.
    std::ofstream(source, std::ios::binary | std::ios::app) << " ";
    json args = {{"path", source.string()},
                 {"expectedHash", shown["sha256"]},
                 {"name", "  Imported  "},
                 {"requestId", kRequest},
                 {"taskId", kTask}};
    auto answer = call("import_mrpack", args);
    EXPECT_EQ(error_text(answer), "mrpack_changed: The archive changed after preview. Choose it again.");
    EXPECT_EQ(entries(instances()), std::vector<std::string>{});
    EXPECT_FALSE(catalogued(kRequest));

    std::ofstream(source, std::ios::binary | std::ios::trunc) << archive;
    args["taskId"] = "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d";
    answer = call("import_mrpack", args);
    ASSERT_TRUE(answer.ok) << error_text(answer);
    const json record = answer.json();
    EXPECT_EQ(record["name"], "Imported");
    EXPECT_EQ(record["provider"], "mrpack");
    EXPECT_EQ(record["loader"], "quilt");
    EXPECT_EQ(record["status"], "ready");
    const fs::path folder = instances() / std::string(kRequest);
    for (const char* file :
         {"instance.json", "modrinth.index.json", "mrpack-source.json", "provider-files.json",
          "pack-content-files.json", "runtime.json", "saves", "logs"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_FALSE(fs::exists(folder / "input.mrpack"));
    EXPECT_EQ(json::parse(read(folder / "provider-files.json")).size(), 27u);
    EXPECT_EQ(json::parse(read(folder / "mrpack-source.json"))["sha256"], shown["sha256"]);
    EXPECT_EQ(read(folder / "options.txt"), "renderDistance:12\n");
    EXPECT_TRUE(catalogued(kRequest));
    EXPECT_EQ(entries(instances()), std::vector<std::string>{std::string(kRequest)});

    // Nothing chosen answers null; the dialog offers only Modrinth packs.
    dialogs.cancel();
    EXPECT_EQ(call("choose_mrpack_file").text, "null");
    ASSERT_EQ(dialogs.shown_filters.size(), 2u);
    EXPECT_EQ(dialogs.shown_filters[0][0].name, "Modrinth pack");
    EXPECT_EQ(dialogs.shown_filters[0][0].extensions, std::vector<std::string>{"mrpack"});
}

}  // namespace
