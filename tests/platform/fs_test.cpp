#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellix::platform;
using pellix::testing::read_file;
using pellix::testing::TempDir;

namespace {

UniqueFd open_folder(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    return UniqueFd(fd);
}

void make_fifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

// "file", "folder", "link_to_folder", "dangling" (a link to "missing") and "fifo".
void make_one_of_each_kind(const TempDir& dir) {
    dir.write("file", "x");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link_to_folder");
    fs::create_symlink(dir / "missing", dir / "dangling");
    make_fifo(dir / "fifo");
}

}  // namespace

TEST(EntryKindAt, TellsEveryKindWithoutFollowingLinks) {
    TempDir dir;
    make_one_of_each_kind(dir);
    const auto folder = open_folder(dir.path());

    const std::array<std::pair<std::string_view, EntryKind>, 6> cases{{
        {"file", EntryKind::regular},
        {"folder", EntryKind::folder},
        {"link_to_folder", EntryKind::link},
        {"dangling", EntryKind::link},
        {"fifo", EntryKind::other},
        {"missing", EntryKind::absent},
    }};
    for (auto [name, kind] : cases) {
        auto found = entry_kind_at(folder, name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(*found, kind) << name;
    }
}

TEST(PathQueries, TellWhatIsAtAPathAndWhetherItResolvesThroughLinks) {
    TempDir dir;
    make_one_of_each_kind(dir);

    struct Case {
        std::string_view path;
        EntryKind kind;  // entry_kind: the final link examined itself
        bool exists;     // exists_following_links: the final link followed
    };
    const std::array<Case, 7> cases{{
        {"file", EntryKind::regular, true},
        {"folder", EntryKind::folder, true},
        {"link_to_folder", EntryKind::link, true},
        {"dangling", EntryKind::link, false},
        {"fifo", EntryKind::other, true},
        {"missing", EntryKind::absent, false},
        // A file in the place of a folder cannot be looked through: not "absent", and not there.
        {"file/below", EntryKind::other, false},
    }};
    for (auto [path, kind, exists] : cases) {
        EXPECT_EQ(entry_kind(dir / path), kind) << path;
        EXPECT_EQ(exists_following_links(dir / path), exists) << path;
    }
}

TEST(ListFolderKinds, GivesEveryNameWithItsKindWithoutFollowingLinks) {
    TempDir dir;
    dir.write("file", "x");
    dir.write("folder/inner", "x");
    fs::create_directory_symlink(dir / "folder", dir / "link_to_folder");
    fs::create_symlink(dir / "missing", dir / "dangling");
    make_fifo(dir / "fifo");
    const auto folder = open_folder(dir.path());

    auto listed = list_folder_kinds(folder);
    ASSERT_TRUE(listed) << listed.error().text;
    std::map<std::string, EntryKind> kinds;
    for (const ListedEntry& entry : *listed)
        kinds.emplace(entry.name, entry.kind);
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"dangling", EntryKind::link},
                                                       {"fifo", EntryKind::other},
                                                       {"file", EntryKind::regular},
                                                       {"folder", EntryKind::folder},
                                                       {"link_to_folder", EntryKind::link}}));
}

TEST(RegularFilePermissionsAt, GivesThePermissionBitsOfRegularFilesOnly) {
    TempDir dir;
    const auto shared = dir.write("shared", "x");
    const auto set_id = dir.write("set_id", "x");
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(set_id.c_str(), 04750), 0);
    fs::create_directories(dir / "folder");
    fs::create_symlink(shared, dir / "link");
    make_fifo(dir / "fifo");
    const auto folder = open_folder(dir.path());

    const std::array<std::pair<std::string_view, std::optional<std::uint32_t>>, 6> cases{{
        {"shared", 0640},
        {"set_id", 0750},
        {"folder", std::nullopt},
        {"link", std::nullopt},
        {"fifo", std::nullopt},
        {"missing", std::nullopt},
    }};
    for (auto [name, bits] : cases) {
        auto found = regular_file_permissions_at(folder, name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(*found, bits) << name;
    }
}

TEST(ConfinedPrimitives, RefuseAnythingButASingleName) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    const auto folder = open_folder(dir.path());
    for (std::string_view name :
         {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("a/b"),
          std::string_view("/etc"), std::string_view("a\0b", 3)}) {
        EXPECT_EQ(open_folder_at(folder, name).error().text, kUnsafePathText) << name;
        EXPECT_EQ(open_file_at(folder, name, FileAccess::read).error().text, kUnsafePathText) << name;
        EXPECT_EQ(make_folder_at(folder, name).error().text, kUnsafePathText) << name;
        EXPECT_EQ(entry_kind_at(folder, name).error().text, kUnsafePathText) << name;
        EXPECT_EQ(regular_file_permissions_at(folder, name).error().text, kUnsafePathText) << name;
        EXPECT_EQ(remove_file_at(folder, name).error().text, kUnsafePathText) << name;
        EXPECT_EQ(rename_at(folder, name, folder, "x", RenameMode::replace).error().text, kUnsafePathText)
            << name;
    }
}

TEST(OpenFolderAt, RefusesALinkAndReportsOtherFailuresAsTheSystemDoes) {
    TempDir dir;
    dir.write("file", "x");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    const auto folder = open_folder(dir.path());

    EXPECT_TRUE(open_folder_at(folder, "folder"));
    EXPECT_EQ(open_folder_at(folder, "link").error().text, kUnsafePathText);
    EXPECT_EQ(open_folder_at(folder, "file").error().os_error, ENOTDIR);
    EXPECT_EQ(open_folder_at(folder, "missing").error().kind, IoKind::not_found);

    ASSERT_TRUE(make_folder_at(folder, "made"));
    EXPECT_EQ(make_folder_at(folder, "made").error().kind, IoKind::already_exists);
}

TEST(OpenFileAt, OpensOnlyRegularFilesAndNeverBlocksOnAFifo) {
    TempDir dir;
    dir.write("file", "content");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    make_fifo(dir / "fifo");
    const auto folder = open_folder(dir.path());

    for (auto access : {FileAccess::read, FileAccess::read_write, FileAccess::write_create}) {
        for (std::string_view name : {"folder", "link", "fifo"}) {
            auto opened = open_file_at(folder, name, access);
            ASSERT_FALSE(opened) << name;
            EXPECT_EQ(opened.error().text, kUnsafePathText) << name;
        }
        auto file = open_file_at(folder, "file", access);
        ASSERT_TRUE(file);
        EXPECT_EQ(::fcntl(file->get(), F_GETFL) & O_NONBLOCK, 0);
    }
    EXPECT_EQ(read_file(dir / "file"), "content");
    EXPECT_EQ(open_file_at(folder, "missing", FileAccess::read).error().kind, IoKind::not_found);

    EXPECT_EQ(open_file_at(folder, "file", FileAccess::create_new).error().kind, IoKind::already_exists);
    EXPECT_EQ(open_file_at(folder, "link", FileAccess::create_new).error().kind, IoKind::already_exists);
    auto fresh = open_file_at(folder, "fresh", FileAccess::create_new);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(write_all(*fresh, "abc"));
    EXPECT_EQ(read_file(dir / "fresh"), "abc");
}

TEST(RenameAt, ReplacesOrRefusesAnExistingDestination) {
    TempDir dir;
    dir.write("a", "a");
    dir.write("b", "b");
    dir.write("sub/c", "c");
    const auto folder = open_folder(dir.path());
    const auto sub = open_folder(dir / "sub");

    EXPECT_EQ(rename_at(folder, "a", folder, "b", RenameMode::no_replace).error().kind,
              IoKind::already_exists);
    EXPECT_EQ(read_file(dir / "b"), "b");
    ASSERT_TRUE(rename_at(folder, "a", folder, "b", RenameMode::replace));
    EXPECT_EQ(read_file(dir / "b"), "a");
    ASSERT_TRUE(rename_at(sub, "c", folder, "c", RenameMode::no_replace));
    EXPECT_EQ(read_file(dir / "c"), "c");
    EXPECT_FALSE(fs::exists(dir / "sub/c"));
}

TEST(RemoveFileAt, RemovesALinkNotItsTarget) {
    TempDir dir;
    const auto target = dir.write("target", "keep");
    fs::create_symlink(target, dir / "link");
    fs::create_directories(dir / "folder");
    const auto folder = open_folder(dir.path());
    ASSERT_TRUE(remove_file_at(folder, "link"));
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_FALSE(remove_file_at(folder, "folder"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(WriteAll, ReportsTheSystemErrorOfAFullDevice) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    UniqueFd full(fd);
    auto written = write_all(full, "bytes");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().os_error, ENOSPC);
    EXPECT_EQ(written.error().kind, IoKind::other);
}

TEST(CopyStream, CopiesFromTheCurrentPositionToTheEnd) {
    TempDir dir;
    std::string bytes(700 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 1000);
    const auto source_path = dir.write("source", bytes);
    const auto folder = open_folder(dir.path());
    auto source = open_file_at(folder, "source", FileAccess::read);
    auto target = open_file_at(folder, "target", FileAccess::create_new);
    ASSERT_TRUE(source && target);
    ASSERT_EQ(::lseek(source->get(), 3, SEEK_SET), 3);
    auto copied = copy_stream(*source, *target);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, bytes.size() - 3);
    EXPECT_EQ(read_file(dir / "target"), bytes.substr(3));
}

TEST(TruncateFile, LeavesAHoleThatReadsAsZeros) {
    TempDir dir;
    dir.write("file", "ab");
    const auto folder = open_folder(dir.path());
    auto file = open_file_at(folder, "file", FileAccess::read_write);
    ASSERT_TRUE(file);
    ASSERT_TRUE(truncate_file(*file, 5));
    EXPECT_EQ(read_file(dir / "file"), std::string("ab\0\0\0", 5));
    ASSERT_TRUE(truncate_file(*file, 1));
    EXPECT_EQ(read_file(dir / "file"), "a");
}

TEST(OpenFolderAt, PassesThroughAFolderItMayEnterButNotList) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder modes do not bind root";
    TempDir dir;
    fs::create_directories(dir / "locked/inner");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0311), 0);
    auto root = open_folder(dir.path());
    auto locked = open_folder_at(root, "locked");
    ASSERT_TRUE(locked.has_value()) << locked.error().text;
    auto inner = open_folder_at(*locked, "inner");
    EXPECT_TRUE(inner.has_value());
    ::chmod((dir / "locked").c_str(), 0755);
}

TEST(FileInfo, DescribesEveryKindAsTheSystemRecordsIt) {
    TempDir dir;
    const auto file = dir.write("file", "12345");
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    fs::create_hard_link(file, dir / "second");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    make_fifo(dir / "fifo");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    const auto folder = open_folder(dir.path());

    auto at = entry_info_at(folder, "file");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->kind, EntryKind::regular);
    EXPECT_EQ(at->size, 5u);
    EXPECT_EQ(at->links, 2u);
    EXPECT_EQ(at->permissions, 0640u);
    EXPECT_EQ(at->modified_seconds, status.st_mtim.tv_sec);
    EXPECT_EQ(at->device, status.st_dev);

    auto opened = open_file_at(folder, "file", FileAccess::read);
    ASSERT_TRUE(opened);
    auto through_handle = stat_file(*opened);
    ASSERT_TRUE(through_handle);
    EXPECT_EQ(through_handle->size, at->size);
    EXPECT_EQ(through_handle->modified_seconds, at->modified_seconds);

    struct Case {
        std::string_view name;
        EntryKind at;        // entry_info_at and path_info without following
        EntryKind followed;  // path_info following a final link
    };
    const std::array<Case, 4> cases{{
        {"folder", EntryKind::folder, EntryKind::folder},
        {"link", EntryKind::link, EntryKind::regular},
        {"fifo", EntryKind::other, EntryKind::other},
        {"dangling", EntryKind::link, EntryKind::absent},
    }};
    for (auto [name, kind, followed] : cases) {
        auto looked = entry_info_at(folder, name);
        ASSERT_TRUE(looked) << name;
        EXPECT_EQ(looked->kind, kind) << name;
        auto by_path = path_info(dir / name, FollowLinks::no);
        ASSERT_TRUE(by_path) << name;
        EXPECT_EQ(by_path->kind, kind) << name;
        auto through = path_info(dir / name, FollowLinks::yes);
        if (followed == EntryKind::absent) {
            EXPECT_EQ(through.error().kind, IoKind::not_found) << name;
        } else {
            ASSERT_TRUE(through) << name;
            EXPECT_EQ(through->kind, followed) << name;
        }
    }
    EXPECT_EQ(entry_info_at(folder, "missing").error().kind, IoKind::not_found);
    EXPECT_EQ(entry_info_at(folder, "a/b").error().text, kUnsafePathText);
}

TEST(ListFolderEntries, GivesEachNameWithWhatItIsWithoutFollowingLinks) {
    TempDir dir;
    dir.write("file", "abc");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    const auto folder = open_folder(dir.path());

    auto entries = list_folder_entries(folder);
    ASSERT_TRUE(entries);
    std::map<std::string, FileInfo> by_name;
    for (const FolderEntry& entry : *entries)
        by_name[entry.name] = entry.info;
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name["file"].kind, EntryKind::regular);
    EXPECT_EQ(by_name["file"].size, 3u);
    EXPECT_EQ(by_name["folder"].kind, EntryKind::folder);
    EXPECT_EQ(by_name["link"].kind, EntryKind::link);
}

TEST(RemoveFolderAt, RemovesOnlyAnEmptyFolderAndNeverThroughALink) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    dir.write("full/file", "x");
    fs::create_directory_symlink(dir / "empty", dir / "link");
    dir.write("file", "x");
    const auto folder = open_folder(dir.path());

    EXPECT_EQ(remove_folder_at(folder, "full").error().os_error, ENOTEMPTY);
    EXPECT_EQ(remove_folder_at(folder, "link").error().os_error, ENOTDIR);
    EXPECT_EQ(remove_folder_at(folder, "file").error().os_error, ENOTDIR);
    EXPECT_EQ(remove_folder_at(folder, "..").error().text, kUnsafePathText);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    ASSERT_TRUE(remove_folder_at(folder, "empty"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "empty")));
}

TEST(ReadAt, ReadsAtAnOffsetAndLeavesThePositionWhereSeekPutIt) {
    TempDir dir;
    dir.write("file", "0123456789");
    const auto folder = open_folder(dir.path());
    auto file = open_file_at(folder, "file", FileAccess::read);
    ASSERT_TRUE(file);

    ASSERT_TRUE(seek_file(*file, 2));
    std::array<char, 3> buffer{};
    auto got = read_at(*file, buffer, 6);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string_view(buffer.data(), *got), "678");
    EXPECT_EQ(*read_at(*file, buffer, 10), 0u) << "nothing past the end";

    // The read at an offset did not move the position seek_file set.
    got = read_some(*file, buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string_view(buffer.data(), *got), "234");
}

TEST(DuplicateDescriptor, SharesThePositionAndClosesOnExec) {
    TempDir dir;
    dir.write("file", "abcdef");
    const auto folder = open_folder(dir.path());
    auto file = open_file_at(folder, "file", FileAccess::read);
    ASSERT_TRUE(file);
    auto copy = duplicate_descriptor(file->get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->get(), file->get());
    EXPECT_NE(::fcntl(copy->get(), F_GETFD) & FD_CLOEXEC, 0);

    std::array<char, 2> buffer{};
    ASSERT_EQ(*read_some(*copy, buffer), 2u);
    ASSERT_EQ(*read_some(*file, buffer), 2u);
    EXPECT_EQ(std::string_view(buffer.data(), 2), "cd");
    EXPECT_EQ(duplicate_descriptor(-1).error().os_error, EBADF);
}

TEST(OpenFileAt, AppendsToTheEndAndCreatesLogsForTheOwnerToWrite) {
    TempDir dir;
    dir.write("existing", "one\n");
    const auto folder = open_folder(dir.path());
    const mode_t previous = ::umask(0);
    auto created = open_file_at(folder, "created", FileAccess::append);
    auto plain = open_file_at(folder, "plain", FileAccess::write_create);
    ::umask(previous);
    ASSERT_TRUE(created && plain);
    EXPECT_EQ(stat_file(*created)->permissions, 0644u);
    EXPECT_EQ(stat_file(*plain)->permissions, 0666u);

    auto existing = open_file_at(folder, "existing", FileAccess::append);
    ASSERT_TRUE(existing);
    ASSERT_TRUE(seek_file(*existing, 0));
    ASSERT_TRUE(write_all(*existing, "two\n"));
    EXPECT_EQ(read_file(dir / "existing"), "one\ntwo\n");

    make_fifo(dir / "fifo");
    EXPECT_EQ(open_file_at(folder, "fifo", FileAccess::append).error().text, kUnsafePathText);
}

TEST(SetFileMode, SetsPermissionBitsAndDropsSetIdBits) {
    TempDir dir;
    dir.write("file", "x");
    const auto folder = open_folder(dir.path());
    auto file = open_file_at(folder, "file", FileAccess::read);
    ASSERT_TRUE(file);
    ASSERT_TRUE(set_file_mode(*file, 04750));
    EXPECT_EQ(stat_file(*file)->permissions, 0750u);
    ASSERT_TRUE(set_file_mode(*file, 0600));
    EXPECT_EQ(stat_file(*file)->permissions, 0600u);
}

TEST(OpenFolderPath, FollowsLinksOnTheWayAndAtTheEndOnlyWhenAsked) {
    TempDir dir;
    dir.write("real/inner/file", "x");
    dir.write("file", "x");
    fs::create_directory_symlink(dir / "real", dir / "link");

    auto through = open_folder_path(dir / "link/inner", FollowLinks::no);
    ASSERT_TRUE(through) << through.error().text;
    EXPECT_EQ(*entry_kind_at(*through, "file"), EntryKind::regular);

    EXPECT_EQ(open_folder_path(dir / "link", FollowLinks::no).error().text, kUnsafePathText);
    auto followed = open_folder_path(dir / "link", FollowLinks::yes);
    ASSERT_TRUE(followed);
    EXPECT_EQ(*entry_kind_at(*followed, "inner"), EntryKind::folder);

    EXPECT_EQ(open_folder_path(dir / "file", FollowLinks::no).error().os_error, ENOTDIR);
    EXPECT_EQ(open_folder_path(dir / "missing", FollowLinks::yes).error().kind, IoKind::not_found);
}
