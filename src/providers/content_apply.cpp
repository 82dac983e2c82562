/*
 * Turns resolved plans into installed files in strict phases: check, download, verify, commit.
 * plan_file judges each planned item without network traffic and yields a PlannedFile, which pairs
 * the inventory item to record with the download that will produce it. The downloads then run as
 * one batch into a fresh staging folder, and verify_staged completes each item from the file that
 * arrived. A refusal in one phase keeps the later ones from starting, so the commit sees a set in
 * which each file has passed. The staging guard must outlive the commit, because the staged paths
 * point into its folder.
 */
#include "providers/content_apply.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "content/compatibility.h"
#include "content/inspection.h"
#include "content/staged_commit.h"
#include "core/ascii.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/provider.h"
#include "core/staging_dir.h"
#include "core/tasks.h"
#include "core/uuid.h"
#include "net/url.h"
#include "net/url_policy.h"
#include "providers/dependency_agreement.h"
#include "providers/provider_services.h"

namespace pellix::providers {

namespace fs = std::filesystem;
using content::Item;
using content::StagedContentFile;
using core::BackendError;
using core::parent_of;
using nlohmann::json;

namespace {

// A project as it is planned: provider, project, and the world for a data pack.
using PlannedKey = std::tuple<core::Provider, std::string, std::optional<std::string>>;

BackendError failure(std::string_view code, std::string_view message) {
    return BackendError(code, message);
}

// Accepts upper and lower case but demands the exact length: 40 digits for SHA-1, 128 for SHA-512.
// A digest that was not found arrives as an empty string and fails on length.
bool is_hex_digest(std::string_view text, std::size_t length) {
    return text.size() == length && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// One planned file, checked and ready to fetch.
struct PlannedFile {
    // The item inside is filled in two steps: plan_file writes what the plan knows, verify_staged
    // what only the file can tell.
    StagedContentFile staged;
    net::DownloadArtifact artifact;
    // Tells verify_staged whether the hash already in the item can stay or must be computed from
    // the file.
    bool digest_is_sha512 = false;
};

// Checks one planned item against the instance and describes the file it becomes. Sends nothing.
core::Result<std::optional<PlannedFile>> plan_file(core::Backend& backend, const ContentPlanItem& item,
                                                   const std::optional<std::string>& world,
                                                   const fs::path& folder, const fs::path& staging,
                                                   const content::State& state) {
    const json& file = item.file;
    const json* filename = file.is_object() && file.contains("filename") ? &file.at("filename") : nullptr;
    if (!filename || !filename->is_string() || filename->get_ref<const std::string&>().empty())
        return std::unexpected(failure(core::codes::kMetadata, "Filename missing"));
    const std::string& name = filename->get_ref<const std::string&>();
    // The backslash is refused along with the slash because Windows treats both as separators.
    if (name.find_first_of("/\\") != std::string::npos)
        return std::unexpected(failure(core::codes::kUnsafePath, "Filename contains a directory"));
    const std::string kind_folder = PELLIX_TRY(content::content_folder_for_kind(item.kind, world));
    const std::string relative = fmt::format("{}/{}", kind_folder, name);
    // Just the verdict is used; the item keeps the relative text, and that same text is compared
    // with installed paths below.
    PELLIX_TRY(core::validate_relative_path(folder, relative));

    const FileDigest expected = provider_services(item.provider).file_digest();
    std::string digest;
    if (const auto hashes = file.find("hashes"); hashes != file.end() && hashes->is_object())
        if (const auto found = hashes->find(expected.algorithm); found != hashes->end() && found->is_string())
            digest = found->get<std::string>();
    if (!is_hex_digest(digest, expected.hex_digits))
        return std::unexpected(failure(core::codes::kChecksum, "Invalid publisher hash"));

    // Installed hashes can be compared with the publisher's digest only when the provider uses the
    // inventory's own algorithm. Otherwise the file is planned again even if an identical copy is
    // present. The digest is lowered first, since the comparison is by exact text.
    if (expected.inventory_hash) {
        const std::string sha512 = core::ascii_lower(digest);
        if (std::ranges::any_of(state.items, [&](const Item& installed) {
                return installed.enabled && !installed.missing && installed.path == relative &&
                       installed.hash == sha512;
            }))
            return std::optional<PlannedFile>();
    }

    // An update keeps the user's choice of an installed copy; a dependency is always switched on.
    const auto earlier = std::ranges::find_if(state.items, [&](const Item& installed) {
        return installed.provider == core::provider_name(item.provider) &&
               installed.project == item.project && installed.kind == item.kind &&
               parent_of(installed.path) == kind_folder;
    });
    // A new project is enabled. A disabled copy stays disabled when the item is not required, and
    // becomes enabled when it is. The end test must stand first, because the last operand
    // dereferences the iterator.
    const bool enabled = earlier == state.items.end() || item.required || earlier->enabled;

    const auto size = file.find("size");
    // A signed number passes if it is not negative, since JSON built in code may hold one. A size
    // of 0 passes; a fraction or a text does not.
    if (size == file.end() || !(size->is_number_unsigned() || (size->is_number_integer() && *size >= 0)))
        return std::unexpected(failure(core::codes::kMetadata, "Size missing"));
    const std::uint64_t bytes = size->get<std::uint64_t>();
    // The limit is inclusive: 536,870,912 bytes pass, one more is refused.
    if (bytes > kPlannedFileLimit)
        return std::unexpected(failure(core::codes::kContentArchive,
                                       "Content file exceeds the supported 512 MB inspection limit"));
    const auto url = file.find("url");
    if (url == file.end() || !url->is_string())
        return std::unexpected(failure(core::codes::kMetadata, "Download URL missing"));
    const auto parsed = net::Url::parse(url->get_ref<const std::string&>());
    if (!parsed) return std::unexpected(failure(core::codes::kUnsafeUrl, net::kUnsafeUrlMessage));
    // Parsing proves only that the address is well formed; the policy check decides whether it may
    // be contacted.
    PELLIX_TRY(net::check_public_https_url(*parsed));

    PlannedFile planned;
    Item& next = planned.staged.item;
    next.installed = core::unix_time_or_zero(backend.wall_clock);
    next.provider = core::provider_name(item.provider);
    next.id = core::new_uuid_v4();
    next.name = item.name;
    next.version = item.number;
    next.kind = item.kind;
    next.path = relative;
    next.enabled = enabled;
    next.source = core::provider_name(item.provider);
    // For now this is the publisher's digest as written, possibly SHA-1 or in upper case.
    // verify_staged replaces it with a lower-case SHA-512 before the item reaches the commit.
    next.hash = digest;
    next.size = bytes;
    next.project = item.project;
    next.provider_version = item.version;
    next.icon = item.icon;
    // Written ahead of the proof: an archive with an issue is refused in verify_staged, so the
    // item is not committed with this value.
    next.compatibility = "compatible";
    next.pellix_managed = true;
    next.dependencies = item.dependencies;
    // The random prefix keeps files of the same name apart, such as one data pack planned for two
    // worlds; the original name stays at the end.
    planned.staged.staged_path = staging / fmt::format("{}-{}", core::new_uuid_v4(), name);
    planned.artifact = net::DownloadArtifact{bytes, url->get<std::string>(), planned.staged.staged_path,
                                             core::Checksum{digest, std::string(expected.algorithm)}};
    planned.digest_is_sha512 = expected.inventory_hash;
    // A filled result means there is a file to fetch; the empty one returned earlier means the
    // installed copy already fits.
    return std::optional<PlannedFile>(std::move(planned));
}

// The downloaded file is what the plan promised: its SHA-512 recorded, its archive of the planned
// kind and fit for the instance.
core::Result<void> verify_staged(PlannedFile& planned, const core::Instance& instance,
                                 const core::CancelFlag& cancel) {
    Item& item = planned.staged.item;
    // A SHA-512 publisher digest was proven while the body streamed in; the file has not left the
    // private staging folder since, so it need not be read again to know its digest.
    item.hash = planned.digest_is_sha512
                    ? core::ascii_lower(item.hash)
                    : PELLIX_TRY(core::hash_file_safe(planned.staged.staged_path, "sha512", &cancel));
    // Hashing may have taken a while, so cancellation is looked at again before the archive is
    // opened.
    PELLIX_TRY(cancel.check());
    const content::ArchiveInspection inspection =
        PELLIX_TRY(content::inspect_content_archive(planned.staged.staged_path, instance));
    // The issue is tested before the kind, so an archive that is both incompatible and of the
    // wrong kind is reported as incompatible.
    if (inspection.issue)
        return std::unexpected(
            content::compatibility_error(core::codes::kContentIncompatible, *inspection.issue));
    if (inspection.kind != item.kind)
        return std::unexpected(
            failure(core::codes::kContentType,
                    fmt::format("{}: downloaded content is {}, expected {}", item.name,
                                core::content_kind_name(inspection.kind), item.kind.name())));
    // These come from the archive itself and replace nothing from the plan, which does not carry
    // them into the item.
    item.mod_ids = inspection.mod_ids;
    item.loader = inspection.loader;
    return {};
}

}  // namespace

core::Result<content::State> apply_content_plan(std::vector<ContentPlan> plans, core::Backend& backend,
                                                const net::DownloadServices& downloads,
                                                const core::Instance& instance, content::State state,
                                                const std::shared_ptr<core::OperationContext>& context) {
    const std::string_view instance_id = instance.id;
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    // Plans that disagree end here, before a staging folder exists.
    PELLIX_TRY(check_dependency_versions(plans, state.items));

    const std::string staging_relative =
        fmt::format("{}/{}", content::kContentStagingFolder, core::new_uuid_v4());
    const fs::path staging_path = PELLIX_TRY(core::validate_relative_path(folder, staging_relative));
    if (auto made = core::create_dir_safe(staging_path); !made)
        return std::unexpected(core::io_error_to_backend(made.error()));
    // The guard takes over once the folder has been made; from here each return, early or not,
    // removes it.
    const core::StagingDir staging(staging_path);

    std::map<PlannedKey, std::string> planned_versions;
    std::vector<PlannedFile> files;
    for (const ContentPlan& plan : plans) {
        for (const ContentPlanItem& item : plan.items) {
            // The world is part of the key for data packs alone. The same pack for two worlds is
            // two entries, while a mod found in plans with different worlds is one.
            std::optional<std::string> world =
                item.kind == core::ContentKind::datapack ? plan.world : std::nullopt;
            const auto [known, inserted] = planned_versions.try_emplace(
                PlannedKey{item.provider, item.project, std::move(world)}, item.version);
            // The first mention of a project wins. Planned again at the same version it is
            // skipped; at another version the whole operation is refused, as one destination
            // cannot hold both. The key is recorded even when plan_file then finds the file
            // already installed.
            if (!inserted) {
                if (known->second == item.version) continue;
                return std::unexpected(
                    failure(core::codes::kDependency, "Conflicting required dependency versions"));
            }
            auto planned = PELLIX_TRY(plan_file(backend, item, plan.world, folder, staging.path(), state));
            if (planned) files.push_back(std::move(*planned));
        }
    }

    std::vector<net::DownloadArtifact> manifest;
    manifest.reserve(files.size());
    for (const PlannedFile& planned : files)
        manifest.push_back(planned.artifact);
    PELLIX_TRY(net::run_download_manifest(backend, downloads, core::progress_of(context), "content",
                                          std::move(manifest)));

    // The whole set is verified before the commit, so a bad last file leaves the instance as
    // untouched as a bad first one.
    for (PlannedFile& planned : files)
        PELLIX_TRY(verify_staged(planned, instance, context->cancel_flag));

    PELLIX_TRY(core::check_task_cancelled(*context));
    core::emit_progress(*context, "content_apply", "running", instance.name);
    std::vector<StagedContentFile> staged;
    staged.reserve(files.size());
    for (PlannedFile& planned : files)
        staged.push_back(std::move(planned.staged));
    // The state may be moved only now, because plan_file read it by reference for each item. With
    // everything already installed, the staged list is empty and the commit is still called.
    content::State next = PELLIX_TRY(content::commit_staged_content(backend, instance_id, std::move(state),
                                                                    std::move(staged), std::nullopt));
    core::emit_progress(*context, "content", "success", instance.name);
    return next;
}

}  // namespace pellix::providers
