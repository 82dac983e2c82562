/*
 * Installs a loader from an old-style installer, whose profile carries the version document and
 * names one library packed inside the archive. The profile is checked completely before the
 * library cache is touched. The payload is then unpacked to a part file, renamed to its final
 * place and hashed, and the digest goes into a side file and the loader record. The record is
 * written last, so its presence implies that the steps before it succeeded. The adjusted version
 * document is returned to the caller.
 */
#include "game/loaders/legacy_installer.h"

#include <string>
#include <utility>

#include "core/files.h"
#include "core/json_members.h"
#include "core/paths.h"
#include "game/loaders/installer_archive.h"
#include "game/loaders/loader_files.h"
#include "game/loaders/loader_record.h"
#include "game/prepared.h"
#include "game/version_metadata.h"
#include "platform/fs.h"

namespace pellix::game::loaders {

namespace {

using core::json_member;
using core::json_text_member;
using nlohmann::json;

constexpr std::size_t kCopyChunk = 128 * 1024;

core::BackendError wrong_version() {
    return core::BackendError(core::codes::kLoader, "Installer targets a different Minecraft version");
}

// The version document with the loader's own library fetched from the Forge Maven repository.
core::Result<json> legacy_profile(const json& installer_profile, const std::string& library,
                                  const GameEndpoints& endpoints) {
    // Works on a copy, so the caller's installer profile stays unchanged.
    const json* info = json_member(installer_profile, "versionInfo");
    json profile = info ? *info : json(nullptr);
    const json* libraries = json_member(profile, "libraries");
    const json* main_class = json_member(profile, "mainClass");
    if (!libraries || !libraries->is_array() || !main_class || !main_class->is_string())
        return std::unexpected(core::BackendError(core::codes::kLoader, "Legacy version profile is invalid"));
    // The check above guarantees that the key exists; on a missing key this operator would insert
    // a null.
    for (json& entry : profile["libraries"]) {
        const std::string* name = json_text_member(entry, "name");
        // Replaces any URL the entry already has. Libraries with another name keep theirs.
        if (name && *name == library) entry["url"] = endpoints.forge_maven_base() + "/";
    }
    return profile;
}

// Streams the entry into `part`, checking the cancel flag before each chunk and stopping at the
// declared limit, then forces the data to disk.
core::Result<void> unpack_entry(InstallerArchive& archive, const std::filesystem::path& part,
                                const core::CancelFlag& cancel) {
    // The descriptor closes when this function returns, before the caller renames or removes the
    // file. On failure the part file is left for the caller to delete.
    const platform::UniqueFd file = PELLIX_TRY(core::create_file_no_links(part));
    std::string chunk(kCopyChunk, '\0');
    std::uint64_t written = 0;
    for (;;) {
        PELLIX_TRY(cancel.check());
        const std::size_t count = PELLIX_TRY(archive.read(chunk));
        if (count == 0) break;
        written += count;
        // Counted before the write, so a chunk that goes over the limit never reaches the file.
        // The count is needed even if a size was declared, because the data may yield more.
        if (written > kLegacyPayloadLimit)
            return std::unexpected(
                core::BackendError(core::codes::kLoader, "Legacy installer payload is too large"));
        PELLIX_TRY(platform::write_all(file, std::string_view(chunk.data(), count)));
    }
    // Done before the rename, so that after a crash the final name does not stand for data that
    // was never stored.
    return core::from_io(platform::sync_file(file));
}

}  // namespace

core::Result<json> install_legacy_loader(const std::filesystem::path& data_folder,
                                         const core::Instance& instance,
                                         const std::filesystem::path& installer,
                                         const json& installer_profile,
                                         const std::filesystem::path& record_path,
                                         const GameEndpoints& endpoints, const core::CancelFlag& cancel) {
    // "install" describes the packed library: "minecraft" is the game version, "path" the
    // library's Maven coordinate and "filePath" the entry's name in the archive.
    const json* install = json_member(installer_profile, "install");
    const std::string* minecraft = json_text_member(install, "minecraft");
    if (!install || !install->is_object() || !minecraft || *minecraft != instance.minecraft)
        return std::unexpected(wrong_version());
    const std::string* inherits =
        json_text_member(json_member(installer_profile, "versionInfo"), "inheritsFrom");
    // "inheritsFrom" may be absent, but when present it must name the same game version.
    if (inherits && *inherits != instance.minecraft) return std::unexpected(wrong_version());

    const std::string* library = json_text_member(install, "path");
    if (!library)
        return std::unexpected(core::BackendError(core::codes::kLoader, "Legacy installer library missing"));
    // The coordinate comes from the installer, so the path derived from it is validated against
    // the library folder before it is used.
    const std::string relative = PELLIX_TRY(maven_path(*library));
    const std::filesystem::path target =
        PELLIX_TRY(core::validate_relative_path(data_folder / "cache" / "libraries", relative));

    const std::string* payload = json_text_member(install, "filePath");
    if (!payload)
        return std::unexpected(core::BackendError(core::codes::kLoader, "Legacy installer payload missing"));
    // Checked before anything is written, so a bad installer leaves the library cache alone.
    json profile = PELLIX_TRY(legacy_profile(installer_profile, *library, endpoints));

    InstallerArchive archive = PELLIX_TRY(InstallerArchive::open(installer));
    const std::optional<std::uint64_t> declared = PELLIX_TRY(archive.find(*payload));
    // Refuses an oversized payload before a directory or file is created. Without a declared size,
    // only the count in unpack_entry applies.
    if (declared && *declared > kLegacyPayloadLimit)
        return std::unexpected(
            core::BackendError(core::codes::kLoader, "Legacy installer payload is too large"));
    PELLIX_TRY(cancel.check());

    PELLIX_TRY(core::create_dir_safe(target.parent_path()));
    const std::filesystem::path part = part_path(target);
    // The removal's own result is ignored, so the caller sees the error that stopped the
    // unpacking. The archive's checksum failure also arrives here, and so a damaged payload never
    // gets the final name.
    if (auto unpacked = unpack_entry(archive, part, cancel); !unpacked) {
        (void)remove_file_checked(part);
        return std::unexpected(std::move(unpacked).error());
    }
    // Until this succeeds, anything already stored under the target name has not been written to.
    if (auto renamed = rename_file_checked(part, target); !renamed) {
        (void)remove_file_checked(part);
        return std::unexpected(std::move(renamed).error());
    }

    // One hash gives both the side file and the record: size and digest of the same open file.
    Receipt receipt = PELLIX_TRY(hash_file_sha256(target, &cancel));
    // Has to come before the record, because the receipt is moved away there.
    PELLIX_TRY(write_file_checked(checksum_side_path(target), receipt.sha256));

    PELLIX_TRY(
        write_loader_record(record_path, installed_loader_record(instance, {std::move(receipt)}, profile)));

    // A cancel noticed here is still reported as an error, although the library, side file and
    // record are already written and stay.
    PELLIX_TRY(cancel.check());
    return profile;
}

}  // namespace pellix::game::loaders
