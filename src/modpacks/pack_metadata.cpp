/*
 * Writes the JSON files that describe an installed pack and reads such files back.
 * write_pack_metadata stores the identity, the content list and the index in that order, taking
 * the list from list_pack_content_files and its JSON form from pack_content_files_to_json. It
 * stops at the first failure and leaves the files already written in place. check_installed_pack
 * compares a stored identity with a wanted project and version, while read_pack_json returns a
 * parsed file without judging its content.
 */
#include "modpacks/pack_metadata.h"

#include "core/files.h"
#include "core/hash.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "platform/fs.h"

namespace pellix::modpacks {

namespace fs = std::filesystem;

core::Result<std::vector<PackContentFile>> list_pack_content_files(const fs::path& folder,
                                                                   std::span<const std::string_view> folders,
                                                                   ContentFileRule rule,
                                                                   const core::CancelFlag* cancel,
                                                                   const KnownDigests& known) {
    std::vector<PackContentFile> files;
    for (std::string_view name : folders) {
        const fs::path content = folder / name;
        // Links are not followed, so a content folder that is itself a link is reported as a link
        // and skipped by the kind check below, like a plain file of that name. Errors other than a
        // missing folder end the listing.
        const auto info = platform::path_info(content, platform::FollowLinks::no);
        if (!info && info.error().kind == platform::IoKind::not_found) continue;
        if (!info) return std::unexpected(core::io_error_to_backend(info.error()));
        if (info->kind != platform::EntryKind::folder) continue;
        const platform::UniqueFd opened = PELLIX_TRY(core::open_dir_no_follow(content, false));
        for (const platform::FolderEntry& entry : PELLIX_TRY(platform::list_folder_entries(opened))) {
            if (cancel != nullptr) PELLIX_TRY(cancel->check());
            if (entry.info.kind != platform::EntryKind::regular) continue;
            if (rule == ContentFileRule::jar_or_zip && !is_jar_or_zip(entry.name)) continue;
            // The lookup key keeps the file name's exact bytes, while the path put in the result
            // is made valid UTF-8. The two differ for a name with invalid bytes, so the result's
            // path cannot stand in for the key.
            const std::string relative = std::string(name) + "/" + entry.name;
            // A known digest is used as it is and the file is not opened, so the caller must drop
            // the entry of any file replaced since it was hashed.
            if (const auto found = known.find(relative); found != known.end()) {
                files.push_back({found->second, std::string(name) + "/" + core::utf8_lossy(entry.name)});
                continue;
            }
            std::string hash = PELLIX_TRY(core::hash_file_safe(content / entry.name, "sha512", cancel));
            files.push_back({std::move(hash), std::string(name) + "/" + core::utf8_lossy(entry.name)});
        }
    }
    return files;
}

nlohmann::ordered_json pack_content_files_to_json(const std::vector<PackContentFile>& files) {
    // Starting from array() makes an empty list come out as [], where a default-constructed value
    // would be null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PackContentFile& file : files)
        list.push_back(nlohmann::ordered_json{{"hash", file.hash}, {"path", file.path}});
    return list;
}

InstallResult<void> write_pack_metadata(const fs::path& staging, const PackInstanceMetadata& metadata,
                                        std::string_view index_text, std::string_view stage,
                                        const core::CancelFlag* cancel, const KnownDigests& known) {
    // A plain json object writes its keys in byte order, which is the file's member order.
    nlohmann::json identity = {{"dependencies", metadata.dependencies},
                               {"instance_path", metadata.instance_path},
                               {"name", metadata.name},
                               {"pack_name", metadata.pack_name},
                               {"pack_version", metadata.pack_version},
                               {"project_id", metadata.project_id},
                               {"version_id", metadata.version_id}};
    auto pretty = core::to_pretty_json(identity);
    if (!pretty) return std::unexpected(install_error_from_error(stage, pretty.error()));
    const fs::path identity_file = staging / kPackInstanceFile;
    if (auto written = core::write_file_atomic(identity_file, *pretty); !written)
        return std::unexpected(
            with_error_path(install_error_from_io_error(stage, written.error()), identity_file));

    // The list is taken from what is on disk now, so the pack's content files must already be in
    // `staging` when this runs.
    auto listed = list_pack_content_files(staging, kInstallerContentFolders, ContentFileRule::jar_or_zip,
                                          cancel, known);
    if (!listed) {
        if (listed.error().code == core::codes::kPermission ||
            listed.error().code == core::codes::kFilesystem)
            return std::unexpected(install_error_from_error(stage, listed.error()));
        return std::unexpected(install_error_from_backend(stage, listed.error()));
    }
    // An indent of -1 gives the compact form. The replace handler puts U+FFFD in place of invalid
    // UTF-8, where the default handler would throw.
    const std::string compact = pack_content_files_to_json(*listed).dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (auto written = core::write_file_atomic(staging / kPackContentFile, compact); !written)
        return std::unexpected(install_error_from_io_error(stage, written.error()));

    const fs::path index_file = staging / kIndexEntryName;
    if (auto written = core::write_file_atomic(index_file, index_text); !written)
        return std::unexpected(
            with_error_path(install_error_from_io_error(stage, written.error()), index_file));
    return {};
}

// Only the two ids decide. A different name, pack version or dependency list in the file does not
// matter.
InstallResult<void> check_installed_pack(const fs::path& metadata_file, std::string_view project_id,
                                         std::string_view version_id, std::string_view stage) {
    auto bytes = core::read_json_limited(metadata_file);
    if (!bytes)
        return std::unexpected(
            with_error_path(install_error_from_io_error(stage, bytes.error()), metadata_file));
    auto document = core::parse_json_strict(*bytes);
    if (!document)
        return std::unexpected(
            with_error_path(install_error_from_error(stage, document.error()), metadata_file));
    const nlohmann::json& value = document->value();
    // The type is tested before get_ref, which throws on a mismatch. A missing key or a number
    // such as 5 where "5" is expected therefore counts as different content.
    auto text_is = [&](std::string_view key, std::string_view expected) {
        const auto found = value.find(key);
        return found != value.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
    };
    if (value.is_object() && text_is("project_id", project_id) && text_is("version_id", version_id))
        return {};
    return std::unexpected(with_error_path(
        new_install_error(stage, "Existing instance metadata does not match the requested version"),
        metadata_file));
}

core::Result<nlohmann::json> read_pack_json(const std::filesystem::path& path) {
    const std::string text = PELLIX_TRY(core::read_json_limited(path));
    // The parsed value is moved out of the temporary document, so the caller owns it and nothing
    // refers back to `text`.
    return PELLIX_TRY(core::parse_json_strict(text)).take_value();
}

}  // namespace pellix::modpacks
