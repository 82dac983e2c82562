/*
 * Starts a backend over a data folder strewn with half-finished work and checks which entries
 * start-up removes and which it keeps. The first test gets its `.pellix-` files from child
 * processes that die inside write_file_atomic, and plants the other leftovers by hand. The second
 * plants near misses: a matching name in the wrong place, a name that is slightly off, or a link
 * or folder where a file is expected. In both, the whole tree has to stand before open_backend
 * runs, because the clearing is part of Backend::create.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/backend.h"
#include "core/files.h"
#include "core/files_testing.h"
#include "support/temp_dir.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The result is dropped on return, so callers judge by the folders alone. The streamed message is
// evaluated only on failure, which matters because error() may not be called on a result that
// holds a value.
bool open_backend(const fs::path& data) {
    BackendOptions options;
    options.data_dir = data;
    auto created = Backend::create(std::move(options));
    EXPECT_TRUE(created.has_value()) << created.error().message;
    return created.has_value();
}

// A distinct UUID for each number.
std::string uuid(int n) {
    // The last group has ten fixed characters and needs twelve, so `n` has to stay within 0 to 99:
    // 7 ends in `9a07`, while 100 would make the text one character too long.
    return fmt::format("0b6f1c2e-7d7a-4a53-9d55-3f0c6a3e9a{:02}", n);
}

// Other steps answer success so that the write goes on until `written`. _exit runs no destructors
// or exit handlers, so nothing in the child tidies the temporary file away.
platform::IoResult<void> die_once_written(files_testing::AtomicStep step) {
    if (step == files_testing::AtomicStep::written) ::_exit(0);
    return {};
}

// Writes `path` atomically in a child process that dies once every byte is in the temporary file,
// which leaves that file behind as a kill at that moment does.
void kill_during_write(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, the hook exists in the child alone, and the backend's own writes in
        // the parent never meet it. If it does not fire, the child leaves with 1 and the status
        // check below fails.
        files_testing::set_atomic_step_hook(die_once_written);
        (void)write_file_atomic(path, "new");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
}

// Looks at one level only, and directory_iterator throws when the folder is missing, so the checks
// after start-up also need each parent folder to have survived.
std::vector<std::string> temporary_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".pellix-"))
            names.push_back(entry.path().filename().string());
    return names;
}

// symlink_status looks at the entry itself, so a link counts as present even when its target is
// gone. An error other than "not found" counts as present too.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

TEST(Leftovers, StartUpRemovesWhatKilledOperationsLeftWhereTheyWrite) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path chosen = dir / "chosen";
    dir.write("data/settings.json", "{\"settings\": {\"instances_path\": \"" + chosen.string() + "\"}}");
    dir.write("data/instances/pack/instance.json", R"({"id": "pack"})");
    dir.write("chosen/other/pellix-instance.json", R"({"name": "Other"})");

    const std::array<std::string_view, 9> killed_writes{{
        "data/settings.json",
        "data/wallpapers/index.json",
        "data/cache/manifest.json",
        "data/cache/assets/objects/ab/ab0123456789",
        "data/cache/libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
        "data/instances/pack/instance.json",
        "data/instances/pack/natives/linux/x64/liblwjgl.so",
        "data/instances/pack/resources/sound/step.ogg",
        "chosen/other/runtime.json",
    }};
    for (std::string_view relative : killed_writes) {
        kill_during_write(dir / relative);
        // A failed ASSERT in kill_during_write leaves only that helper, not this test. The count
        // stops the test here if the write ran to its end or never began. Each path has its own
        // parent folder, so one is the exact number.
        ASSERT_EQ(temporary_names((dir / relative).parent_path()).size(), 1u) << relative;
    }
    // What the loader installers, the image cache, the staging runs and transactions killed before
    // their record leave.
    const fs::path loader_part = dir.write(
        "data/cache/libraries/net/fabricmc/loader/0.16.5/loader-0.16.5." + uuid(1) + ".part", "half");
    const fs::path image_part = dir.write("data/cache/icons/" + uuid(2) + ".tmp", "half");
    const fs::path java_staging = data / "temp" / ("java-" + uuid(3));
    dir.write("data/temp/java-" + uuid(3) + "/jdk-21/bin/java", "half");
    const fs::path loader_staging = data / "temp" / ("loader-" + uuid(4));
    dir.write("data/temp/loader-" + uuid(4) + "/libraries/a.jar", "half");
    const fs::path empty_journal = chosen / (".activity-" + uuid(5));
    fs::create_directories(empty_journal);
    const fs::path cleared_cache = data / (".cache-clear-" + uuid(6));
    dir.write("data/.cache-clear-" + uuid(6) + "/assets/objects/ab/abcd", "old");

    ASSERT_TRUE(open_backend(data));
    for (std::string_view relative : killed_writes)
        EXPECT_EQ(temporary_names((dir / relative).parent_path()), std::vector<std::string>{}) << relative;
    for (const fs::path& gone :
         {loader_part, image_part, java_staging, loader_staging, empty_journal, cleared_cache})
        EXPECT_FALSE(present(gone)) << gone;
    EXPECT_EQ(testing::read_file(data / "settings.json"),
              "{\"settings\": {\"instances_path\": \"" + chosen.string() + "\"}}");
    // Only the temporary file goes: the folder it lay in stays, though it is now empty.
    EXPECT_TRUE(present(data / "instances/pack/natives/linux/x64"));
}

TEST(Leftovers, StartUpLeavesWhatNoKilledOperationLeft) {
    TempDir dir;
    const fs::path data = dir / "data";
    // The name has the full form of a real leftover, so wherever it is used below, only its place
    // or its kind of entry can save it.
    const std::string part = ".pellix-" + uuid(10) + ".part";
    dir.write("outside/" + part, "not ours");
    dir.write("outside/pack/instance.json", R"({"id": "pack"})");
    dir.write("outside/pack/" + part, "not ours");
    dir.write("data/instances/pack/instance.json", R"({"id": "pack"})");
    fs::create_directories(data / "cache");
    fs::create_directory_symlink(dir / "outside", data / "cache/linked");
    fs::create_directory_symlink(dir / "outside/pack", data / "instances/linked-pack");
    // A link and, below, a folder carry the leftover name inside a folder that is swept, which
    // shows that the name alone is not enough for removal.
    fs::create_symlink(dir / "outside" / part, data / "cache" / part);
    fs::create_directories(data / "cache/icons" / (".pellix-" + uuid(11) + ".part"));

    const std::array<std::string, 16> kept{{
        "data/notes.part", "data/.pellix-notes.part", "data/.pellix-" + uuid(12) + ".part.bak",
        "data/" + uuid(13) + ".tmp",  // downloads of that form go to the image cache only
        "data/cache/icons/" + std::string(64, 'a') + ".png", "data/cache/libraries/org/x/1/x-1.jar",
        "data/temp/launch-" + uuid(14) + ".args",  // judged by the launcher's own sweep, by age
        "data/temp/java-17/release", "data/temp/notes-" + uuid(15) + "/a.txt",
        "data/instances/pack/saves/world/" + part,  // the game's folders are not walked
        "data/instances/stray/" + part,             // no record: not an instance
        "data/instances/.activity-" + uuid(16) + "/pack/instance.json",
        "data/instances/.activity-" + uuid(16) + "/.pellix-" + uuid(17) + ".part",
        "data/instances/.activity-notes/" + part, "data/.cache-clear-notes/a.bin",
        "data/cache/.cache-clear-" + uuid(18) + "/a.bin",  // only the data folder's top
    }};
    for (const std::string& relative : kept)
        dir.write(relative, "keep");

    ASSERT_TRUE(open_backend(data));
    for (const std::string& relative : kept)
        EXPECT_TRUE(present(dir / relative)) << relative;
    for (const fs::path& path : {dir / "outside" / part, dir / "outside/pack" / part, data / "cache" / part,
                                 data / "cache/icons" / (".pellix-" + uuid(11) + ".part")})
        EXPECT_TRUE(present(path)) << path;
}

}  // namespace
}  // namespace pellix::core
