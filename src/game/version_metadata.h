#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "game/download_artifact.h"
#include "game/game_endpoints.h"
#include "net/shared_clients.h"
#include "platform/io_error.h"

// The publisher's version manifest and version metadata documents. Both are held as generic JSON
// values: a member that is missing or of another type than expected counts as absent.
namespace pellix::game {

// The version manifest from the publisher's metadata host. A fetched manifest is stored as
// `<data>/cache/manifest.json` (a failed store fails the call); when the fetch fails, the stored
// copy is returned instead, and only when no regular file stands there is the fetch's error the
// result. A stored copy that cannot be read or parsed replaces the fetch's error with its own.
core::Result<nlohmann::json> fetch_version_manifest(
    const net::HttpClients& clients, const std::filesystem::path& data_folder, const GameEndpoints& endpoints,
    const std::optional<core::CancelFlag>& cancel = std::nullopt);

// The same with the backend's data folder and HTTP clients.
core::Result<nlohmann::json> fetch_version_manifest(
    const core::Backend& backend, const GameEndpoints& endpoints,
    const std::optional<core::CancelFlag>& cancel = std::nullopt);

// The first object of the manifest's `versions` whose `id` is exactly `id`; none without a match
// (or when `versions` is absent or no array).
const nlohmann::json* find_manifest_version(const nlohmann::json* versions, std::string_view id);

// Parses a metadata document read from disk or the network. Repeated keys keep the later value as
// the publisher's own tools do; syntax errors are code "metadata" with line and column.
core::Result<nlohmann::json> parse_metadata_json(std::string_view text);

// The path of the checksum side file of `target`: its extension (after the last dot of the name,
// unless that dot starts the name) replaced by "sha256", or "sha256" added when it has none.
std::filesystem::path checksum_side_path(const std::filesystem::path& target);
// The SHA-256 recorded in the side file of `target`, when the side file reads as text.
std::optional<core::Checksum> side_file_checksum(const std::filesystem::path& target);

// A metadata download object ({url, sha1?, size?}) as a download of `target`. The checksum is the
// entry's `sha1` when it is text of exactly 40 bytes, else the SHA-256 in the target's side file
// when one can be read as UTF-8, else none. The URL goes through normalize_publisher_url, so an
// entry without a usable `url` fails with "Invalid publisher URL"; an empty `url` text (a file a
// loader installer generated) is kept empty, so that the file is only ever taken from disk. The size
// is kept only when it is a non-negative integer.
core::Result<DownloadArtifact> parse_download_entry(const nlohmann::json& entry, std::filesystem::path target,
                                                    const GameEndpoints& endpoints);

// A loader profile merged onto its parent version document: the parent's libraries followed by
// the profile's, the `arguments` → `jvm` and `game` lists concatenated (always written as arrays),
// every other member of the profile replacing the parent's.
nlohmann::json merge_version_json(const nlohmann::json& parent, const nlohmann::json& profile);

// "group:artifact:version[:classifier][@extension]" as the relative path of a Maven repository.
// A given `classifier` replaces a fourth part. Refusals: code "library", "Invalid Maven coordinate".
core::Result<std::string> maven_path(std::string_view coordinate,
                                     std::optional<std::string_view> classifier = std::nullopt);

// Moves the publisher's and Forge's legacy hosts to their current ones, upgrades plain HTTP to
// HTTPS on the known hosts and returns the URL in its normal written form. Text that is no
// absolute URL: code "metadata", "Invalid publisher URL".
core::Result<std::string> normalize_publisher_url(std::string_view url, const GameEndpoints& endpoints);

// The whole file as text, read through read_json_limited; bytes that are not UTF-8 are refused as
// invalid data "Invalid text file".
platform::IoResult<std::string> read_text_file_limited(const std::filesystem::path& path);

// The durable whole-file write: temporary file beside the target, flushed, renamed over it. A link
// or any other non-regular file at the target is refused.
platform::IoResult<void> write_file_checked(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pellix::game
