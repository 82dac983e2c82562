#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/json.h"
#include "core/record_fields.h"
#include "core/runtime.h"
#include "game/prepared.h"

// The record of an installed Forge or NeoForge loader, `loader.json` in the instance folder, and
// the decision whether an earlier installation can be used again.
namespace pellix::game::loaders {

inline constexpr std::string_view kLoaderRecordName = "loader.json";

// One installation. `loader`, `minecraft` and `loader_version` say what was installed, so that a
// record is never taken for another game version or the other loader with the same version text.
struct LoaderRecord {
    // Every file the installation placed in the shared library cache.
    std::vector<Receipt> files;
    std::string loader;
    std::string minecraft;
    std::optional<std::string> loader_version;
    // The loader's version profile, merged later onto the game's version document.
    nlohmann::json profile;

    bool operator==(const LoaderRecord&) const = default;
};

}  // namespace pellix::game::loaders

namespace pellix::core {

template <>
struct RecordFields<game::loaders::LoaderRecord> {
    using LoaderRecord = game::loaders::LoaderRecord;
    static constexpr std::string_view name = "struct LoaderRecord";
    static constexpr auto fields = std::tuple{
        field("files", &LoaderRecord::files),         field("loader", &LoaderRecord::loader),
        field("minecraft", &LoaderRecord::minecraft), field("loader_version", &LoaderRecord::loader_version),
        field("profile", &LoaderRecord::profile),
    };
};

}  // namespace pellix::core

namespace pellix::game::loaders {

// The record as its JSON object: members (and the members of every object inside) in byte order of
// their names; file records as {path, sha256, size}; an absent loader version as null.
nlohmann::json loader_record_to_json(const LoaderRecord& record);

// Replaces the record file whole (pretty JSON, atomic write).
core::Result<void> write_loader_record(const std::filesystem::path& path, const LoaderRecord& record);

// Reads the `files` member of a record as receipts, the way runtime.json's receipts are read; none
// when the member is missing or any one element is not a valid receipt.
std::optional<std::vector<Receipt>> deserialize_receipts(const core::JsonNode& files);

// Whether the stored record was made for this instance's loader: `loader` and `minecraft` are texts
// equal to the instance's, and `loader_version` is a text equal to the instance's loader version,
// or not a text while the instance has none.
bool loader_record_matches(const nlohmann::json& record, const core::Instance& instance);

// The stored profile when the installation recorded at `record_path` can be used again: the file is
// a regular file, it matches the instance, its file list is readable, not empty, lies inside
// `library_root` and still verifies there (`verify`, run on the blocking pool). None otherwise.
// A record that cannot be read or is not valid JSON is an error (codes "filesystem"/"permission",
// "metadata"), and so are the verifier's errors; a verifier that throws is code "verification".
core::Result<std::optional<nlohmann::json>> reusable_loader_profile(core::Runtime& runtime,
                                                                    const std::filesystem::path& record_path,
                                                                    const core::Instance& instance,
                                                                    const std::filesystem::path& library_root,
                                                                    const core::CancelFlag& cancel,
                                                                    const FileListVerifier& verify);

// The record of an installation of `instance`'s loader: the files it placed and its profile.
LoaderRecord installed_loader_record(const core::Instance& instance, std::vector<Receipt> files,
                                     nlohmann::json profile);

}  // namespace pellix::game::loaders
