#pragma once

#include <string>

namespace pellix::core {

// A random version-4 UUID in its 36-character lower-case hyphenated form. The bytes come from the
// cryptographic random source; if that source fails the process stops.
std::string new_uuid_v4();

}  // namespace pellix::core
