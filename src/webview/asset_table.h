#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The interface's files, compiled into the executable by tools/embed_assets.cpp as a table of
// zstd-compressed entries. The table is immutable, so lookups need no lock and may run on any thread.
namespace pellix::webview {

struct AssetEntry {
    // The file's path inside the embedded folder with "/" separators and a leading "/". Compared
    // exactly, letter case included.
    std::string_view key;
    std::uint32_t offset = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
};

// The hashes of one page's inline scripts, each as "'sha256-<base64>'".
struct PageScriptHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

class AssetTable {
  public:
    AssetTable(std::span<const AssetEntry> entries, std::span<const std::int32_t> slots,
               std::span<const std::uint64_t> seeds, const unsigned char* blob,
               std::span<const std::string_view> script_hashes = {},
               std::span<const PageScriptHashes> pages = {})
        : entries_(entries),
          slots_(slots),
          seeds_(seeds),
          blob_(blob),
          script_hashes_(script_hashes),
          pages_(pages) {}

    // The entry with exactly this key: one hash of the key and one comparison with the only
    // candidate the perfect hash names.
    const AssetEntry* find(std::string_view key) const;

    // The entry's bytes, decompressed afresh on every call; nothing is cached.
    std::string bytes(const AssetEntry& entry) const;
    std::optional<std::string> load(std::string_view key) const;

    // Every entry, sorted by key.
    std::span<const AssetEntry> entries() const { return entries_; }

    // The SHA-256 of every embedded script file, in key order, as "'sha256-<base64>'": computed by the
    // generator from the very bytes it embedded.
    std::span<const std::string_view> script_file_hashes() const { return script_hashes_; }
    // The hashes of the inline scripts of the page with this key; empty for any other key.
    std::span<const std::string_view> inline_script_hashes(std::string_view page) const;

  private:
    std::span<const AssetEntry> entries_;
    std::span<const std::int32_t> slots_;
    std::span<const std::uint64_t> seeds_;
    const unsigned char* blob_;
    std::span<const std::string_view> script_hashes_;
    std::span<const PageScriptHashes> pages_;
};

struct ServedAsset {
    std::string key;
    std::string bytes;
    std::string content_type;
};

// What the custom scheme answers for a request path: an empty path (or "/") means "index.html";
// then the path itself, the path + ".html", the path + "/index.html" and finally "index.html", the
// first key that exists. So every address that names no file yields the entry page. Empty only when
// the table has no entry page either.
std::optional<ServedAsset> resolve_asset(const AssetTable& table, std::string_view request_path);

// The content type of a file: from its leading bytes where they are a known signature (PNG, JPEG,
// GIF, WebP, WOFF, WOFF2, PDF), else from the extension of its name, as a bare MIME type;
// "application/octet-stream" for anything else.
std::string content_type_for(std::string_view name, std::string_view bytes);

}  // namespace pellix::webview
