/*
 * Checks a pack's files on disk against recorded checksums and downloads again what is missing or
 * changed. verify_pack_files picks the provider's check. The Modrinth check first tries the
 * receipts of its last run; when they fail it walks modrinth.index.json, which recover_index
 * fetches if the instance has none, then downloads and hashes the result into new receipts. The
 * CurseForge check walks the receipts in the instance and asks the API only about damaged files.
 * Both skip suppressed paths, resolve paths through check_reserved_instance_path and test the
 * cancel flag between files.
 */
#include "modpacks/pack_verification.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/ascii.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/json_members.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "core/provider.h"
#include "core/tasks.h"
#include "core/wall_clock.h"
#include "game/loader_catalog.h"
#include "game/prepared.h"
#include "modpacks/curseforge_installer.h"
#include "modpacks/mrpack_inspection.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/pack_services.h"
#include "modpacks/reserved_paths.h"
#include "net/cancellable.h"
#include "net/shared_clients.h"
#include "net/url.h"
#include "net/verify_files.h"
#include "net/zip_reader.h"
#include "platform/fs.h"
#include "providers/curseforge/curseforge_api.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Names both the entry inside the .mrpack archive and the copy kept at the top of the instance
// folder.
constexpr std::string_view kIndexFile = "modrinth.index.json";
constexpr std::string_view kReceiptFile = "provider-files.json";
constexpr std::string_view kStage = "mods";

// First components of the files through which Pellix manages the instance; an index naming one is
// refused outright rather than skipped.
constexpr std::array<std::string_view, 9> kMetadataNames = {
    "loader.json",         "content.json",         "runtime.json",
    "process.json",        "instance.json",        ".pellix-content",
    "provider-files.json", "pellix-instance.json", "pack-content-files.json"};

core::BackendError modpack_error(std::string_view message) {
    return core::BackendError("modpack", message);
}

// Links are not followed, so a symbolic link counts as no plain file even when it leads to one. A
// path that cannot be inspected answers false as well.
bool is_plain_file(const fs::path& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    return info && info->kind == platform::EntryKind::regular;
}

// Gives "mods" for "mods/a.jar". Without a slash find returns npos and the whole text comes back,
// so a bare "instance.json" is matched against kMetadataNames too.
std::string_view first_component(std::string_view path) {
    return path.substr(0, path.find('/'));
}

// True when the receipts of the last check all still hold. Anything that is no receipt list, and a
// receipt outside the instance, answers no.
core::Result<bool> receipts_still_hold(core::Runtime& runtime, const fs::path& folder,
                                       const core::OperationContext& context) {
    // A receipt file that cannot be read is an error for the caller, unlike one that reads but
    // does not parse, which only answers no and so leads to the full check.
    const std::string text = PELLIX_TRY(core::read_json_limited(folder / kReceiptFile));
    auto document = core::parse_json_strict(text);
    if (!document) return false;
    auto receipts = game::deserialize_receipt(document->root());
    if (!receipts) return false;
    // Hashing may take long, so it runs on the blocking pool. The task owns the receipts and its
    // own copies of the folder and the cancel flag, and refers to nothing in this frame.
    auto checked = runtime.blocking.spawn(
        [receipts = std::move(*receipts), roots = std::vector<fs::path>{folder},
         cancel = context.cancel_flag] { return net::verify_file_list(receipts, roots, cancel); });
    try {
        // get() rethrows what the task threw; the catch turns that into a backend error, as
        // callers expect a Result and no exception.
        return checked.get();
    } catch (const std::exception& failure) {
        return std::unexpected(core::BackendError(core::codes::kVerification, failure.what()));
    }
}

// The instance's index from the API: the version's first `.mrpack`, kept in the cache by its
// SHA-512, and its modrinth.index.json copied out.
core::Result<void> recover_index(core::Backend& backend, const core::Instance& instance,
                                 const fs::path& folder,
                                 const std::shared_ptr<core::OperationContext>& context,
                                 const PackCheckServices& services) {
    if (!instance.version_id) return std::unexpected(modpack_error("Pack version ID missing"));
    const std::string url =
        services.modrinth_api + "version/" + game::percent_encode_path_segment(*instance.version_id);
    // The request takes its own copy of the address and listens to the flag handed to it, not to
    // the one in the context.
    const json version = PELLIX_TRY(net::run_cancellable(
        context->cancel_flag, services.downloads.runtime.workers,
        [clients = net::http_clients_of(backend), url](const core::CancelFlag& abandoned) {
            return net::fetch_metadata_json(clients, url, abandoned);
        }));
    const json* project =
        version.is_object() && version.contains("project_id") ? &version["project_id"] : nullptr;
    // An instance with a project needs exactly that project as text in the answer. An instance
    // without one accepts only an answer whose project_id is absent or null, so an unknown project
    // is never paired with a known one.
    const bool project_matches = instance.project_id
                                     ? project && project->is_string() && *project == *instance.project_id
                                     : project == nullptr || project->is_null();
    if (!project_matches) return std::unexpected(modpack_error("Modrinth project/version mismatch"));
    if (!version.contains("files") || !version["files"].is_array())
        return std::unexpected(modpack_error("Modrinth version files missing"));
    // The first match in list order wins, and the suffix is compared with case: "Pack.MRPACK" is
    // passed over.
    const json* chosen = nullptr;
    for (const json& file : version["files"])
        if (file.is_object() && file.contains("filename") && file["filename"].is_string() &&
            file["filename"].get<std::string>().ends_with(".mrpack")) {
            chosen = &file;
            break;
        }
    if (chosen == nullptr) return std::unexpected(modpack_error("Version has no .mrpack"));
    const json* sha512 = chosen->contains("hashes") && (*chosen)["hashes"].is_object() &&
                                 (*chosen)["hashes"].contains("sha512")
                             ? &(*chosen)["hashes"]["sha512"]
                             : nullptr;
    if (sha512 == nullptr || !sha512->is_string())
        return std::unexpected(core::BackendError(core::codes::kChecksum, "Pack SHA-512 is missing"));
    // Lower case gives one cache name per archive, however the API spells the digits. The checksum
    // is parsed before it becomes part of a file name, so a malformed one stops here and never
    // shapes a path.
    const std::string hash = core::ascii_lower(sha512->get<std::string>());
    PELLIX_TRY(core::parse_checksum(hash, "sha512"));
    if (!chosen->contains("url") || !(*chosen)["url"].is_string())
        return std::unexpected(modpack_error("Pack URL missing"));
    // A size that is absent, negative or no integer is left out, and the download then goes by the
    // checksum alone.
    std::optional<std::uint64_t> size;
    if (chosen->contains("size") && (*chosen)["size"].is_number_unsigned())
        size = (*chosen)["size"].get<std::uint64_t>();

    const fs::path archive = backend.data_dir / "cache" / ("pack-" + hash + ".mrpack");
    PELLIX_TRY(net::run_download_manifest(backend, services.downloads, core::progress_of(context), kStage,
                                          {{.size = size,
                                            .url = (*chosen)["url"].get<std::string>(),
                                            .target = archive,
                                            .checksum = core::Checksum{hash, "sha512"}}}));
    // Unpacking and writing block, so they run off this thread. Both paths are captured by value
    // for the task.
    auto read = services.downloads.runtime.blocking.spawn(
        [archive, destination = folder / kIndexFile] { return read_pack_index(archive, destination); });
    try {
        return read.get();
    } catch (const std::exception& failure) {
        return std::unexpected(modpack_error(failure.what()));
    }
}

// The download of one index entry, or the refusal of an entry that has no checksum or address.
core::Result<net::DownloadArtifact> artifact_for(const json& entry, fs::path target) {
    // The caller must have made sure that `entry` is an object, because value() throws on any
    // other JSON type.
    net::DownloadArtifact artifact;
    artifact.target = std::move(target);
    if (entry.contains("fileSize") && entry["fileSize"].is_number_unsigned())
        artifact.size = entry["fileSize"].get<std::uint64_t>();
    const json hashes = entry.value("hashes", json::object());
    // SHA-512 is preferred and SHA-1 is used only when there is no SHA-512 text. An entry with
    // both gets its SHA-512; one with only other algorithms, or with hashes that are no object,
    // ends in the refusal below.
    for (const std::string_view algorithm : {"sha512", "sha1"})
        if (hashes.is_object() && hashes.contains(algorithm) && hashes[algorithm].is_string()) {
            artifact.checksum = core::Checksum{hashes[algorithm].get<std::string>(), std::string(algorithm)};
            break;
        }
    if (!artifact.checksum)
        return std::unexpected(
            core::BackendError(core::codes::kChecksum, "Manifest file has no supported checksum"));
    // Only the first address is used; further ones in the list are not tried.
    const json downloads = entry.value("downloads", json());
    if (!downloads.is_array() || downloads.empty() || !downloads.front().is_string())
        return std::unexpected(modpack_error("File download URL missing"));
    artifact.url = downloads.front().get<std::string>();
    return artifact;
}

// Keeps the user's copy of a pack file that is about to be replaced.
core::Result<void> keep_conflicting_copy(const fs::path& folder, std::int64_t seconds, std::string_view path,
                                         const fs::path& target) {
    // With seconds 1700000000 the file mods/a.jar is copied to conflicts/1700000000/mods/a.jar.
    // The time keeps the copies of separate runs apart, and the path below it keeps files of the
    // same name in different folders apart.
    const fs::path conflicts = folder / "conflicts" / std::to_string(seconds);
    const fs::path copy = PELLIX_TRY(core::validate_relative_path(conflicts, std::string(path)));
    // The copy goes into this folder, so it is opened before the copy is made. If either step
    // fails the error ends the check before any pack file has been downloaded, and the player's
    // file is still in place.
    PELLIX_TRY(core::open_dir_no_follow(copy.parent_path(), true));
    PELLIX_TRY(core::copy_file_atomic(target, copy));
    return {};
}

}  // namespace

// Works in two passes. The first turns the index entries into downloads and remembers their paths,
// without changing a pack file; the second runs after the downloads and hashes what is then on
// disk. An error in the index thus stops the run before any pack file is replaced.
core::Result<void> verify_modrinth_pack(core::Backend& backend, const core::Instance& instance,
                                        const std::shared_ptr<core::OperationContext>& context, bool repair,
                                        const PackCheckServices& services) {
    core::OperationContext& operation = *context;
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
    // A repair skips the quick answer even when the receipts would hold. The quick path also
    // reports no progress, since the first event is emitted after it.
    if (!repair && is_plain_file(folder / kReceiptFile) &&
        PELLIX_TRY(receipts_still_hold(services.downloads.runtime, folder, operation)))
        return {};

    core::emit_progress(operation, kStage, "running", instance.name);
    if (!is_plain_file(folder / kIndexFile)) {
        // A locally imported pack has no version to ask the API for, so its index cannot be
        // fetched again.
        if (instance.provider == "mrpack")
            return std::unexpected(core::BackendError(
                kMrpackArchiveCode,
                "Local pack manifest is missing. Back up your worlds and import the original MRPACK again."));
        PELLIX_TRY(recover_index(backend, instance, folder, context, services));
    }
    const json index = PELLIX_TRY(read_pack_json(folder / kIndexFile));
    // The type is tested before the value because JSON comparison treats 1 and 1.0 as equal; only
    // the integer 1 passes.
    if (!index.is_object() || !index.contains("formatVersion") ||
        !index["formatVersion"].is_number_integer() || index["formatVersion"] != 1 ||
        index.value("game", json()) != "minecraft")
        return std::unexpected(modpack_error("Invalid Modrinth manifest"));
    const content::State state = PELLIX_TRY(content::read_content_state(folder));
    if (!index.contains("files") || !index["files"].is_array())
        return std::unexpected(modpack_error("Missing manifest files"));

    // Read once, so that all copies kept by this run land in the same conflicts folder.
    const std::int64_t seconds = core::system_wall_clock().unix_seconds();
    std::vector<net::DownloadArtifact> downloads;
    std::vector<std::string> verified;
    for (const json& entry : index["files"]) {
        PELLIX_TRY(operation.cancel_flag.check());
        // Entries that do not belong on a client are passed over before their path is looked at,
        // so a faulty path in one does not stop the check. A missing env counts as supported.
        if (entry.is_object() && entry.contains("env") && entry["env"].is_object() &&
            entry["env"].value("client", json()) == "unsupported")
            continue;
        if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string())
            return std::unexpected(modpack_error("File path missing"));
        const std::string path = entry["path"].get<std::string>();
        // The path comes from the pack, so it is resolved and checked before anything is read or
        // written there.
        const fs::path target = PELLIX_TRY(check_reserved_instance_path(folder, path));
        if (std::ranges::find(kMetadataNames, first_component(path)) != kMetadataNames.end())
            return std::unexpected(modpack_error("Manifest cannot manage Pellix metadata"));
        // The player disabled or removed this file; downloading it would bring it back. The
        // comparison is exact, with case.
        if (std::ranges::find(state.suppressed_pack_paths, path) != state.suppressed_pack_paths.end())
            continue;
        const std::string lower = core::ascii_lower(path);
        const bool exists = is_plain_file(target);
        // Outside mods/ and libraries/ a file that exists belongs to the player and is left alone,
        // without a receipt. A missing config/a.toml is downloaded and receipted in this run; once
        // the player edits it that receipt fails, the next full check finds the file present, and
        // the new receipts leave it out. The lower-cased path makes "Mods/a.jar" count as a mod.
        if (exists && !lower.starts_with("mods/") && !lower.starts_with("libraries/")) continue;
        net::DownloadArtifact artifact = PELLIX_TRY(artifact_for(entry, target));
        // Only a file that is there and differs needs a copy; a missing one has nothing to keep.
        // Here `exists` also implies a path under mods/ or libraries/, since other existing files
        // were passed over above.
        if (exists &&
            !PELLIX_TRY(core::file_matches_checksum(services.downloads.runtime, target, artifact.size,
                                                    artifact.checksum, operation.cancel_flag)))
            PELLIX_TRY(keep_conflicting_copy(folder, seconds, path, target));
        // A file that already matches joins both lists as well, so that the new receipts cover it.
        downloads.push_back(std::move(artifact));
        verified.push_back(path);
    }
    // Has to finish before the hashing below, because the receipts describe the files as they are
    // on disk after the download.
    PELLIX_TRY(net::run_download_manifest(backend, services.downloads, core::progress_of(context), kStage,
                                          std::move(downloads)));

    // Under a transaction the receipts name the live folder that the staging copy becomes, so that
    // the first check after the commit can be the quick one.
    const fs::path live = PELLIX_TRY(core::resolve_live_instance_dir(backend, instance.id));
    std::vector<net::Receipt> receipts;
    receipts.reserve(verified.size());
    for (const std::string& path : verified) {
        PELLIX_TRY(operation.cancel_flag.check());
        const fs::path target = PELLIX_TRY(check_reserved_instance_path(folder, path));
        net::Receipt receipt = PELLIX_TRY(game::hash_file_sha256(target, &operation.cancel_flag));
        // The hash is taken from the working folder but recorded under the live one: with folder
        // /s/p and live /l/p, the target /s/p/mods/a.jar is recorded as /l/p/mods/a.jar.
        receipt.path = (live / target.lexically_relative(folder)).string();
        receipts.push_back(std::move(receipt));
    }
    const std::string text = PELLIX_TRY(core::to_pretty_json(game::receipts_to_json(receipts)));
    // Written last and atomically, so a run that fails or is cancelled earlier leaves the former
    // receipts as they were and never a list of half the files.
    PELLIX_TRY(core::write_file_atomic(folder / kReceiptFile, text));
    return operation.cancel_flag.check();
}

namespace {

// A CurseForge id as the receipts must hold it: decimal digits only, at most 4,294,967,295.
bool is_decimal_id(std::string_view text) {
    // The length limit comes before the conversion, so std::stoull sees at most 9999999999 and
    // cannot overflow. Ten digits can still be too many for 32 bits: 4294967296 passes here and
    // fails the comparison below. Leading zeros are accepted.
    if (text.empty() || text.size() > 10 ||
        !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoull(std::string(text)) <= UINT32_MAX;
}

// A receipted file that no longer matches its SHA-1.
struct DamagedFile {
    // Both ids have passed is_decimal_id, which is why they can go into a request path without
    // encoding.
    std::string project;
    std::string file;
    fs::path target;
};

}  // namespace

// Every receipt of curseforge-files.json is checked against its SHA-1; what is missing or different
// is asked of the API anew and downloaded in place. The receipts are the player's to edit, so each
// one is checked whole (ids decimal, path outside Pellix's own files) before the first request.
core::Result<void> verify_curseforge_pack(core::Backend& backend, const core::Instance& instance,
                                          const std::shared_ptr<core::OperationContext>& context,
                                          const PackCheckServices& services) {
    core::OperationContext& operation = *context;
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
    if (!is_plain_file(folder / kCurseForgeReceiptFile))
        return std::unexpected(
            modpack_error("CurseForge file receipt missing; reinstall this pack after backing up worlds"));
    const std::string text = PELLIX_TRY(core::read_json_limited(folder / kCurseForgeReceiptFile));
    const std::vector<json> receipts = PELLIX_TRY(core::parse_json_array(text));
    const content::State state = PELLIX_TRY(content::read_content_state(folder));

    std::vector<DamagedFile> damaged;
    for (const json& receipt : receipts) {
        PELLIX_TRY(operation.cancel_flag.check());
        const std::string* path = core::json_text_member(receipt, "path");
        if (path == nullptr)
            return std::unexpected(core::BackendError(core::codes::kMetadata, "Pack file path missing"));
        // A suppressed file is passed over before its ids and checksum are read, so an incomplete
        // receipt for it does not stop the check.
        if (std::ranges::find(state.suppressed_pack_paths, *path) != state.suppressed_pack_paths.end())
            continue;
        const fs::path target = PELLIX_TRY(check_reserved_instance_path(folder, *path));
        const std::string* project = core::json_text_member(receipt, "project");
        if (project == nullptr)
            return std::unexpected(core::BackendError(core::codes::kMetadata, "Pack project missing"));
        const std::string* file = core::json_text_member(receipt, "file");
        if (file == nullptr)
            return std::unexpected(core::BackendError(core::codes::kMetadata, "Pack file missing"));
        if (!is_decimal_id(*project) || !is_decimal_id(*file))
            return std::unexpected(
                core::BackendError(core::codes::kMetadata, "Pack receipt holds an invalid CurseForge ID"));
        const std::string* sha1 = core::json_text_member(receipt, "sha1");
        if (sha1 == nullptr)
            return std::unexpected(core::BackendError(core::codes::kChecksum, "Pack checksum missing"));
        // The size is optional. Without a usable one the file is judged by its SHA-1 alone.
        std::optional<std::uint64_t> size;
        if (const auto found = receipt.find("size"); found != receipt.end() && found->is_number_unsigned())
            size = found->get<std::uint64_t>();
        if (PELLIX_TRY(core::file_matches_checksum(services.downloads.runtime, target, size,
                                                   core::Checksum{*sha1, "sha1"}, operation.cancel_flag)))
            continue;
        // A file the pack's overrides replaced differs from the download; it is intact while it is
        // the file the install left (the receipt's SHA-512).
        const std::string* installed = core::json_text_member(receipt, "hash");
        // This second chance is optional: a missing or malformed hash is no error, and the file
        // simply counts as damaged. No size is given, because the receipt's size belongs to the
        // download and an override that replaced it can be longer or shorter.
        if (installed != nullptr && core::parse_checksum(*installed, "sha512") &&
            PELLIX_TRY(core::file_matches_checksum(services.downloads.runtime, target, std::nullopt,
                                                   core::Checksum{*installed, "sha512"},
                                                   operation.cancel_flag)))
            continue;
        damaged.push_back({*project, *file, target});
    }
    // An intact pack ends here with no progress event and no request.
    if (damaged.empty()) return {};

    core::emit_progress(operation, kStage, "running", instance.name);
    providers::ProviderAccess access;
    access.endpoints = services.downloads.endpoints;
    access.cancel = operation.cancel_flag;
    std::vector<net::DownloadArtifact> downloads;
    // One request per damaged file, all answered before the first download starts. If the API
    // refuses one of them, no file of the pack has been touched yet.
    for (const DamagedFile& file : damaged) {
        PELLIX_TRY(operation.cancel_flag.check());
        const json answer = PELLIX_TRY(providers::curseforge::curseforge_request(
            backend, access, "mods/" + file.project + "/files/" + file.file));
        // An answer without "data" becomes a null record, and curseforge_file_download is left to
        // judge it.
        const json record = answer.is_object() ? answer.value("data", json()) : json();
        downloads.push_back(PELLIX_TRY(providers::curseforge::curseforge_file_download(record, file.target)));
    }
    return net::run_download_manifest(backend, services.downloads, core::progress_of(context), kStage,
                                      std::move(downloads));
}

// Maps the instance's provider to its service and hands the check over. An instance whose provider
// is unknown has no pack to compare with and succeeds at once.
core::Result<void> verify_pack_files(core::Backend& backend, const core::Instance& instance,
                                     const std::shared_ptr<core::OperationContext>& context, bool repair,
                                     const PackCheckServices& services) {
    // An imported .mrpack is a Modrinth pack that no provider manages.
    const std::optional<core::Provider> provider =
        instance.provider == "mrpack" ? core::Provider::modrinth : core::parse_provider(instance.provider);
    if (!provider) return {};
    return pack_services(*provider).verify(backend, instance, context, repair, services);
}

// Walks the archive entry by entry until it meets the index and reads only that one. The index is
// parsed before it is written, so a malformed one never reaches `destination`; what lands there is
// the same JSON laid out anew, not a byte copy.
core::Result<void> read_pack_index(const fs::path& archive, const fs::path& destination) {
    const platform::UniqueFd file = PELLIX_TRY(core::open_file_checked(archive));
    auto reader = net::ZipReader::open(file);
    if (!reader) return std::unexpected(core::BackendError(core::codes::kArchive, reader.error().message));
    for (;;) {
        auto header = reader->next();
        if (!header) return std::unexpected(modpack_error(header.error().message));
        // A null header marks the end of the archive.
        if (*header == nullptr)
            return std::unexpected(modpack_error("The archive has no modrinth.index.json"));
        // The full entry name must match, so an index inside a folder, such as
        // pack/modrinth.index.json, is passed over.
        if ((*header)->name != kIndexFile) continue;
        // Refuses early by the size in the header. That size is only a claim, so the loop below
        // counts the bytes really read as well.
        if ((*header)->declared_size > kMaxIndexBytes)
            return std::unexpected(modpack_error("Pack index too large"));
        break;
    }
    std::string text;
    std::array<char, 64 * 1024> buffer{};
    // Stops as soon as the text exceeds the limit, so it grows past kMaxIndexBytes by at most one
    // buffer of 64 KiB. A text of exactly the limit gets one more read, which tells a complete
    // index from one that is too long.
    while (text.size() <= kMaxIndexBytes) {
        const std::size_t got = PELLIX_TRY(reader->read(buffer));
        if (got == 0) break;
        text.append(buffer.data(), got);
    }
    if (text.size() > kMaxIndexBytes) return std::unexpected(modpack_error("Pack index too large"));
    const json value = PELLIX_TRY(core::parse_json_strict(text)).take_value();
    return core::write_json_pretty(destination, value);
}

}  // namespace pellix::modpacks
