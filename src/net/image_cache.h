#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "net/shared_clients.h"
#include "net/url.h"

namespace pellix::net {

// Remote images (instance icons, account skins) are copied once into <data>/cache/icons and the
// record then names the local file. Cache files are never expired or re-validated.
inline constexpr std::uint64_t kImageSizeLimit = 4ull * 1024 * 1024;
inline constexpr std::chrono::seconds kImageTimeLimit{8};

// The extension the cached copy gets: the text after the last "." of the URL's path in lower case
// when it is png, jpg, jpeg, svg or webp, else "png".
std::string image_extension(const Url& url);

// <data>/cache/icons/<lower-case hex SHA-256 of `reference`>.<image_extension(url)>, where `url`
// is `reference` parsed.
std::filesystem::path image_cache_path(const std::filesystem::path& data_dir, std::string_view reference,
                                       const Url& url);

// What an image field should hold: for a reference that starts with "https://", the absolute path of
// its cached copy (fetched through `clients.public_client` within 8 s and 4 MiB when not cached
// yet); any other text comes back unchanged. Errors: "unsafe_url" ("Invalid image URL" or the URL
// policy's refusal), the client's "network"/"timeout", "artwork" ("Invalid image source or size",
// "Image too large", "Image is empty"), and "permission"/"filesystem" for the cache files. A set
// `cancel` flag ends the request with "cancelled". The bytes are stored as received.
core::Result<std::string> localize_remote_image(const HttpClients& clients,
                                                const std::filesystem::path& data_dir,
                                                std::string_view reference,
                                                const std::optional<core::CancelFlag>& cancel = std::nullopt);

// Replaces an https:// reference held in `image` by the path of its cached copy, through the
// backend's data folder and public_client. An empty field or one that is not an https:// reference
// is left as it is. On failure the field is unchanged. Under run_cancellable, where an abandoned
// request may outlive the record, call localize_remote_image on a copy of the text instead.
core::Result<void> cache_remote_image(const core::Backend& backend, std::optional<std::string>& image,
                                      const std::optional<core::CancelFlag>& cancel = std::nullopt);

}  // namespace pellix::net
