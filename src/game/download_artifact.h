#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/hash.h"

namespace pellix::game {

// One file of a download manifest: what to fetch, where it goes and how it is proven. The download
// engine takes lists of these; the game code only builds them.
struct DownloadArtifact {
    std::optional<std::uint64_t> size;
    std::string url;
    std::filesystem::path target;
    std::optional<core::Checksum> checksum;
};

}  // namespace pellix::game
