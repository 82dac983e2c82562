#pragma once

#include <filesystem>
#include <string>

#include "core/utf8.h"

namespace pellix::game {

// A path as recorded text: its bytes as UTF-8, with U+FFFD for what is not valid UTF-8.
inline std::string path_text(const std::filesystem::path& path) {
    return core::utf8_lossy(path.native());
}

}  // namespace pellix::game
