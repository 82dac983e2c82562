// Build-time generator of an embedded asset table.
//
//     embed_assets <folder> <out.cpp> <out.bin> <namespace> <function>
//
// Every regular file below <folder> becomes one entry keyed by its path inside the folder with a
// leading "/". The entries' bytes are compressed one by one with zstd and written one after another
// to <out.bin>; <out.cpp> pulls that blob into the executable with `.incbin` and holds the keys,
// offsets, sizes and the perfect hash of the keys (see src/webview/asset_hash.h). It defines
// `const pellix::webview::AssetTable& <namespace>::<function>()`.
//
// Beside the entries it records the script hashes the content-security policy lists: the SHA-256 of
// every script file (".js", ".mjs"), in key order, and for every HTML page the SHA-256 of each of its
// inline scripts over the exact text between the opening and the closing tag. Both are computed from
// the bytes that are embedded, so they cannot drift from what is served.
//
// A link or any other non-regular file in the folder is refused: the table must hold exactly what
// the folder holds.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <zstd.h>

#include "webview/asset_hash.h"

namespace fs = std::filesystem;
using pellix::webview::asset_hash::fnv1a;
using pellix::webview::asset_hash::mix;

namespace {

struct Entry {
    std::string key;
    std::uint64_t hash = 0;
    std::uint64_t offset = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "embed_assets: " << message << '\n';
    std::exit(1);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string c_literal(std::string_view text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// "'sha256-<base64 of the digest>'", the form a content-security policy lists a hash in.
std::string sha256_source(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        fail("sha256 failed");
    unsigned char encoded[64];
    const int written = EVP_EncodeBlock(encoded, digest, 32);
    return "'sha256-" +
           std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written)) + "'";
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The bodies of the page's inline scripts: every <script> element without a src attribute, its text
// exactly as it stands between the tags.
std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> out;
    const std::string folded = lower(html);
    std::size_t at = 0;
    while ((at = folded.find("<script", at)) != std::string::npos) {
        const std::size_t after_name = at + 7;
        if (after_name >= folded.size()) break;
        const char next = folded[after_name];
        if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '/') {
            at = after_name;
            continue;
        }
        const std::size_t tag_end = folded.find('>', after_name);
        if (tag_end == std::string::npos) fail("unterminated script tag");
        const std::string attributes = folded.substr(after_name, tag_end - after_name);
        const std::size_t close = folded.find("</script", tag_end + 1);
        if (close == std::string::npos) fail("unterminated script element");
        bool has_src = false;
        for (std::size_t p = attributes.find("src"); p != std::string::npos;
             p = attributes.find("src", p + 3)) {
            const bool starts = p == 0 || attributes[p - 1] == ' ' || attributes[p - 1] == '\t' ||
                                attributes[p - 1] == '\n' || attributes[p - 1] == '\r';
            std::size_t q = p + 3;
            while (q < attributes.size() && attributes[q] == ' ')
                ++q;
            if (starts && (q >= attributes.size() || attributes[q] == '=')) has_src = true;
        }
        if (!has_src) out.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
        at = close + 8;
    }
    return out;
}

struct PerfectHash {
    std::vector<std::uint64_t> seeds;  // one per bucket
    std::vector<std::int32_t> slots;   // entry index or -1
};

// Places the biggest buckets first, each with the first seed that sends all of its keys to free,
// distinct slots.
PerfectHash build_hash(const std::vector<Entry>& entries) {
    PerfectHash result;
    const std::size_t n = entries.size();
    if (n == 0) return result;
    const std::size_t bucket_count = std::max<std::size_t>(1, (n + 2) / 3);
    const std::size_t slot_count = n + n / 4 + 1;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i)
        buckets[entries[i].hash % bucket_count].push_back(i);
    std::vector<std::size_t> order(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b)
        order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });
    result.seeds.assign(bucket_count, 0);
    result.slots.assign(slot_count, -1);
    for (const std::size_t b : order) {
        if (buckets[b].empty()) continue;
        bool placed = false;
        for (std::uint64_t seed = 1; seed < (1ull << 26) && !placed; ++seed) {
            std::vector<std::size_t> taken;
            bool ok = true;
            for (const std::size_t i : buckets[b]) {
                const std::size_t slot = mix(entries[i].hash, seed) % slot_count;
                if (result.slots[slot] != -1 || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
                    ok = false;
                    break;
                }
                taken.push_back(slot);
            }
            if (!ok) continue;
            for (std::size_t k = 0; k < taken.size(); ++k)
                result.slots[taken[k]] = static_cast<std::int32_t>(buckets[b][k]);
            result.seeds[b] = seed;
            placed = true;
        }
        if (!placed) fail("no perfect hash found");
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) fail("usage: embed_assets <folder> <out.cpp> <out.bin> <namespace> <function>");
    const fs::path folder = argv[1];
    const fs::path out_cpp = argv[2];
    const fs::path out_bin = argv[3];
    const std::string ns = argv[4];
    const std::string function = argv[5];

    std::vector<Entry> entries;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) fail("not a regular file: " + it->path().string());
        files.push_back(it->path());
    }
    for (const fs::path& file : files) {
        Entry entry;
        entry.key = "/" + fs::relative(file, folder).generic_string();
        entries.push_back(entry);
    }
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].key < entries[b].key; });

    std::vector<Entry> sorted;
    std::string blob;
    std::vector<std::string> script_hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
    for (const std::size_t i : order) {
        Entry entry = entries[i];
        const std::string bytes = read_all(files[i]);
        if (ends_with(entry.key, ".js") || ends_with(entry.key, ".mjs"))
            script_hashes.push_back(sha256_source(bytes));
        if (ends_with(entry.key, ".html") || ends_with(entry.key, ".htm")) {
            std::vector<std::string> hashes;
            for (const std::string& body : inline_scripts(bytes))
                hashes.push_back(sha256_source(body));
            if (!hashes.empty()) page_hashes.emplace_back(entry.key, std::move(hashes));
        }
        std::string compressed(ZSTD_compressBound(bytes.size()), '\0');
        const std::size_t written =
            ZSTD_compress(compressed.data(), compressed.size(), bytes.data(), bytes.size(), 19);
        if (ZSTD_isError(written)) fail(std::string("zstd: ") + ZSTD_getErrorName(written));
        compressed.resize(written);
        entry.hash = fnv1a(entry.key);
        entry.offset = blob.size();
        entry.compressed_size = compressed.size();
        entry.size = bytes.size();
        if (blob.size() + compressed.size() > 0xffffffffull) fail("assets exceed 4 GiB");
        blob += compressed;
        sorted.push_back(std::move(entry));
    }
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].key == sorted[i - 1].key) fail("duplicate key " + sorted[i].key);
    const PerfectHash hash = build_hash(sorted);

    {
        std::ofstream out(out_bin, std::ios::binary | std::ios::trunc);
        out.write(blob.data(), static_cast<std::streamsize>(blob.size()));
        if (!out) fail("cannot write " + out_bin.string());
    }

    std::string symbol = "pellix_assets_" + ns + "_" + function;
    std::replace(symbol.begin(), symbol.end(), ':', '_');
    std::ostringstream cpp;
    cpp << "// Generated by tools/embed_assets.cpp from " << folder.generic_string() << ". Do not edit.\n"
        << "// The blob's FNV-1a hash is " << fnv1a(blob)
        << "; it changes with every byte of the blob, so a\n"
        << "// compiler cache never reuses an object built from an older blob.\n"
        << "#include <cstdint>\n#include \"webview/asset_table.h\"\n\n";
    const std::string blob_path = fs::absolute(out_bin).string();
    if (blob_path.find_first_of("\"\\\n") != std::string::npos) fail("unusable blob path " + blob_path);
    cpp << "__asm__(\".section .rodata\\n.balign 16\\n.globl " << symbol << "\\n.hidden " << symbol << "\\n"
        << symbol << ":\\n.incbin \\\"" << blob_path << "\\\"\\n.byte 0\\n.previous\\n\");\n";
    cpp << "extern \"C\" const unsigned char " << symbol << "[];\n\n";
    cpp << "namespace {\nconstexpr pellix::webview::AssetEntry kEntries[] = {\n";
    for (const Entry& e : sorted)
        cpp << "    {" << c_literal(e.key) << ", " << e.offset << "u, " << e.compressed_size << "u, "
            << e.size << "u},\n";
    if (sorted.empty()) cpp << "    {\"\", 0u, 0u, 0u},\n";
    cpp << "};\nconstexpr std::int32_t kSlots[] = {";
    for (const std::int32_t s : hash.slots)
        cpp << s << ", ";
    if (hash.slots.empty()) cpp << "-1";
    cpp << "};\nconstexpr std::uint64_t kSeeds[] = {";
    for (const std::uint64_t s : hash.seeds)
        cpp << s << "u, ";
    if (hash.seeds.empty()) cpp << "0u";
    cpp << "};\nconstexpr std::string_view kScriptHashes[] = {";
    for (const std::string& h : script_hashes)
        cpp << c_literal(h) << ", ";
    if (script_hashes.empty()) cpp << "\"\"";
    cpp << "};\n";
    for (std::size_t p = 0; p < page_hashes.size(); ++p) {
        cpp << "constexpr std::string_view kPageHashes" << p << "[] = {";
        for (const std::string& h : page_hashes[p].second)
            cpp << c_literal(h) << ", ";
        cpp << "};\n";
    }
    cpp << "constexpr pellix::webview::PageScriptHashes kPages[] = {";
    for (std::size_t p = 0; p < page_hashes.size(); ++p)
        cpp << "{" << c_literal(page_hashes[p].first) << ", std::span<const std::string_view>(kPageHashes"
            << p << ", " << page_hashes[p].second.size() << ")}, ";
    if (page_hashes.empty()) cpp << "{\"\", {}}";
    cpp << "};\n}  // namespace\n\n";
    cpp << "namespace " << ns << " {\nconst pellix::webview::AssetTable& " << function << "() {\n"
        << "    static const pellix::webview::AssetTable table(\n"
        << "        std::span<const pellix::webview::AssetEntry>(kEntries, " << sorted.size() << "),\n"
        << "        std::span<const std::int32_t>(kSlots, " << hash.slots.size() << "),\n"
        << "        std::span<const std::uint64_t>(kSeeds, " << hash.seeds.size() << "), " << symbol << ",\n"
        << "        std::span<const std::string_view>(kScriptHashes, " << script_hashes.size() << "),\n"
        << "        std::span<const pellix::webview::PageScriptHashes>(kPages, " << page_hashes.size()
        << "));\n"
        << "    return table;\n}\n}  // namespace " << ns << "\n";
    std::ofstream out(out_cpp, std::ios::trunc);
    out << cpp.str();
    if (!out) fail("cannot write " + out_cpp.string());
    return 0;
}
