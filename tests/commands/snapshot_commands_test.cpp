#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "commands/snapshot_commands.h"
#include "core/instance_registry.h"
#include "core/instance_registry_testing.h"
#include "core/running_game.h"
#include "core/staging_dir_testing.h"
#include "core/store.h"
#include "dispatch_fixture.h"
#include "launch/server_history.h"
#include "launch/server_history_testing.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace core = pellix::core;
namespace fs = std::filesystem;

constexpr std::string_view kId = "3b1f0c9e-4d7a-4e55-9a8b-0c2d6e7f8a91";

// A point where the work that reaches it waits until the test lets it go (at most 30 s).
class Gate {
  public:
    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_; });
        left_ = true;
        changed_.notify_all();
    }
    bool reached() {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Releases the gate and waits until the work that reached it has left, so that the gate may go.
    void release_and_wait() {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !reached_ || left_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool released_ = false;
    bool left_ = false;
};

// Where a delete's folder removal and a backfill's record write wait; the hooks are plain
// functions, so what they use lives here.
Gate* removal_gate = nullptr;
Gate* record_gate = nullptr;
fs::path held_folder;

// Installs both hooks; dropping it releases the gates and removes the hooks.
class HeldRace {
  public:
    explicit HeldRace(fs::path folder) {
        held_folder = std::move(folder);
        removal_gate = &removal;
        record_gate = &record;
        core::staging_dir_testing::set_removal_hook([](const fs::path& folder) {
            if (folder == held_folder) removal_gate->pass();
        });
        pellix::launch::server_history_testing::set_record_read_hook([] { record_gate->pass(); });
    }
    ~HeldRace() {
        removal.release();
        record.release();
        core::staging_dir_testing::set_removal_hook(nullptr);
        pellix::launch::server_history_testing::set_record_read_hook(nullptr);
    }
    HeldRace(const HeldRace&) = delete;
    HeldRace& operator=(const HeldRace&) = delete;

    Gate removal;
    Gate record;
};

// Where a listing waits once it has scanned the roots; dropping it lets the listing go, waits until
// it has left the gate and removes the hook.
Gate* scan_gate = nullptr;
class HeldListing {
  public:
    HeldListing() {
        scan_gate = &scanned;
        core::instance_registry_testing::set_scanned_hook([] { scan_gate->pass(); });
    }
    ~HeldListing() {
        scanned.release_and_wait();
        core::instance_registry_testing::set_scanned_hook(nullptr);
    }
    HeldListing(const HeldListing&) = delete;
    HeldListing& operator=(const HeldListing&) = delete;

    Gate scanned;
};

class SnapshotCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        json args{{"name", "Survival"}, {"minecraft", "1.21.1"}, {"loader", "vanilla"}, {"requestId", kId}};
        ASSERT_TRUE(call("create_instance", args).ok);
    }
    json snapshot() {
        const auto answer = call("backend_snapshot", {{"localOnly", true}});
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.json();
    }
    std::string status() { return snapshot()["instances"][0]["status"]; }
    json last_server() { return snapshot()["instances"][0]["last_server"]; }
    // The same answer from the snapshot of the next run: a new backend on the same data folder.
    json last_server_after_restart() {
        core::BackendOptions options;
        options.data_dir = backend->data_dir;
        options.events = &events;
        const auto next = core::Backend::create(std::move(options)).value();
        const auto value =
            pellix::commands::build_backend_snapshot(*next, true, pellix::net::production_endpoints());
        EXPECT_TRUE(value.has_value());
        return value ? (*value)["instances"][0]["last_server"] : json();
    }

    // Writes a file into the instance's logs folder, last written `age` seconds ago, and answers
    // that time in seconds since 1970.
    std::int64_t write_log(const std::string& name, const std::string& text, int age) {
        const fs::path path = instances() / kId / "logs" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        const auto when = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                          std::chrono::seconds(age);
        fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
        return when.time_since_epoch().count();
    }
    static std::string join_lines(const std::string& host, const std::string& confirm) {
        return "[10:00:00] [Render thread/INFO]: Connecting to " + host +
               "\n[10:00:01] [Render thread/INFO]: " + confirm + "\n";
    }
};

TEST_F(SnapshotCommandTest, ListsTheStateWithMembersInKeyOrder) {
    const json value = snapshot();
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"accounts", "activity", "data_folder", "instances",
                                              "physical_memory_mb", "providers", "settings", "tasks"}));
    ASSERT_EQ(value["instances"].size(), 1u);
    EXPECT_EQ(value["instances"][0]["name"], "Survival");
    EXPECT_EQ(value["data_folder"], backend->data_dir.string());
    EXPECT_TRUE(value["settings"].contains("update_checks"));
    EXPECT_GT(value["physical_memory_mb"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(
        value["providers"]["curseforge"],
        (json{{"configured", false}, {"requirement", "CurseForge service is not connected in this build"}}));
    EXPECT_EQ(value["providers"]["local"], (json{{"configured", true}}));
    // The creation's task stays in the registry after it finished.
    ASSERT_EQ(value["tasks"].size(), 1u);
    EXPECT_EQ(value["tasks"][0]["status"], "completed");
    EXPECT_EQ(value["tasks"][0]["operationId"], kId);
}

// Microsoft sign-in is offered only with an application id: without one the snapshot says what it
// needs, so that the interface shows the choice disabled with that text.
TEST_F(SnapshotCommandTest, SaysMicrosoftSignInNeedsAnApplicationId) {
    const auto providers = [this](std::optional<std::string> client_id) {
        core::BackendOptions options;
        options.data_dir = backend->data_dir;
        options.events = &events;
        options.environment = [client_id](std::string_view name) -> std::optional<std::string> {
            if (name == "PELLIX_MICROSOFT_CLIENT_ID") return client_id;
            return std::nullopt;
        };
        const auto next = core::Backend::create(std::move(options)).value();
        const auto value =
            pellix::commands::build_backend_snapshot(*next, true, pellix::net::production_endpoints());
        EXPECT_TRUE(value.has_value());
        return value ? (*value)["providers"] : json();
    };
    EXPECT_EQ(providers("test-client-id")["microsoft"], (json{{"configured", true}}));
    const json without = providers(std::nullopt)["microsoft"];
    if (without["configured"] == true) GTEST_SKIP() << "this build carries a Microsoft application id";
    EXPECT_EQ(without, (json{{"configured", false},
                             {"requirement", "Microsoft sign-in is not configured in this build"}}));
}

TEST_F(SnapshotCommandTest, ReportsTheLiveStatusWithoutStoringIt) {
    EXPECT_EQ(status(), "ready");
    backend->busy_instances.lock()->emplace(std::string(kId), core::CancelFlag());
    EXPECT_EQ(status(), "preparing");
    auto game = std::make_shared<std::atomic<bool>>(false);
    {
        core::RunningGame running("account");
        running.stop_requested = game;
        backend->running_games.lock()->emplace(std::string(kId), std::move(running));
    }
    EXPECT_EQ(status(), "running");
    game->store(true);
    EXPECT_EQ(status(), "stopping");
    backend->running_games.lock()->clear();
    backend->busy_instances.lock()->clear();
    EXPECT_EQ(status(), "ready");
    EXPECT_EQ(backend->state.lock()->instance_catalog.at(0).status, "ready");
}

TEST_F(SnapshotCommandTest, FindsTheLastServerInAnOlderLogAndStoresIt) {
    // The newest log tried a server and failed; the one before it joined two, the second last.
    write_log("pellix-300-a.log", join_lines("down.example, 25565", "Failed to connect to the server"), 100);
    const std::int64_t joined = write_log("pellix-200-b.log",
                                          join_lines("first.example, 25565", "[CHAT] hello") +
                                              "[10:01:00] [main/INFO]: Connecting to [::1], 25570\r\n" +
                                              "[10:01:02] [main/INFO]: Loaded 12 advancements\r\n",
                                          5000);
    // Newer, but not candidates: another extension, a capital letter, and a folder.
    write_log("pellix-400-c.txt", join_lines("txt.example, 25565", "[CHAT] hi"), 10);
    write_log("Latest.log", join_lines("case.example, 25565", "[CHAT] hi"), 10);
    write_log("pellix-500-d.log/latest.log", join_lines("folder.example, 25565", "[CHAT] hi"), 10);
    fs::last_write_time(instances() / kId / "logs/pellix-500-d.log", fs::file_time_type::clock::now());

    const json expected{{"address", "[::1]:25570"}, {"joined_at", joined}};
    EXPECT_EQ(last_server(), expected);
    const core::LastServer stored{"[::1]:25570", static_cast<std::uint64_t>(joined)};
    EXPECT_EQ(core::load_instance(*backend, kId).value().last_server, stored);
    EXPECT_EQ(backend->state.lock()->instance_catalog.at(0).last_server, stored);
    EXPECT_EQ(last_server(), expected);
}

TEST_F(SnapshotCommandTest, LooksAtTheLogsOfAnInstanceOnlyOncePerRun) {
    // No logs folder yet: scanned without result.
    EXPECT_TRUE(last_server().is_null());
    // A join that appears in a log later in the run is left to the output monitor.
    const std::int64_t joined = write_log("latest.log", join_lines("late.example, 25565", "[CHAT] hi"), 60);
    EXPECT_TRUE(last_server().is_null());
    EXPECT_EQ(core::load_instance(*backend, kId).value().last_server, std::nullopt);
    // The next run looks again.
    EXPECT_EQ(last_server_after_restart(), (json{{"address", "late.example"}, {"joined_at", joined}}));
}

TEST_F(SnapshotCommandTest, ReadsOnlyTheEightNewestLogs) {
    // Eight newer logs without a join; the ninth, never read, has one.
    for (int k = 1; k <= 8; ++k)
        write_log("pellix-" + std::to_string(k) + ".log", "[10:00:00] [main/INFO]: Loading\n", 100 + k * 10);
    const std::int64_t oldest =
        write_log("pellix-0.log", join_lines("old.example, 25565", "[CHAT] a"), 10000);
    EXPECT_TRUE(last_server().is_null());
    // With one of them gone, the next run reaches it.
    fs::remove(instances() / kId / "logs/pellix-4.log");
    EXPECT_EQ(last_server_after_restart(), (json{{"address", "old.example"}, {"joined_at", oldest}}));
}

TEST_F(SnapshotCommandTest, ReadsALogOnlyUpToItsFirstFiveMiB) {
    const std::string join = join_lines("far.example, 25565", "[CHAT] a");
    write_log("pellix-1.log", std::string(5 * 1024 * 1024, 'x') + "\n" + join, 100);
    EXPECT_TRUE(last_server().is_null());
    // The same join ending right at the limit is found by the next run.
    const std::int64_t joined =
        write_log("pellix-1.log", std::string(5 * 1024 * 1024 - join.size() - 1, 'x') + "\n" + join, 100);
    EXPECT_EQ(last_server_after_restart(), (json{{"address", "far.example"}, {"joined_at", joined}}));
}

// The start's snapshot recovers the last server while the user deletes the instance: the delete is
// held once it has checked the folder and before anything is removed, and a backfill that got as
// far as reading the record is held until the folder is gone. Whatever the backfill does, the delete
// removes the whole folder and no instance is left behind, in this run or the next.
TEST_F(SnapshotCommandTest, ADeleteRacingTheLastServerBackfillLeavesNoInstanceBehind) {
    write_log("latest.log", join_lines("play.example, 25565", "[CHAT] hi"), 60);
    const fs::path folder = instances() / kId;
    std::shared_ptr<pellix::testing::RecordingResponder> deleted;
    {
        HeldRace race(folder);
        deleted = start("delete_instance", {{"id", kId}, {"confirmed", true}});
        ASSERT_TRUE(eventually([&] { return race.removal.reached(); }));
        const auto snapshot = start("backend_snapshot", {{"localOnly", true}});
        ASSERT_TRUE(eventually([&] { return race.record.reached() || snapshot->now().has_value(); }));
        race.removal.release();
        EXPECT_TRUE(eventually([&] { return !fs::exists(folder / core::kInstanceFileName); }));
        race.record.release();
        EXPECT_TRUE(snapshot->wait().ok);
    }
    const auto answer = deleted->wait();
    EXPECT_TRUE(answer.ok) << answer.text;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(snapshot()["instances"], json::array());
    core::BackendOptions next_options;
    next_options.data_dir = backend->data_dir;
    next_options.events = &events;
    const auto next = core::Backend::create(std::move(next_options)).value();
    EXPECT_TRUE(core::list_instances(*next).value().empty());
}

// The user renames the instance while a snapshot is between its scan of the folders and its write
// of the catalogue: the scan read the record from before the rename, but the rename stays in the
// catalogue, in settings.json and in the snapshot's answer.
TEST_F(SnapshotCommandTest, ARenameSavedWhileTheSnapshotScansStaysInTheCatalogue) {
    json sent = json::parse(core::instance_to_json(core::load_instance(*backend, kId).value()).dump());
    sent["name"] = "Renamed";
    std::shared_ptr<pellix::testing::RecordingResponder> listing;
    {
        HeldListing held;
        listing = start("backend_snapshot", {{"localOnly", true}});
        ASSERT_TRUE(eventually([&] { return held.scanned.reached(); }));
        const auto renamed = call("update_instance", {{"instance", sent}});
        ASSERT_TRUE(renamed.ok) << renamed.text;
    }
    const auto answer = listing->wait();
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.json()["instances"][0]["name"], "Renamed");
    EXPECT_EQ(backend->state.lock()->instance_catalog.at(0).name, "Renamed");
    const json stored = json::parse(pellix::testing::read_file(backend->data_dir / core::kSettingsFileName));
    EXPECT_EQ(stored["instance_catalog"][0]["name"], "Renamed");
    EXPECT_EQ(snapshot()["instances"][0]["name"], "Renamed");
}

// A last server recorded while a snapshot is between its scan of the folders and its write of the
// catalogue stays in the catalogue and in the snapshot's answer.
TEST_F(SnapshotCommandTest, ALastServerRecordedWhileTheSnapshotScansStaysInTheCatalogue) {
    const core::LastServer joined{"play.example:25565", 1'700'000'000};
    std::shared_ptr<pellix::testing::RecordingResponder> listing;
    {
        HeldListing held;
        listing = start("backend_snapshot", {{"localOnly", true}});
        ASSERT_TRUE(eventually([&] { return held.scanned.reached(); }));
        ASSERT_TRUE(pellix::launch::record_last_server(*backend, kId, joined).has_value());
    }
    const auto answer = listing->wait();
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.json()["instances"][0]["last_server"],
              (json{{"address", "play.example:25565"}, {"joined_at", 1'700'000'000}}));
    EXPECT_EQ(backend->state.lock()->instance_catalog.at(0).last_server, joined);
}

}  // namespace
