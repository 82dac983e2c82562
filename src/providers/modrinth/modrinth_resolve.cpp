/*
 * Supplies the plan walk with Modrinth's projects, versions, dependencies and files. A project
 * record enters a small cache when the project is requested or found as a dependency; version()
 * reads its title there, and project() later takes the record out for the kind check. For one
 * project version() therefore has to run before project(), which also needs the chosen version as
 * its argument. Versions come either from a pinned id or from the head of the list that fits the
 * instance.
 */
#include "providers/modrinth/modrinth_resolve.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "content/compatibility.h"
#include "core/json_members.h"
#include "providers/modrinth/modrinth_api.h"
#include "providers/provider_versions.h"

namespace pellix::providers::modrinth {

namespace {

using core::BackendError;
using core::json_member;
using core::json_optional_text;
using core::json_text_member;
using core::Result;
using nlohmann::json;

BackendError error(std::string_view code, std::string_view message) {
    return BackendError(code, message);
}

// Filled by position, so the texts must keep the order of the fields in TargetRefusals.
constexpr TargetRefusals kTargetRefusals{
    "Select an existing Minecraft world",
    "This instance needs compatible Iris, Oculus or OptiFine before installing shaders"};

class ModrinthSource final : public PlanSource {
  public:
    explicit ModrinthSource(const ResolveScope& scope)
        : PlanSource(core::Provider::modrinth, kTargetRefusals), scope_(scope) {}

    // The requested project is fetched before the walk: the plan names it by its canonical id, also
    // when the request named a slug.
    Result<PendingProject> requested() override {
        json project =
            PELLIX_TRY(fetch_modrinth_project(scope_.backend, scope_.access, scope_.request.project));
        const std::string* id = json_text_member(project, "id");
        if (id == nullptr) return std::unexpected(error(core::codes::kMetadata, "Project ID missing"));
        // The request must carry a kind, as value() throws on an empty optional. The last field is
        // false here and true for the entries that required() makes.
        PendingProject entry{*id, scope_.request.kind.value(), scope_.request.version, false};
        // Stored under the same id the entry carries, so later steps find the record even when the
        // request named a slug.
        projects_[*id] = std::move(project);
        return entry;
    }

    Result<ChosenVersion> version(const PendingProject& entry) override {
        // Read first because the errors of choose_version() name the project.
        std::string name = display_name(entry.project);
        json version = PELLIX_TRY(choose_version(entry, name));
        // Needed above all for a pinned version, which choose_version() checks against the
        // instance without looking at the installed content.
        if (entry.kind == core::ProjectKind::shader && !shader_loader_supported(version, scope_.installed))
            return std::unexpected(error(core::codes::kShaderSupport,
                                         "This shader does not support the installed shader loader"));
        const std::string* project_id = json_text_member(version, "project_id");
        if (project_id == nullptr)
            return std::unexpected(error(core::codes::kMetadata, "Project ID missing"));
        const std::string* version_id = json_text_member(version, "id");
        if (version_id == nullptr)
            return std::unexpected(error(core::codes::kMetadata, "Version ID missing"));
        // The initialisers run in the order written. Both ids point into `version`, so they have
        // to be copied before it is moved into the result.
        return ChosenVersion{.name = std::move(name),
                             .planned_as = *project_id,
                             .project = *project_id,
                             .id = *version_id,
                             .version = std::move(version),
                             .project_record = nullptr};
    }

    Result<ProjectFacts> project(const PendingProject& entry, const ChosenVersion& chosen) override {
        json project;
        // A cached record serves one call: it is moved out and its entry erased, and a second call
        // for the same project would fetch it again.
        if (auto cached = projects_.find(entry.project); cached != projects_.end()) {
            project = std::move(cached->second);
            projects_.erase(cached);
        } else {
            project = PELLIX_TRY(fetch_modrinth_project(scope_.backend, scope_.access, entry.project));
        }
        PELLIX_TRY(check_kind(entry, project, chosen.name));
        return ProjectFacts{json_optional_text(project, "title"), json_optional_text(project, "icon_url")};
    }

    // Matched by project id, version id or both, as the record gives them; a record with neither
    // matches nothing.
    const content::Item* installed_conflict(const json& record) const override {
        const auto project = json_optional_text(record, "project_id");
        const auto version = json_optional_text(record, "version_id");
        if (!project && !version) return nullptr;
        for (const content::Item& item : scope_.installed) {
            // A disabled or missing file cannot clash, and ids of other providers are not
            // comparable with Modrinth's.
            if (!item.enabled || item.missing ||
                core::parse_provider(item.provider) != core::Provider::modrinth)
                continue;
            // An item without a project is unequal to any project named, so it is passed over
            // here. With both ids given both must agree: a record for P at v2 does not match an
            // installed P at v1.
            if (project && item.project != project) continue;
            if (version && item.provider_version != version) continue;
            return &item;
        }
        return nullptr;
    }

    // A record without a project id names its project through a pinned version. The dependency's
    // project is fetched (also when it is cached already) for its kind and kept for its turn.
    Result<RequiredDependency> required(const PendingProject& entry, const json& record) override {
        const auto project_id = json_optional_text(record, "project_id");
        const auto version_id = json_optional_text(record, "version_id");
        const BackendError no_project(core::codes::kDependency,
                                      "Required dependency has no provider project");
        std::string dependency;
        if (project_id) {
            dependency = *project_id;
        } else {
            // With only version "v9" in the record, v9 is fetched, its owner P becomes the
            // dependency, and P is then planned pinned to v9.
            if (!version_id) return std::unexpected(no_project);
            const json pinned =
                PELLIX_TRY(fetch_modrinth_version(scope_.backend, scope_.access, *version_id));
            const std::string* owner = json_text_member(pinned, "project_id");
            if (owner == nullptr) return std::unexpected(no_project);
            dependency = *owner;
        }
        json dependency_project =
            PELLIX_TRY(fetch_modrinth_project(scope_.backend, scope_.access, dependency));
        // The kind has to be settled before the record is moved into the cache on the next line.
        const core::ProjectKind kind = PELLIX_TRY(dependency_kind(entry, dependency_project));
        projects_[dependency] = std::move(dependency_project);
        // The version id goes along even when the record named the project too, so
        // choose_version() takes that exact version. Without one it picks from the fitting list.
        return RequiredDependency{dependency, {dependency, kind, version_id, true}};
    }

    // Gives the text by which an optional dependency is shown, from the most telling id down to a
    // fixed word, so it is not empty for lack of fields.
    std::string optional(const json& record) const override {
        std::optional<std::string> label = json_optional_text(record, "project_id");
        if (!label) label = json_optional_text(record, "version_id");
        if (!label) label = json_optional_text(record, "file_name");
        return label.value_or("Dependency");
    }

    // The primary file, else the first; it must carry a SHA-512 hash.
    Result<json> file(const json& version) const override {
        const json* files = json_member(version, "files");
        if (files == nullptr || !files->is_array())
            return std::unexpected(error(core::codes::kMetadata, "Version has no files"));
        if (files->empty()) return std::unexpected(error(core::codes::kMetadata, "Version file missing"));
        const json* chosen = &files->front();
        for (const json& file : *files) {
            const json* primary = json_member(file, "primary");
            // Only a JSON true counts. The type is tested first because get<bool>() throws on
            // anything else, so a text "true" is passed over.
            if (primary != nullptr && primary->is_boolean() && primary->get<bool>()) {
                chosen = &file;
                break;
            }
        }
        // Only the chosen file is examined: a hash on another file of the version does not make up
        // for a missing one here.
        const json* hashes = json_member(*chosen, "hashes");
        if (hashes == nullptr || json_text_member(*hashes, "sha512") == nullptr)
            return std::unexpected(error(core::codes::kChecksum, "Provider SHA-512 missing"));
        return *chosen;
    }

    Result<std::string> fingerprint(std::span<const ContentPlanItem> items) const override {
        return plan_fingerprint(items, scope_.instance, scope_.request.world);
    }

  private:
    // Falls back to the project id when no record is cached or its title is not text. Since
    // project() removes the record, a call after it would give the id instead of the title.
    std::string display_name(const std::string& project) const {
        const auto cached = projects_.find(project);
        if (cached != projects_.end())
            if (const std::string* title = json_text_member(cached->second, "title")) return *title;
        return project;
    }

    // A pinned version is taken or refused as it is, with no search for a substitute and no regard
    // to the request's beta setting. Without a pin the list is already filtered for the instance,
    // and only its head is used.
    Result<json> choose_version(const PendingProject& entry, const std::string& name) {
        if (entry.version) {
            json version = PELLIX_TRY(fetch_modrinth_version(scope_.backend, scope_.access, *entry.version));
            const std::string* owner = json_text_member(version, "project_id");
            // Compares canonical ids, which is why requested() replaces a slug before the walk. A
            // version without an owner is refused as well.
            if (owner == nullptr || *owner != entry.project)
                return std::unexpected(
                    error(core::codes::kDependency,
                          fmt::format("{}: the selected version belongs to another project", name)));
            if (!version_matches_instance(version, scope_.instance, core::content_kind(entry.kind)))
                return std::unexpected(incompatible_version_error(name, version, scope_.instance));
            return version;
        }
        auto versions = PELLIX_TRY(fetch_modrinth_versions(scope_.backend, scope_.access, entry.project,
                                                           scope_.instance, core::content_kind(entry.kind),
                                                           scope_.request.beta, scope_.installed));
        if (versions.empty())
            return std::unexpected(no_release_error(name, scope_.instance, scope_.request.beta));
        // The list has releases first and newest first within that order, so with betas allowed an
        // older release still goes before a newer beta.
        return std::move(versions.front());
    }

    // The project's own type, as Modrinth names it; none when it names no kind.
    static std::optional<core::ProjectKind> project_type(const json& project) {
        const std::string* type = json_text_member(project, "project_type");
        return type ? core::parse_project_kind(*type) : std::nullopt;
    }

    // Data packs pass without a comparison, because their projects can carry the type "mod", as
    // dependency_kind() shows. For the compared kinds a project with no recognised type fails,
    // since an empty optional equals no kind.
    Result<void> check_kind(const PendingProject& entry, const json& project, const std::string& name) const {
        const std::optional<core::ProjectKind> type = project_type(project);
        bool fits = true;
        if (entry.kind == core::ProjectKind::mod) {
            const std::string* client_side = json_text_member(project, "client_side");
            // Tested before the type, so that a server-only mod gets its own message and not the
            // general kind mismatch.
            if (client_side != nullptr && *client_side == "unsupported") {
                const std::string* title = json_text_member(project, "title");
                return std::unexpected(content::compatibility_error(
                    core::codes::kContentIncompatible,
                    content::new_compatibility_issue("server_only", title ? *title : name, "client",
                                                     "server")));
            }
            fits = type == core::ProjectKind::mod;
        } else if (entry.kind == core::ProjectKind::shader || entry.kind == core::ProjectKind::resourcepack) {
            fits = type == entry.kind;
        }
        if (!fits) return std::unexpected(project_kind_mismatch());
        return {};
    }

    // Decides as what kind a dependency is installed. The type alone is not enough for "mod",
    // where the loaders and the kind of the dependent item count too; a missing or unknown type is
    // refused.
    Result<core::ProjectKind> dependency_kind(const PendingProject& entry, const json& project) const {
        const std::optional<core::ProjectKind> type = project_type(project);
        const BackendError unsupported(core::codes::kDependency, "Unsupported dependency content type");
        if (!type) return std::unexpected(unsupported);
        switch (*type) {
            case core::ProjectKind::resourcepack:
            case core::ProjectKind::shader:
                return *type;
            case core::ProjectKind::mod: {
                const json* loaders = json_member(project, "loaders");
                const bool datapack_loader = loaders != nullptr && loaders->is_array() &&
                                             std::ranges::any_of(*loaders, [](const json& loader) {
                                                 return loader.is_string() && loader == "datapack";
                                             });
                // With loaders "fabric" and "datapack", the project is planned as a data pack when
                // a data pack needs it and as a mod when a mod does.
                return entry.kind == core::ProjectKind::datapack && datapack_loader
                           ? core::ProjectKind::datapack
                           : core::ProjectKind::mod;
            }
            // Leaves the switch for the refusal below. There is no default case, so a compiler can
            // warn when a new kind is not handled.
            case core::ProjectKind::datapack:
            case core::ProjectKind::modpack:
                break;
        }
        return std::unexpected(unsupported);
    }

    // The scope is copied, but its backend is a reference, so the backend must outlive this
    // source.
    const ResolveScope scope_;

    // Records by canonical project id, put in by requested() and required() and taken out by
    // project(). A dependency met again before its turn overwrites its record with the newer
    // answer.
    std::map<std::string, json> projects_;
};

}  // namespace

std::unique_ptr<PlanSource> modrinth_plan_source(const ResolveScope& scope) {
    return std::make_unique<ModrinthSource>(scope);
}

}  // namespace pellix::providers::modrinth
