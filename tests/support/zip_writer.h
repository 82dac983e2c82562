#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A raw ZIP writer for tests. It writes exactly what it is told — any name, attributes, "made by"
// system, flags and sizes, true or not — so tests can build the hostile archives no ZIP library
// would produce.
namespace pellix::testing {

struct ZipEntry {
    std::string name;
    std::string data;      // the uncompressed content
    bool deflate = false;  // method 8 (raw deflate) instead of 0 (stored)
    std::optional<std::uint64_t> declared_size =
        std::nullopt;  // uncompressed size in the headers; default: data.size()
    std::optional<std::uint32_t> crc = std::nullopt;  // default: the CRC-32 of `data`
    std::uint32_t external_attributes = 0;
    std::uint8_t made_by_system = 3;  // 0 DOS, 3 Unix
    bool encrypted = false;           // general-purpose flag bit 0
};

// The external attributes of a Unix entry with this mode (file type and permission bits).
constexpr std::uint32_t unix_attributes(std::uint32_t mode) {
    return mode << 16;
}

std::string make_zip(const std::vector<ZipEntry>& entries);

// Writes make_zip(entries) to `path` and returns the path.
std::filesystem::path write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

}  // namespace pellix::testing
