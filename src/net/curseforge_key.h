#pragma once

#include <expected>
#include <string_view>

#include "core/backend.h"
#include "platform/secret_text.h"

// The program's CurseForge API key, which both the CDN transfer and the direct API send in the
// sensitive header "x-api-key". It is read anew through the backend's environment for every use
// and never stored; every copy is wiped when it goes away.
namespace pellix::net {

inline constexpr std::string_view kCurseForgeKeyVariable = "PELLIX_CURSEFORGE_API_KEY";

// Why no key could be taken: `absent` for a variable that is unset, not UTF-8 or blank after
// trimming Unicode white space; `malformed` for one that holds a control character other than tab
// (a byte below 0x20, or 0x7F), which cannot be sent as a header value. Each caller words its own
// error from this.
enum class CurseForgeKeyFault { absent, malformed };

// Reads the key, trimmed of Unicode white space at both ends, into `key`. The raw copy of the
// variable is wiped on every path.
std::expected<void, CurseForgeKeyFault> read_curseforge_api_key(const core::Backend& backend,
                                                                platform::SecretText& key);

}  // namespace pellix::net
