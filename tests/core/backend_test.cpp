/*
 * Starts a backend on throwaway data folders and checks what the start creates, refuses, recovers
 * and reports. A test lays out settings and half-finished journals through TempDir, calls
 * Backend::create directly or through open, then inspects the Result and the files on disk. The
 * expected order is: load the settings, recover the journals, build the HTTP clients. A failure at
 * one stage must leave the work of later stages undone, so the failure tests look at the files
 * that should still be there as well as at the error code.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/backend.h"
#include "support/temp_dir.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Folder name that leave_interrupted_swap creates inside an instance root. The tests take its
// disappearance as the sign that the recovery finished, and its presence as the sign that the root
// was not processed.
constexpr std::string_view kJournal = ".activity-5d1c6c62-2f4e-4c1b-8a53-0f4f5e6d7c8b";

// Sets data_dir and leaves the other options at their defaults. Tests that need stage reports or
// their own client builder fill BackendOptions themselves.
Result<std::shared_ptr<Backend>> open(const fs::path& data_dir) {
    BackendOptions options;
    options.data_dir = data_dir;
    return Backend::create(std::move(options));
}

// A journal whose commit moved the live folder aside and stopped before the new one took its place.
void leave_interrupted_swap(const TempDir& dir, const fs::path& root, std::string_view id) {
    // TempDir::write is given paths relative to the temporary folder, so root has to lie inside
    // dir. With root at dir/data/instances the journal lands in data/instances/ followed by
    // kJournal.
    const fs::path relative = fs::relative(root, dir.path());
    dir.write((relative / kJournal / "transaction.json").string(), "{\"id\": \"" + std::string(id) + "\"}");
    // The text "old" is the marker that recovery tests look for afterwards at
    // root/id/instance.json, which proves that the previous folder was moved back.
    dir.write((relative / kJournal / "previous/instance.json").string(), "old");
}

TEST(Backend, FreshDataFolderIsCreatedWithItsSubfolders) {
    TempDir dir;
    const auto backend = open(dir / "a/b/Pellix");
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    // The three missing parents a, b and Pellix are created too, since nothing but the temporary
    // folder exists before the start.
    for (std::string_view name : {"instances", "cache", "logs", "java", "temp"})
        EXPECT_TRUE(fs::is_directory(dir / "a/b/Pellix" / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "a/b/Pellix/wallpapers"));
    EXPECT_FALSE(fs::exists(dir / "a/b/Pellix/settings.json")) << "nothing is saved until something changes";
    EXPECT_EQ((*backend)->state.copy(), Store{});
    EXPECT_EQ(current_settings(**backend), Settings{});
    EXPECT_FALSE((*backend)->storage_maintenance.load());
}

TEST(Backend, EachExtensionTypeIsMadeOnceAndShared) {
    TempDir dir;
    const auto backend = open(dir / "data");
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    struct Counter {
        std::atomic<int> value{0};
    };
    struct Other {
        int value = 7;
    };
    // Counts calls of the factory, not of extension(), so a second construction shows up even if
    // its result were thrown away.
    std::atomic<int> made{0};
    std::vector<std::shared_ptr<Counter>> seen(8);
    {
        // The inner block joins the jthreads at its end. Without it the checks below would read
        // the slots while threads still write them.
        std::vector<std::jthread> threads;
        for (std::shared_ptr<Counter>& slot : seen)
            threads.emplace_back([&] {
                // Each thread writes its own slot, so the vector needs no lock; the shared objects
                // are the backend and the one Counter.
                slot = (*backend)->extension<Counter>([&] {
                    made.fetch_add(1);
                    return std::make_shared<Counter>();
                });
                slot->value.fetch_add(1);
            });
    }
    EXPECT_EQ(made.load(), 1) << "concurrent first uses make one value";
    for (const std::shared_ptr<Counter>& slot : seen)
        EXPECT_EQ(slot, seen.front());
    // Called without a factory, extension returns the stored value. Eight threads added one each
    // to the same object, hence 8.
    EXPECT_EQ((*backend)->extension<Counter>()->value.load(), 8);
    EXPECT_EQ((*backend)->extension<Other>()->value, 7) << "another type has its own value";

    // Opened on the same data folder while the first backend is alive, which shows that extension
    // values belong to the backend object and not to the folder.
    const auto second = open(dir / "data");
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ((*second)->extension<Counter>()->value.load(), 0) << "another backend has its own values";
}

TEST(Backend, FolderProblemsStopTheStart) {
    TempDir dir;
    fs::create_directory(dir / "real");
    // The link points at a usable folder, so the refusal comes from the link itself and not from a
    // bad target.
    fs::create_directory_symlink(dir / "real", dir / "linked");
    const auto linked = open(dir / "linked");
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().code, "permission");

    // A regular file takes the name of a subfolder that the start has to create.
    dir.write("blocked/cache", "a file where a folder belongs");
    const auto blocked = open(dir / "blocked");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().code, "filesystem");
}

TEST(Backend, DamagedSettingsStopTheStartBeforeAnyRecovery) {
    TempDir dir;
    const fs::path data = dir / "data";
    // This is well-formed JSON with a text value for schema, so the failure comes from the content
    // and not from the syntax.
    dir.write("data/settings.json", R"({"schema": "one"})");
    leave_interrupted_swap(dir, data / "instances", "pack");
    const auto backend = open(data);
    ASSERT_FALSE(backend.has_value());
    EXPECT_EQ(backend.error().code, "metadata");
    // The rejected settings must stay byte for byte, so a failed start cannot cost the user the
    // old file.
    EXPECT_EQ(read_file(data / "settings.json"), R"({"schema": "one"})");
    EXPECT_TRUE(fs::exists(data / "instances" / kJournal))
        << "no journal is touched when the state cannot load";
}

TEST(Backend, RecoversJournalsInEveryInstanceRoot) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path chosen = dir / "chosen";
    const fs::path old_root = dir / "old";
    // The old root is listed twice, the second time with a trailing slash. Both spellings name one
    // folder, and the start must still succeed although its journal is gone after the first visit.
    dir.write("data/settings.json", "{\"settings\": {\"instances_path\": \"" + chosen.string() +
                                        "\"}, \"instance_roots\": [\"" + old_root.string() + "\", \"" +
                                        old_root.string() + "/\"]}");
    leave_interrupted_swap(dir, data / "instances", "a");
    leave_interrupted_swap(dir, chosen, "b");
    leave_interrupted_swap(dir, old_root, "c");

    const auto backend = open(data);
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    EXPECT_EQ(read_file(data / "instances/a/instance.json"), "old");
    EXPECT_EQ(read_file(chosen / "b/instance.json"), "old");
    EXPECT_EQ(read_file(old_root / "c/instance.json"), "old");
    for (const fs::path& root : {data / "instances", chosen, old_root})
        EXPECT_FALSE(fs::exists(root / kJournal));
}

TEST(Backend, UnreadableJournalStopsTheStartAndLaterRootsWait) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path chosen = dir / "chosen";
    dir.write("data/settings.json", "{\"settings\": {\"instances_path\": \"" + chosen.string() + "\"}}");
    // The id is a number where leave_interrupted_swap writes a text, so the journal parses as JSON
    // but is rejected as a journal.
    dir.write("data/instances/.activity-bad/transaction.json", R"({"id": 7})");
    leave_interrupted_swap(dir, chosen, "b");
    const auto backend = open(data);
    ASSERT_FALSE(backend.has_value());
    EXPECT_EQ(backend.error().code, "storage");
    EXPECT_EQ(backend.error().message, "Invalid transaction journal");
    // The default root is handled before the chosen one. Its failure ends the start, so the chosen
    // root keeps its journal and gets no restored folder b.
    EXPECT_TRUE(fs::exists(chosen / kJournal / "previous"));
    EXPECT_FALSE(fs::exists(chosen / "b"));
}

TEST(Backend, ReportsStartupStagesInOrder) {
    TempDir dir;
    std::vector<std::string> stages;
    const auto start = [&](const fs::path& data_dir) {
        BackendOptions options;
        options.data_dir = data_dir;
        // The stage text arrives as a view, so it is copied into a string that outlives the call.
        options.startup_stage = [&](std::string_view stage) { stages.emplace_back(stage); };
        return Backend::create(std::move(options));
    };
    ASSERT_TRUE(start(dir / "data").has_value());
    EXPECT_EQ(stages, (std::vector<std::string>{"storage initialization", "storage loaded",
                                                "HTTP client initialization"}));

    stages.clear();
    // An empty settings file is not valid JSON, so loading fails after the first stage was
    // reported and before "storage loaded".
    dir.write("broken/settings.json", "");
    ASSERT_FALSE(start(dir / "broken").has_value());
    EXPECT_EQ(stages, std::vector<std::string>{"storage initialization"}) << "a failed stage ends the list";
}

TEST(Backend, ClientsAreBuiltAfterRecoveryAndTheirFailureStopsTheStart) {
    TempDir dir;
    leave_interrupted_swap(dir, dir / "data/instances", "pack");
    BackendOptions options;
    options.data_dir = dir / "data";
    options.wall_clock = nullptr;
    std::string last_stage;
    options.startup_stage = [&](std::string_view stage) { last_stage = stage; };
    bool recovered_first = false;
    options.build_http_clients = [&]() -> Result<std::shared_ptr<const void>> {
        // Sampled inside the builder, because a look at the disk after create returns could not
        // tell whether recovery ran before or after the builder.
        recovered_first =
            fs::exists(dir / "data/instances/pack") && last_stage == "HTTP client initialization";
        return std::unexpected(BackendError("timeout", "connect timed out"));
    };
    const auto backend = Backend::create(std::move(options));
    ASSERT_FALSE(backend.has_value());
    EXPECT_EQ(backend.error().code, "timeout");
    EXPECT_TRUE(recovered_first);

    BackendOptions working;
    working.data_dir = dir / "data";
    // The clients travel as shared_ptr<const void>. The cast below is valid because it goes back
    // to the type that was stored, const int.
    working.build_http_clients = []() -> Result<std::shared_ptr<const void>> {
        return std::make_shared<const int>(3);
    };
    const auto built = Backend::create(std::move(working));
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(*std::static_pointer_cast<const int>((*built)->http_clients), 3);
}

}  // namespace
}  // namespace pellix::core
