/*
 * Finds the interface's embedded files by key and unpacks them for serving. A request passes
 * through resolve_asset, which turns its path into candidate keys, asks find for each in turn,
 * then has bytes decompress the first hit and content_type_for label it. The table holds views and
 * a plain pointer to data that lives elsewhere, so that data must outlive the table and every
 * entry pointer that find returns.
 */
#include "webview/asset_table.h"

#include <array>
#include <utility>

#include <zstd.h>

#include "core/error.h"
#include "webview/asset_hash.h"

namespace pellix::webview {

// Two steps name one slot: the key's hash picks a seed, then the same hash mixed with that seed
// picks the slot, which holds an index into entries_ or a negative number for none. A key outside
// the table can still land on a used slot, so the final comparison decides. Empty slots_ or seeds_
// return early because the remainders below would divide by zero.
const AssetEntry* AssetTable::find(std::string_view key) const {
    if (slots_.empty() || seeds_.empty()) return nullptr;
    const std::uint64_t h = asset_hash::fnv1a(key);
    const std::uint64_t seed = seeds_[h % seeds_.size()];
    const std::int32_t index = slots_[asset_hash::mix(h, seed) % slots_.size()];
    if (index < 0) return nullptr;
    const AssetEntry& candidate = entries_[static_cast<std::size_t>(index)];
    return candidate.key == key ? &candidate : nullptr;
}

// The entry must come from this table, since its offset counts from this table's blob_.
std::string AssetTable::bytes(const AssetEntry& entry) const {
    std::string out(entry.size, '\0');
    const std::size_t written =
        ZSTD_decompress(out.data(), out.size(), blob_ + entry.offset, entry.compressed_size);
    // The table is written by the build; a frame that does not decode to its recorded size means
    // the executable itself is damaged.
    PELLIX_CHECK(!ZSTD_isError(written) && written == entry.size);
    return out;
}

std::span<const std::string_view> AssetTable::inline_script_hashes(std::string_view page) const {
    for (const PageScriptHashes& entry : pages_)
        if (entry.page == page) return entry.hashes;
    return {};
}

std::optional<std::string> AssetTable::load(std::string_view key) const {
    const AssetEntry* entry = find(key);
    if (entry == nullptr) return std::nullopt;
    return bytes(*entry);
}

std::optional<ServedAsset> resolve_asset(const AssetTable& table, std::string_view request_path) {
    std::string_view path = request_path;
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    if (path.empty()) path = "index.html";
    const std::string base = "/" + std::string(path);
    // For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html",
    // in that order.
    const std::array<std::string, 4> candidates{base, base + ".html", base + "/index.html", "/index.html"};
    for (const std::string& key : candidates) {
        const AssetEntry* entry = table.find(key);
        if (entry == nullptr) continue;
        ServedAsset served;
        served.key = std::string(entry->key);
        served.bytes = table.bytes(*entry);
        // The type follows the key that was found, not the path that was asked for, so "/docs"
        // answered from "/docs.html" becomes text/html.
        served.content_type = content_type_for(served.key, served.bytes);
        return served;
    }
    return std::nullopt;
}

namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
    return bytes.starts_with(prefix);
}

std::string_view extension_of(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    // Only the last path segment counts: "/v1.2/readme" has no extension, and neither has
    // ".config", whose one dot comes first.
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return base.substr(dot + 1);
}

}  // namespace

std::string content_type_for(std::string_view name, std::string_view bytes) {
    using namespace std::string_view_literals;
    // Signatures are tried before the extension, so PNG bytes under the name photo.jpg give
    // image/png.
    if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts_with_bytes(bytes, "\xff\xd8\xff"sv)) return "image/jpeg";
    if (starts_with_bytes(bytes, "GIF87a"sv) || starts_with_bytes(bytes, "GIF89a"sv)) return "image/gif";
    // Bytes 4 to 7 of a RIFF file hold its length, which varies, so only the tags on both sides of
    // them are compared.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF"sv && bytes.substr(8, 4) == "WEBP"sv)
        return "image/webp";
    if (starts_with_bytes(bytes, "wOF2"sv)) return "font/woff2";
    if (starts_with_bytes(bytes, "wOFF"sv)) return "font/woff";
    if (starts_with_bytes(bytes, "%PDF-"sv)) return "application/pdf";

    static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"ico", "image/vnd.microsoft.icon"},
        {"cur", "image/vnd.microsoft.icon"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
        {"wasm", "application/wasm"},
    };
    const std::string_view extension = extension_of(name);
    for (const auto& [ext, type] : kByExtension)
        if (ext == extension) return std::string(type);
    return "application/octet-stream";
}

}  // namespace pellix::webview
