#pragma once

#include <cstdint>
#include <string_view>

// The hash of the embedded asset table, shared by the generator (tools/embed_assets.cpp) and the
// lookup so that both place every key in the same slot.
//
// The table is a two-level perfect hash: one FNV-1a pass over the key gives `h`; `h % bucket_count`
// picks a bucket, and the bucket's seed, mixed with `h`, picks the slot. The generator chooses each
// bucket's seed so that no two keys share a slot. A lookup therefore costs one pass over the key,
// one mix and one comparison with the single candidate, whatever the number of entries.
namespace pellix::webview::asset_hash {

constexpr std::uint64_t fnv1a(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// The splitmix64 finaliser: spreads the seed's bits over the whole word.
constexpr std::uint64_t mix(std::uint64_t h, std::uint64_t seed) {
    std::uint64_t z = h ^ (seed * 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace pellix::webview::asset_hash
