#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "game/game_endpoints.h"
#include "net/shared_clients.h"

// Which versions of a mod loader exist for a game version, asked of the loader's own service on
// every call.
namespace pellix::game {

// 1 to 96 characters, each an ASCII letter or digit, "+", "-", "." or "_".
bool is_accepted_version_text(std::string_view text);

// Percent-encodes everything in `segment` that may not stand in one URL path segment as it is.
std::string percent_encode_path_segment(std::string_view segment);

// [{"loader": {"version": "<v>"}}, ...] for the loader ("fabric", "quilt", "forge", "neoforge") and
// the game version; an empty array when the loader has nothing for it.
core::Result<nlohmann::json> list_loader_versions(
    const net::HttpClients& clients, const GameEndpoints& endpoints, std::string_view game_version,
    std::string_view loader, const std::optional<core::CancelFlag>& cancel = std::nullopt);

// The same through the backend's HTTP clients.
core::Result<nlohmann::json> list_loader_versions(
    const core::Backend& backend, const GameEndpoints& endpoints, std::string_view game_version,
    std::string_view loader, const std::optional<core::CancelFlag>& cancel = std::nullopt);

// GET of a public HTTPS URL within 20 s; the body as UTF-8 text of at most 16 MiB. A status outside
// 200-299 is "<loader> metadata server returned HTTP <status>".
core::Result<std::string> fetch_loader_metadata(const net::HttpClients& clients, std::string_view url,
                                                std::string_view loader,
                                                const std::optional<core::CancelFlag>& cancel = std::nullopt);

// The <version> values of a Maven metadata text that belong to the game version, last one first.
std::vector<std::string> maven_metadata_versions(std::string_view text, std::string_view game_version,
                                                 std::string_view loader);

// Whether a Forge or NeoForge Maven version belongs to the game version.
bool classify_loader_version(std::string_view version, std::string_view game_version,
                             std::string_view loader);

// The loader version of one element of a Fabric or Quilt loader list, when it is an accepted text.
std::optional<std::string> loader_version_entry(const nlohmann::json& element);

}  // namespace pellix::game
