/*
 * Starts a real backend and calls the line writer directly, then compares the log file byte for
 * byte with what a fixed clock should have stamped. The log path reaches the backend through an
 * environment variable, so a guard object has to be alive before the backend is opened. The direct
 * calls pass the path themselves and cover targets that must stay untouched.
 */
#include "app/startup_log.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/backend.h"
#include "support/fixed_wall_clock.h"
#include "support/temp_dir.h"

namespace pellix::app {
namespace {

namespace fs = std::filesystem;
using testing::FixedWallClock;
using testing::read_file;
using testing::TempDir;

// Sets PELLIX_STARTUP_LOG for one test and clears it afterwards.
class StartupLogVariable {
  public:
    // The final 1 overwrites a value inherited from the environment. The destructor removes the
    // variable and does not restore that value.
    explicit StartupLogVariable(const fs::path& path) { ::setenv(kStartupLogVariable, path.c_str(), 1); }
    ~StartupLogVariable() { ::unsetenv(kStartupLogVariable); }
};

// A backend whose start-up stages go to the start-up log.
core::Result<std::shared_ptr<core::Backend>> open(const fs::path& data_dir,
                                                  const core::WallClock& clock = core::system_wall_clock()) {
    core::BackendOptions options;
    options.data_dir = data_dir;
    log_startup_stages(options, clock);
    return core::Backend::create(std::move(options));
}

TEST(StartupLog, BackendStartWritesItsStagesInOrder) {
    TempDir dir;
    // The test creates neither "logs" nor "deep", so the writer has to make missing parent
    // folders.
    const fs::path log = dir / "logs/deep/startup.log";
    StartupLogVariable variable(log);
    const FixedWallClock clock(1'700'000'123);
    ASSERT_TRUE(open(dir / "data", clock).has_value());
    const std::string first =
        "1700000123 storage initialization\n1700000123 storage loaded\n1700000123 HTTP client "
        "initialization\n";
    EXPECT_EQ(read_file(log), first);

    ASSERT_TRUE(open(dir / "data", clock).has_value());
    EXPECT_EQ(read_file(log), first + first) << "a second start appends";

    // An empty settings file makes creation fail after the first stage, so this start adds one
    // line where a full start adds three.
    dir.write("broken/settings.json", "");
    ASSERT_FALSE(open(dir / "broken", clock).has_value());
    EXPECT_EQ(read_file(log), first + first + "1700000123 storage initialization\n");
}

TEST(StartupLog, NothingIsWrittenWithoutTheVariable) {
    TempDir dir;
    ::unsetenv(kStartupLogVariable);
    ASSERT_TRUE(open(dir / "data").has_value());
    std::size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
        ++entries;
    }
    // The walk is recursive and counts the data folder itself: 1 + 5 = 6. A stray file would fail
    // the directory check above.
    EXPECT_EQ(entries, 6u) << "only the data folder and its five sub-folders";
}

TEST(StartupLog, RefusedTargetsWriteNothing) {
    TempDir dir;
    const FixedWallClock clock(5);
    fs::create_directory(dir / "a-folder");
    append_startup_log_line(dir / "a-folder", "x", clock);
    EXPECT_TRUE(fs::is_empty(dir / "a-folder"));

    dir.write("linked.log", "");
    // The second name gives the file a link count of two, while its path still looks like an
    // ordinary file.
    fs::create_hard_link(dir / "linked.log", dir / "second-name.log");
    append_startup_log_line(dir / "linked.log", "x", clock);
    EXPECT_EQ(read_file(dir / "linked.log"), "");

    fs::create_directory(dir / "real");
    // Here the link is a parent folder and not the last path component, so checking the log file
    // alone would miss it.
    fs::create_directory_symlink(dir / "real", dir / "via-link");
    append_startup_log_line(dir / "via-link/start.log", "x", clock);
    EXPECT_FALSE(fs::exists(dir / "real/start.log"));

    dir.write("target.log", "");
    fs::create_symlink(dir / "target.log", dir / "symlink.log");
    append_startup_log_line(dir / "symlink.log", "x", clock);
    EXPECT_EQ(read_file(dir / "target.log"), "");

    // A FIFO nobody reads neither hangs the start nor is replaced.
    ASSERT_EQ(::mkfifo((dir / "pipe.log").c_str(), 0600), 0);
    // A plain blocking open for writing would wait here until some reader opened the pipe.
    append_startup_log_line(dir / "pipe.log", "x", clock);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.log"));
}

TEST(StartupLog, ClockBefore1970WritesZero) {
    TempDir dir;
    // One day before the epoch is -86400, which is written as 0; the following 17 passes through
    // unchanged.
    append_startup_log_line(dir / "start.log", "Pellix runtime starting", FixedWallClock(-86'400));
    append_startup_log_line(dir / "start.log", "next", FixedWallClock(17));
    EXPECT_EQ(read_file(dir / "start.log"), "0 Pellix runtime starting\n17 next\n");
}

}  // namespace
}  // namespace pellix::app
