#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>

#include "platform/disk_space.h"

namespace pellix::platform {

namespace disk_space_testing {

namespace {
std::atomic<FreeSpaceHook> g_hook{nullptr};
}  // namespace

void set_free_space_hook(FreeSpaceHook hook) {
    g_hook.store(hook, std::memory_order_relaxed);
}

}  // namespace disk_space_testing

IoResult<std::uint64_t> free_space(const UniqueFd& folder) {
    if (const auto hook = disk_space_testing::g_hook.load(std::memory_order_relaxed)) return hook(folder);
    struct statvfs info {};
    if (::fstatvfs(folder.get(), &info) != 0) return std::unexpected(IoError::from_errno(errno));
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace pellix::platform
