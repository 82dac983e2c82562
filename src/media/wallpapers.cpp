/*
 * Keeps a store of imported background images: a JSON index of records, plus a large WebP image
 * and a thumbnail for each new record. An import goes from the file dialog through checks on the
 * opened file to a hash, and only content whose hash is not in the index yet is decoded, scaled
 * and stored. Import and removal read the index, change it in memory and write it back whole under
 * one lock per backend, so neither can overwrite the other's change. Import writes images before
 * the index, and removal writes the index before deleting images, so an interruption leaves stray
 * files rather than a record without its files.
 */
#include "media/wallpapers.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/ascii.h"
#include "core/backend.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "platform/fs.h"

namespace pellix::media {
namespace fs = std::filesystem;
using core::ascii_lower;
using core::Backend;
using core::BackendError;
using core::create_dir_safe;
using core::decode_json_field;
using core::DialogChoice;
using core::DialogFilter;
using core::FileDialogs;
using core::from_io;
using core::hash_file;
using core::io_error_to_backend;
using core::JsonDocument;
using core::JsonNode;
using core::new_uuid_v4;
using core::parse_json_strict;
using core::read_json_limited;
using core::RecordReader;
using core::remove_file_nofollow;
using core::Result;
using core::to_pretty_json;
using core::utf8_lossy;
using core::utf8_next_code_point;
using core::validate_relative_path;
using core::write_file_atomic;

namespace {

constexpr std::string_view kIdPrefix = "wallpaper-";
// The 10 characters of the prefix plus the 36 of a UUID in text form.
constexpr std::size_t kIdLength = 46;
constexpr std::array<std::string_view, 3> kTargets = {"app", "sidebar", "both"};
// Offered as the dialog's filter. format_from_extension accepts the same four, and the two lists
// have to stay in step, or the dialog would offer files that the import then refuses.
constexpr std::array<std::string_view, 4> kExtensions = {"png", "jpg", "jpeg", "webp"};

BackendError wallpaper_error(std::string_view message) {
    return BackendError(core::codes::kWallpaper, message);
}

// One message for a wrong type, a wrong extension and a file that is too large. The 32 MB in the
// text mirrors kWallpaperMaxFileBytes and has to change with it.
BackendError choose_image_error() {
    return wallpaper_error("Choose a PNG, JPEG or WebP image up to 32 MB");
}

// Serializes the changes to the index of one backend's wallpapers.
struct WallpaperLock {
    std::mutex mutex;
};

std::mutex& wallpaper_lock(Backend& backend) {
    return backend.extension<WallpaperLock>()->mutex;
}

fs::path wallpapers_folder(const Backend& backend) {
    return backend.data_dir / kWallpapersFolder;
}

fs::path index_path(const Backend& backend) {
    return wallpapers_folder(backend) / kWallpaperIndexName;
}

// The text after the last "." of a file name; none for a name whose only dot is its first character.
std::optional<std::string> file_extension(std::string_view name) {
    // "photo.tar.PNG" gives "PNG" and ".png" gives none. "photo." gives an empty extension, which
    // format_from_extension then rejects.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

std::optional<ImageFormat> format_from_extension(std::string_view extension) {
    const std::string lower = ascii_lower(extension);
    if (lower == "png") return ImageFormat::png;
    if (lower == "jpg" || lower == "jpeg") return ImageFormat::jpeg;
    if (lower == "webp") return ImageFormat::webp;
    return std::nullopt;
}

// Guards the ids that callers pass in, because remove_wallpaper builds file names from them. With
// letters, digits and hyphens alone, an id cannot contain a dot or a path separator. The UUID's
// inner layout is not checked; an id of the right shape that names no record fails later, at the
// index lookup.
bool is_well_formed_id(std::string_view id) {
    if (id.size() != kIdLength || !id.starts_with(kIdPrefix)) return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The fields only: in the positional form, elements after the last field are not looked at.
Result<Wallpaper> read_wallpaper(const JsonNode& node) {
    RecordReader reader = PELLIX_TRY(node.record(core::RecordFields<Wallpaper>::name));
    Wallpaper wallpaper;
    PELLIX_TRY(core::read_fields(reader, wallpaper));
    return wallpaper;
}

// Reads the whole file (it was found to be at most 32 MiB); a file that grew meanwhile is refused.
Result<std::string> read_image_bytes(const platform::UniqueFd& file) {
    // The import has already hashed the file through this same descriptor, so the read position
    // has to be put back to the start.
    PELLIX_TRY(platform::seek_file(file, 0));
    std::string bytes;
    std::array<char, 128 * 1024> buffer{};
    for (;;) {
        const std::size_t got = PELLIX_TRY(platform::read_some(file, buffer));
        if (got == 0) break;
        // Tested before the append, so the collected text does not grow past the limit. A file of
        // exactly 32 MiB is accepted.
        if (bytes.size() + got > kWallpaperMaxFileBytes) return std::unexpected(choose_image_error());
        bytes.append(buffer.data(), got);
    }
    return bytes;
}

// Opens the chosen file, never through a link as its final name, and checks what was opened: a
// regular file of an accepted extension and at most 32 MiB. Everything after reads this descriptor,
// so the file that was checked is the file that is imported.
Result<platform::UniqueFd> open_chosen_file(const fs::path& path) {
    const core::CheckedPath checked = PELLIX_TRY(core::check_safe_path(path, false));
    auto opened = platform::open_file_at(checked.folder, checked.name, platform::FileAccess::read);
    if (!opened) {
        // A link, a folder or a special file in the chosen place is refused by the open itself.
        const platform::IoError& error = opened.error();
        // An os_error of 0 with this text marks a refusal by the platform layer itself, not a
        // failed system call. The user can cure it by picking another file, so it gets the choice
        // message; real I/O errors are passed on as they are.
        if (error.os_error == 0 && error.text == platform::kUnsafePathText)
            return std::unexpected(choose_image_error());
        return std::unexpected(io_error_to_backend(error));
    }
    const platform::FileInfo info = PELLIX_TRY(platform::stat_file(*opened));
    if (info.size > kWallpaperMaxFileBytes) return std::unexpected(choose_image_error());
    // An early filter on the name alone; the bytes themselves are examined later, in
    // store_new_image.
    const auto extension = file_extension(path.filename().string());
    if (!extension || !format_from_extension(*extension)) return std::unexpected(choose_image_error());
    return std::move(*opened);
}

// Decodes the file, writes both WebP files and returns the finished record, but leaves the index
// to the caller, which holds the wallpaper lock. If the thumbnail cannot be saved, the image
// already written is removed again, so a failed call leaves no half-stored pair.
Result<Wallpaper> store_new_image(Backend& backend, const fs::path& chosen, const platform::UniqueFd& file,
                                  std::string hash, std::string_view target) {
    const std::string bytes = PELLIX_TRY(read_image_bytes(file));
    std::optional<ImageFormat> format = sniff_image_format(bytes);
    // Content takes precedence over the name, so a JPEG called photo.png is decoded as a JPEG. The
    // extension decides only when the first bytes match none of the three signatures.
    if (!format) format = format_from_extension(file_extension(chosen.filename().string()).value_or(""));
    if (!format) return std::unexpected(wallpaper_decode_error());
    // Runs with the default DecodeLimits. The decoder's detailed text is dropped in favour of one
    // general message for the user.
    auto decoded = decode_image(bytes, *format);
    if (!decoded) return std::unexpected(wallpaper_decode_error());

    // The id comes from a new UUID and not from the file's name, so two files with the same name
    // do not collide in the folder.
    const std::string id = std::string(kIdPrefix) + new_uuid_v4();
    const fs::path folder = wallpapers_folder(backend);
    PELLIX_TRY(create_dir_safe(folder));
    const fs::path image_path = folder / (id + ".webp");
    const fs::path thumbnail_path = folder / (id + "-thumbnail.webp");

    // A 6000 x 4000 source is stored as 3840 x 2560 with a 320 x 213 thumbnail, and a 100 x 50 one
    // is enlarged to 3840 x 1920. Both are resampled from the decoded original, so the thumbnail
    // is not averaged twice.
    const auto [image_w, image_h] =
        fit_size(decoded->width, decoded->height, kWallpaperImageBox, kWallpaperImageBox);
    PELLIX_TRY(save_webp_image(image_path, resize_area_average(*decoded, image_w, image_h)));
    const auto [thumb_w, thumb_h] =
        fit_size(decoded->width, decoded->height, kWallpaperThumbnailBox, kWallpaperThumbnailBox);
    if (auto saved = save_webp_image(thumbnail_path, resize_area_average(*decoded, thumb_w, thumb_h));
        !saved) {
        (void)remove_file_nofollow(image_path);
        return std::unexpected(saved.error());
    }

    const std::string file_name = chosen.filename().string();
    const auto dot = file_name.rfind('.');
    Wallpaper wallpaper;
    wallpaper.id = id;
    // Cuts at the last dot, so "beach.final.png" becomes "beach.final". A file name need not be
    // valid UTF-8, so it is converted before the cleaning, which counts code points.
    wallpaper.name = clean_wallpaper_name(utf8_lossy(std::string_view(file_name).substr(0, dot)));
    wallpaper.hash = std::move(hash);
    wallpaper.target = std::string(target);
    wallpaper.image = image_path.string();
    wallpaper.thumbnail = thumbnail_path.string();
    return wallpaper;
}

}  // namespace

// The record's fields are listed in RecordFields<Wallpaper>, and ordered_json keeps keys in
// insertion order instead of sorting them.
nlohmann::ordered_json wallpaper_to_json(const Wallpaper& wallpaper) {
    return core::fields_to_json<nlohmann::ordered_json>(wallpaper);
}

nlohmann::ordered_json wallpapers_to_json(const std::vector<Wallpaper>& wallpapers) {
    return core::field_to_json<nlohmann::ordered_json>(wallpapers);
}

Result<std::vector<Wallpaper>> read_wallpaper_index(const fs::path& data_dir) {
    const fs::path path = data_dir / kWallpapersFolder / kWallpaperIndexName;
    std::error_code ec;
    // fs::status reports a missing file as a type other than regular, so a first run lands here
    // and gets an empty list. Read and parse errors further down are returned instead: treating a
    // damaged index as empty would let the next import overwrite it.
    if (!fs::is_regular_file(fs::status(path, ec)) || ec) return std::vector<Wallpaper>{};
    const std::string text = PELLIX_TRY(read_json_limited(path));
    const JsonDocument document = PELLIX_TRY(parse_json_strict(text));
    std::vector<Wallpaper> wallpapers;
    PELLIX_TRY(decode_json_field(document.root(), wallpapers,
                                 [](const JsonNode& node, Wallpaper& out) -> Result<void> {
                                     out = PELLIX_TRY(read_wallpaper(node));
                                     return {};
                                 }));
    return wallpapers;
}

Result<void> write_wallpaper_index(const fs::path& index_path, const std::vector<Wallpaper>& wallpapers) {
    const std::string text = PELLIX_TRY(to_pretty_json(wallpapers_to_json(wallpapers)));
    return from_io(write_file_atomic(index_path, text));
}

// The pointer refers into the caller's vector and becomes invalid once that vector grows or loses
// elements.
const Wallpaper* find_wallpaper_by_hash(const std::vector<Wallpaper>& wallpapers, std::string_view hash) {
    const auto found = std::ranges::find(wallpapers, hash, &Wallpaper::hash);
    return found == wallpapers.end() ? nullptr : &*found;
}

// The limit counts code points, not bytes, so a name of 80 accented letters survives whole and no
// character is cut in the middle.
std::string clean_wallpaper_name(std::string_view name) {
    std::string out;
    std::size_t kept = 0;
    std::size_t at = 0;
    while (at < name.size() && kept < kWallpaperNameLimit) {
        const std::size_t start = at;
        // Moves `at` past the character it reads; `start` remembers where it began, so the
        // original bytes can be copied without encoding them again.
        const auto code_point = utf8_next_code_point(name, at);
        if (!code_point) {
            // Not expected for cleaned text; an ill-formed byte stands for one replacement character.
            ++at;
            out += "\xEF\xBF\xBD";
            ++kept;
            continue;
        }
        const char32_t c = *code_point;
        // Dropped control characters do not count towards the limit: "a", a tab and "b" give "ab"
        // with two characters kept.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) continue;
        out.append(name.substr(start, at - start));
        ++kept;
    }
    return out;
}

// Encoding and writing failures share one message, and the encoder's own text is not passed on.
Result<void> save_webp_image(const fs::path& path, const RgbaImage& image) {
    auto encoded = encode_webp_lossless(image);
    if (!encoded) return std::unexpected(wallpaper_error("Cannot save background image"));
    if (!write_file_atomic(path, *encoded))
        return std::unexpected(wallpaper_error("Cannot save background image"));
    return {};
}

BackendError wallpaper_decode_error() {
    return wallpaper_error("Image is invalid or exceeds the decoding limit");
}

Result<nlohmann::ordered_json> list_wallpapers(Backend& backend) {
    // Works without the lock because writers replace the index as a whole, so a reader meets
    // either the old list or the new one.
    return wallpapers_to_json(PELLIX_TRY(read_wallpaper_index(backend.data_dir)));
}

Result<void> remove_wallpaper(Backend& backend, std::string_view id) {
    // Comes before the lock and any file access, so a malformed id costs nothing and never reaches
    // a path.
    if (!is_well_formed_id(id))
        return std::unexpected(wallpaper_error("Only imported backgrounds can be removed"));
    const std::lock_guard lock(wallpaper_lock(backend));
    std::vector<Wallpaper> wallpapers = PELLIX_TRY(read_wallpaper_index(backend.data_dir));
    const auto removed = std::erase_if(wallpapers, [&](const Wallpaper& w) { return w.id == id; });
    if (removed == 0) return std::unexpected(wallpaper_error("Imported background not found"));
    // From here on the record is gone, even if deleting a file below fails.
    PELLIX_TRY(write_wallpaper_index(index_path(backend), wallpapers));

    for (const std::string& name : {std::string(id) + ".webp", std::string(id) + "-thumbnail.webp"}) {
        const fs::path file = PELLIX_TRY(validate_relative_path(wallpapers_folder(backend), name));
        std::error_code ec;
        // symlink_status looks at the entry itself and not at a link's target. A missing file or a
        // link is skipped, so a record whose files have already disappeared can still be removed.
        if (!fs::is_regular_file(fs::symlink_status(file, ec)) || ec) continue;
        PELLIX_TRY(remove_file_nofollow(file));
    }
    return {};
}

Result<std::optional<Wallpaper>> import_wallpaper_blocking(FileDialogs& dialogs, Backend& backend,
                                                           std::string_view target) {
    const std::array<DialogFilter, 1> filters = {
        DialogFilter{"Background image", std::vector<std::string>(kExtensions.begin(), kExtensions.end())}};
    const std::optional<DialogChoice> choice = dialogs.open_file(filters);
    // Cancelling is not an error, and it is answered before the target is checked: a cancelled
    // dialog gives an empty result whatever target was passed.
    if (!choice) return std::optional<Wallpaper>{};
    if (!choice->path) return std::unexpected(wallpaper_error("Invalid image path"));
    if (std::ranges::find(kTargets, target) == kTargets.end())
        return std::unexpected(wallpaper_error("Invalid background target"));
    const fs::path chosen = *choice->path;
    // One open for the checks, the hash and, for a new image, the decode, so all see the same file.
    const platform::UniqueFd file = PELLIX_TRY(open_chosen_file(chosen));

    // Taken after the dialog, so a user who is still choosing does not hold up other changes. It
    // is then held from the index read to the last write; otherwise two imports of the same file
    // could both miss the lookup and store it twice.
    const std::lock_guard lock(wallpaper_lock(backend));
    std::string hash = PELLIX_TRY(hash_file(file.get(), "sha256"));
    std::vector<Wallpaper> wallpapers = PELLIX_TRY(read_wallpaper_index(backend.data_dir));

    if (const Wallpaper* known = find_wallpaper_by_hash(wallpapers, hash)) {
        // The lookup returns a pointer to const, so its offset in the vector is used to reach the
        // same record for writing.
        auto& existing = wallpapers[static_cast<std::size_t>(known - wallpapers.data())];
        // "app" requested again stays "app", while "app" followed by "sidebar" becomes "both", and
        // "both" is never narrowed. The name, id and stored files of the first import are kept.
        if (existing.target != target) existing.target = "both";
        PELLIX_TRY(write_wallpaper_index(index_path(backend), wallpapers));
        return std::optional<Wallpaper>(existing);
    }

    Wallpaper wallpaper = PELLIX_TRY(store_new_image(backend, chosen, file, std::move(hash), target));
    // Appends a copy, because the record is still needed for the cleanup below and for the answer.
    wallpapers.push_back(wallpaper);
    // Without a record in the index nothing would refer to the two new files, so they are deleted.
    // The write error is what gets reported, and failures of the cleanup itself are ignored.
    if (auto written = write_wallpaper_index(index_path(backend), wallpapers); !written) {
        (void)remove_file_nofollow(wallpaper.image);
        (void)remove_file_nofollow(wallpaper.thumbnail);
        return std::unexpected(written.error());
    }
    return std::optional<Wallpaper>(std::move(wallpaper));
}

}  // namespace pellix::media
