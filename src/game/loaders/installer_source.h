#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "game/game_endpoints.h"

// Where the official Forge and NeoForge installers come from, and how their published checksums read.
namespace pellix::game::loaders {

// The instance's loader version must be present ("Select a loader version") and be 1 to 96 ASCII
// letters, digits, "+", "-", "." or "_" ("Invalid loader version"); both code "loader".
core::Result<std::string> check_loader_version(const std::optional<std::string>& loader_version);

struct InstallerSource {
    // The installer's version: Forge's is "<minecraft>-<loader version>", NeoForge's the loader version.
    std::string version;
    // The installer jar on the loader's Maven repository, and its published SHA-1 (the same + ".sha1").
    std::string url;
    std::string checksum_url;
    // The file name in the installer cache: "<loader>-<version>.jar".
    std::string cache_name;
};

// The installer of `loader` ("forge" or "neoforge", exactly) for the game version and a checked
// loader version. Forge's loader version is prefixed with the game version unless it already starts
// with it; NeoForge for 1.20.1 comes from its "forge" artifact. Any other loader is code
// "loader_unsupported", "Not an installer-based loader".
core::Result<InstallerSource> installer_source(std::string_view loader, std::string_view minecraft,
                                               std::string_view loader_version,
                                               const GameEndpoints& endpoints);

// The SHA-1 of a published ".sha1" document: its first word (split at Unicode white space), which
// must be 40 hexadecimal digits of either case. Not UTF-8: code "checksum", "Invalid checksum text";
// no such word: code "loader", "Official installer checksum missing".
core::Result<std::string> parse_installer_checksum(std::string_view body);

}  // namespace pellix::game::loaders
