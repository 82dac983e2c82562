#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/record_fields.h"
#include "core/shell_services.h"
#include "media/image_codec.h"

namespace pellix::core {
class Backend;
}  // namespace pellix::core

namespace pellix::media {

// One imported background. Members in their written order.
struct Wallpaper {
    std::string id;         // "wallpaper-" + UUID v4, 46 characters
    std::string name;       // the file's name without its extension, cleaned
    std::string hash;       // SHA-256 of the imported file, lower-case hex
    std::string target;     // "app", "sidebar" or "both"
    std::string image;      // full path of the stored image
    std::string thumbnail;  // full path of the stored thumbnail

    bool operator==(const Wallpaper&) const = default;
};

}  // namespace pellix::media

namespace pellix::core {

template <>
struct RecordFields<media::Wallpaper> {
    using Wallpaper = media::Wallpaper;
    static constexpr std::string_view name = "struct Wallpaper";
    static constexpr auto fields = std::tuple{
        field("id", &Wallpaper::id, Missing::refused),
        field("name", &Wallpaper::name, Missing::refused),
        field("hash", &Wallpaper::hash, Missing::refused),
        field("target", &Wallpaper::target, Missing::refused),
        field("image", &Wallpaper::image, Missing::refused),
        field("thumbnail", &Wallpaper::thumbnail, Missing::refused),
    };
};

}  // namespace pellix::core

namespace pellix::media {

inline constexpr std::string_view kWallpapersFolder = "wallpapers";
inline constexpr std::string_view kWallpaperIndexName = "index.json";
inline constexpr std::uint64_t kWallpaperMaxFileBytes = 32ull * 1024 * 1024;
inline constexpr std::uint32_t kWallpaperImageBox = 3840;
inline constexpr std::uint32_t kWallpaperThumbnailBox = 320;
inline constexpr std::size_t kWallpaperNameLimit = 80;

nlohmann::ordered_json wallpaper_to_json(const Wallpaper& wallpaper);
nlohmann::ordered_json wallpapers_to_json(const std::vector<Wallpaper>& wallpapers);

// The records of <data_dir>/wallpapers/index.json in import order. No index (or one that is not a
// regular file) is an empty store; a malformed one is a "metadata" error.
core::Result<std::vector<Wallpaper>> read_wallpaper_index(const std::filesystem::path& data_dir);

// Replaces the index as a whole (pretty JSON), creating the wallpapers folder when missing.
core::Result<void> write_wallpaper_index(const std::filesystem::path& index_path,
                                         const std::vector<Wallpaper>& wallpapers);

// The first record with this hash, in index order.
const Wallpaper* find_wallpaper_by_hash(const std::vector<Wallpaper>& wallpapers, std::string_view hash);

// Drops control characters (U+0000-U+001F, U+007F-U+009F) and keeps at most 80 characters.
std::string clean_wallpaper_name(std::string_view name);

// Encodes the image as lossless WebP and writes it atomically: on failure no file is left at `path`.
// Failure: "wallpaper" / "Cannot save background image".
core::Result<void> save_webp_image(const std::filesystem::path& path, const RgbaImage& image);

// "wallpaper" / "Image is invalid or exceeds the decoding limit".
core::BackendError wallpaper_decode_error();

// The answer of list_wallpapers: every record, in index order. Takes no lock.
core::Result<nlohmann::ordered_json> list_wallpapers(core::Backend& backend);

// Removes a record and its two files (named from the id, never from the record). Under the wallpaper
// lock; the index is rewritten before any file is removed.
core::Result<void> remove_wallpaper(core::Backend& backend, std::string_view id);

// Asks the user for an image and imports it for `target`: a file imported before only widens its
// target to "both"; a new one is decoded under the limits, scaled into the image and thumbnail boxes,
// stored as lossless WebP and appended to the index. nullopt when the user cancelled the dialog.
// Blocking: decoding, scaling and encoding run on the calling thread, which must be a blocking-pool
// thread.
core::Result<std::optional<Wallpaper>> import_wallpaper_blocking(core::FileDialogs& dialogs,
                                                                 core::Backend& backend,
                                                                 std::string_view target);

}  // namespace pellix::media
