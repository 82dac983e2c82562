/*
 * Checks walk_tree against real trees built in a temporary folder: what it reports, how the
 * visitor ends it, and how a listing failure comes back. Each test writes its tree first, opens
 * the root without following links, and passes that descriptor with a lambda that collects or
 * counts entries.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace pellix::platform;
using pellix::testing::TempDir;

namespace {

UniqueFd open_folder(const fs::path& path) {
    auto opened = open_folder_path(path, FollowLinks::no);
    EXPECT_TRUE(opened) << path;
    // EXPECT_TRUE only records the failure, so an empty descriptor is returned and the calling
    // test goes on.
    return opened ? std::move(*opened) : UniqueFd();
}

}  // namespace

TEST(WalkTree, VisitsEveryEntryBelowWithItsRelativePathAndNeverEntersALink) {
    TempDir dir;
    dir.write("tree/top.txt", "1");
    dir.write("tree/a/b/deep.txt", "4444");
    fs::create_directories(dir / "tree/a/empty");
    dir.write("outside/secret.txt", "no");
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/link");
    const auto root = open_folder(dir / "tree");

    std::map<std::string, FileInfo> seen;
    ASSERT_TRUE(walk_tree(root, [&](const TreeEntry& entry) {
        seen.emplace(entry.relative, entry.info);
        return true;
    }));
    // The three are top.txt, a/b/deep.txt and a/link. The folders a, a/b and a/empty are not
    // reported, and following the link would add secret.txt as a fourth.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.at("top.txt").size, 1u);
    EXPECT_EQ(seen.at("a/b/deep.txt").size, 4u);
    EXPECT_EQ(seen.at("a/b/deep.txt").kind, EntryKind::regular);
    EXPECT_EQ(seen.at("a/link").kind, EntryKind::link);
}

TEST(WalkTree, StopsWhenTheVisitSaysSoWithoutFailing) {
    TempDir dir;
    for (const char* name : {"one/a", "two/b", "three/c"})
        dir.write(std::string("tree/") + name, "x");
    const auto root = open_folder(dir / "tree");

    int visits = 0;
    // The first visit returns true (1 < 2), the second false (2 < 2), so the third file is never
    // visited. Stopping this way still counts as success.
    ASSERT_TRUE(walk_tree(root, [&](const TreeEntry&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

TEST(WalkTree, ReturnsTheFailureOfAFolderItCannotList) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder modes do not bind root";
    TempDir dir;
    dir.write("tree/locked/file", "x");
    // Mode 0311 gives the owner write and search but no read, so the folder can be entered but not
    // listed.
    ASSERT_EQ(::chmod((dir / "tree/locked").c_str(), 0311), 0);
    const auto root = open_folder(dir / "tree");

    // The result is kept and the mode restored before asserting, because a failed ASSERT leaves
    // the test at once and the folder would stay unlistable.
    auto walked = walk_tree(root, [](const TreeEntry&) { return true; });
    ::chmod((dir / "tree/locked").c_str(), 0755);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error().kind, IoKind::permission_denied);
}
