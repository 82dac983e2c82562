/*
 * Imports a previewed .mrpack by building the whole instance in a hidden staging folder and
 * renaming it into place as nearly the last step. import_mrpack_archive settles the id and both
 * folders, import_into does the ordered work, and whatever staging folder is left is removed
 * whether that work succeeded or not. The archive is copied first, and inspection, override
 * extraction and the index copy all read that copy. Errors travel as values, so an early return in
 * any step still reaches the cleanup. Cancellation is tested between the long steps and for the
 * last time just before the final rename.
 */
#include "modpacks/mrpack_import.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "core/store.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "modpacks/mrpack_inspection.h"
#include "modpacks/override_expansion.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/reserved_paths.h"
#include "modpacks/work_folders.h"
#include "net/zip_reader.h"
#include "platform/fs.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;
using core::BackendError;
using core::Result;

// 64 MiB (67,108,864 bytes) asked for on top of the pack's own sizes. The archive copy needs no
// share of its own, because it is already on disk when the space is measured.
constexpr std::uint64_t kSpaceReserve = 64ull << 20;
constexpr std::array<std::string_view, 7> kInstanceFolders = {
    "mods", "config", "resourcepacks", "shaderpacks", "saves", "screenshots", "logs"};

// Used where the archive or the request is at fault. A full disk, a changed hash and a duplicate
// id carry other codes, so callers can tell them apart.
BackendError archive_error(std::string_view message) {
    return BackendError(kMrpackArchiveCode, message);
}

// Runs blocking file work on the blocking pool and waits for it; work that ends abnormally gives
// `abnormal`.
template <class Work>
auto on_blocking_pool(core::Runtime& runtime, std::string_view abnormal, Work work)
    -> std::invoke_result_t<Work> {
    // Waiting on get() before returning is what lets callers pass lambdas that capture their
    // locals by reference. An error that the work returns as a value passes through unchanged;
    // only an exception, from the work or from starting it, becomes `abnormal`.
    try {
        return runtime.blocking.spawn(std::move(work)).get();
    } catch (...) {
        return std::unexpected(archive_error(abnormal));
    }
}

// The UTF-16 code units of the source's final name, as the record of its origin keeps them.
nlohmann::json utf16_units(std::string_view name) {
    nlohmann::json units = nlohmann::json::array();
    const std::string text = core::utf8_lossy(name);
    // The loop has no increment of its own: utf8_next_code_point moves `at` past the character it
    // reads.
    for (std::size_t at = 0; at < text.size();) {
        const auto c = core::utf8_next_code_point(text, at);
        if (!c) break;
        if (*c < 0x10000) {
            units.push_back(static_cast<std::uint32_t>(*c));
        } else {
            // Code points above 0xFFFF take two units. U+1F600 leaves 0xF600 after the
            // subtraction; its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give
            // 0xDE00, stored as 55357 and 56832.
            const char32_t v = *c - 0x10000;
            units.push_back(static_cast<std::uint32_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<std::uint32_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return units;
}

// Needs room for the expanded archive, the downloads and the reserve together: 100 MiB of entries
// and 300 MiB of downloads ask for 464 MiB. The expanded size counts all archive entries, also
// those outside the override trees, so the demand is rather too high than too low.
Result<void> check_free_space(core::Backend& backend, const net::DownloadServices& downloads,
                              const MrpackInspection& inspection) {
    std::uint64_t required = inspection.expanded_bytes;
    for (std::uint64_t more : {inspection.download_bytes, kSpaceReserve}) {
        // Tested before adding, since an unsigned sum would wrap to a small number and let a huge
        // pack pass.
        if (more > std::numeric_limits<std::uint64_t>::max() - required)
            return std::unexpected(archive_error("Pack size overflow"));
        required += more;
    }
    // Space is asked of the open instances folder, so the answer concerns the volume that folder
    // really lies on, even when its path goes through a link.
    const platform::UniqueFd root =
        PELLIX_TRY(platform::open_folder_path(core::instances_root(backend), platform::FollowLinks::yes));
    const std::uint64_t available = PELLIX_TRY(downloads.free_space(root));
    if (available < required)
        return std::unexpected(BackendError(core::codes::kDiskSpace,
                                            "Insufficient free space for the pack files and overrides"));
    return {};
}

// Turns the index into download jobs aimed at the staging folder. It relies on
// inspect_mrpack_archive having accepted the index: the fallbacks here for a missing URL or
// checksum only leave the field empty and refuse nothing.
Result<std::vector<net::DownloadArtifact>> download_list(const fs::path& staging, const Index& index) {
    std::vector<net::DownloadArtifact> list;
    for (const FileEntry* file : collect_client_files(index.files)) {
        net::DownloadArtifact artifact;
        artifact.size = file->file_size;
        // Only the first URL is used, and it is also the only one validate_mrpack_index checks.
        // Using a later one as a mirror would need the same check added there.
        artifact.url = file->downloads.empty() ? std::string() : file->downloads.front();
        // The path is resolved again under the staging folder, and a refusal ends the import
        // before any download starts.
        artifact.target = PELLIX_TRY(resolve_pack_path(staging, file->path));
        // Same preference as check_file_checksum, so the digest whose form was checked is the one
        // the download is held to.
        if (const auto sha512 = file->hashes.find("sha512"); sha512 != file->hashes.end()) {
            artifact.checksum = core::Checksum{sha512->second, "sha512"};
        } else if (const auto sha1 = file->hashes.find("sha1"); sha1 != file->hashes.end()) {
            artifact.checksum = core::Checksum{sha1->second, "sha1"};
        }
        list.push_back(std::move(artifact));
    }
    return list;
}

constexpr std::string_view kCannotReopenArchive = "Cannot reopen archive";
constexpr std::string_view kCannotReadOverride = "Cannot read override";

// Both override trees, "overrides/" first, so a client override wins over a common one and any
// override over a downloaded file at the same path. When the ZIP reader fails on the archive copy
// or on an entry's header, the message says which, and the reader's own words are the context's
// `detail`; the disk's own refusals pass through as the file system's errors.
Result<void> extract_mrpack_overrides(const fs::path& staging, const fs::path& archive,
                                      const core::CancelFlag& cancel) {
    const platform::UniqueFd file = PELLIX_TRY(core::open_file_checked(archive));
    // These two texts double as markers: the loop below compares the error message with them to
    // decide whether the reader's own words are added.
    const ArchiveReadTexts texts{.unreadable_archive = kCannotReopenArchive,
                                 .unreadable_entry = kCannotReadOverride};
    for (std::string_view prefix : {kOverridesPrefix, kClientOverridesPrefix}) {
        auto expanded =
            extract_archive_prefix(file, staging, prefix, "mrpack_overrides", &cancel, nullptr, texts);
        if (expanded) continue;
        const InstallErrorDetails& error = expanded.error();
        // Cancellation comes back as a stage name and must be sorted out first, or a run the user
        // stopped would be reported as a damaged archive.
        if (error.stage == kCancelledStage) return std::unexpected(core::cancelled_error());
        // Too long and too short are told to the user as one fault, because in both cases the data
        // does not match the length the entry declares.
        if (error.message == kEntryTooLongMessage || error.message == kEntryTooShortMessage)
            return std::unexpected(archive_error("Override length differs from its archive entry"));
        // The disk refusing a folder or a file is no fault of the archive.
        if (error.os_error)
            return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(*error.os_error)));
        BackendError failure = archive_error(error.message);
        // The first cause is attached only for the two reader failures; other messages already say
        // what went wrong. The check for empty causes keeps front() from being called on an empty
        // list.
        if ((error.message == kCannotReopenArchive || error.message == kCannotReadOverride) &&
            !error.causes.empty())
            failure.context = nlohmann::json{{"detail", error.causes.front()}};
        return std::unexpected(std::move(failure));
    }
    return {};
}

// The archive's index read again from the staged copy, written back pretty with sorted keys.
Result<void> write_index_copy(const fs::path& staging, const fs::path& archive) {
    // Works on the parsed JSON and not on the Index record, so keys that Index does not hold are
    // kept in the written copy.
    const platform::UniqueFd file = PELLIX_TRY(core::open_file_checked(archive));
    auto reader = net::ZipReader::open(file);
    if (!reader) return std::unexpected(archive_error("Cannot read manifest"));
    // Skips forward to the index entry. A null header marks the end of the archive, so this loop
    // ends even when the entry is absent.
    for (;;) {
        auto header = reader->next();
        if (!header) return std::unexpected(archive_error("Cannot read manifest"));
        if (*header == nullptr) return std::unexpected(archive_error("Missing manifest"));
        if ((*header)->name == kIndexEntryName) break;
    }
    std::string text;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        // A read of zero bytes is the end of the entry. No size limit is needed here, because
        // inspection has already refused an index above its limit in this same copy.
        auto got = reader->read(buffer);
        if (!got)
            return std::unexpected(core::io_error_to_backend(
                platform::IoError::custom(platform::IoKind::invalid_data, got.error().message)));
        if (*got == 0) break;
        text.append(buffer.data(), *got);
    }
    // The lossy conversion changes a text only where it is not valid UTF-8, so any difference
    // proves a bad byte sequence.
    if (core::utf8_lossy(text) != text)
        return std::unexpected(core::io_error_to_backend(
            platform::IoError::custom(platform::IoKind::invalid_data, "stream did not contain valid UTF-8")));
    auto parsed = core::parse_json_strict(text);
    if (!parsed) return std::unexpected(archive_error("Invalid manifest"));
    return core::write_json_pretty(staging / kIndexEntryName, parsed->value());
}

// Records each client file as a pair of path and size, such as ["mods/a.jar", 1200]. The size is
// taken from the disk, not from the index, so this must run after the overrides: one of them may
// have replaced a downloaded file with another of a different length. A file missing from the
// staging folder fails the import.
Result<void> write_provider_files(const fs::path& staging, const Index& index) {
    nlohmann::json pairs = nlohmann::json::array();
    for (const FileEntry* file : collect_client_files(index.files)) {
        const fs::path target = PELLIX_TRY(resolve_pack_path(staging, file->path));
        const platform::FileInfo info = PELLIX_TRY(platform::path_info(target, platform::FollowLinks::no));
        pairs.push_back(nlohmann::json::array({file->path, info.size}));
    }
    return core::write_json_pretty(staging / "provider-files.json", pairs);
}

// A given name of nothing but white space counts as not given, and the index name is used. The
// limit applies to bytes and before trimming, so 250 letters with 10 spaces around them are
// refused though the trimmed name would fit. "  My Pack " becomes "My Pack".
Result<std::string> instance_name(const std::optional<std::string>& given, const Index& index) {
    const std::string& chosen = given && !core::trim_unicode_whitespace(*given).empty() ? *given : index.name;
    if (chosen.size() > 256) return std::unexpected(archive_error("Instance name is too long"));
    return std::string(core::trim_unicode_whitespace(chosen));
}

// Fills `staging` and moves it to `target`. The order matters: nothing is downloaded before the
// hash and the free space are checked, and no metadata is written before all content is in place.
// It deletes no folder itself; on an error the caller removes what is left. `shared` and `context`
// are the same object, the pointer being there for progress_of.
Result<core::Instance> import_into(core::Backend& backend, const net::DownloadServices& downloads,
                                   const MrpackImportRequest& request, core::OperationContext& context,
                                   const std::shared_ptr<core::OperationContext>& shared,
                                   const std::string& id, const fs::path& target, const fs::path& staging) {
    core::Runtime& runtime = downloads.runtime;
    const fs::path archive = staging / "input.mrpack";
    core::emit_progress(context, "mrpack_prepare", "running", "Validating archive");
    // Copying comes first so that the hash, the index and the overrides all belong to the same
    // bytes, even if the user's file is changed or deleted meanwhile.
    PELLIX_TRY(on_blocking_pool(runtime, "Cannot copy the source archive",
                                [&] { return copy_mrpack_source(request.source, archive); }));
    const MrpackInspection inspection = PELLIX_TRY(on_blocking_pool(
        runtime, "Cannot inspect the source archive", [&] { return inspect_mrpack_archive(archive); }));
    // The user agreed to what the preview showed, so a copy with any other hash stops here, before
    // the network is used.
    if (inspection.sha256 != request.expected_hash)
        return std::unexpected(
            BackendError("mrpack_changed", "The archive changed after preview. Choose it again."));
    PELLIX_TRY(check_free_space(backend, downloads, inspection));
    PELLIX_TRY(context.cancel_flag.check());

    // Downloads go first and overrides second, because an override at the same path is meant to
    // replace the downloaded file.
    PELLIX_TRY(net::run_download_manifest(backend, downloads, core::progress_of(shared), "mrpack_downloads",
                                          PELLIX_TRY(download_list(staging, inspection.index))));

    core::emit_progress(context, "mrpack_overrides", "running", "Installing overrides");
    PELLIX_TRY(on_blocking_pool(runtime, "Cannot install overrides", [&] {
        return extract_mrpack_overrides(staging, archive, context.cancel_flag);
    }));
    PELLIX_TRY(context.cancel_flag.check());

    for (std::string_view folder : kInstanceFolders)
        PELLIX_TRY(core::open_dir_no_follow(staging / folder, true));
    // Reads the staged archive once more, so it has to come before the archive is removed below.
    PELLIX_TRY(write_index_copy(staging, archive));
    // An ordered object keeps the keys in the order they are set here. The file name is stored as
    // numbers: "a.mrpack" starts with 97, 46, 109.
    nlohmann::ordered_json source = nlohmann::ordered_json::object();
    source["filename"] = nlohmann::ordered_json{{"Windows", utf16_units(request.source.filename().string())}};
    source["sha256"] = inspection.sha256;
    source["version"] = inspection.version;
    PELLIX_TRY(core::write_json_pretty(staging / "mrpack-source.json", source));
    PELLIX_TRY(write_provider_files(staging, inspection.index));
    // Listed after downloads and overrides, so content files that came from either source are
    // included.
    const auto content = PELLIX_TRY(list_pack_content_files(
        staging, kImportContentFolders, ContentFileRule::any_regular, &context.cancel_flag));
    PELLIX_TRY(core::write_json_pretty(staging / kPackContentFile, pack_content_files_to_json(content)));

    core::Instance record = core::instance_defaults(backend.wall_clock);
    record.id = id;
    record.name = PELLIX_TRY(instance_name(request.name, inspection.index));
    record.provider = "mrpack";
    record.version_name = inspection.version;
    record.minecraft = inspection.minecraft;
    record.loader = inspection.loader;
    record.loader_version = inspection.loader_version;
    // The record names the final folder although it is written in the staging folder, since the
    // rename does not touch the file's content.
    record.directory = core::utf8_lossy(target.string());
    const std::int64_t now = backend.wall_clock.unix_seconds();
    // A clock set before 1970 gives a negative time, which would turn into a huge number when made
    // unsigned; it is stored as 0 instead.
    record.installed = now < 0 ? 0 : static_cast<std::uint64_t>(now);
    record.status = "installed";
    // The record is saved inside the folder before the rename, so the instance folder never
    // appears under its final name without it.
    PELLIX_TRY(core::save_instance_file(staging / core::kInstanceFileName, record));
    // The copy has served its last reader. Left in place, it would move into the finished instance
    // and take up to 16 GiB there.
    PELLIX_TRY(core::remove_file_nofollow(archive));
    // Last chance to cancel: from the rename on, the flag is not looked at again and the import
    // runs to its end.
    PELLIX_TRY(context.cancel_flag.check());

    core::emit_progress(context, "mrpack_finalize", "running", record.name);
    PELLIX_TRY(core::rename_checked(staging, target));
    // If the instance cannot be recorded, the folder is moved back to its staging name, where the
    // caller's cleanup finds and deletes it. The result of that rename is dropped so that the
    // first error is the one reported.
    if (auto saved = core::save_instance(backend, record); !saved) {
        (void)core::rename_checked(target, staging);
        {
            // save_instance may have failed after touching the list in memory, so any entry with
            // this id is taken out. The inner block releases the lock before the function returns.
            auto state = backend.state.lock();
            std::erase_if(state->instance_catalog, [&](const core::Instance& i) { return i.id == id; });
        }
        return std::unexpected(std::move(saved).error());
    }
    return record;
}

}  // namespace

Result<void> copy_mrpack_source(const fs::path& source, const fs::path& destination) {
    // Links are followed so that the size tested is that of the real file and not of a link to it.
    // An oversized source is refused before a byte is copied.
    const platform::FileInfo info = PELLIX_TRY(platform::path_info(source, platform::FollowLinks::yes));
    if (info.size > kMaxMrpackBytes)
        return std::unexpected(archive_error("Choose a .mrpack archive up to 16 GiB"));
    return core::from_io(core::copy_file_atomic(source, destination));
}

Result<core::Instance> import_mrpack_archive(core::Backend& backend, const net::DownloadServices& downloads,
                                             const MrpackImportRequest& request,
                                             const std::shared_ptr<core::OperationContext>& context) {
    PELLIX_TRY(context->cancel_flag.check());
    // The request id becomes both the instance id and the basis of its folder, so repeating a
    // finished request meets the existing folder and is refused instead of making a second
    // instance.
    const std::string id = core::resolve_name_alias(*context);
    // Tested before the id is used in a path.
    if (!core::is_uuid_text(id)) return std::unexpected(archive_error("Invalid import request ID"));
    const fs::path target = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    // Only a clear "not found" lets the import go on. Any other failure to look, such as denied
    // access, is treated like an existing folder, and a link at that place counts as taken even if
    // it leads nowhere.
    if (auto info = platform::path_info(target, platform::FollowLinks::no);
        info || info.error().kind != platform::IoKind::not_found)
        return std::unexpected(
            BackendError(core::codes::kContentDuplicate, "An instance with this request ID already exists"));

    PELLIX_TRY(core::create_dir_safe(target.parent_path()));
    // Staging sits beside the target so that the last step can be a plain rename within one
    // folder. The fresh UUID keeps two attempts at the same request from sharing a work folder.
    const fs::path staging = target.parent_path() / (".mrpack-" + core::new_uuid_v4());
    PELLIX_TRY(make_dir_checked(staging));
    // The result is kept instead of passed on with PELLIX_TRY, because an early return here would
    // skip the cleanup below.
    auto imported = import_into(backend, downloads, request, *context, context, id, target, staging);
    // Whatever is left of the work folder goes; after the rename into place nothing is.
    if (auto info = platform::path_info(staging, platform::FollowLinks::no); info)
        (void)remove_work_folder(staging);
    return imported;
}

}  // namespace pellix::modpacks
