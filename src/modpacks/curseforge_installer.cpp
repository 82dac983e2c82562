/*
 * Turns one file of a CurseForge modpack into an instance folder. install_curseforge_version
 * parses the ids and runs one CurseForgeInstall, whose run() queries the project and file, fetches
 * the archive into the cache and opens a staging folder below the root. in_staging() unpacks the
 * archive there, turns manifest entries into downloads through resolve_file(), copies the
 * overrides over the downloaded files, hashes the outcome and writes the records. A rename then
 * publishes the folder, and staging_ tells run() whether anything is left to clean up.
 * install_curseforge_archive adds registration and a content scan on top.
 */
#include "modpacks/curseforge_installer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "content/inventory.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json.h"
#include "core/json_members.h"
#include "core/operation_progress.h"
#include "core/paths.h"
#include "core/tasks.h"
#include "core/utf8.h"
#include "core/uuid.h"
#include "modpacks/pack_metadata.h"
#include "modpacks/reserved_paths.h"
#include "modpacks/work_folders.h"
#include "net/archive.h"
#include "platform/fs.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_json.h"

namespace pellix::modpacks {

namespace {

namespace fs = std::filesystem;
namespace cf = providers::curseforge;
using nlohmann::json;

// The loader names accepted in front of the dash of a manifest's loader id; the comparison is
// exact, so "Forge" is refused.
constexpr std::array<std::string_view, 4> kLoaders = {"fabric", "quilt", "forge", "neoforge"};
constexpr std::array<std::string_view, 7> kStandardFolders = {
    "mods", "config", "resourcepacks", "shaderpacks", "saves", "screenshots", "logs"};
// 131072 bytes, which is also the most that is copied between two looks at the cancel flag.
constexpr std::size_t kCopyChunk = 128 * 1024;

core::BackendError modpack_error(std::string_view message) {
    return core::BackendError("modpack", message);
}

// A CurseForge answer's `data` object (null when it has none).
json data_of(const json& answer) {
    // Returned by value, because callers pass a temporary answer that is gone once the statement
    // ends.
    return cf::member(answer, "data");
}

// Neither the project nor its files may be handed out by anyone but CurseForge.
bool distribution_forbidden(const json& project) {
    // Just an explicit false forbids. A field that is missing, null or not a boolean leaves the
    // project allowed, so an answer without either field passes.
    const json& allowed = cf::member(project, "allowModDistribution");
    const json& available = cf::member(project, "isAvailable");
    return (allowed.is_boolean() && !allowed.get<bool>()) ||
           (available.is_boolean() && !available.get<bool>());
}

// Maps a project's class to the instance folder its files go into. A missing or malformed id and
// an unlisted class both give nullopt, which resolve_file turns into a refusal of the whole pack
// instead of skipping the file.
std::optional<std::string_view> class_folder(const json& class_id) {
    const auto number = cf::non_negative_integer(class_id);
    if (!number) return std::nullopt;
    switch (*number) {
        case 6:
            return "mods";
        case 12:
            return "resourcepacks";
        case 6552:
            return "shaderpacks";
        default:
            return std::nullopt;
    }
}

struct PackLoader {
    std::string name = "vanilla";
    std::optional<std::string> version;
};

// The pack's loader: the first modLoaders entry whose `primary` is true, its id split at the first
// "-" into loader and version. No such entry (or no text id) is a vanilla pack.
core::Result<PackLoader> read_pack_loader(const json& minecraft) {
    const json& loaders = cf::member(minecraft, "modLoaders");
    if (!loaders.is_array()) return PackLoader{};
    for (const json& entry : loaders) {
        const json& primary = cf::member(entry, "primary");
        // An entry without a boolean `primary` is passed over like one that says false, so a list
        // with no marked entry ends as vanilla even if it names loaders.
        if (!primary.is_boolean() || !primary.get<bool>()) continue;
        const std::string* id = core::json_text_member(entry, "id");
        if (id == nullptr) return PackLoader{};
        // The first dash splits, so later dashes stay in the version: "neoforge-21.1.5-beta" gives
        // "neoforge" and "21.1.5-beta". An id without a dash is an error, not a loader with no
        // version.
        const auto dash = id->find('-');
        if (dash == std::string::npos)
            return std::unexpected(core::BackendError(core::codes::kLoader, "Invalid CurseForge loader ID"));
        const std::string name = id->substr(0, dash);
        if (std::ranges::find(kLoaders, name) == kLoaders.end())
            return std::unexpected(
                core::BackendError(core::codes::kLoaderUnsupported, "Unknown CurseForge loader"));
        return PackLoader{name, id->substr(dash + 1)};
    }
    return PackLoader{};
}

// Copies until a read gives zero bytes. An empty source therefore still leaves an empty
// destination, as that file is created before the first read. A failure or cancel midway leaves a
// partial destination behind, which goes away with the staging folder during an install.
core::Result<void> copy_file_in_chunks(const fs::path& source, const fs::path& destination,
                                       const core::CancelFlag& cancel) {
    const platform::UniqueFd from = PELLIX_TRY(core::open_file_checked(source));
    const platform::UniqueFd to = PELLIX_TRY(core::create_file_no_links(destination));
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        PELLIX_TRY(cancel.check());
        const std::size_t got = PELLIX_TRY(platform::read_some(from, buffer));
        if (got == 0) return {};
        // Only the bytes just read are written; after a short read the rest of the buffer still
        // holds the previous chunk.
        PELLIX_TRY(platform::write_all(to, std::string_view(buffer.data(), got)));
    }
}

// Runs `work` on the blocking pool; a task that ends without a result is `code` with its text.
template <class Work>
auto on_blocking_pool(core::Runtime& runtime, std::string_view code, Work work) -> decltype(work()) {
    auto task = runtime.blocking.spawn(std::move(work));
    try {
        // Waits for the task, so the caller's locals outlive the work and a lambda may hold
        // references to them. An error that `work` returns passes through unchanged; just a thrown
        // exception gets `code`.
        return task.get();
    } catch (const std::exception& failure) {
        return std::unexpected(core::BackendError(code, failure.what()));
    }
}

// One manifest file on its way into the instance.
struct PackFile {
    std::uint64_t project = 0;
    std::uint64_t file = 0;
    // Relative to the instance folder with a forward slash, such as "mods/a.jar"; it doubles as
    // the key for spotting two files with one destination and for the digests.
    std::string path;
    net::DownloadArtifact download;
    // Filled by resolve_file except for "hash", which in_staging adds once the overrides are in
    // place.
    json receipt;
};

// One installation, used for a single run(). The services and the request are held by reference
// and must outlive the object; the context is shared. run() sets folder_ and staging_ before
// in_staging() and resolve_file() rely on them.
class CurseForgeInstall {
  public:
    CurseForgeInstall(const InstallerServices& services, const InstallRequest& request,
                      const std::shared_ptr<core::OperationContext>& context, std::uint32_t project,
                      std::uint32_t file)
        : backend_(services.backend),
          services_(services),
          request_(request),
          context_(context),
          project_(project),
          file_(file) {
        access_.endpoints = services.downloads.endpoints;
        access_.cancel = context->cancel_flag;
    }

    // Does the checks that need no unpacked archive, then owns the staging folder's lifetime
    // around in_staging(). The project's permission is checked before the archive is requested, so
    // a forbidden pack downloads nothing.
    core::Result<core::Instance> run() {
        PELLIX_TRY(context_->cancel_flag.check());
        const json project = data_of(PELLIX_TRY(request(fmt::format("mods/{}", project_))));
        const std::string* project_name = core::json_text_member(project, "name");
        core::update_task_title(*context_, project_name ? *project_name : "CurseForge");
        if (distribution_forbidden(project))
            return std::unexpected(core::BackendError(core::codes::kManualDownloadRequired,
                                                      "The author has disabled third-party distribution"));
        const json pack_file = data_of(PELLIX_TRY(request(fmt::format("mods/{}/files/{}", project_, file_))));
        // A missing modId is an empty optional, which equals no number, so it is refused like a
        // wrong one. Without this a file id belonging to another project would be installed under
        // this project's name.
        if (cf::non_negative_integer(cf::member(pack_file, "modId")) != project_)
            return std::unexpected(
                core::BackendError(core::codes::kMetadata, "CurseForge project/file mismatch"));

        const std::string id = curseforge_instance_id(project_, file_);
        const fs::path archive = request_.cache / (id + ".zip");
        PELLIX_TRY(
            net::run_download_manifest(backend_, services_.downloads, core::progress_of(context_), "modpack",
                                       {PELLIX_TRY(cf::curseforge_file_download(pack_file, archive))}));

        PELLIX_TRY(core::create_dir_safe(request_.root));
        folder_ = PELLIX_TRY(core::validate_relative_path(request_.root, id));
        // An existing folder ends the run before any staging, so nothing in it is overwritten and
        // the later rename has a free destination. The archive has been through the download step
        // by then.
        if (platform::path_info(folder_, platform::FollowLinks::yes))
            return core::read_instance_folder(folder_, id, backend_.wall_clock);

        // A fresh UUID keeps two runs from sharing a staging folder. It sits beside the final
        // folder, so publishing is a rename within one directory and not a copy.
        staging_ = request_.root / (".cf-" + core::new_uuid_v4());
        PELLIX_TRY(make_dir_checked(*staging_));
        auto installed = in_staging(id, archive, project, pack_file);
        // staging_ still has a value here only if in_staging() failed before or at the rename. The
        // removal's own result is dropped so that the install's error is the one reported.
        if (staging_) (void)remove_work_folder(*staging_);
        return installed;
    }

  private:
    core::Result<json> request(const std::string& path) {
        return cf::curseforge_request(backend_, access_, path);
    }

    // Builds the whole instance below *staging_ and renames it to folder_ as the last step that
    // can fail. Every early return leaves staging_ set, which makes run() remove the partial
    // folder.
    core::Result<core::Instance> in_staging(const std::string& id, const fs::path& archive,
                                            const json& project, const json& pack_file) {
        // Unpacked inside the staging folder, so a failed install removes it along with the rest.
        const fs::path package = *staging_ / ".package";
        core::Runtime& runtime = services_.downloads.runtime;
        PELLIX_TRY(on_blocking_pool(
            runtime, core::codes::kArchive, [archive, package, cancel = context_->cancel_flag, &runtime] {
                return net::expand_archive(archive, package, cancel, runtime.blocking);
            }));
        const std::string text = PELLIX_TRY(core::read_json_limited(package / "manifest.json"));
        const json manifest = PELLIX_TRY(core::parse_json_strict(text)).take_value();

        const std::string* type = core::json_text_member(manifest, "manifestType");
        // Both the type and the integer version 1 must match, since the fields read below are
        // interpreted by that layout.
        if (type == nullptr || *type != "minecraftModpack" ||
            !cf::is_integer(cf::member(manifest, "manifestVersion"), 1))
            return std::unexpected(modpack_error("Unsupported CurseForge manifest"));
        const json& minecraft = cf::member(manifest, "minecraft");
        const std::string* game = core::json_text_member(minecraft, "version");
        if (game == nullptr) return std::unexpected(modpack_error("Minecraft version missing"));
        const PackLoader loader = PELLIX_TRY(read_pack_loader(minecraft));
        const json& listed = cf::member(manifest, "files");
        if (!listed.is_array()) return std::unexpected(modpack_error("Manifest files missing"));

        // All entries are resolved before the first mod is downloaded, so a forbidden project or
        // an unsupported class at the end of the list stops the install without fetching any of
        // them.
        std::vector<PackFile> files;
        for (const json& entry : listed) {
            PELLIX_TRY(context_->cancel_flag.check());
            const json& required = cf::member(entry, "required");
            // An entry is skipped only when it says `required` is false; without the field, it
            // counts as required.
            if (required.is_boolean() && !required.get<bool>()) continue;
            // Passing the files kept so far lets resolve_file compare the new entry with them. An
            // empty result is a repeat, not an error.
            auto file = PELLIX_TRY(resolve_file(entry, files));
            if (file) files.push_back(std::move(*file));
        }

        std::vector<net::DownloadArtifact> downloads;
        downloads.reserve(files.size());
        // Copies the artifacts, since `files` is still needed for paths and receipts after the
        // download.
        for (const PackFile& file : files)
            downloads.push_back(file.download);
        PELLIX_TRY(net::run_download_manifest(backend_, services_.downloads, core::progress_of(context_),
                                              "mods", std::move(downloads)));

        const std::string* overrides_name = core::json_text_member(manifest, "overrides");
        // The folder name comes from the manifest, so it is checked as a path relative to the
        // unpacked package before use. A manifest without the name falls back to "overrides".
        const fs::path overrides =
            PELLIX_TRY(core::validate_relative_path(package, overrides_name ? *overrides_name : "overrides"));
        PELLIX_TRY(on_blocking_pool(
            services_.downloads.runtime, "modpack",
            [overrides, base = *staging_, cancel = context_->cancel_flag]() -> core::Result<void> {
                // A pack without overrides is valid: a missing path, or one that is not a folder,
                // copies nothing and succeeds.
                const auto info = platform::path_info(overrides, platform::FollowLinks::yes);
                if (!info || info->kind != platform::EntryKind::folder) return {};
                return copy_pack_overrides(overrides, base, cancel);
            }));
        // Creates the folders that neither the downloads nor the overrides brought; those already
        // there are just opened.
        for (const std::string_view name : kStandardFolders)
            PELLIX_TRY(core::open_dir_no_follow(*staging_ / name, true));

        json receipts = json::array();
        KnownDigests hashed;
        for (PackFile& file : files) {
            PELLIX_TRY(context_->cancel_flag.check());
            const fs::path target = PELLIX_TRY(core::validate_relative_path(*staging_, file.path));
            // Hashed after the overrides were copied, because an override may have replaced the
            // downloaded file. "hash" thus describes the file on disk, while "sha1" and "size" in
            // the same receipt still describe the download.
            std::string hash = PELLIX_TRY(core::hash_file_safe(target, "sha512", &context_->cancel_flag));
            hashed.emplace(file.path, hash);
            file.receipt["hash"] = std::move(hash);
            receipts.push_back(std::move(file.receipt));
        }
        // Mods and packs that the overrides bring, beside the downloaded ones, came with the pack too.
        json content = receipts;
        for (PackContentFile& shipped :
             PELLIX_TRY(list_pack_content_files(*staging_, kInstallerContentFolders,
                                                ContentFileRule::jar_or_zip, &context_->cancel_flag, hashed)))
            if (!hashed.contains(shipped.path))
                content.push_back({{"hash", std::move(shipped.hash)}, {"path", std::move(shipped.path)}});
        // The receipts hold manifest files alone; the content list starts as a copy of them and
        // adds what the overrides brought. With mods/a.jar downloaded and mods/b.jar from the
        // overrides, the first file lists a.jar and the second lists both.
        PELLIX_TRY(core::write_json_pretty(*staging_ / kCurseForgeReceiptFile, receipts));
        PELLIX_TRY(core::write_json_pretty(*staging_ / kPackContentFile, content));
        PELLIX_TRY(core::write_json_pretty(*staging_ / kCurseForgeManifestFile, manifest));
        // Must precede the rename, or the unpacked archive would become part of the instance.
        PELLIX_TRY(remove_work_folder(package));

        core::Instance record = core::instance_defaults(backend_.wall_clock);
        record.id = id;
        const std::string* name = core::json_text_member(project, "name");
        record.name = name ? *name : "Minecraft";
        record.provider = "curseforge";
        record.project_id = std::to_string(project_);
        record.version_id = std::to_string(file_);
        const std::string* display = core::json_text_member(pack_file, "displayName");
        record.version_name = display ? *display : "";
        record.minecraft = *game;
        record.loader = loader.name;
        record.loader_version = loader.version;
        // The final folder, not the staging one: the record is written before the rename but read
        // after it.
        record.directory = core::utf8_lossy(folder_.string());
        if (const std::string* icon = core::json_text_member(cf::member(project, "logo"), "url"))
            record.icon = *icon;
        PELLIX_TRY(core::save_instance_file(*staging_ / "instance.json", record));

        // The last point at which a cancel is noticed; once the rename succeeds the install counts
        // as done.
        PELLIX_TRY(context_->cancel_flag.check());
        PELLIX_TRY(core::rename_checked(*staging_, folder_));
        // The folder now belongs to the instance, so run() must find nothing to remove.
        staging_.reset();
        return record;
    }

    // The download and receipt of one required manifest entry; none for an exact repeat of an entry
    // kept before.
    core::Result<std::optional<PackFile>> resolve_file(const json& entry, const std::vector<PackFile>& kept) {
        const auto project = cf::non_negative_integer(cf::member(entry, "projectID"));
        // A larger id is refused rather than cut to 32 bits, where 4294967297 would turn into 1.
        if (!project || *project > UINT32_MAX)
            return std::unexpected(modpack_error("File project ID missing"));
        const auto file = cf::non_negative_integer(cf::member(entry, "fileID"));
        if (!file || *file > UINT32_MAX) return std::unexpected(modpack_error("File ID missing"));
        const auto same_file = [&](const PackFile& other) {
            return other.project == *project && other.file == *file;
        };
        // Checked before any request, so a repeated entry costs no network traffic and adds no
        // second download or receipt.
        if (std::ranges::any_of(kept, same_file)) return std::optional<PackFile>();

        const json record = data_of(PELLIX_TRY(request(fmt::format("mods/{}/files/{}", *project, *file))));
        const std::string* file_name = core::json_text_member(record, "fileName");
        if (file_name == nullptr) return std::unexpected(modpack_error("File name missing"));
        // The manifest's project decides the permission check and the target folder, so the file
        // must really belong to it.
        if (cf::non_negative_integer(cf::member(record, "modId")) != *project)
            return std::unexpected(
                core::BackendError(core::codes::kMetadata, "Manifest project/file mismatch"));
        const json owner = data_of(PELLIX_TRY(request(fmt::format("mods/{}", *project))));
        if (distribution_forbidden(owner))
            return std::unexpected(core::BackendError(core::codes::kManualDownloadRequired,
                                                      "A required project forbids third-party distribution"));
        const auto folder = class_folder(cf::member(owner, "classId"));
        if (!folder)
            return std::unexpected(core::BackendError(core::codes::kContentType,
                                                      "Manifest references an unsupported content class"));
        // The name must be a bare file name: "sub/a.jar" would otherwise land in mods/sub, outside
        // the folder chosen by class. Backslashes are refused too, as they separate folders on
        // Windows.
        if (file_name->find_first_of("/\\") != std::string::npos)
            return std::unexpected(
                core::BackendError(core::codes::kUnsafePath, "Manifest filename contains a directory"));

        const std::string path = fmt::format("{}/{}", *folder, *file_name);
        // A second file for one destination would silently replace the first.
        if (std::ranges::any_of(kept, [&](const PackFile& other) { return other.path == path; }))
            return std::unexpected(modpack_error("Manifest lists two different files for " + path));
        // Checked against the staging folder, so the download goes straight to where the file will
        // be when the folder is renamed.
        const fs::path target = PELLIX_TRY(core::validate_relative_path(*staging_, path));
        net::DownloadArtifact download = PELLIX_TRY(cf::curseforge_file_download(record, target));

        // Facts the API does not give are stored as null, so the keys set here are present in
        // every receipt. The receipt reads download before that is moved into the result below.
        json receipt = json::object();
        receipt["file"] = cf::decimal_id(record, "id");
        receipt["icon"] = cf::member(cf::member(owner, "logo"), "url");
        receipt["name"] = cf::member(owner, "name");
        receipt["path"] = path;
        receipt["project"] = std::to_string(*project);
        receipt["sha1"] = download.checksum ? json(download.checksum->hex) : json();
        receipt["size"] = download.size ? json(*download.size) : json();
        receipt["url"] = download.url;
        return PackFile{*project, *file, path, std::move(download), std::move(receipt)};
    }

    core::Backend& backend_;
    const InstallerServices& services_;
    const InstallRequest& request_;
    std::shared_ptr<core::OperationContext> context_;
    std::uint32_t project_;
    std::uint32_t file_;
    providers::ProviderAccess access_;
    fs::path folder_;
    // Set from just before the staging folder is made until it has been renamed into place.
    std::optional<fs::path> staging_;
};

}  // namespace

// The same ids give the same name, which is how a second install finds the folder of the first:
// project 12 and file 34 are "curseforge-12-34".
std::string curseforge_instance_id(std::uint32_t project_id, std::uint32_t file_id) {
    return fmt::format("curseforge-{}-{}", project_id, file_id);
}

core::Result<core::Instance> install_curseforge_version(
    const InstallerServices& services, const InstallRequest& request,
    const std::shared_ptr<core::OperationContext>& context) {
    const auto project = cf::parse_curseforge_id(request.project_id);
    if (!project) return std::unexpected(modpack_error("Invalid CurseForge project ID"));
    const auto file = cf::parse_curseforge_id(request.version_id);
    if (!file) return std::unexpected(modpack_error("Invalid CurseForge file ID"));
    // The temporary lives until run() returns, so its references to the arguments stay valid.
    return CurseForgeInstall(services, request, context, *project, *file).run();
}

core::Result<core::Instance> install_curseforge_archive(
    const InstallerServices& services, const std::shared_ptr<core::OperationContext>& context,
    std::uint32_t project_id, std::uint32_t file_id) {
    core::Backend& backend = services.backend;
    const std::string id = curseforge_instance_id(project_id, file_id);
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    // The root is the parent of the resolved folder, because the installer appends the same id
    // itself. The ids go back to decimal text, the form the request carries.
    const InstallRequest request{.project_id = std::to_string(project_id),
                                 .version_id = std::to_string(file_id),
                                 .name = {},
                                 .root = folder.parent_path(),
                                 .cache = backend.data_dir / "cache"};
    core::Instance record = PELLIX_TRY(install_curseforge_version(services, request, context));
    // Registered only once the folder is in place. If this or the scan fails the folder stays, and
    // a repeated call takes the existing one and goes on to register it.
    PELLIX_TRY(core::save_instance(backend, record));
    PELLIX_TRY(content::scan_content_inventory(backend, id));
    return record;
}

// Walks the tree from an opened folder and copies entry by entry. There is no rollback, so files
// copied before a failure or cancel stay in `base`; an install discards them with its staging
// folder.
core::Result<void> copy_pack_overrides(const fs::path& root, const fs::path& base,
                                       const core::CancelFlag& cancel) {
    const platform::UniqueFd folder = PELLIX_TRY(core::open_dir_no_follow(root, false));
    std::optional<core::BackendError> failure;
    const auto copy_one = [&](const platform::TreeEntry& entry) -> core::Result<void> {
        PELLIX_TRY(cancel.check());
        if (entry.info.kind == platform::EntryKind::link)
            return std::unexpected(core::BackendError(core::codes::kUnsafePath, "Overrides contain a link"));
        std::string relative = entry.relative;
        // The reserved-path check sees one separator: "config\a.txt" is checked and written as
        // "config/a.txt". The source is still opened by its unchanged name.
        std::ranges::replace(relative, '\\', '/');
        const fs::path destination = PELLIX_TRY(check_reserved_instance_path(base, relative));
        // Makes the missing parents before the file is created, without following a link on the
        // way.
        PELLIX_TRY(core::open_dir_no_follow(destination.parent_path(), true));
        return copy_file_in_chunks(root / entry.relative, destination, cancel);
    };
    PELLIX_TRY(platform::walk_tree(folder, [&](const platform::TreeEntry& entry) {
        auto copied = copy_one(entry);
        // The walk's callback can answer only true or false, so the actual error is carried out in
        // `failure` and returned after the walk.
        if (!copied) failure = std::move(copied).error();
        return copied.has_value();
    }));
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}

}  // namespace pellix::modpacks
