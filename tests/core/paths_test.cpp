/*
 * Checks how paths are opened, split and validated without following links, using real trees in
 * temporary folders. open_dir_no_follow and check_safe_path walk the disk and hand back open
 * folders, FolderCache keeps such folders for reuse, and validate_relative_path judges a text and
 * joins it to a base. Refusals are compared by exact message or error kind, since the tests also
 * fix which check wins when several apply. Many cases end by looking at the tree again, to show
 * that a refused path left nothing behind.
 */
#include "core/paths.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/fs_fixtures.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using pellix::core::check_safe_path;
using pellix::core::create_dir_safe;
using pellix::core::FolderCache;
using pellix::core::is_safe_relative_text;
using pellix::core::open_dir_no_follow;
using pellix::core::parent_of;
using pellix::core::validate_relative_path;
using pellix::platform::EntryKind;
using pellix::platform::IoKind;
using pellix::platform::kUnsafePathText;
using pellix::testing::snapshot_tree;
using pellix::testing::TempDir;

namespace {

// Restores the current folder when dropped.
class CurrentFolder {
  public:
    // The current folder belongs to the whole process, so a test that changed it for good would
    // shift relative paths in the tests after it. `saved_` is filled before the body moves away.
    explicit CurrentFolder(const fs::path& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~CurrentFolder() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

}  // namespace

TEST(OpenDirNoFollow, CreatesEveryMissingFolderOnlyWhenAsked) {
    TempDir dir;
    const auto target = dir / "a/b/c";

    // Asked without creation first, while even `a` is missing. The other order would find the
    // folders already there and prove nothing about the refusal.
    auto refused = open_dir_no_follow(target, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, IoKind::not_found);
    EXPECT_FALSE(fs::exists(dir / "a"));

    auto opened = open_dir_no_follow(target, true);
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_TRUE(fs::is_directory(target));
    // The handle is the folder itself: a name made through it shows up at the path.
    ASSERT_TRUE(pellix::platform::make_folder_at(*opened, "inside"));
    EXPECT_TRUE(fs::is_directory(target / "inside"));

    // Opening again with creation finds the existing folders.
    EXPECT_TRUE(open_dir_no_follow(target, true));
    ASSERT_TRUE(create_dir_safe(dir / "x/y"));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

TEST(OpenDirNoFollow, RefusesLinksAndDotComponentsWithoutCreatingAnything) {
    TempDir dir;
    fs::create_directories(dir / "real/sub");
    // One link has an absolute target and the other a relative one. Both stay inside the tree, so
    // a refusal is due to the link itself and not to where it leads.
    fs::create_directory_symlink(dir / "real", dir / "loop");  // points back into the same tree
    fs::create_directory_symlink("real/sub", dir / "rel");
    dir.write("file", "x");
    // Taken once the setup is complete, so any later difference comes from the calls under test.
    const auto before = snapshot_tree(dir.path());

    struct Case {
        fs::path path;
        std::string_view text;
    };
    // In `real/new/../x` the missing `new` comes before the `..`. A walk that created folders as
    // it went would leave `real/new` behind before it met the bad component, and the snapshot
    // comparison would catch that.
    const std::array<Case, 7> cases{{
        {dir / "loop/sub", kUnsafePathText},
        {dir / "loop", kUnsafePathText},
        {dir / "rel/new/deeper", kUnsafePathText},
        {dir / "real/../real/sub", kUnsafePathText},
        {dir / "real/new/../x", kUnsafePathText},
        {dir / "real/./sub", kUnsafePathText},
        {dir / "real/.", kUnsafePathText},
    }};
    for (const auto& [path, text] : cases) {
        // Creation does not soften a refusal: both modes have to give the same text and kind, and
        // permission_denied keeps these cases apart from a folder that is merely missing.
        for (bool create : {false, true}) {
            auto opened = open_dir_no_follow(path, create);
            ASSERT_FALSE(opened) << path;
            EXPECT_EQ(opened.error().text, text) << path;
            EXPECT_EQ(opened.error().kind, IoKind::permission_denied) << path;
        }
    }
    // A file on the way is the system's "not a directory", not a refusal.
    auto through_file = open_dir_no_follow(dir / "file/x", true);
    ASSERT_FALSE(through_file);
    EXPECT_EQ(through_file.error().os_error, ENOTDIR);
    EXPECT_EQ(snapshot_tree(dir.path()), before);
}

TEST(OpenDirNoFollow, RelativePathStartsAtTheCurrentFolder) {
    TempDir dir;
    // Declared after `dir`, so it is destroyed first and the process has left the temporary folder
    // before `dir` goes.
    CurrentFolder in(dir.path());
    ASSERT_TRUE(create_dir_safe("one/two"));
    EXPECT_TRUE(fs::is_directory(dir / "one/two"));

    auto checked = check_safe_path("one/two", false);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->name, "two");
    // The lookup goes through the returned handle, which stands for `one`, and so shows that
    // folder and name belong together.
    auto kind = pellix::platform::entry_kind_at(checked->folder, "two");
    ASSERT_TRUE(kind);
    EXPECT_EQ(*kind, EntryKind::folder);
}

TEST(CheckSafePath, SplitsTheFinalNameAndRefusesPathsWithoutOne) {
    TempDir dir;
    fs::create_directories(dir / "a/b");

    // A trailing `/.` or slash is dropped before the split, so `a/b/.` gives `b`.
    // open_dir_no_follow is stricter and refuses a path that ends in `/.`.
    for (const auto& [path, name] : std::array<std::pair<fs::path, std::string>, 3>{{
             {dir / "a/b", "b"},
             {dir / "a/b/.", "b"},
             {dir / "a/b/", "b"},
         }}) {
        auto checked = check_safe_path(path, false);
        ASSERT_TRUE(checked) << path;
        EXPECT_EQ(checked->name, name) << path;
        auto kind = pellix::platform::entry_kind_at(checked->folder, checked->name);
        ASSERT_TRUE(kind);
        EXPECT_EQ(*kind, EntryKind::folder) << path;
    }

    // None of these ends in a name that an entry could be looked up by. Creation is on, which
    // shows that it does not help.
    for (const fs::path& path :
         {fs::path("/"), fs::path(""), fs::path("."), dir / "a/..", dir / "a/b/../.."}) {
        auto checked = check_safe_path(path, true);
        ASSERT_FALSE(checked) << path;
        EXPECT_EQ(checked.error().text, kUnsafePathText) << path;
    }

    // The final name itself is not examined, and with creation only the parents are made.
    auto fresh = check_safe_path(dir / "new/parent/leaf", true);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fs::is_directory(dir / "new/parent"));
    EXPECT_FALSE(fs::exists(dir / "new/parent/leaf"));
}

TEST(FolderCache, OpensFilesAcrossMoreFoldersThanItHolds) {
    TempDir dir;
    // Forty more than the cache may hold, so some folders have to be dropped during a pass and
    // opened again when they are next needed.
    const std::size_t count = FolderCache::kMaxFolders + 40;
    for (std::size_t i = 0; i < count; ++i)
        dir.write("objects/" + std::to_string(i) + "/file", "body " + std::to_string(i));
    FolderCache folders;
    // Twice over, the second pass in another order, so that held and dropped folders both serve.
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}}) {
        // Step 1 goes 0, 1, 2 and step 7 goes 0, 7, 14, wrapping at `count`. The second order
        // reaches every index unless `count` is a multiple of 7; then it goes round a seventh of
        // them seven times.
        for (std::size_t n = 0, i = 0; n < count; ++n, i = (i + step) % count) {
            const fs::path path = dir / "objects" / std::to_string(i) / "file";
            auto file = folders.open_regular_file(path);
            ASSERT_TRUE(file) << path << ": " << file.error().text;
            char buffer[32] = {};
            const auto got = ::read(file->get(), buffer, sizeof buffer);
            // read gives -1 on failure. Turning that into 0 yields an empty string and a plain
            // mismatch, where a direct cast would ask for an enormous length.
            EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
                      "body " + std::to_string(i));
            auto info = folders.regular_file_info(path);
            ASSERT_TRUE(info) << path << ": " << info.error().text;
            EXPECT_EQ(info->size, ("body " + std::to_string(i)).size());
        }
    }
}

TEST(FolderCache, RefusesWhatCheckSafePathRefusesAndNeverFollowsALaterLink) {
    TempDir dir;
    TempDir outside;
    dir.write("a/file", "inside");
    outside.write("file", "outside");
    fs::create_directories(dir / "a/folder");
    fs::create_symlink(outside / "file", dir / "a/linked-file");
    fs::create_directory_symlink(outside.path(), dir / "linked-folder");

    FolderCache folders;
    // The second pass finds every folder on the way held already.
    for (int pass = 0; pass < 2; ++pass)
        for (const fs::path& path : {dir / "a/linked-file", dir / "linked-folder/file", dir / "a/folder",
                                     dir / "a/../a/file", dir / "a/missing", fs::path("/")}) {
            // The uncached route is the yardstick: check the path, then open the name in the
            // folder found. When the check itself refuses, its error is carried over, so `direct`
            // holds one error whichever stage failed.
            auto checked = check_safe_path(path, false);
            auto direct = checked ? pellix::core::open_regular_file(*checked)
                                  : pellix::platform::IoResult<pellix::platform::UniqueFd>(
                                        std::unexpected(std::move(checked).error()));
            auto cached = folders.open_regular_file(path);
            auto info = folders.regular_file_info(path);
            ASSERT_FALSE(direct) << path;
            ASSERT_FALSE(cached) << path;
            ASSERT_FALSE(info) << path;
            // Only the kinds have to agree; the texts may differ between the cached and the direct
            // route.
            EXPECT_EQ(cached.error().kind, direct.error().kind) << path;
            EXPECT_EQ(info.error().kind, direct.error().kind) << path;
        }

    // Once a folder is held, putting a link in its place does not redirect later opens.
    ASSERT_TRUE(folders.open_regular_file(dir / "a/file"));
    // The path now leads to the other tree, where `file` also exists. The held handle still stands
    // for the folder that moved, so the size is 6 for "inside" and not 7 for "outside".
    fs::rename(dir / "a", dir / "a-moved");
    fs::create_directory_symlink(outside.path(), dir / "a");
    auto file = folders.open_regular_file(dir / "a/file");
    ASSERT_TRUE(file);
    EXPECT_EQ(folders.regular_file_info(dir / "a/file").value().size, std::string("inside").size());
    char buffer[16] = {};
    // Both arguments are evaluated before the string is built, so read has filled the buffer by
    // the time its characters are copied.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(::read(file->get(), buffer, sizeof buffer))),
              "inside");
    // A new cache holds no folder yet, so it walks the path afresh, meets the link at `a` and
    // refuses.
    EXPECT_FALSE(FolderCache().open_regular_file(dir / "a/file"));
}

TEST(ValidateRelativePath, AcceptsPortableNamesAndJoinsThemToTheBase) {
    TempDir dir;
    const std::string long_name(255, 'a');
    // 253 ASCII characters and one character outside the basic plane are 255 UTF-16 units.
    const std::string long_with_emoji = std::string(253, 'b') + "\xf0\x9f\x98\x80";
    // Several names come close to reserved ones: `com0`, `COM10` and `lpt0.txt` pass where `Com1`
    // and `lpt9.log` are refused, and `CONFIG` merely begins with `CON`. The emoji name takes 257
    // bytes, so a limit counted in bytes would wrongly refuse it.
    for (const std::string& relative :
         {std::string("mods/a.jar"), std::string("com0"), std::string("COM10"), std::string("lpt0.txt"),
          std::string("CONFIG/console.log"), std::string("x/y\xc3\xa9.txt"), long_name, long_with_emoji}) {
        auto joined = validate_relative_path(dir.path(), relative);
        ASSERT_TRUE(joined) << relative << ": " << joined.error().message;
        EXPECT_EQ(*joined, dir.path() / relative);
        EXPECT_TRUE(is_safe_relative_text(relative)) << relative;
    }
    // Validation only computes the joined path; even the parent folder of an accepted name is not
    // made.
    EXPECT_FALSE(fs::exists(dir / "mods"));
}

TEST(ValidateRelativePath, RefusesHostileAndNonPortablePaths) {
    TempDir dir;
    struct Case {
        // An owning string with its own length, because one case has a zero byte in the middle,
        // where a plain literal would be cut short.
        std::string relative;
        std::string_view message;
    };
    const std::string unsafe = "Unsafe relative path";
    const std::string reserved = "Reserved Windows path";
    // The message depends on position as well as content: `./a` is unsafe but `a/./b` is reserved,
    // and `a/..` is unsafe but `a/.` is reserved. Device names match in either case and up to the
    // first dot, as in `nul.tar.gz`. The long emoji name counts 254 + 2 = 256 units, one over the
    // limit.
    const std::array<Case, 42> cases{{
        {"", unsafe},
        {"./a", unsafe},
        {".", unsafe},
        {"a/../b", unsafe},
        {"..", unsafe},
        {"a/..", unsafe},
        {"/a", unsafe},
        {"/etc/passwd", unsafe},
        {"C:/x", unsafe},
        {"a:b", unsafe},
        {"a\\b", unsafe},
        {"a//b", reserved},
        {"a/", reserved},
        {"a/./b", reserved},
        {"a/.", reserved},
        {"name ", reserved},
        {"name.", reserved},
        {"dir./x", reserved},
        {"aux.txt", reserved},
        {"Com1", reserved},
        {"lpt9.log", reserved},
        {"COM\xc2\xb9", reserved},
        {"lpt\xc2\xb3.txt", reserved},
        {"con", reserved},
        {"CON", reserved},
        {"nul.tar.gz", reserved},
        {"mods/PRN", reserved},
        {"conin$", reserved},
        {"CONOUT$.log", reserved},
        {std::string(256, 'a'), reserved},
        {std::string(254, 'b') + "\xf0\x9f\x98\x80", reserved},
        {"what?", reserved},
        {"a<b", reserved},
        {"a>b", reserved},
        {"a*b", reserved},
        {"a|b", reserved},
        {"a\"b", reserved},
        {"tab\there", reserved},
        {std::string("nul\0byte", 8), reserved},
        {"del\x7f", reserved},
        {"c1\xc2\x85", reserved},
        {"bad\xff", reserved},
    }};
    for (const auto& [relative, message] : cases) {
        auto joined = validate_relative_path(dir.path(), relative);
        ASSERT_FALSE(joined) << relative;
        EXPECT_EQ(joined.error().code, "unsafe_path") << relative;
        EXPECT_EQ(joined.error().message, message) << relative;
        // The text-only check has to agree with the full one here, as it does for the accepted
        // names, since no link plays a part in these cases.
        EXPECT_FALSE(is_safe_relative_text(relative)) << relative;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ValidateRelativePath, RefusesEverythingBelowALinkedBaseOrAncestor) {
    TempDir dir;
    fs::create_directories(dir / "real/inner");
    fs::create_directory_symlink(dir / "real", dir / "linked");

    // The link may be the base itself or an ancestor. `linked/missing` shows that the link is
    // reported even though the base does not exist.
    for (const fs::path& base : {dir / "linked", dir / "linked/inner", dir / "linked/missing"}) {
        auto joined = validate_relative_path(base, "mods/a.jar");
        ASSERT_FALSE(joined) << base;
        EXPECT_EQ(joined.error().message, "Managed path contains a symbolic link") << base;
        // The syntax checks come first.
        EXPECT_EQ(validate_relative_path(base, "../x").error().message, "Unsafe relative path");
    }
    // A base that does not exist yet is passed over.
    EXPECT_TRUE(validate_relative_path(dir / "missing", "a"));
}

TEST(ValidateRelativePath, RefusesALinkInsideBeforeLookingFurther) {
    TempDir dir;
    TempDir outside;
    fs::create_directories(dir / "a");
    fs::create_directory_symlink(outside.path(), dir / "a/b");
    // The target is never created, so a test for existence that follows links would find nothing
    // here and let the name through.
    fs::create_symlink(outside / "file", dir / "a/dangling");

    // Components are judged from left to right. `a/b/CON` and `a/b/` would count as reserved below
    // an ordinary folder, but the link at `a/b` is met first and decides the message.
    for (const std::string_view relative : {"a/b", "a/b/c", "a/b/CON", "a/b/", "a/dangling"}) {
        auto joined = validate_relative_path(dir.path(), relative);
        ASSERT_FALSE(joined) << relative;
        EXPECT_EQ(joined.error().message, "Symbolic links are not allowed in managed paths") << relative;
    }
    // A reserved name before the link is found first.
    EXPECT_EQ(validate_relative_path(dir.path(), "a/aux/b").error().message, "Reserved Windows path");
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(ParentOf, GivesTheFolderPartOfARelativePathText) {
    struct Case {
        std::string_view path;
        std::string_view parent;
    };
    // The text is cut at the last slash, with no look at the disk. `mods/` therefore gives `mods`,
    // and a text without a slash gives an empty parent.
    const std::array<Case, 5> cases{{
        {"mods/a.jar", "mods"},
        {"saves/World/datapacks/p.zip", "saves/World/datapacks"},
        {"a.jar", ""},
        {"mods/", "mods"},
        {"", ""},
    }};
    for (auto [path, parent] : cases)
        EXPECT_EQ(parent_of(path), parent) << path;
}
