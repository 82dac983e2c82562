#include "platform/disk_space.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pellix::platform {
namespace {

TEST(FreeSpace, ReadsTheVolumeOfAnOpenFolder) {
    testing::TempDir dir;
    const UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    const auto space = free_space(folder);
    ASSERT_TRUE(space) << space.error().text;
    EXPECT_GT(*space, 0u);

    EXPECT_FALSE(free_space(UniqueFd()));
}

TEST(FreeSpace, TestHookReplacesTheReading) {
    disk_space_testing::set_free_space_hook([](const UniqueFd&) -> IoResult<std::uint64_t> { return 1234; });
    const auto space = free_space(UniqueFd());
    disk_space_testing::set_free_space_hook(nullptr);
    ASSERT_TRUE(space);
    EXPECT_EQ(*space, 1234u);
}

}  // namespace
}  // namespace pellix::platform
