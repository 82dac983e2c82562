#pragma once

#include <string>
#include <string_view>

// Name rules shared by the ZIP and tar expansion.
namespace pellix::net::archive_names {

// The stored name without its trailing "/" characters; for tar names also without leading "./"
// parts, which tar writes for entries of the folder it was started in.
std::string_view strip_zip_name(std::string_view stored);
std::string_view strip_tar_name(std::string_view stored);

// Unicode lower-casing, one character at a time; bytes that are not UTF-8 are kept as they are.
// Two entry names that are equal after it would land on the same file on a case-insensitive disk.
std::string lower_name(std::string_view name);

// True when a symbolic link stored at `entry_name` (a stripped, "/"-separated name relative to the
// expansion folder) with content `target` resolves inside that folder: the target is relative and
// its ".." parts come first and climb no higher than the folder. A ".." after a plain name is refused,
// since the plain name may itself be a link and the kernel would resolve ".." from its target.
bool link_stays_inside(std::string_view entry_name, std::string_view target);

}  // namespace pellix::net::archive_names
