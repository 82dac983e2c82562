/*
 * Exercises the file helpers on real temporary folders: temporary files, atomic writes and copies,
 * limited reads, checked opens, renames and removals. An atomic write goes through a ".pellix-"
 * temporary file that is renamed over the target at the end, and a hook called at named steps lets
 * the tests fail or observe it on the way. Refusal tests take a snapshot of the tree, try links,
 * folders and special files, and compare afterwards, so a refused call must also leave no trace.
 * The hook and the variables it reads are global, so tests that use it run under a fixture that
 * clears it.
 */
#include "core/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/files_testing.h"
#include "core/fs_fixtures.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellix::core;
using pellix::platform::IoError;
using pellix::platform::IoKind;
using pellix::platform::IoResult;
using pellix::platform::kUnsafePathText;
using pellix::testing::make_fifo;
using pellix::testing::read_file;
using pellix::testing::snapshot_tree;
using pellix::testing::TempDir;
namespace hooks = pellix::core::files_testing;

namespace {

// Looks through all subfolders, since the temporary file lies beside its target. Calling it after
// a failure shows whether the cleanup ran.
bool has_temp_files(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".pellix-")) return true;
    return false;
}

// The second term shifts the pattern every 251 bytes, so it does not simply repeat every 256: byte
// 0 is 0, but byte 256 is (256 * 131 + 1) & 0xff = 1. A block written twice or in the wrong place
// therefore shows up in the comparison.
std::string patterned_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return bytes;
}

// Creates (or extends) a file to `size` bytes without writing them: a sparse file.
void make_sparse(const fs::path& path, off_t size) {
    // Opened without O_TRUNC, so a second call on the same path just changes the length of the
    // existing file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// Fails the atomic write at one chosen step, with a full disk.
hooks::AtomicStep g_fail_at;
// Installed as the hook and called at each step. It returns an error at the step in g_fail_at and
// lets the others pass, so the write stops exactly there.
IoResult<void> fail_at_chosen_step(hooks::AtomicStep step) {
    if (step == g_fail_at) return std::unexpected(IoError::from_errno(ENOSPC));
    return {};
}

// Removes the global hook after each test, also when an ASSERT left the test early. A hook left
// behind would make later writes fail.
class AtomicStepFailure : public ::testing::Test {
  protected:
    void TearDown() override { hooks::set_atomic_step_hook(nullptr); }
};

// Runs in a child process: with a file size limit the write itself fails part-way (EFBIG), as on a
// full disk. Exits 0 when the failure was reported and left the old content and no temporary file.
[[noreturn]] void write_under_file_size_limit(const fs::path& folder, const fs::path& target) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, going past 4096 bytes makes write fail with EFBIG instead of killing
    // the process. The content of 64 KiB is sure to cross that limit.
    struct rlimit limit {
        4096, 4096
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = write_file_atomic(target, patterned_bytes(64 * 1024));
    const bool ok = !written && written.error().os_error == EFBIG && read_file(target) == "old content" &&
                    !has_temp_files(folder);
    // _Exit skips exit handlers and destructors, so the child does nothing but report its verdict
    // as a status.
    std::_Exit(ok ? 0 : 1);
}

// In the order in which a write passes them. The last one is the final point at which a failure
// can still leave the old file in place.
constexpr std::array<hooks::AtomicStep, 4> kAllSteps = {hooks::AtomicStep::temp_created,
                                                        hooks::AtomicStep::written, hooks::AtomicStep::synced,
                                                        hooks::AtomicStep::before_rename};

}  // namespace

TEST(CreateTempFile, MakesAFreshPartFileWithAUuidName) {
    TempDir dir;
    auto folder = open_dir_no_follow(dir.path(), false);
    ASSERT_TRUE(folder);
    // Two files are made in one folder to show that the names differ; the part between prefix and
    // suffix is the 36 characters of a UUID.
    auto first = create_temp_file(*folder);
    auto second = create_temp_file(*folder);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->name(), second->name());
    EXPECT_TRUE(first->name().starts_with(".pellix-"));
    EXPECT_TRUE(first->name().ends_with(".part"));
    EXPECT_EQ(first->name().size(), std::string(".pellix-").size() + 36 + std::string(".part").size());
    EXPECT_TRUE(fs::is_regular_file(dir / first->name()));
    ASSERT_TRUE(pellix::platform::write_all(first->file(), "abc"));
    EXPECT_EQ(read_file(dir / first->name()), "abc");
}

TEST(TempFile, RemovesItselfWhenDroppedEvenAfterItsFolderHandleIsClosed) {
    TempDir dir;
    std::string name;
    {
        // Declared outside the block that opens the folder, so the TempFile outlives the caller's
        // folder handle and must still be able to delete its file.
        std::optional<TempFile> temp;
        {
            auto folder = open_dir_no_follow(dir.path(), false);
            ASSERT_TRUE(folder);
            temp = create_temp_file(*folder).value();
        }
        name = temp->name();
        ASSERT_TRUE(pellix::platform::write_all(temp->file(), "partial"));
        // A flushed file is still temporary: reaching the disk does not keep it from being
        // removed.
        ASSERT_TRUE(temp->flush_to_disk());
        EXPECT_TRUE(fs::is_regular_file(dir / name));
    }
    EXPECT_FALSE(fs::exists(dir / name));
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(TempFile, MoveHandsTheFileOverAndAssignmentDropsTheOneItReplaces) {
    TempDir dir;
    auto folder = open_dir_no_follow(dir.path(), false);
    ASSERT_TRUE(folder);
    TempFile first = create_temp_file(*folder).value();
    const std::string first_name = first.name();
    // Ownership of the name passes to taken. If first still held it, the destruction of the
    // moved-from object would delete a file in use.
    TempFile taken(std::move(first));
    { const TempFile moved_from = std::move(first); }
    EXPECT_TRUE(fs::exists(dir / first_name)) << "a moved-from object owns nothing";
    EXPECT_EQ(taken.name(), first_name);

    TempFile second = create_temp_file(*folder).value();
    const std::string second_name = second.name();
    // Assignment first has to drop the file that taken already owns, or that file would stay
    // behind without an owner.
    taken = std::move(second);
    EXPECT_FALSE(fs::exists(dir / first_name));
    EXPECT_TRUE(fs::exists(dir / second_name));
    // Assigning an empty object is a way to delete the file before the end of the scope.
    taken = TempFile();
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(TempFile, RenameOverPutsItInPlaceOnlyOverAbsentOrRegularNames) {
    TempDir dir;
    dir.write("target", "old");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "target", dir / "link");
    auto folder = open_dir_no_follow(dir.path(), false);
    ASSERT_TRUE(folder);

    // Neither name is a regular file. The link is refused although it points at one, since a
    // rename would replace the link and not its target.
    for (const std::string_view refused : {"folder", "link"}) {
        TempFile temp = create_temp_file(*folder).value();
        const auto renamed = temp.rename_over(refused);
        ASSERT_FALSE(renamed) << refused;
        EXPECT_EQ(renamed.error().text, kUnsafePathText) << refused;
        EXPECT_TRUE(fs::exists(dir / temp.name())) << "kept for its owner to drop";
    }
    // The refused files lived until the end of each loop round, when their owners removed them.
    EXPECT_FALSE(has_temp_files(dir.path()));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));

    for (const std::string_view target : {"target", "fresh"}) {
        TempFile temp = create_temp_file(*folder).value();
        ASSERT_TRUE(pellix::platform::write_all(temp.file(), "new"));
        // The handle is closed before the rename, and the name is still held for it.
        ASSERT_TRUE(temp.close());
        ASSERT_TRUE(temp.rename_over(target)) << target;
        // The name is cleared after the rename. Otherwise the destructor would go on to remove a
        // file by a name it no longer owns.
        EXPECT_TRUE(temp.name().empty());
    }
    EXPECT_EQ(read_file(dir / "target"), "new");
    EXPECT_EQ(read_file(dir / "fresh"), "new");
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(TempFile, RemoveReportsAFileThatIsAlreadyGone) {
    TempDir dir;
    auto folder = open_dir_no_follow(dir.path(), false);
    ASSERT_TRUE(folder);
    TempFile present = create_temp_file(*folder).value();
    const std::string name = present.name();
    // Removes early and reports the result, which a destructor could not do.
    ASSERT_TRUE(present.remove());
    EXPECT_FALSE(fs::exists(dir / name));
    EXPECT_TRUE(present.remove()) << "nothing is left to remove";

    TempFile vanished = create_temp_file(*folder).value();
    // Deleted behind the object's back, so its own remove finds nothing and has to say so.
    fs::remove(dir / vanished.name());
    const auto removed = vanished.remove();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, IoKind::not_found);
}

TEST(WriteFileAtomic, CreatesMissingParentsAndReplacesOldContent) {
    TempDir dir;
    const auto target = dir / "one/two/file.json";
    ASSERT_TRUE(write_file_atomic(target, "first"));
    EXPECT_EQ(read_file(target), "first");
    // Empty content is a valid write and must replace the old text, not be skipped.
    ASSERT_TRUE(write_file_atomic(target, ""));
    EXPECT_EQ(read_file(target), "");
    // The extra 7 bytes make the size no multiple of a usual block, so a lost last piece would be
    // noticed.
    const auto big = patterned_bytes(3 * 1024 * 1024 + 7);
    ASSERT_TRUE(write_file_atomic(target, big));
    EXPECT_EQ(read_file(target), big);
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(WriteFileAtomic, HostileDestinationsAreRefusedAndNothingChanges) {
    TempDir dir;
    // A second folder stands for data beyond the links; its own snapshot shows whether anything
    // was written through them.
    TempDir outside;
    dir.write("real/file", "old");
    outside.write("target", "outside");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "full/child");
    fs::create_directory_symlink(dir / "real", dir / "linked_parent");
    fs::create_directory_symlink(outside.path(), dir / "escape");
    fs::create_symlink(outside / "target", dir / "final_link");
    fs::create_symlink(outside / "missing", dir / "dangling");
    make_fifo(dir / "fifo");
    const auto before = snapshot_tree(dir.path());
    const auto outside_before = snapshot_tree(outside.path());

    // Covers links as parent and as last part, a link without a target, folders, a FIFO, and paths
    // with "." or "..". real/../real/file leads to an ordinary file and is still refused for its
    // spelling. The path with new/deeper checks that missing parents are not created behind a
    // link.
    for (const fs::path& path : {
             dir / "linked_parent/file",
             dir / "linked_parent/new/deeper/file",
             dir / "escape/target",
             dir / "final_link",
             dir / "dangling",
             dir / "empty",
             dir / "full",
             dir / "fifo",
             dir / "real/../real/file",
             dir / "real/./file",
             fs::path("/"),
         }) {
        auto written = write_file_atomic(path, "new");
        ASSERT_FALSE(written) << path;
        EXPECT_EQ(written.error().text, kUnsafePathText) << path;
        EXPECT_EQ(io_error_to_backend(written.error()).code, "permission") << path;
    }
    EXPECT_EQ(snapshot_tree(dir.path()), before);
    EXPECT_EQ(snapshot_tree(outside.path()), outside_before);
}

TEST(WriteFileAtomic, ReplacesTheNameOfAHardLinkedFileOnly) {
    TempDir dir;
    const auto file = dir.write("file", "old");
    // Both names share one file at first. The write puts a new file under the name "file", so
    // "other" keeps the old bytes and its link count falls from 2 to 1.
    fs::create_hard_link(file, dir / "other");
    ASSERT_TRUE(write_file_atomic(file, "new"));
    EXPECT_EQ(read_file(file), "new");
    EXPECT_EQ(read_file(dir / "other"), "old");
    EXPECT_EQ(fs::hard_link_count(dir / "other"), 1u);
}

TEST(WriteFileAtomic, KeepsOnlyThePermissionBitsOfTheFileItReplaces) {
    TempDir dir;
    // Fixed so that the default mode of new files comes out as 0644 whatever the environment uses.
    // It is process-wide and is put back at the end.
    const mode_t umask_before = ::umask(022);
    struct Case {
        mode_t before;
        mode_t after;
    };
    // The last case loses the set-user-ID bit: 04755 becomes 0755. The 0400 case works because a
    // rename needs write access to the folder, not to the file being replaced.
    for (const auto [before, after] : std::array<Case, 5>{{
             {0600, 0600},
             {0640, 0640},
             {0755, 0755},
             {0400, 0400},
             {04755, 0755},
         }}) {
        const auto written = dir.write("settings.json", "old");
        const auto copied = dir.write("copy.json", "old");
        ASSERT_EQ(::chmod(written.c_str(), before), 0);
        ASSERT_EQ(::chmod(copied.c_str(), before), 0);
        ASSERT_TRUE(write_file_atomic(written, "new"));
        // Both functions replace an existing file here, so the copy must take the mode of its
        // destination.
        ASSERT_TRUE(copy_file_atomic(written, copied));
        EXPECT_EQ(read_file(written), "new");
        EXPECT_EQ(read_file(copied), "new");
        EXPECT_EQ(fs::status(written).permissions(), fs::perms(after)) << std::oct << before;
        EXPECT_EQ(fs::status(copied).permissions(), fs::perms(after)) << std::oct << before;
        // Removed so that each round starts with fresh files; after the 0400 round an ordinary
        // open for writing could be refused.
        fs::remove(written);
        fs::remove(copied);
    }
    // A new file gets the default mode, whatever the mode of the file it is copied from.
    const auto source = dir.write("private", "x");
    // The source is made stricter than the default, so a mode taken over from it would show as
    // 0600 instead of 0644.
    ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
    ASSERT_TRUE(write_file_atomic(dir / "fresh.json", "x"));
    ASSERT_TRUE(copy_file_atomic(source, dir / "fresh-copy.json"));
    EXPECT_EQ(fs::status(dir / "fresh.json").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(dir / "fresh-copy.json").permissions(), fs::perms(0644));
    ::umask(umask_before);
}

namespace {

// Records the mode of the temporary file once every byte is in it.
fs::path g_watched_folder;
// Stays empty if the hook finds no temporary file, so the later comparison fails instead of
// passing on a leftover value.
std::optional<mode_t> g_mode_when_written;
// Acts at the written step alone and finds the temporary file by its prefix, as the hook is told
// the step but not the name. The mask 07777 drops the file type bits and keeps the permissions.
IoResult<void> record_temp_mode(hooks::AtomicStep step) {
    if (step != hooks::AtomicStep::written) return {};
    for (const auto& entry : fs::directory_iterator(g_watched_folder)) {
        struct stat info {};
        if (entry.path().filename().string().starts_with(".pellix-") &&
            ::stat(entry.path().c_str(), &info) == 0)
            g_mode_when_written = info.st_mode & 07777;
    }
    return {};
}

}  // namespace

TEST_F(AtomicStepFailure, NewContentIsNeverOpenToMoreReadersThanTheOld) {
    TempDir dir;
    const auto target = dir.write("settings.json", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // Both globals are set before the hook goes in, because the hook reads them during the write.
    g_watched_folder = dir.path();
    g_mode_when_written.reset();
    hooks::set_atomic_step_hook(&record_temp_mode);
    ASSERT_TRUE(write_file_atomic(target, "secret"));
    // Checked at the moment the content is complete but still under the temporary name. The mode
    // of the finished file could not show a short time in which others were able to read it.
    EXPECT_EQ(g_mode_when_written, mode_t{0600});
}

TEST_F(AtomicStepFailure, WriteInterruptedAtAnyStepKeepsTheOldContent) {
    TempDir dir;
    const auto target = dir.write("data/settings.json", "old content");
    hooks::set_atomic_step_hook(&fail_at_chosen_step);
    // Stopping at each step in turn must give the same outcome: the ENOSPC error comes back
    // unchanged, the old text is in place and the temporary file is gone.
    for (auto step : kAllSteps) {
        g_fail_at = step;
        auto written = write_file_atomic(target, "new content that is longer");
        ASSERT_FALSE(written) << static_cast<int>(step);
        EXPECT_EQ(written.error().os_error, ENOSPC);
        EXPECT_EQ(read_file(target), "old content") << static_cast<int>(step);
        EXPECT_FALSE(has_temp_files(dir.path())) << static_cast<int>(step);
    }
    // A destination that did not exist is still absent after a failure.
    g_fail_at = hooks::AtomicStep::before_rename;
    // Fails right before the rename, when the new content is complete, to show that nothing
    // appears under the target name earlier.
    ASSERT_FALSE(write_file_atomic(dir / "data/fresh.json", "x"));
    EXPECT_FALSE(fs::exists(dir / "data/fresh.json"));
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST_F(AtomicStepFailure, CopyInterruptedAtAnyStepKeepsTheOldContent) {
    TempDir dir;
    const auto source = dir.write("source.bin", patterned_bytes(1000));
    const auto target = dir.write("copy.bin", "old");
    hooks::set_atomic_step_hook(&fail_at_chosen_step);
    for (auto step : kAllSteps) {
        g_fail_at = step;
        // Goes through the same four steps as a direct write, so the hook reaches copies too.
        ASSERT_FALSE(copy_file_atomic(source, target));
        EXPECT_EQ(read_file(target), "old");
        EXPECT_FALSE(has_temp_files(dir.path()));
    }
}

TEST(WriteFileAtomic, RealWriteFailureKeepsTheOldContent) {
    TempDir dir;
    const auto target = dir.write("file", "old content");
    // Runs in a child process, so the size limit and the ignored signal do not carry over to the
    // other tests.
    EXPECT_EXIT(write_under_file_size_limit(dir.path(), target), ::testing::ExitedWithCode(0), "");
}

TEST(WriteJsonPretty, WritesTwoSpaceIndentationWithoutTrailingNewline) {
    TempDir dir;
    const auto target = dir / "value.json";
    // Given in the order b, a, e and written as a, b, e, since nlohmann::json sorts its keys.
    // Empty arrays and objects stay on one line.
    nlohmann::json sorted = {
        {"b", nlohmann::json::array()}, {"a", {{"x", 1}}}, {"e", nlohmann::json::object()}};
    ASSERT_TRUE(write_json_pretty(target, sorted));
    EXPECT_EQ(read_file(target), "{\n  \"a\": {\n    \"x\": 1\n  },\n  \"b\": [],\n  \"e\": {}\n}");

    // ordered_json keeps the insertion order, so z is written before a. The UTF-8 letter is
    // written as it is; quotes and line feeds are escaped.
    nlohmann::ordered_json ordered;
    ordered["z"] = "caf\xc3\xa9 \"q\"\n";
    ordered["a"] = nullptr;
    ASSERT_TRUE(write_json_pretty(target, ordered));
    EXPECT_EQ(read_file(target), "{\n  \"z\": \"caf\xc3\xa9 \\\"q\\\"\\n\",\n  \"a\": null\n}");
}

TEST(WriteJsonPretty, ReportsJsonAndIoFailuresAsRecords) {
    TempDir dir;
    dir.write("keep.json", "old");
    // The byte \xff is not valid UTF-8, so turning the value into text fails. That is reported as
    // metadata, unlike the file errors below, and the old file is untouched.
    auto invalid = write_json_pretty(dir / "keep.json", nlohmann::json("bad \xff byte"));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().code, "metadata");
    EXPECT_EQ(read_file(dir / "keep.json"), "old");

    fs::create_directories(dir / "folder");
    auto onto_folder = write_json_pretty(dir / "folder", nlohmann::json::object());
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().code, "permission");
    EXPECT_EQ(onto_folder.error().message, kUnsafePathText);
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(ReadJsonLimited, AcceptsExactlySixtyFourMebibytesAndRefusesOneByteMore) {
    TempDir dir;
    const auto file = dir / "big.json";
    // Sparse files reach the limit without writing 64 MiB. The content is all zero bytes and still
    // accepted, because this function reads bytes and does not parse them.
    make_sparse(file, static_cast<off_t>(kMetadataReadLimit));
    auto accepted = read_json_limited(file);
    ASSERT_TRUE(accepted) << accepted.error().text;
    EXPECT_EQ(accepted->size(), kMetadataReadLimit);

    // One byte more is refused as a whole; the caller gets an error and not a shortened text.
    make_sparse(file, static_cast<off_t>(kMetadataReadLimit + 1));
    auto refused = read_json_limited(file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, IoKind::invalid_data);
    EXPECT_EQ(refused.error().text, "Metadata file exceeds 64 MiB");
    EXPECT_EQ(io_error_to_backend(refused.error()).code, "filesystem");
}

TEST(ReadJsonLimited, ReadsSmallFilesAndRefusesNonRegularEntries) {
    TempDir dir;
    const auto file = dir.write("small.json", "{\"a\":1}");
    auto bytes = read_json_limited(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "{\"a\":1}");

    fs::create_directories(dir / "folder");
    fs::create_symlink(file, dir / "link");
    fs::create_directory_symlink(dir.path(), dir / "parent_link");
    make_fifo(dir / "fifo");
    // parent_link/small.json leads to the regular file read above. It is refused because a link
    // lies on the way, not because of the file.
    for (const fs::path& path :
         {dir / "folder", dir / "link", dir / "parent_link/small.json", dir / "fifo"}) {
        auto refused = read_json_limited(path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error().text, kUnsafePathText) << path;
        EXPECT_EQ(io_error_to_backend(refused.error()).code, "permission") << path;
    }
    // Absence keeps its own kind, so a caller can tell a file that does not exist yet from a
    // refused one.
    auto missing = read_json_limited(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoKind::not_found);
}

TEST(OpenFileChecked, OpensARegularFileForReadingFromTheStart) {
    TempDir dir;
    const auto file = dir.write("a/b.txt", "hello");
    auto opened = open_file_checked(file);
    ASSERT_TRUE(opened);
    char buffer[16] = {};
    // Asking for 16 bytes and getting 5 shows that the handle stands at the start and the file
    // ends after "hello".
    EXPECT_EQ(::read(opened->get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // The returned handle must be in blocking mode, so callers can read it without handling
    // EAGAIN.
    EXPECT_EQ(::fcntl(opened->get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(CreateFileNoLinks, CreatesOrTruncatesASingleLinkedFile) {
    TempDir dir;
    const auto fresh = dir / "new/folders/file.bin";
    auto created = create_file_no_links(fresh);
    ASSERT_TRUE(created) << created.error().text;
    ASSERT_TRUE(pellix::platform::write_all(*created, "data"));
    // Closes the handle before the file is read back and opened again.
    created->reset();
    EXPECT_EQ(read_file(fresh), "data");

    // The old bytes are gone as soon as the call returns, before anything is written. This is not
    // an atomic replacement.
    auto truncated = create_file_no_links(fresh);
    ASSERT_TRUE(truncated);
    EXPECT_EQ(fs::file_size(fresh), 0u);
}

TEST(CreateFileNoLinks, RefusesHardLinksLinksAndSpecialFilesUntouched) {
    TempDir dir;
    TempDir outside;
    const auto shared = dir.write("shared", "keep me");
    // Both names now refer to the same file. Truncating it through "second" would also empty
    // "shared", hence the refusal.
    fs::create_hard_link(shared, dir / "second");
    outside.write("target", "outside");
    fs::create_symlink(outside / "target", dir / "link");
    fs::create_directories(dir / "folder");
    make_fifo(dir / "fifo");
    const auto before = snapshot_tree(dir.path());

    for (const fs::path& path : {dir / "second", dir / "link", dir / "folder", dir / "fifo"}) {
        auto refused = create_file_no_links(path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error().text, kUnsafePathText) << path;
    }
    // An equal snapshot shows that the check came before the truncation, not after it.
    EXPECT_EQ(snapshot_tree(dir.path()), before);
    EXPECT_EQ(read_file(outside / "target"), "outside");
}

TEST(CopyFileAtomic, StreamsTheWholeSourceIntoPlace) {
    TempDir dir;
    // One mebibyte and 17 bytes, so the copy ends on an odd remainder rather than on a full block.
    const auto bytes = patterned_bytes(1024 * 1024 + 17);
    const auto source = dir.write("source.bin", bytes);
    dir.write("dest/copy.bin", "old");
    ASSERT_TRUE(copy_file_atomic(source, dir / "dest/copy.bin"));
    EXPECT_EQ(read_file(dir / "dest/copy.bin"), bytes);
    ASSERT_TRUE(copy_file_atomic(source, dir / "new/parent/copy.bin"));
    EXPECT_EQ(read_file(dir / "new/parent/copy.bin"), bytes);
    EXPECT_EQ(read_file(source), bytes);
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(CopyFileAtomic, RefusedSourceLeavesTheDestinationSideUntouched) {
    TempDir dir;
    dir.write("real", "content");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "real", dir / "link");
    make_fifo(dir / "fifo");
    const auto before = snapshot_tree(dir.path());
    // The parents not/yet do not exist. The equal snapshot below shows that the source is checked
    // before folders are created for the destination.
    for (const fs::path& source : {dir / "folder", dir / "link", dir / "fifo"}) {
        auto copied = copy_file_atomic(source, dir / "not/yet/there");
        ASSERT_FALSE(copied) << source;
        EXPECT_EQ(copied.error().text, kUnsafePathText) << source;
    }
    EXPECT_EQ(snapshot_tree(dir.path()), before);

    // The source is fine this time and the destination is a folder, so the refusal also has to
    // clean up any temporary file.
    dir.write("dest/folder/inner", "x");
    auto onto_folder = copy_file_atomic(dir / "real", dir / "dest/folder");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().text, kUnsafePathText);
    EXPECT_EQ(read_file(dir / "dest/folder/inner"), "x");
    EXPECT_FALSE(has_temp_files(dir.path()));
}

TEST(RenameChecked, MovesFilesAndWholeFolders) {
    TempDir dir;
    dir.write("tree/a/b.txt", "b");
    // A folder moves with all its content in one rename, to a name that is still free.
    ASSERT_TRUE(rename_checked(dir / "tree", dir / "moved"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(read_file(dir / "moved/a/b.txt"), "b");

    dir.write("new.txt", "new");
    dir.write("old.txt", "old");
    // An existing regular file is replaced, the one kind of existing destination that these tests
    // accept.
    ASSERT_TRUE(rename_checked(dir / "new.txt", dir / "old.txt"));
    EXPECT_EQ(read_file(dir / "old.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST(RenameChecked, RefusesLinksAndExistingFoldersAndLeavesBothSides) {
    TempDir dir;
    TempDir outside;
    dir.write("source/inner", "s");
    dir.write("file", "f");
    fs::create_directories(dir / "empty");
    dir.write("full/x", "x");
    fs::create_directory_symlink(outside.path(), dir / "dir_link");
    fs::create_symlink(dir / "file", dir / "file_link");
    const auto before = snapshot_tree(dir.path());

    struct Case {
        fs::path source;
        fs::path destination;
    };
    // Some of these would succeed with a plain rename: a folder over an empty folder, a file over
    // a link, and a link moved to a new name. The last two cases put the link in the parent;
    // dir_link/x does not exist, yet the answer is the unsafe path error and not "not found".
    for (const auto& [source, destination] : std::array<Case, 8>{{
             {dir / "source", dir / "empty"},
             {dir / "source", dir / "full"},
             {dir / "file", dir / "empty"},
             {dir / "file", dir / "file_link"},
             {dir / "file_link", dir / "fresh"},
             {dir / "dir_link", dir / "fresh"},
             {dir / "file", dir / "dir_link/fresh"},
             {dir / "dir_link/x", dir / "fresh"},
         }}) {
        auto renamed = rename_checked(source, destination);
        ASSERT_FALSE(renamed) << source << " -> " << destination;
        EXPECT_EQ(renamed.error().text, kUnsafePathText) << source << " -> " << destination;
    }
    EXPECT_EQ(snapshot_tree(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(RenameChecked, MissingSourceOrDestinationParentIsNotFound) {
    TempDir dir;
    dir.write("file", "f");
    // Unlike write_file_atomic, a rename does not create missing parents, so a wrong destination
    // leaves no empty folders behind.
    for (const auto& [source, destination] : std::array<std::pair<fs::path, fs::path>, 2>{{
             {dir / "file", dir / "missing/parent/file"},
             {dir / "absent", dir / "fresh"},
         }}) {
        auto renamed = rename_checked(source, destination);
        ASSERT_FALSE(renamed);
        EXPECT_EQ(renamed.error().kind, IoKind::not_found) << source << " -> " << destination;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(read_file(dir / "file"), "f");
}

TEST(RenameOverRegularFile, ReplacesAFileButNeverAFolderOrLink) {
    TempDir dir;
    dir.write("part", "verified");
    dir.write("target", "old");
    fs::create_directories(dir / "empty");
    fs::create_symlink(dir / "target", dir / "link");

    for (const std::string_view name : {"empty", "link"}) {
        // The path check accepts a folder or a link as the last part. Refusing them is left to the
        // rename, which is what this loop tests.
        auto destination = check_safe_path(dir / name, false);
        ASSERT_TRUE(destination);
        // "part" is a bare name looked up in the folder of the checked destination, so both names
        // lie in the same folder.
        auto renamed = rename_over_regular_file(*destination, "part");
        ASSERT_FALSE(renamed) << name;
        EXPECT_EQ(renamed.error().text, kUnsafePathText);
    }
    EXPECT_TRUE(fs::is_directory(dir / "empty"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));

    auto destination = check_safe_path(dir / "target", false);
    ASSERT_TRUE(destination);
    // The earlier refusals left "part" in place, so the same file can still be moved over a
    // regular target.
    ASSERT_TRUE(rename_over_regular_file(*destination, "part"));
    EXPECT_EQ(read_file(dir / "target"), "verified");
    EXPECT_FALSE(fs::exists(dir / "part"));
}

TEST(RemoveFileNofollow, RemovesTheLinkItselfAndRefusesLinkedParents) {
    TempDir dir;
    TempDir outside;
    const auto target = outside.write("sub/target", "keep");
    fs::create_symlink(target, dir / "link");
    fs::create_directory_symlink(outside / "sub", dir / "linked_dir");

    // Deletes the name and does not follow it; the file it points to stays readable.
    ASSERT_TRUE(remove_file_nofollow(dir / "link"));
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(target), "keep");

    // The last part is a regular file, but the way to it leads through a linked folder. Following
    // it would delete a file outside the temporary folder.
    auto through_link = remove_file_nofollow(dir / "linked_dir/target");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error().text, kUnsafePathText);
    EXPECT_EQ(read_file(target), "keep");

    // A missing file is reported as an error, so a caller that does not mind has to check for
    // not_found itself.
    auto missing = remove_file_nofollow(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoKind::not_found);

    const auto file = dir.write("plain", "x");
    ASSERT_TRUE(remove_file_nofollow(file));
    EXPECT_FALSE(fs::exists(file));
}
