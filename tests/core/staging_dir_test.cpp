/*
 * Checks that removing a folder takes its whole tree but stays inside it, and that a guard does
 * the same removal when it goes out of scope. Each test builds real files and links in a temporary
 * folder and then looks at what is left on disk. Inner blocks end the guard's life before the
 * checks that follow.
 */
#include "core/staging_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(RemoveDirSafe, RemovesANestedTreeWithTheFolderItself) {
    TempDir dir;
    dir.write("work/a/b/c.txt", "c");
    dir.write("work/d.txt", "d");
    fs::create_directories(dir / "work/empty/deeper");
    ASSERT_TRUE(remove_dir_safe(dir / "work").has_value());
    EXPECT_FALSE(fs::exists(dir / "work"));
}

TEST(RemoveDirSafe, NeverFollowsALinkOnTheWayOrInside) {
    TempDir dir;
    // Both links lead to this folder, so keep.txt shows whether a removal went through one of
    // them.
    const fs::path outside = dir.write("outside/keep.txt", "keep").parent_path();
    fs::create_directories(dir / "managed");
    fs::create_directory_symlink(outside, dir / "managed/through");
    dir.write("managed/tree/file.txt", "x");
    fs::create_directory_symlink(outside, dir / "managed/tree/link");

    // A path through a link is not opened: nothing is removed and the error is returned.
    EXPECT_FALSE(remove_dir_safe(dir / "managed/through").has_value());
    // Read as text this path is just managed, but the system resolves the link first and would
    // land in the parent of outside.
    EXPECT_FALSE(remove_dir_safe(dir / "managed/through/..").has_value());
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    { StagingDir guard(dir / "managed/through"); }
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A link inside the tree goes as itself.
    ASSERT_TRUE(remove_dir_safe(dir / "managed/tree").has_value());
    EXPECT_FALSE(fs::exists(dir / "managed/tree"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(StagingDir, RemovesItsFolderOnDropAndIsSilentWhenTheFolderMovedAway) {
    TempDir dir;
    dir.write("staging-1/part/file", "x");
    { StagingDir guard(dir / "staging-1"); }
    EXPECT_FALSE(fs::exists(dir / "staging-1"));

    dir.write("staging-2/file", "y");
    {
        StagingDir guard(dir / "staging-2");
        // The guard holds a path and not the folder itself, so at the end of the block it finds
        // nothing there and the moved files stay.
        fs::rename(dir / "staging-2", dir / "placed");
    }
    EXPECT_TRUE(fs::exists(dir / "placed/file"));

    dir.write("staging-3/file", "z");
    {
        StagingDir first(dir / "staging-3");
        StagingDir moved(std::move(first));
        // The path travels with the move, and both guards end in this block, the moved-to one
        // first.
        EXPECT_EQ(moved.path(), dir / "staging-3");
    }
    EXPECT_FALSE(fs::exists(dir / "staging-3"));
}

}  // namespace
}  // namespace pellix::core
