/*
 * Pins down how the settings store is written, read back, pruned and saved. The first tests work
 * on text and plain files: exact bytes, tolerant parsing, and a table of good and broken inputs
 * with their errors. The later ones open a backend over a temporary folder and call save_store
 * while other threads hold the state lock, save or load, or while a hook makes the write fail. In
 * both halves the file on disk must be either the complete old version or the complete new one.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/backend.h"
#include "core/files_testing.h"
#include "core/store.h"
#include "support/fixed_wall_clock.h"
#include "support/temp_dir.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::FixedWallClock;
using testing::read_file;
using testing::TempDir;

// Seconds since 1970. A fixed present keeps the age limit of the activity feed from depending on
// the day the tests run.
constexpr std::int64_t kNow = 1'700'000'000;

// A store with one element in every list, and the exact bytes it must be written as.
Store sample_store() {
    Store store;
    store.trusted_java["/opt/jdk/bin/java"] = "ab12";
    store.trusted_jvm = {"-javaagent:x.jar"};
    store.removed_accounts = {"gone"};
    Instance record;
    record.id = "one";
    // Text outside ASCII must reach the file as plain UTF-8 and not as escape sequences.
    record.name = "Один";
    record.directory = "/d/instances/one";
    record.installed = 10;
    // A set override is written as an array, while the overrides left unset here appear as null.
    record.overrides.jvm_args = std::vector<std::string>{"-Xss2M"};
    store.instance_catalog = {record};
    store.settings.java_path = "/opt/jdk/bin/java";
    store.accounts = {Account{"a1", "local", "00ff", "Steve", std::nullopt, "local", 99, std::nullopt}};
    // The quotes and the line break make the writer escape them. Timestamp 5 lies far beyond the
    // age limit, which matters as soon as this store is loaded and not just written.
    store.activity = {Activity{"e1", 5, std::nullopt, "account_added", "Added \"Steve\"\n"}};
    return store;
}

// Compared as a whole, so key order, two-space indentation, nulls for unset values and the missing
// final line break all count. A new or moved member has to be added here in the same place.
constexpr std::string_view kSampleBytes = R"({
  "trusted_java": {
    "/opt/jdk/bin/java": "ab12"
  },
  "trusted_jvm": [
    "-javaagent:x.jar"
  ],
  "removed_accounts": [
    "gone"
  ],
  "instance_roots": [],
  "instance_catalog": [
    {
      "last_server": null,
      "internal": false,
      "schema": 1,
      "id": "one",
      "name": "Один",
      "provider": "custom",
      "project_id": null,
      "version_id": null,
      "version_name": "",
      "minecraft": "",
      "loader": "vanilla",
      "loader_version": null,
      "directory": "/d/instances/one",
      "icon": null,
      "installed": 10,
      "last_played": null,
      "playtime": 0,
      "favorite": false,
      "status": "installed",
      "update_available": false,
      "error": null,
      "overrides": {
        "memory_mode": null,
        "java": null,
        "min_memory": null,
        "max_memory": null,
        "jvm_args": [
          "-Xss2M"
        ],
        "game_args": null,
        "width": null,
        "height": null,
        "fullscreen": null,
        "account": null
      }
    }
  ],
  "schema": 1,
  "settings": {
    "instances_path": null,
    "backup_before_changes": true,
    "backup_retention": 8,
    "log_retention_days": 30,
    "update_checks": true,
    "automatic_java": true,
    "java_path": "/opt/jdk/bin/java",
    "memory_mode": "manual",
    "min_memory": 512,
    "max_memory": 4096,
    "jvm_args": [],
    "game_args": [],
    "width": 1280,
    "height": 720,
    "fullscreen": false,
    "concurrency": 4,
    "snapshots": false,
    "active_account": null
  },
  "accounts": [
    {
      "id": "a1",
      "provider": "local",
      "uuid": "00ff",
      "username": "Steve",
      "avatar": null,
      "status": "local",
      "last_used": 99,
      "credential_ref": null
    }
  ],
  "activity": [
    {
      "id": "e1",
      "timestamp": 5,
      "instance": null,
      "kind": "account_added",
      "message": "Added \"Steve\"\n"
    }
  ]
})";

TEST(Store, WritesTheExactLayout) {
    EXPECT_EQ(serialize_store(sample_store()).value(), kSampleBytes);
}

TEST(Store, WrittenFileLoadsBackEqual) {
    TempDir dir;
    const FixedWallClock clock(kNow);
    Store store = sample_store();
    // Loading drops old activity, so the sample's timestamp of 5 is brought up to the present or
    // the loaded store would lack that entry.
    store.activity[0].timestamp = kNow;
    ASSERT_TRUE(write_store_json(dir / "settings.json", store).has_value());
    EXPECT_EQ(load_store(dir.path(), clock).value(), store);
}

TEST(Store, ReadsMembersInAnyOrderAndDropsUnknownKeys) {
    const FixedWallClock clock(kNow);
    // The unknown member holds nested arrays and objects, so the reader has to skip a whole value
    // to find the settings behind it. Height is absent and must come out as its default of 720.
    const Store store = parse_store(R"({"future": {"x": [1, {"y": 2}]}, "settings": {"width": 1600},
                                       "schema": 7, "trusted_java": {"/j": "1", "/j": "2"}})",
                                    clock)
                            .value();
    EXPECT_EQ(store.settings.width, 1600u);
    EXPECT_EQ(store.settings.height, 720u);
    EXPECT_EQ(store.trusted_java.at("/j"), "2") << "a repeated Java path keeps the later value";
    EXPECT_EQ(serialize_store(store).value().find("future"), std::string::npos);

    // An array fills the members in the order in which they are written: first the Java paths,
    // then the JVM arguments. A short array is enough here, and the members after its end are left
    // out.
    const Store positional = parse_store(R"([{"/j": "h"}, ["opt"]])", clock).value();
    EXPECT_EQ(positional.trusted_java.at("/j"), "h");
    EXPECT_EQ(positional.trusted_jvm, std::vector<std::string>{"opt"});
}

// Each real settings.json and what loading it gives.
TEST(Store, LoadOutcomeTable) {
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::string_view code;      // empty: loads
        std::string_view fragment;  // in the error message
    };
    const std::array<Case, 13> cases{{
        {"empty object", "{}", "", ""},
        {"schema seven", R"({"schema": 7})", "", ""},
        {"blank around", " \t\r\n{}\n ", "", ""},
        {"empty file", "", "metadata", " at line 1 column"},
        {"only blanks", "  \n  ", "metadata", " at line 2 column"},
        {"unclosed array", R"({"trusted_jvm": [)", "metadata", " at line 1 column"},
        {"unclosed object", "{\n  \"schema\": 1,\n", "metadata", " at line "},
        {"schema as text", R"({"schema": "1"})", "metadata", "schema"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "metadata", " at line 1 column"},
        {"settings twice", "{\n  \"settings\": {},\n  \"settings\": {}\n}", "metadata",
         "duplicate field `settings`"},
        {"account without status",
         R"({"accounts": [{"id": "a", "provider": "local", "uuid": "u", "username": "n"}]})", "metadata",
         "`status`"},
        {"ten positional members", "[{}, [], [], [], [], 1, {}, [], [], 1]", "metadata", "invalid length 10"},
        {"top-level number", "5", "metadata", "struct Store"},
    }};
    const FixedWallClock clock(kNow);
    for (const auto& c : cases) {
        // A new folder for each row, so a file from an earlier row cannot influence the outcome.
        TempDir dir;
        const fs::path file = dir.write("settings.json", c.bytes);
        const auto loaded = load_store(dir.path(), clock);
        if (c.code.empty()) {
            ASSERT_TRUE(loaded.has_value()) << c.name << ": " << loaded.error().message;
            // Also holds for the row that says 7: the number in the file is read but the loaded
            // store carries 1.
            EXPECT_EQ(loaded->schema, 1u) << c.name;
            EXPECT_EQ(loaded->settings, Settings{}) << c.name;
        } else {
            ASSERT_FALSE(loaded.has_value()) << c.name;
            EXPECT_EQ(loaded.error().code, c.code) << c.name;
            EXPECT_NE(loaded.error().message.find(c.fragment), std::string::npos)
                << c.name << ": " << loaded.error().message;
        }
        EXPECT_EQ(read_file(file), c.bytes) << c.name << ": the file is never rewritten by a load";
    }
}

TEST(Store, MissingFileOrFolderGivesDefaultsAndCreatesNothing) {
    TempDir dir;
    EXPECT_EQ(load_store(dir.path()).value(), Store{});
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    // A folder with the file's name counts as a missing file and gives defaults, not an error.
    fs::create_directory(dir / "settings.json");
    EXPECT_EQ(load_store(dir.path()).value(), Store{});
}

TEST(Store, LinkInPlaceOfTheFileIsRefused) {
    TempDir dir;
    dir.write("real.json", "{}");
    // The target is a valid store on its own, so the refusal can only come from the link.
    fs::create_symlink(dir / "real.json", dir / "settings.json");
    const auto loaded = load_store(dir.path());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().code, "permission");
    EXPECT_EQ(loaded.error().message, "Unsafe filesystem path or link");
}

// Takes a signed time so that callers can subtract days from kNow; the cast then expects a result
// of zero or more, as a negative one would wrap to a huge value.
Activity entry(std::string id, std::int64_t timestamp, std::string kind = "download_completed") {
    return Activity{std::move(id), static_cast<std::uint64_t>(timestamp), std::nullopt, std::move(kind), "m"};
}

TEST(Store, LoadPrunesTheActivityFeed) {
    constexpr std::int64_t kDay = 86'400;
    // Two entries must go for different reasons: one for its kind although it is current, the
    // other because it is 31 days old. The survivors keep their order.
    std::vector<Activity> feed = {entry("ready", kNow, "ready"), entry("old", kNow - 31 * kDay),
                                  entry("edge", kNow - 30 * kDay), entry("new", kNow)};
    prune_activity(feed, kNow);
    ASSERT_EQ(feed.size(), 2u);
    EXPECT_EQ(feed[0].id, "edge") << "an entry exactly 30 days old stays";
    EXPECT_EQ(feed[1].id, "new");

    std::vector<Activity> ancient = {entry("zero", 0)};
    prune_activity(ancient, -5);
    EXPECT_EQ(ancient.size(), 1u) << "no age cut-off while the clock reads before 1970";

    // All 350 entries share one timestamp, so age removes none and the limit of 300 decides. The
    // first 50, e0 to e49, are dropped, which puts e50 in front.
    Store many;
    for (int i = 0; i < 350; ++i)
        many.activity.push_back(entry("e" + std::to_string(i), kNow));
    TempDir dir;
    ASSERT_TRUE(write_store_json(dir / "settings.json", many).has_value());
    const Store loaded = load_store(dir.path(), FixedWallClock(kNow)).value();
    ASSERT_EQ(loaded.activity.size(), 300u);
    EXPECT_EQ(loaded.activity.front().id, "e50");
    EXPECT_EQ(loaded.activity.back().id, "e349");
}

// Puts the data in a subfolder of the temporary folder. If the backend cannot be created, the
// error is recorded as a test failure and the result is null.
std::shared_ptr<Backend> open_backend(const TempDir& dir, const WallClock* clock = nullptr) {
    BackendOptions options;
    options.data_dir = dir / "data";
    options.wall_clock = clock;
    auto backend = Backend::create(std::move(options));
    EXPECT_TRUE(backend.has_value()) << (backend ? "" : backend.error().message);
    return backend ? *backend : nullptr;
}

TEST(Store, SaveStoreWaitsForTheStateLock) {
    TempDir dir;
    auto backend = open_backend(dir);
    const fs::path file = backend->data_dir / "settings.json";
    std::atomic<bool> saved{false};
    // Declared outside the block because the join has to wait until the lock is released; joining
    // inside would block forever, as the saver needs that same lock.
    std::thread saver;
    {
        auto state = backend->state.lock();
        state->trusted_jvm.push_back("first");
        saver = std::thread([&] {
            EXPECT_TRUE(save_store(*backend).has_value());
            saved = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(saved.load()) << "save_store ran while another thread held the state lock";
        EXPECT_FALSE(fs::exists(file));
        // Added after the saver started and yet expected in the file, so the save must read the
        // state once it has the lock and not earlier.
        state->trusted_jvm.push_back("second");
    }
    saver.join();
    EXPECT_EQ(load_store(backend->data_dir).value().trusted_jvm,
              (std::vector<std::string>{"first", "second"}));
}

TEST(Store, ConcurrentSavesAlwaysLeaveACompleteFile) {
    TempDir dir;
    auto backend = open_backend(dir);
    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::thread reader([&] {
        while (!done) {
            // Loads run freely against the saves and each must succeed. Before the first save
            // there is no file, which gives defaults and so passes too.
            const auto loaded = load_store(backend->data_dir);
            EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message);
            ++loads;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 25; ++i) {
                // The lock lives in a temporary and is released at the end of this statement,
                // before save_store takes it. Holding it in a named variable across the save would
                // deadlock.
                backend->state.lock()->trusted_jvm.push_back(std::to_string(w) + "-" + std::to_string(i));
                EXPECT_TRUE(save_store(*backend).has_value());
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    done = true;
    reader.join();
    EXPECT_GT(loads.load(), 0);
    const Store on_disk = load_store(backend->data_dir).value();
    // Four writers add 25 entries each, so none of the 100 may be lost.
    EXPECT_EQ(on_disk.trusted_jvm.size(), 100u);
    // Fails if a save with an older state lands after a newer one, so the saves have to reach the
    // disk in the order of the states they carry.
    EXPECT_EQ(on_disk, backend->state.copy());
}

TEST(Store, SaveKeepsThePermissionsTheUserGaveTheFile) {
    TempDir dir;
    auto backend = open_backend(dir);
    const fs::path file = backend->data_dir / "settings.json";
    ASSERT_TRUE(save_store(*backend).has_value());
    // Set after the first save, because the second one puts a new file in place by renaming and
    // has to carry the mode over to it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    backend->state.lock()->trusted_jvm = {"changed"};
    ASSERT_TRUE(save_store(*backend).has_value());
    EXPECT_EQ(load_store(backend->data_dir).value().trusted_jvm, std::vector<std::string>{"changed"});
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Lets the earlier steps of a write pass and fails just before the rename, when the new content
// exists but the old file is still in place.
platform::IoResult<void> fail_before_rename(files_testing::AtomicStep step) {
    if (step == files_testing::AtomicStep::before_rename)
        return std::unexpected(platform::IoError::custom(platform::IoKind::other, "power lost"));
    return {};
}

TEST(Store, InterruptedSaveKeepsThePreviousCompleteFile) {
    TempDir dir;
    auto backend = open_backend(dir);
    backend->state.lock()->trusted_jvm = {"kept"};
    ASSERT_TRUE(save_store(*backend).has_value());
    const std::string before = read_file(backend->data_dir / "settings.json");

    backend->state.lock()->trusted_jvm.push_back("lost for now");
    files_testing::set_atomic_step_hook(fail_before_rename);
    const auto failed = save_store(*backend);
    // The hook stays set until it is replaced, so it is removed before the first assertion that
    // could leave the test early; otherwise later saves would fail as well.
    files_testing::set_atomic_step_hook(nullptr);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, "filesystem");
    EXPECT_EQ(read_file(backend->data_dir / "settings.json"), before);
    EXPECT_EQ(load_store(backend->data_dir).value().trusted_jvm, std::vector<std::string>{"kept"});
    EXPECT_EQ(backend->state.copy().trusted_jvm.size(), 2u) << "memory keeps the change";

    // Without the hook the same state saves normally, both entries reach the disk, and no
    // temporary part file of either attempt may remain.
    ASSERT_TRUE(save_store(*backend).has_value());
    EXPECT_EQ(load_store(backend->data_dir).value().trusted_jvm.size(), 2u);
    for (const auto& item : fs::directory_iterator(backend->data_dir))
        EXPECT_FALSE(item.path().filename().string().ends_with(".part")) << item.path();
}

}  // namespace
}  // namespace pellix::core
