#include "providers/modrinth/modrinth_resolve.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "content/compatibility.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "game/json_members.h"
#include "providers/modrinth/modrinth_api.h"
#include "providers/provider_versions.h"

namespace pellix::providers::modrinth {

namespace {

using core::BackendError;
using core::Result;
using game::json_member;
using game::json_text_member;
using nlohmann::json;

// One project waiting to be resolved.
struct Pending {
    std::string kind;
    std::string project;
    std::optional<std::string> version;
    bool required = false;
};

std::optional<std::string> optional_text_member(const json& object, std::string_view key) {
    const std::string* text = json_text_member(object, key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

BackendError error(std::string_view code, std::string_view message) {
    return BackendError(code, message);
}

constexpr TargetRefusals kTargetRefusals{
    "Select an existing Minecraft world",
    "This instance needs compatible Iris, Oculus or OptiFine before installing shaders"};

class Resolution {
  public:
    Resolution(core::Backend& backend, const ProviderAccess& access, const core::Instance& instance,
               const ContentRequest& request, std::span<const content::Item> installed)
        : backend_(backend), access_(access), instance_(instance), request_(request), installed_(installed) {}

    Result<ContentPlan> run() {
        json project = PELLIX_TRY(fetch_modrinth_project(backend_, access_, request_.project));
        const std::string* id = json_text_member(project, "id");
        if (id == nullptr) return std::unexpected(error(core::codes::kMetadata, "Project ID missing"));
        pending_.push_back({request_.kind, *id, request_.version, false});
        projects_[*id] = std::move(project);

        while (!pending_.empty()) {
            Pending entry = std::move(pending_.back());
            pending_.pop_back();
            PELLIX_TRY(resolve(entry));
        }

        ContentPlan plan;
        plan.fingerprint = PELLIX_TRY(plan_fingerprint(items_, instance_, request_.world));
        plan.items = std::move(items_);
        plan.optional = std::move(optional_);
        plan.world = request_.world;
        return plan;
    }

  private:
    std::string display_name(const std::string& project) const {
        const auto cached = projects_.find(project);
        if (cached != projects_.end())
            if (const std::string* title = json_text_member(cached->second, "title")) return *title;
        return project;
    }

    Result<json> choose_version(const Pending& entry, const std::string& name) {
        if (entry.version) {
            json version = PELLIX_TRY(fetch_modrinth_version(backend_, access_, *entry.version));
            const std::string* owner = json_text_member(version, "project_id");
            if (owner == nullptr || *owner != entry.project)
                return std::unexpected(
                    error(core::codes::kDependency,
                          fmt::format("{}: the selected version belongs to another project", name)));
            if (!version_matches_instance(version, instance_, entry.kind))
                return std::unexpected(incompatible_version_error(name, version, instance_));
            return version;
        }
        auto versions = PELLIX_TRY(fetch_modrinth_versions(backend_, access_, entry.project, instance_,
                                                           entry.kind, request_.beta, installed_));
        if (versions.empty()) return std::unexpected(no_release_error(name, instance_, request_.beta));
        return std::move(versions.front());
    }

    // The version planned for a project already: none, the same one (a repeat), or a conflict.
    Result<bool> is_repeat(const std::string& project, const std::string& version_id, const json& version,
                           const std::string& name) {
        const auto [planned, inserted] = planned_.try_emplace(project, version_id);
        if (inserted) return false;
        if (planned->second == version_id) return true;
        const std::string* number = json_text_member(version, "version_number");
        std::string actual;
        for (const ContentPlanItem& item : items_)
            if (item.project == project) actual = item.number;
        content::CompatibilityIssue issue = content::new_compatibility_issue(
            "dependency_version", name, number ? *number : version_id, std::move(actual));
        issue.dependency = name;
        issue.other = name;
        return std::unexpected(content::compatibility_error(core::codes::kDependency, issue));
    }

    Result<void> check_kind(const Pending& entry, const json& project, const std::string& name) const {
        const std::string* type = json_text_member(project, "project_type");
        const auto type_is = [&](std::string_view wanted) { return type != nullptr && *type == wanted; };
        bool fits = true;
        if (entry.kind == "mod") {
            const std::string* client_side = json_text_member(project, "client_side");
            if (client_side != nullptr && *client_side == "unsupported") {
                const std::string* title = json_text_member(project, "title");
                return std::unexpected(content::compatibility_error(
                    core::codes::kContentIncompatible,
                    content::new_compatibility_issue("server_only", title ? *title : name, "client",
                                                     "server")));
            }
            fits = type_is("mod");
        } else if (entry.kind == "shader" || entry.kind == "resourcepack") {
            fits = type_is(entry.kind);
        }
        if (!fits)
            return std::unexpected(error(core::codes::kContentType, "Project content type does not match"));
        return {};
    }

    // An installed, enabled Modrinth item that the incompatibility record names.
    const content::Item* installed_match(const std::optional<std::string>& project,
                                         const std::optional<std::string>& version) const {
        if (!project && !version) return nullptr;
        for (const content::Item& item : installed_) {
            if (!item.enabled || item.missing || item.provider != "modrinth") continue;
            if (project && item.project != project) continue;
            if (version && item.provider_version != version) continue;
            return &item;
        }
        return nullptr;
    }

    Result<std::string> dependency_kind(const Pending& entry, const json& project) const {
        const std::string* type = json_text_member(project, "project_type");
        if (type != nullptr && (*type == "resourcepack" || *type == "shader")) return *type;
        if (type != nullptr && *type == "mod") {
            const json* loaders = json_member(project, "loaders");
            const bool datapack_loader = loaders != nullptr && loaders->is_array() &&
                                         std::ranges::any_of(*loaders, [](const json& loader) {
                                             return loader.is_string() && loader == "datapack";
                                         });
            return entry.kind == "datapack" && datapack_loader ? "datapack" : "mod";
        }
        return std::unexpected(error(core::codes::kDependency, "Unsupported dependency content type"));
    }

    // Walks the version's dependency records; returns the project ids of the required ones.
    Result<std::vector<std::string>> walk_dependencies(const Pending& entry, const json& version,
                                                       const json& project, const std::string& name) {
        std::vector<std::string> required;
        const json* records = json_member(version, "dependencies");
        if (records == nullptr || !records->is_array()) return required;
        for (const json& record : *records) {
            const auto project_id = optional_text_member(record, "project_id");
            const auto version_id = optional_text_member(record, "version_id");
            const std::string* type = json_text_member(record, "dependency_type");
            const std::string_view dependency_type = type ? std::string_view(*type) : std::string_view();
            if (dependency_type == "incompatible") {
                if (const content::Item* found = installed_match(project_id, version_id)) {
                    const std::string* title = json_text_member(project, "title");
                    return std::unexpected(
                        dependency_conflict_error(title ? *title : name, found->name, found->version));
                }
            } else if (dependency_type == "required") {
                const BackendError no_project(core::codes::kDependency,
                                              "Required dependency has no provider project");
                std::string dependency;
                if (project_id) {
                    dependency = *project_id;
                } else {
                    if (!version_id) return std::unexpected(no_project);
                    const json pinned = PELLIX_TRY(fetch_modrinth_version(backend_, access_, *version_id));
                    const std::string* owner = json_text_member(pinned, "project_id");
                    if (owner == nullptr) return std::unexpected(no_project);
                    dependency = *owner;
                }
                required.push_back(dependency);
                json dependency_project = PELLIX_TRY(fetch_modrinth_project(backend_, access_, dependency));
                std::string kind = PELLIX_TRY(dependency_kind(entry, dependency_project));
                pending_.push_back({std::move(kind), dependency, version_id, true});
                projects_[dependency] = std::move(dependency_project);
            } else if (dependency_type == "optional") {
                std::optional<std::string> label = project_id ? project_id : version_id;
                if (!label) label = optional_text_member(record, "file_name");
                optional_.push_back(label.value_or("Dependency"));
            }
        }
        return required;
    }

    static Result<json> choose_file(const json& version) {
        const json* files = json_member(version, "files");
        if (files == nullptr || !files->is_array())
            return std::unexpected(error(core::codes::kMetadata, "Version has no files"));
        if (files->empty()) return std::unexpected(error(core::codes::kMetadata, "Version file missing"));
        const json* chosen = &files->front();
        for (const json& file : *files) {
            const json* primary = json_member(file, "primary");
            if (primary != nullptr && primary->is_boolean() && primary->get<bool>()) {
                chosen = &file;
                break;
            }
        }
        const json* hashes = json_member(*chosen, "hashes");
        if (hashes == nullptr || json_text_member(*hashes, "sha512") == nullptr)
            return std::unexpected(error(core::codes::kChecksum, "Provider SHA-512 missing"));
        return *chosen;
    }

    Result<void> resolve(const Pending& entry) {
        if (items_.size() >= kPlanProjectLimit)
            return std::unexpected(error(core::codes::kDependency, "Dependency graph exceeds 64 projects"));
        const std::string name = display_name(entry.project);

        const json version = PELLIX_TRY(choose_version(entry, name));
        if (entry.kind == "shader" && !shader_loader_supported(version, installed_))
            return std::unexpected(error(core::codes::kShaderSupport,
                                         "This shader does not support the installed shader loader"));
        const std::string* project_id = json_text_member(version, "project_id");
        if (project_id == nullptr)
            return std::unexpected(error(core::codes::kMetadata, "Project ID missing"));
        const std::string* version_id = json_text_member(version, "id");
        if (version_id == nullptr)
            return std::unexpected(error(core::codes::kMetadata, "Version ID missing"));
        if (PELLIX_TRY(is_repeat(*project_id, *version_id, version, name))) return {};

        json project;
        if (auto cached = projects_.find(entry.project); cached != projects_.end()) {
            project = std::move(cached->second);
            projects_.erase(cached);
        } else {
            project = PELLIX_TRY(fetch_modrinth_project(backend_, access_, entry.project));
        }
        PELLIX_TRY(check_kind(entry, project, name));
        std::vector<std::string> dependencies = PELLIX_TRY(walk_dependencies(entry, version, project, name));
        json file = PELLIX_TRY(choose_file(version));

        const std::string* title = json_text_member(project, "title");
        const std::string* number = json_text_member(version, "version_number");
        items_.push_back(ContentPlanItem{
            .provider = "modrinth",
            .project = *project_id,
            .version = *version_id,
            .name = title ? *title : "Project",
            .number = number ? *number : std::string(),
            .kind = entry.kind,
            .icon = optional_text_member(project, "icon_url"),
            .file = std::move(file),
            .required = entry.required,
            .dependencies = std::move(dependencies),
            .conflicts = incompatible_dependencies(version),
        });
        return {};
    }

    core::Backend& backend_;
    const ProviderAccess& access_;
    const core::Instance& instance_;
    const ContentRequest& request_;
    std::span<const content::Item> installed_;

    std::vector<Pending> pending_;
    std::map<std::string, std::string> planned_;
    std::map<std::string, json> projects_;
    std::vector<ContentPlanItem> items_;
    std::vector<std::string> optional_;
};

}  // namespace

Result<ContentPlan> resolve_modrinth_plan(core::Backend& backend, const ProviderAccess& access,
                                          const core::Instance& instance, const ContentRequest& request,
                                          std::span<const content::Item> installed) {
    PELLIX_TRY(check_request_target(backend, instance, request, installed, kTargetRefusals));
    return Resolution(backend, access, instance, request, installed).run();
}

}  // namespace pellix::providers::modrinth
