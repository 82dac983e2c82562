// The stored receipt through the command layer: create_instance prepares the game inside a
// transaction, and later prepare_instance calls, each on a fresh staging copy, must trust that
// receipt while its files still verify, and rebuild it when they do not.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_services.h"
#include "commands/instance_commands.h"
#include "commands/program_steps.h"
#include "core/backend.h"
#include "core/recovery.h"
#include "core/runtime.h"
#include "game/prepare_fixtures.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace {

using nlohmann::json;
using pellix::testing::Mirror;
using pellix::testing::pattern_bytes;
using pellix::testing::served;
using pellix::testing::sha1_hex;
using pellix::testing::snapshot_tree;
namespace commands = pellix::commands;
namespace core = pellix::core;
namespace fs = std::filesystem;

// create() sends this text as the request id, while prepare() and folder() use it as the instance
// id, so both tests depend on creation naming the instance after its request.
constexpr std::string_view kId = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
constexpr const char* kMeta = "piston-meta.mojang.com";
constexpr const char* kData = "piston-data.mojang.com";
constexpr const char* kLibraries = "libraries.minecraft.net";
constexpr const char* kResources = "resources.download.minecraft.net";
// Relative path of the archive. publish() uses it twice, behind a slash as the address on the
// library host and unchanged as the "path" in the version document, so the two cannot drift apart.
const std::string kNativesJar = "org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar";
// Shared by publish(), which serves these bytes, and object_path(), which finds the cached file
// through their SHA-1. Changing them moves both together.
const std::string kObjectBody = pattern_bytes(2500, 12);

// The modification time of every regular file below `root`, in the clock's ticks.
std::map<std::string, std::int64_t> file_times(const fs::path& root) {
    // Keys are relative to the root, so two maps taken at different moments compare with a plain
    // ==. A file rewritten with identical bytes still shows up here through its new time. A
    // missing root makes the iterator throw.
    std::map<std::string, std::int64_t> times;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            times[entry.path().lexically_relative(root).string()] =
                entry.last_write_time().time_since_epoch().count();
    return times;
}

// Truncating first means that no tail of a longer old file survives. The stream is a temporary, so
// it is flushed and closed at the end of the statement, before the next call reads the file.
void overwrite(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// gtest builds a new fixture object for each test, so the data folder, the mirror with its request
// log and the backend start fresh every time.
class PrepareReuseTest : public ::testing::Test {
  protected:
    PrepareReuseTest() {
        // The network must be mapped and handed to the options before the backend exists, because
        // the options are moved into create() below.
        network->map(mirror.server());
        core::BackendOptions backend_options;
        backend_options.data_dir = data / "Pellix";
        backend_options.events = &events;
        pellix::net::use_http_clients(backend_options, network);
        backend = core::Backend::create(std::move(backend_options)).value();
        // The guard returned by lock() is a temporary and is released at the end of this
        // statement, so nothing later in the constructor runs with the state locked.
        backend->state.lock()->settings.concurrency = 8;
        // The machine's own Java 17 serves the game.
        options.java_search =
            pellix::java::JavaSearchEnvironment{std::nullopt, std::nullopt, {{"/usr/lib/jvm", 3}}};
        // java_search is set above, before the step is made, so the step finds it whether it
        // copies the options or refers to them. services() later passes on these options with the
        // step in place.
        options.prepare_version = commands::make_prepare_version_step(runtime, options);
        publish();
    }

    // A 1.20.1 with one library, a natives archive unpacked into the instance, a logging
    // configuration and two asset objects.
    void publish() {
        // The documents are built from the inside out, because each outer one quotes the hash,
        // size and address of those it names: objects go into the index, the index, jars and
        // logging file into the version, and the version into the manifest.
        json objects = json::object();
        for (const auto& [name, body] :
             std::map<std::string, std::string>{{"minecraft/sounds/cave1.ogg", kObjectBody},
                                                {"icons/icon_16x16.png", pattern_bytes(700, 11)}}) {
            // Objects are addressed by content: a hash starting with "ab" is served under "/ab/"
            // followed by the whole hash. object_path() expects the same two-level layout in the
            // cache.
            const std::string hash = sha1_hex(body);
            mirror.put(kResources, "/" + hash.substr(0, 2) + "/" + hash, body);
            objects[name] = {{"hash", hash}, {"size", body.size()}};
        }
        // The answer of served() describes the index file itself, so the id is added to the
        // descriptor and not to the served bytes. It has to agree with "assets" in the version
        // below.
        json index = served(mirror, kMeta, "/v1/packages/index/5.json", json{{"objects", objects}}.dump());
        index["id"] = "5";
        index["totalSize"] = 0;

        json library = served(mirror, kLibraries, "/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar",
                              pattern_bytes(900, 2));
        library["path"] = "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar";
        // The archive holds one entry under META-INF/, which the "extract" rule of the version
        // excludes, and one library, which the first test expects in the instance's natives
        // folder.
        json natives = served(mirror, kLibraries, "/" + kNativesJar,
                              pellix::testing::make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                         {"liblwjgl64.so", pattern_bytes(600, 22), true}}));
        natives["path"] = kNativesJar;
        json logging = served(mirror, kData, "/v1/objects/client-1.12.xml", "<Configuration/>\n");
        logging["id"] = "client-1.12.xml";

        // The second library has no "artifact", only a classifier. Its "natives" map turns "linux"
        // into "natives-linux", and that key selects the archive served above.
        const json version = {
            {"id", "1.20.1"},
            {"type", "release"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"assetIndex", index},
            {"assets", "5"},
            {"downloads",
             {{"client", served(mirror, kData, "/v1/objects/client.jar", pattern_bytes(3000, 1))}}},
            {"javaVersion", {{"component", "java-runtime-gamma"}, {"majorVersion", 17}}},
            {"libraries",
             {{{"name", "com.mojang:brigadier:1.1.8"}, {"downloads", {{"artifact", library}}}},
              {{"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.4"},
               {"downloads", {{"classifiers", {{"natives-linux", natives}}}}},
               {"natives", {{"linux", "natives-linux"}}},
               {"extract", {{"exclude", {"META-INF/"}}}}}}},
            {"logging",
             {{"client",
               {{"argument", "-Dlog4j.configurationFile=${path}"},
                {"file", logging},
                {"type", "log4j2-xml"}}}}},
        };
        // The version has to be complete here: the manifest quotes the SHA-1 of exactly this dump,
        // so a field added later would be missing from the served text.
        const json entry = served(mirror, kMeta, "/v1/packages/version/1.20.1.json", version.dump());
        mirror.put(
            kMeta, "/mc/game/version_manifest_v2.json",
            json{{"versions",
                  {{{"id", "1.20.1"}, {"type", "release"}, {"url", entry["url"]}, {"sha1", entry["sha1"]}}}}}
                .dump());
    }

    commands::CommandServices services() { return {backend, runtime, options}; }

    void create() {
        // The local variable hides the method of the same name, so this-> is needed; without it
        // the initializer would refer to the variable being declared.
        auto services = this->services();
        const auto created = commands::create_instance(services, {.name = "Survival",
                                                                  .minecraft = "1.20.1",
                                                                  .loader = "vanilla",
                                                                  .loader_version = std::nullopt,
                                                                  .request_id = std::string(kId),
                                                                  .task_id = std::nullopt});
        // A fatal assertion only returns from create() and not from the test, which is why the
        // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(created) << created.error().code << " " << created.error().message;
    }

    // Returns the error to the caller instead of asserting, as gtest's fatal assertions need a
    // void function. Both tests leave `repair` false, so a rebuild follows from the state of the
    // receipt and files, not from a request for one.
    core::Result<std::string> prepare(bool repair = false) {
        auto services = this->services();
        auto prepared = commands::prepare_instance(
            services, {.id = std::string(kId), .repair = repair, .task_id = std::nullopt});
        if (!prepared) return std::unexpected(std::move(prepared).error());
        return std::move(prepared->text);
    }

    fs::path folder() const { return backend->data_dir / "instances" / std::string(kId); }
    fs::path cache() const { return backend->data_dir / "cache"; }
    fs::path object_path() const {
        const std::string hash = sha1_hex(kObjectBody);
        return cache() / "assets" / "objects" / hash.substr(0, 2) / hash;
    }

    // Members are destroyed in reverse order, so the folder, the event sink and the mirror outlive
    // the backend, which was given a plain pointer to `events`.
    pellix::testing::TempDir data;
    pellix::testing::RecordingEventSink events;
    Mirror mirror;
    std::shared_ptr<pellix::testing::TestNetwork> network = std::make_shared<pellix::testing::TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    commands::CommandOptions options;
    // Declared last: its workers are joined before anything the bodies use goes away.
    core::Runtime runtime;
};

TEST_F(PrepareReuseTest, PreparingAPreparedInstanceAgainMakesNoRequestAndChangesNoFile) {
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(fs::is_regular_file(folder() / "natives" / "liblwjgl64.so"));
    // The receipt names the instance where it lives, not the staging copy it was made in.
    const std::string receipt = pellix::testing::read_file(folder() / "runtime.json");
    EXPECT_EQ(json::parse(receipt).value("natives", ""), (folder() / "natives").string());
    EXPECT_EQ(receipt.find(pellix::core::kJournalPrefix), std::string::npos);
    // The baselines are taken once, after creation, so both rounds are measured against the
    // created state and a slow drift from round to round cannot pass.
    const auto instance_files = snapshot_tree(folder());
    const auto cache_files = snapshot_tree(cache());
    const auto cache_times = file_times(cache());
    const int requests = mirror.log.total();

    // The second round catches a first one that succeeds but leaves behind something that makes
    // the next call download or write again.
    for (int round = 1; round <= 2; ++round) {
        const auto prepared = prepare();
        ASSERT_TRUE(prepared) << round << ": " << prepared.error().code << " " << prepared.error().message;
        EXPECT_EQ(json::parse(*prepared).value("status", ""), "ready") << round;
        EXPECT_EQ(mirror.log.total(), requests) << "round " << round;
        EXPECT_EQ(snapshot_tree(folder()), instance_files) << "round " << round;
        EXPECT_EQ(snapshot_tree(cache()), cache_files) << "round " << round;
        EXPECT_EQ(file_times(cache()), cache_times) << "round " << round;
    }
}

// The cases run in sequence on one instance and share one pair of baselines. This works because
// every rebuild must restore the exact trees, which gives the next case an undamaged start.
TEST_F(PrepareReuseTest, AReceiptThatNoLongerVerifiesIsRebuilt) {
    ASSERT_NO_FATAL_FAILURE(create());
    const auto instance_files = snapshot_tree(folder());
    const auto cache_files = snapshot_tree(cache());

    struct Case {
        std::string_view name;
        std::function<void()> spoil;
    };
    // The lambdas capture by reference and run only inside this test body. Three of them damage or
    // remove a file that the receipt vouches for; the last leaves those files alone and alters the
    // receipt.
    const std::array<Case, 4> cases{{
        {"an asset object in the cache changed", [&] { overwrite(object_path(), pattern_bytes(2500, 99)); }},
        {"a native library in the instance changed",
         [&] { overwrite(folder() / "natives" / "liblwjgl64.so", pattern_bytes(600, 98)); }},
        {"a library went missing",
         [&] { fs::remove(cache() / "libraries" / "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar"); }},
        {"the receipt names another digest",
         [&] {
             json receipt = json::parse(pellix::testing::read_file(folder() / "runtime.json"));
             // A SHA-256 in hex has 64 digits, so the entry keeps its form and merely disagrees
             // with the untouched file it names.
             receipt["integrity"][0]["sha256"] = std::string(64, '0');
             overwrite(folder() / "runtime.json", receipt.dump(2));
         }},
    }};
    for (const auto& [name, spoil] : cases) {
        spoil();
        // Counted after the damage and just before the call, so the comparison below sees the
        // requests of this rebuild alone.
        const int before = mirror.log.total();
        const auto rebuilt = prepare();
        ASSERT_TRUE(rebuilt) << name << ": " << rebuilt.error().code << " " << rebuilt.error().message;
        EXPECT_GT(mirror.log.total(), before) << name;
        // The snapshot includes runtime.json, so the rebuilt receipt has to match the first one as
        // well as the game files.
        EXPECT_EQ(snapshot_tree(folder()), instance_files) << name;
        EXPECT_EQ(snapshot_tree(cache()), cache_files) << name;

        // The rebuilt receipt is trusted again.
        const int after = mirror.log.total();
        ASSERT_TRUE(prepare()) << name;
        EXPECT_EQ(mirror.log.total(), after) << name;
    }
}

}  // namespace
