/*
 * Creates symbolic and hard links inside opened folders. Both functions check names with
 * is_single_name before any system call and copy the views into strings, because the calls need a
 * terminating NUL. A taken destination name is left alone: the kernel answers EEXIST, which comes
 * back as an IoError.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs.h"
#include "platform/fs_extract.h"

namespace pellix::platform {

IoResult<void> make_symlink_at(const UniqueFd& folder, std::string_view name, std::string_view target) {
    // Only the name is confined; the target may hold separators or "..". A NUL in it is refused
    // because c_str() would end the target there.
    if (!is_single_name(name) || target.empty() || target.find('\0') != std::string_view::npos)
        return std::unexpected(IoError::unsafe_path());
    const std::string c_name(name);
    const std::string c_target(target);
    if (::symlinkat(c_target.c_str(), folder.get(), c_name.c_str()) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return {};
}

IoResult<void> make_hard_link_at(const UniqueFd& from_folder, std::string_view from_name,
                                 const UniqueFd& to_folder, std::string_view to_name) {
    if (!is_single_name(from_name) || !is_single_name(to_name))
        return std::unexpected(IoError::unsafe_path());
    const std::string c_from(from_name);
    const std::string c_to(to_name);
    // Flags 0: a link at the source is linked as it is, not resolved.
    if (::linkat(from_folder.get(), c_from.c_str(), to_folder.get(), c_to.c_str(), 0) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return {};
}

}  // namespace pellix::platform
