/*
 * Lets a test send commands through the dispatcher and then look at the answers, the events, the
 * files and the requests that the mirror saw. The constructor maps the network to the mirror,
 * opens the backend, fills the command options, publishes the game files and builds the dispatcher
 * last, since it takes all of them. Tests add a pack to the mirror and use `call` to wait for an
 * answer, or `start` when they must act while the command runs. The free helpers read folders and
 * files and build installer jars that really run.
 */
#pragma once

// The command-layer fixture of the pack tests: a backend on a loopback Modrinth API and CDN, the
// CurseForge CDN and a game mirror (1.20.1 and the four loaders), with the real preparation behind the
// dispatcher.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/dispatcher.h"
#include "commands/command_services.h"
#include "commands/program_steps.h"
#include "content/state.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "dispatch_fixture.h"
#include "game/loader_fixtures.h"
#include "modpacks/pack_fixtures.h"
#include "providers/curseforge_fixture.h"
#include "support/fixed_wall_clock.h"
#include "support/memory_credential_store.h"
#include "support/scripted_dialogs.h"
#include "support/tree_snapshot.h"

namespace pellix::testing::modpack_commands {

using nlohmann::json;
using pellix::testing::Pack;
using pellix::testing::pattern_bytes;
using pellix::testing::served;
using pellix::testing::sha1_hex;
namespace core = pellix::core;
namespace fs = std::filesystem;

// The task id that install_args fills in; a test that starts a second task passes another one.
inline constexpr std::string_view kTask = "c56a4180-65aa-42ec-a945-5fd21dec0538";

// Names of the direct children only, sorted because a directory iterator promises no order.
inline std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    // With the error code a missing folder gives an empty list instead of an exception, so a
    // comparison with an empty list accepts an absent folder as well as an empty one.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// A file that cannot be opened reads as an empty string. Binary mode keeps line ends as they are,
// so the text can be compared byte for byte.
inline std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An official installer for `version` that writes the patched client jar the way Forge's and
// NeoForge's do, built with javac. With `fails`, it prints a line to each stream and exits with 3
// instead, as an installer whose processor breaks.
inline std::string official_installer(const std::string& profile_version, const std::string& generated,
                                      bool fails = false) {
    // The work folder goes away when the function returns, so the jar is handed back as bytes and
    // not as a path.
    const pellix::testing::TempDir build;
    // Spliced into `main` after the check of the arguments and before the file is written. A wrong
    // call therefore exits with 2 and a simulated failure with 3. Java does not treat code after
    // System.exit as unreachable, so the class still compiles.
    const std::string failure = fails ? R"(
        System.out.println("processor failed: missing mappings");
        System.err.println("java.lang.IllegalStateException: broken processor");
        System.exit(3);)"
                                      : "";
    // Assembled from three raw strings with `failure` and `generated` between them. The jar ends
    // up at `libraries/` plus `generated`, below the folder passed as the second argument.
    const std::string source = R"(
import java.nio.file.*;
public class Installer {
    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !args[0].equals("--installClient")) System.exit(2);)" +
                               failure + R"(
        Path out = Paths.get(args[1]).resolve("libraries/)" +
                               generated + R"(");
        Files.createDirectories(out.getParent());
        Files.write(out, "patched client jar".getBytes("UTF-8"));
    }
}
)";
    // Names no processors, so the one thing this installer produces is the file its `main` writes.
    const json profile = {{"spec", 1},
                          {"profile", "forge"},
                          {"version", profile_version},
                          {"minecraft", "1.20.1"},
                          {"json", "/version.json"},
                          {"libraries", json::array()},
                          {"processors", json::array()}};
    // The library entry describes the file the installer writes: its path is `generated`, and its
    // SHA-1 and its size of 18 bytes belong to the text "patched client jar". Changing that text
    // in the Java source means changing both here.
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
    // Main-Class must match the name of the compiled class, and the manifest's last line must end
    // with a line break, or `java -jar` finds no class to start.
    pellix::testing::write_test_zip(
        build / "installer.jar",
        {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
         {"Installer.class", pellix::testing::compile_java_class("Installer", source)},
         {"install_profile.json", profile.dump()},
         {"version.json", version.dump()}});
    return read(build / "installer.jar");
}

// The instance's files, without the empty folder that holds a pack update's work folders.
inline std::map<std::string, std::string> instance_tree(const fs::path& folder) {
    // Only this one key is erased, and nothing happens if it is absent. A file left below that
    // folder has a key of its own and would still show in a comparison.
    auto tree = pellix::testing::snapshot_tree(folder);
    tree.erase(".pellix-content/pack-update");
    return tree;
}

// The members are ready before the constructor's body runs, so the body may use those declared
// further down, such as `runtime`. They are destroyed in reverse order, which keeps the data
// folder until the dispatcher and the fixture's backend pointer are gone.
class ModpackCommandsTest : public ::testing::Test {
  protected:
    ModpackCommandsTest() {
        // The hosts are mapped before the backend is opened, so it has no moment without the
        // mirror behind its network.
        network->map(mirror.server());
        backend = open_backend(events);
        options.java_search =
            pellix::java::JavaSearchEnvironment{std::nullopt, std::nullopt, {{"/usr/lib/jvm", 3}}};
        // Comes after java_search is set, because the step is made from the options as they stand
        // here.
        options.prepare_version = pellix::commands::make_prepare_version_step(runtime, options);
        options.file_dialogs = &dialogs;
        publish_game();
        // The dispatcher gets the address of `options`, so that member has to stay in place and
        // outlive it.
        dispatcher = std::make_unique<pellix::app::Dispatcher>(
            pellix::app::AppServices{shell, runtime, material, backend, &options});
    }

    // A backend on the fixture's data folder, network, clock and environment.
    std::shared_ptr<core::Backend> open_backend(core::EventSink& sink) {
        // The backend is given plain pointers to the sink, the credential store and the clock, so
        // they must live as long as it does. The fixture's own are members declared before
        // `backend`; a sink passed in by a test is the test's to keep.
        core::BackendOptions backend_options;
        backend_options.data_dir = data.path() / "Pellix";
        backend_options.events = &sink;
        backend_options.credential_store = &credentials;
        backend_options.wall_clock = &wall_clock;
        // Looks the variable up at each call, so a test can still set one after the backend has
        // been opened.
        backend_options.environment = [this](std::string_view name) { return environment.get(name); };
        // Has to happen before `create`, which takes the options over by move.
        pellix::net::use_http_clients(backend_options, network);
        auto opened = core::Backend::create(std::move(backend_options)).value();
        // Set directly in the opened state; the lock is held until the end of this statement.
        opened->state.lock()->settings.concurrency = 8;
        return opened;
    }

    // 1.20.1 with one library and one asset, and the four loaders' metadata, libraries and installers.
    void publish_game() {
        // The documents are built from the inside out: the asset, the index that lists it, the
        // version that names the index, and the manifest that names the version. Each one embeds
        // the description of the one before, so it can be made only after that one is served.
        const std::string asset = pattern_bytes(300, 52);
        const std::string asset_hash = sha1_hex(asset);
        // Assets lie under the first two digits of their hash, followed by the whole hash: one
        // that starts with ab is served at /ab/ab and so on.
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
        // The version's text must be complete by now, because the entry made here describes
        // exactly these bytes.
        json entry = served(mirror, "piston-meta.mojang.com", "/v1/packages/v/1.20.1.json", version.dump());
        entry["id"] = "1.20.1";
        entry["type"] = "release";
        mirror.put("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json",
                   json{{"versions", {entry}}}.dump());

        // Kept in a variable because the Fabric profile below states its hash and size.
        const std::string fabric_jar = pattern_bytes(880, 43);
        mirror.put("maven.fabricmc.net", "/net/fabricmc/fabric-loader/0.15.0/fabric-loader-0.15.0.jar",
                   fabric_jar);
        mirror.put("maven.fabricmc.net", "/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar",
                   pattern_bytes(520, 42));
        // A library's address is its repository's URL plus the path made from its name:
        // org.quiltmc:quilt-loader:0.23.0 becomes
        // org/quiltmc/quilt-loader/0.23.0/quilt-loader-0.23.0.jar below /repository/release/. The
        // jar has to lie where the `url` of the profile below leads.
        mirror.put("maven.quiltmc.org",
                   "/repository/release/org/quiltmc/quilt-loader/0.23.0/quilt-loader-0.23.0.jar",
                   pattern_bytes(910, 44));
        // The first library comes without hash and size and the second with both, so the
        // preparation has to cope with either form.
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
        // Takes its libraries from two repositories: the loader from Quilt's and the intermediary
        // from Fabric's, where it was put above.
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

        // Forge's installer lies under the Minecraft and loader version together, 1.20.1-47.2.0,
        // NeoForge's under 47.1.106 alone. The file that each one generates uses the joined form
        // in both cases.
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
            // The checksum lies beside the jar under the same path plus .sha1, and must be renewed
            // whenever other bytes are put there.
            mirror.put(host, path + ".sha1", sha1_hex(jar));
        }
    }

    // Returns once the command is handed over, without waiting for its answer. The responder is
    // shared, so it stays alive for the command even if the test lets go of it.
    std::shared_ptr<pellix::testing::RecordingResponder> start(std::string command, json args) {
        auto responder = std::make_shared<pellix::testing::RecordingResponder>();
        EXPECT_TRUE(dispatcher->invoke_handler(pellix::webview::InvokeCall{
            std::move(command), pellix::webview::InvokePayload(std::move(args)), "main", responder}));
        return responder;
    }
    // Blocks until the answer has arrived. A test that wants to cancel a command while it runs
    // needs `start`.
    pellix::testing::RecordingResponder::Answer call(std::string command, json args = json::object()) {
        return start(std::move(command), std::move(args))->wait();
    }
    // Joins code and message, as in "cancelled: [cancelled] Operation cancelled", and gives an
    // empty string for a success. Missing fields count as empty.
    static std::string error_text(const pellix::testing::RecordingResponder::Answer& answer) {
        if (answer.ok) return "";
        const json value = answer.json();
        return value.value("code", "") + ": " + value.value("message", "");
    }
    json install_args(const Pack& pack) const {
        return {
            {"projectId", pack.project}, {"versionId", pack.version}, {"name", "My Pack"}, {"taskId", kTask}};
    }
    // Looks at the catalogue in the backend's memory, under its lock, and not at the folders.
    // Tests check both, since a failed install could leave one without the other.
    bool catalogued(std::string_view id) {
        auto state = backend->state.lock();
        return std::ranges::any_of(state->instance_catalog,
                                   [&](const core::Instance& i) { return i.id == id; });
    }
    fs::path instances() const { return backend->data_dir / "instances"; }

    // The pack update steps of an installed pack: its preview (null after a failure), the
    // arguments that apply a previewed plan, and the staging folders an update leaves in temp.
    json update_preview(const std::string& id, bool beta) {
        // Reports a failure with EXPECT, since GoogleTest's ASSERT macros can be used only in
        // functions that return nothing.
        const auto answer = call("pack_update_preview", {{"id", id}, {"beta", beta}});
        EXPECT_TRUE(answer.ok) << error_text(answer);
        return answer.ok ? answer.json() : json();
    }
    // The fingerprint has to come from a preview of the same instance made with `beta` off, as it
    // is off here too.
    static json update_args(const std::string& id, const std::string& fingerprint, std::string_view task) {
        return {{"id", id}, {"beta", false}, {"fingerprint", fingerprint}, {"taskId", task}};
    }
    std::vector<std::string> update_staging_folders() const {
        std::vector<std::string> names;
        // Other entries in temp are ignored, so a caller sees just the folders that carry the
        // update's prefix.
        for (const std::string& name : entries(backend->data_dir / "temp"))
            if (name.starts_with("pack-update-")) names.push_back(name);
        return names;
    }
    // Applies the previewed update of the instance `id` in `folder` and cancels it while the CDN serves
    // `held_path`: the update ends with `cancelled`, and the folder, the record, temp and the busy
    // marks are as they were before.
    void expect_cancel_midway_leaves_instance(const std::string& id, const fs::path& folder,
                                              const std::string& held_path, std::string_view task,
                                              std::string_view cancelled) {
        // The preview runs before the snapshot, so whatever it may write counts as part of the
        // state to return to.
        const std::string fingerprint = update_preview(id, false)["fingerprint"];
        const auto before = pellix::testing::snapshot_tree(folder);
        const core::Instance record = core::load_instance(*backend, id).value();
        std::atomic<bool> reached{false};
        // Keeps the download open for 400 ms after `reached` is set, which gives the cancel time
        // to arrive in the middle of the update.
        mirror.hook(held_path, [&] {
            reached = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        });
        auto responder = start("apply_pack_update", update_args(id, fingerprint, task));
        while (!reached)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(call("cancel_operation", {{"id", task}}).ok);
        // Waits for the update's answer first. The folder, the record and the staging folders are
        // compared after that, when the command has ended.
        EXPECT_EQ(error_text(responder->wait()), cancelled);
        EXPECT_EQ(pellix::testing::snapshot_tree(folder), before);
        EXPECT_EQ(core::load_instance(*backend, id).value(), record);
        EXPECT_EQ(update_staging_folders(), std::vector<std::string>{});
        EXPECT_EQ(events.named("activity-task").back().json().value("status", ""), "cancelled");
        EXPECT_FALSE(core::has_busy_marks(*backend));
    }
    // The id of the content item at `path` in the instance folder's content state.
    static std::string content_item_id(const fs::path& folder, std::string_view path) {
        const pellix::content::State state = pellix::content::read_content_state(folder).value();
        for (const auto& item : state.items)
            if (item.path == path) return item.id;
        // Marks the test as failed without ending it; the caller gets an empty id.
        ADD_FAILURE() << "no item " << path;
        return {};
    }

    // Declared first and therefore destroyed last, after the members that work with files in it.
    pellix::testing::TempDir data;
    pellix::testing::RecordingEventSink events;
    pellix::testing::MemoryCredentialStore credentials;
    // A calendar time no test run happens at, so that a time read elsewhere shows.
    pellix::testing::FixedWallClock wall_clock{1'600'000'000};
    // The environment the backend reads; empty unless a test sets a variable.
    pellix::testing::TestEnvironment environment;
    // The Modrinth CDN and API, and CurseForge's CDN.
    pellix::testing::Mirror mirror{{"api.modrinth.com", "cdn.modrinth.com", "edge.forgecdn.net"}};
    // Shared with each backend that open_backend creates.
    std::shared_ptr<pellix::testing::TestNetwork> network = std::make_shared<pellix::testing::TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    pellix::testing::ScriptedDialogs dialogs;
    pellix::commands::CommandOptions options;
    pellix::testing::FakeShell shell;
    // Built from `shell`, so it has to be declared after it.
    pellix::app::ShellMaterialEffects material{shell};
    std::unique_ptr<pellix::app::Dispatcher> dispatcher;
    // Declared last, so it is destroyed first, while the dispatcher, the options and the backend
    // still exist.
    core::Runtime runtime;
};

}  // namespace pellix::testing::modpack_commands
