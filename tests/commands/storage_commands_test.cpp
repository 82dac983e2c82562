/*
 * Calls the storage, log clean-up and wallpaper commands directly as functions, with a real
 * backend in a test folder and scripted dialogs in place of the desktop's. The tests lay out files
 * on disk, run a command, then check both its answer and which files are left. Log ages are set
 * through file times measured from the fixture's own clock, so the retention limit can be tested
 * to the second. Running games are imitated by entries in the backend's table, which is enough to
 * make commands hold back. The loader log tests share one set of files between the clean-up
 * command and the start of a backend.
 */
#include "commands/storage_commands.h"

#include <sys/time.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "command_fixture.h"
#include "commands/logs_commands.h"
#include "commands/wallpaper_commands.h"
#include "core/backend.h"
#include "core/store.h"
#include "support/scripted_dialogs.h"

namespace pellix::commands {
namespace {

namespace fs = std::filesystem;

// Members are destroyed in reverse order, so the runtime is gone before the backend in env that
// its work uses.
class StorageCommands : public ::testing::Test {
  protected:
    testing::LongOpsBackend env;
    core::Runtime runtime;
    testing::ScriptedDialogs dialogs;
};

// Throws from every picker, so a command meets the exception whichever one it opens. The commands
// must turn it into an error answer instead of letting it escape.
class ThrowingDialogs final : public core::FileDialogs {
  public:
    std::optional<core::DialogChoice> open_file(std::span<const core::DialogFilter>) override {
        throw std::runtime_error("dialog crashed");
    }
    std::optional<std::vector<core::DialogChoice>> open_files(std::span<const core::DialogFilter>) override {
        throw std::runtime_error("dialog crashed");
    }
    std::optional<core::DialogChoice> save_file(std::span<const core::DialogFilter>,
                                                std::string_view) override {
        throw std::runtime_error("dialog crashed");
    }
    std::optional<core::DialogChoice> pick_folder(std::string_view) override {
        throw std::runtime_error("dialog crashed");
    }
};

TEST_F(StorageCommands, ChoosesAFolderOrNothing) {
    dialogs.cancel();
    // Cancelling is a normal outcome: the command succeeds with null rather than giving an error.
    EXPECT_EQ(*choose_storage_folder(runtime, dialogs), nlohmann::json(nullptr));
    EXPECT_EQ(dialogs.shown_titles, std::vector<std::string>{"Pellix \u2014 Instance storage"});
    dialogs.choose("/mnt/games");
    EXPECT_EQ(*choose_storage_folder(runtime, dialogs), nlohmann::json("/mnt/games"));
    // A choice without a local path, only a network address, is an error and not the same as a
    // cancelled dialog.
    dialogs.answers.push_back(core::DialogChoice{std::nullopt, "smb://share"});
    EXPECT_EQ(choose_storage_folder(runtime, dialogs).error(),
              core::BackendError("storage_path", "Invalid folder"));

    ThrowingDialogs broken;
    EXPECT_EQ(choose_storage_folder(runtime, broken).error(),
              core::BackendError("storage", "Folder picker failed"));
    // The same exception gets a different code and message here, so each command words its own
    // failure.
    EXPECT_EQ(import_wallpaper(runtime, *env.backend, broken, {"app"}).error(),
              core::BackendError("wallpaper", "Background import failed"));
}

TEST_F(StorageCommands, ChangesStorageAndReportsUsage) {
    env.add_instance("alpha");
    const fs::path target = env.dir / "drive";
    // The false asks for no migration: the answer says so, lists no retained originals, and the
    // instance's record is still there afterwards.
    const auto changed = change_storage(runtime, *env.backend, nullptr, {target.string(), false});
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_EQ((*changed)["migrated"], false);
    EXPECT_EQ((*changed)["retained_originals"], nlohmann::json::array());
    EXPECT_TRUE(fs::exists(env.instances() / "alpha/instance.json"));

    const auto usage = storage_usage(runtime, *env.backend);
    ASSERT_TRUE(usage.has_value());
    // The usage follows the changed setting at once and reports the new folder.
    EXPECT_EQ((*usage)["path"], target.string());
    EXPECT_GT((*usage)["used"].get<std::uint64_t>(), 0u);
}

TEST_F(StorageCommands, ClearingTheCacheWaitsForGames) {
    env.dir.write("data/cache/file", "x");
    // An entry in the table is all it takes to count as running; no process is started.
    env.backend->running_games.lock()->emplace("alpha", core::RunningGame{});
    EXPECT_EQ(
        clear_download_cache(runtime, *env.backend).error(),
        core::BackendError("busy", "Stop Minecraft and finish active operations before clearing cache"));
    // The refusal must come before anything is deleted, so the file is still there. Once the table
    // is empty, the same call removes it.
    EXPECT_TRUE(fs::exists(env.data_dir() / "cache/file"));
    env.backend->running_games.lock()->clear();
    EXPECT_EQ(*clear_download_cache(runtime, *env.backend), nlohmann::json(nullptr));
    EXPECT_FALSE(fs::exists(env.data_dir() / "cache/file"));
}

TEST_F(StorageCommands, ImportWallpaperCancelledAnswersNull) {
    dialogs.cancel();
    EXPECT_EQ(*import_wallpaper(runtime, *env.backend, dialogs, {"app"}), nlohmann::ordered_json(nullptr));
    // A cancelled import leaves no trace, not even an empty wallpapers folder.
    EXPECT_FALSE(fs::exists(env.data_dir() / "wallpapers"));
}

// Sets access and modification time to a whole second. It follows symbolic links, so calling it on
// a link would change the target. A failed ASSERT leaves only this helper: the test is marked as
// failed but its caller carries on.
void set_mtime(const fs::path& path, std::int64_t seconds) {
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST_F(StorageCommands, CleansOnlyOldSessionLogs) {
    // Ages count from the fixture's clock and not the system's; otherwise a file aged exactly one
    // week could slip over the limit while the test runs.
    const std::int64_t now = env.wall_clock.unix_seconds();
    const std::int64_t week = 7 * 86'400;
    env.backend->state.lock()->settings.log_retention_days = 7;
    env.add_instance("alpha");
    env.add_instance("playing");
    // Age is in seconds before now. A file goes only when it is older than the limit: week + 1 is
    // deleted, exactly one week stays.
    struct Case {
        std::string name;
        std::int64_t age;
        bool deleted;
    };
    // The last two are names no managed path may hold: they stay, and the sweep goes on past them.
    const std::vector<Case> cases = {
        {"pellix-old.log", week + 1, true},   {"pellix-.log", week + 100, true},
        {"pellix-edge.log", week, false},     {"pellix-recent.log", week - 3600, false},
        {"pellix-old.txt", week * 2, false},  {"other-old.log", week * 2, false},
        {"pellix-1-b?.log", week * 2, false}, {"pellix-1-c:d.log", week * 2, false}};
    for (const Case& c : cases) {
        set_mtime(env.dir.write("data/instances/alpha/logs/" + c.name, "log"), now - c.age);
        // The running instance gets the same files at the same ages, so only the game can explain
        // why its logs stay.
        set_mtime(env.dir.write("data/instances/playing/logs/" + c.name, "log"), now - c.age);
    }
    // A folder with a matching name and a sufficient age must stay, as only regular files are
    // logs.
    fs::create_directories(env.instances() / "alpha/logs/pellix-dir.log");
    set_mtime(env.instances() / "alpha/logs/pellix-dir.log", now - week * 2);
    // The link's target is itself two weeks old, so its age does not spare the link; being a link
    // does.
    fs::create_symlink(env.instances() / "alpha/logs/other-old.log",
                       env.instances() / "alpha/logs/pellix-link.log");
    env.backend->running_games.lock()->emplace("playing", core::RunningGame{});

    const auto count = cleanup_logs(runtime, *env.backend);
    ASSERT_TRUE(count.has_value()) << count.error().message;
    // pellix-old.log and pellix-.log of alpha. Counting the running instance as well would give 4.
    EXPECT_EQ(*count, 2);
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(env.instances() / "alpha/logs" / c.name), !c.deleted) << c.name;
        EXPECT_TRUE(fs::exists(env.instances() / "playing/logs" / c.name)) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(env.instances() / "alpha/logs/pellix-dir.log"));
    // Looks at the link itself; a plain existence check would follow it and report on the target.
    EXPECT_TRUE(fs::is_symlink(env.instances() / "alpha/logs/pellix-link.log"));

    // Zero days means keep for ever, not delete at once: even a file dated 1970 stays.
    env.backend->state.lock()->settings.log_retention_days = 0;
    set_mtime(env.dir.write("data/instances/alpha/logs/pellix-ancient.log", "x"), 0);
    EXPECT_EQ(*cleanup_logs(runtime, *env.backend), 0);
    EXPECT_TRUE(fs::exists(env.instances() / "alpha/logs/pellix-ancient.log"));
}

TEST_F(StorageCommands, LeavesALinkedLogsFolderAlone) {
    env.backend->state.lock()->settings.log_retention_days = 7;
    env.add_instance("alpha");
    // Name and age both qualify for deletion, so the linked folder is the only reason the file
    // survives.
    set_mtime(env.dir.write("elsewhere/pellix-old.log", "log"), 0);
    fs::create_directory_symlink(env.dir.path() / "elsewhere", env.instances() / "alpha/logs");

    const auto count = cleanup_logs(runtime, *env.backend);
    ASSERT_TRUE(count.has_value()) << count.error().message;
    EXPECT_EQ(*count, 0);
    EXPECT_TRUE(fs::exists(env.dir.path() / "elsewhere/pellix-old.log"));
}

// The data folder's logs as failed loader installers leave them, with a week of retention: which
// of them are old loader logs that the retention removes. Each file holds 3 bytes.
class LoaderLogs : public StorageCommands {
  protected:
    struct Log {
        std::string name;
        std::int64_t age;
        bool removed;
    };
    static constexpr std::int64_t kWeek = 7 * 86'400;
    // The number in a name does not decide the age: 1700000000 appears at three different ages. A
    // loader log needs the loader- prefix, a number at the end and the .log extension, so
    // loader.log and loader-alpha-x.log stay at two weeks. Three entries go and six stay.
    const std::vector<Log> logs = {
        {"loader-alpha-1700000000.log", kWeek + 1, true},
        {"loader-1700000000.log", kWeek * 4, true},
        {"loader-curseforge-1000-2000-1700000000.log", kWeek + 60, true},
        {"loader-alpha-1700000001.log", kWeek, false},
        {"loader-alpha-1700000002.log", kWeek - 3600, false},
        {"loader.log", kWeek * 2, false},
        {"loader-alpha-x.log", kWeek * 2, false},
        {"loader-alpha-1700000003.txt", kWeek * 2, false},
        {"pellix-1700000000-a.log", kWeek * 2, false},
    };

    void write_logs() {
        const std::int64_t now = env.wall_clock.unix_seconds();
        for (const Log& log : logs)
            set_mtime(env.dir.write("data/logs/" + log.name, "log"), now - log.age);
        fs::create_directories(env.data_dir() / "logs/loader-alpha-1600000000.log");
        set_mtime(env.data_dir() / "logs/loader-alpha-1600000000.log", now - kWeek * 2);
        // Points at loader.log, which is old but kept, so the link still has a target after the
        // clean-up.
        fs::create_symlink(env.data_dir() / "logs/loader.log",
                           env.data_dir() / "logs/loader-alpha-1600000001.log");
    }
    void expect_removed_only_old_loader_logs() {
        for (const Log& log : logs)
            EXPECT_EQ(fs::exists(env.data_dir() / "logs" / log.name), !log.removed) << log.name;
        EXPECT_TRUE(fs::is_directory(env.data_dir() / "logs/loader-alpha-1600000000.log"));
        EXPECT_TRUE(fs::is_symlink(env.data_dir() / "logs/loader-alpha-1600000001.log"));
    }
    // Changes the setting in memory for commands on the open backend and writes it to disk for a
    // backend opened later. The lock is held across the write, so the file matches the state.
    void keep_logs_for(std::uint32_t days) {
        auto state = env.backend->state.lock();
        state->settings.log_retention_days = days;
        ASSERT_TRUE(core::write_store_json(env.data_dir() / core::kSettingsFileName, *state).has_value());
    }
};

TEST_F(LoaderLogs, TheCleanUpRemovesOldLoaderLogsAndTheUsageCountsTheRest) {
    keep_logs_for(7);
    write_logs();
    const auto count = cleanup_logs(runtime, *env.backend);
    ASSERT_TRUE(count.has_value()) << count.error().message;
    EXPECT_EQ(*count, 3);
    expect_removed_only_old_loader_logs();
    const auto usage = storage_usage(runtime, *env.backend);
    ASSERT_TRUE(usage.has_value()) << usage.error().message;
    // Six kept files of 3 bytes make 18. The folder and the link add nothing; following the link
    // would count loader.log twice and give 21.
    EXPECT_EQ((*usage)["breakdown"]["logs"], 3u * 6);

    keep_logs_for(0);
    set_mtime(env.dir.write("data/logs/loader-alpha-1.log", "log"), 0);
    EXPECT_EQ(*cleanup_logs(runtime, *env.backend), 0);
    EXPECT_TRUE(fs::exists(env.data_dir() / "logs/loader-alpha-1.log"));
}

TEST_F(LoaderLogs, EveryStartRemovesOldLoaderLogs) {
    keep_logs_for(7);
    write_logs();
    // No clean-up command is called here: opening a backend on the data folder must do the
    // removal, and have finished it on return.
    ASSERT_NE(env.open(), nullptr);
    expect_removed_only_old_loader_logs();

    // The new backend has to read the zero from settings.json, so this also shows that the start
    // uses the stored retention and not a default.
    keep_logs_for(0);
    set_mtime(env.dir.write("data/logs/loader-alpha-1.log", "log"), 0);
    ASSERT_NE(env.open(), nullptr);
    EXPECT_TRUE(fs::exists(env.data_dir() / "logs/loader-alpha-1.log"));
}

}  // namespace
}  // namespace pellix::commands
