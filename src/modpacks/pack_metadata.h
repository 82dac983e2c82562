#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/runtime.h"
#include "modpacks/install_error.h"
#include "modpacks/mrpack_index.h"

// The metadata files at the top of an installed Modrinth pack: pellix-instance.json (which pack and
// version the folder holds), pack-content-files.json (the content files that came with the pack,
// with their SHA-512) and modrinth.index.json (the pack's index as it came).
namespace pellix::modpacks {

inline constexpr std::string_view kPackInstanceFile = "pellix-instance.json";
inline constexpr std::string_view kPackContentFile = "pack-content-files.json";

// The folders whose direct children are a pack's content files, in the order the installer lists
// them, and in the order the `.mrpack` import lists them.
inline constexpr std::array<std::string_view, 3> kInstallerContentFolders = {"mods", "shaderpacks",
                                                                             "resourcepacks"};
inline constexpr std::array<std::string_view, 3> kImportContentFolders = {"mods", "resourcepacks",
                                                                          "shaderpacks"};

struct PackContentFile {
    std::string hash;  // SHA-512, lower-case hex
    std::string path;  // "<folder>/<file name>"
};

// Which direct children of a content folder count: regular files with the extension "jar" or
// "zip" (the installer), or every regular file (the import). Links and folders never count.
enum class ContentFileRule { jar_or_zip, any_regular };

// SHA-512 digests already proven for files of the folder, by their "/"-separated relative path.
using KnownDigests = std::map<std::string, std::string>;

// The content files below `folder`, folder by folder in `folders` order and each in listing order,
// hashed with the cancel flag watched unless `known` holds their digest. A missing folder
// contributes nothing.
core::Result<std::vector<PackContentFile>> list_pack_content_files(const std::filesystem::path& folder,
                                                                   std::span<const std::string_view> folders,
                                                                   ContentFileRule rule,
                                                                   const core::CancelFlag* cancel,
                                                                   const KnownDigests& known = {});

// [{"hash": ..., "path": ...}, ...] with the members in that order.
nlohmann::ordered_json pack_content_files_to_json(const std::vector<PackContentFile>& files);

// A JSON file of a pack, read within the JSON size limit and parsed strictly.
core::Result<nlohmann::json> read_pack_json(const std::filesystem::path& path);

// The identity of an installed pack.
struct PackInstanceMetadata {
    std::map<std::string, std::string> dependencies;
    std::string instance_path;
    std::string name;
    std::string pack_name;
    std::string pack_version;
    std::string project_id;
    std::string version_id;
};

// The three files into `staging`, every one through write_file_atomic: pellix-instance.json pretty
// with its keys in byte order, pack-content-files.json compact, modrinth.index.json byte for byte.
// Files whose digest `known` holds (verified downloads nothing replaced since) are not read again.
InstallResult<void> write_pack_metadata(const std::filesystem::path& staging,
                                        const PackInstanceMetadata& metadata, std::string_view index_text,
                                        std::string_view stage, const core::CancelFlag* cancel,
                                        const KnownDigests& known = {});

// Whether an existing pellix-instance.json names exactly this project and version. It never answers
// "no" for a readable file: other content is "Existing instance metadata does not match the
// requested version" with `path` = the file.
InstallResult<void> check_installed_pack(const std::filesystem::path& metadata_file,
                                         std::string_view project_id, std::string_view version_id,
                                         std::string_view stage);

}  // namespace pellix::modpacks
