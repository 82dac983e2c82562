#pragma once

#include <cstdint>
#include <optional>

namespace pellix::platform {

// Lets the process hold as many open files as the system allows it. A download keeps the folder of
// every verified file open until the file is committed, which can be more than a thousand at once
// when the disk falls behind the network; many systems start a program with a lower soft limit than
// the hard one. Returns the limit in force afterwards.
std::uint64_t raise_open_file_limit();

// The soft limit the process started with, once raise_open_file_limit has raised it; none before.
// Started programs get it back, since some of them cannot use descriptors above the usual limit.
std::optional<std::uint64_t> started_open_file_limit();

}  // namespace pellix::platform
