#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "platform/unique_fd.h"

struct archive;

// Reading single entries out of a loader installer (a ZIP archive). Only what the loader code needs:
// find one entry by its exact name and stream its data, checked against its CRC-32 at the end.
namespace pellix::game::loaders {

// An entry read from an installer as JSON may declare at most this many bytes.
inline constexpr std::uint64_t kInstallerEntryLimit = 2ull * 1024 * 1024;

// An installer archive opened for reading one entry. Every failure of the archive itself (not a ZIP,
// a damaged entry, an encrypted entry, a missing name) is code "loader" with the reader's text.
class InstallerArchive {
  public:
    // Opens an installer through the confined file operations (no link followed, regular files only);
    // those I/O failures keep their own codes.
    static core::Result<InstallerArchive> open(const std::filesystem::path& path);

    InstallerArchive(InstallerArchive&&) noexcept;
    InstallerArchive& operator=(InstallerArchive&&) noexcept;
    ~InstallerArchive();

    // Moves to the entry named exactly `name`. Returns its declared uncompressed size when the
    // archive states one. The archive is read front to back, so an entry can be found only once.
    core::Result<std::optional<std::uint64_t>> find(std::string_view name);

    // Reads the next bytes of the entry found last; 0 at its end. A CRC-32 mismatch, a decompression
    // failure or a truncated entry is code "filesystem" (an invalid-data I/O error).
    core::Result<std::size_t> read(std::span<char> buffer);

  private:
    struct Deleter {
        void operator()(struct archive* reader) const;
    };
    InstallerArchive(platform::UniqueFd file, std::unique_ptr<struct archive, Deleter> reader);

    platform::UniqueFd file_;
    std::unique_ptr<struct archive, Deleter> reader_;
};

// The text the reader gives for a name that is not in the archive.
inline constexpr std::string_view kEntryNotFoundText = "specified file not found in archive";

// One JSON entry of an installer, such as "install_profile.json". Leading "/" of the name are
// dropped. An entry declaring more than 2 MiB is refused before it is read ("Loader metadata is too
// large"), and so is one that yields more than that; the JSON is parsed strictly, a repeated key
// keeping its later value (code "metadata" with line and column).
core::Result<nlohmann::json> read_installer_entry(const std::filesystem::path& installer,
                                                  std::string_view name);

}  // namespace pellix::game::loaders
