/*
 * Turns one install request into a plan by walking the project's required dependencies with a
 * stack of pending projects. `resolve_content` picks the provider's source, and `Resolution` asks
 * that source for each pending project's version, facts, dependency records and file. Required
 * dependencies go back onto the stack and optional ones are just listed. A version met again under
 * the same key is passed over, which is also what ends a dependency cycle. The first error stops
 * the walk, so a caller gets a whole plan or none.
 */
#include "providers/content_resolve.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "content/compatibility.h"
#include "core/json_members.h"
#include "providers/plan_source.h"
#include "providers/provider_services.h"

namespace pellix::providers {

namespace {

using core::BackendError;
using core::Result;
using nlohmann::json;

// What is planned under one key: the version and the label shown for it.
struct Planned {
    std::string version;
    std::string number;
};

std::string version_number(const json& version) {
    const std::string* number = core::json_text_member(version, "version_number");
    return number ? *number : std::string();
}

// Carries out one walk. `run` moves its results out of the members, so an object serves a single
// call.
class Resolution {
  public:
    Resolution(const ResolveScope& scope, PlanSource& source) : scope_(scope), source_(source) {}

    Result<ContentPlan> run() {
        PELLIX_TRY(check_request_target(scope_.backend, scope_.instance, scope_.request, scope_.installed,
                                        source_.target_refusals()));
        // The requested project is the sole entry at first, which puts it first in `items_`. Later
        // entries come off the back: of required dependencies B and C, C is resolved before B.
        pending_.push_back(PELLIX_TRY(source_.requested()));
        while (!pending_.empty()) {
            // Taken out by value because `resolve` pushes onto `pending_`, which may reallocate
            // and would leave a reference to the last element dangling.
            PendingProject entry = std::move(pending_.back());
            pending_.pop_back();
            PELLIX_TRY(resolve(entry));
        }
        ContentPlan plan;
        // Must come before the move below, which leaves `items_` without its contents.
        plan.fingerprint = PELLIX_TRY(source_.fingerprint(items_));
        plan.items = std::move(items_);
        plan.optional = std::move(optional_);
        plan.world = scope_.request.world;
        return plan;
    }

  private:
    // True when the key is planned with this version already; another version is a conflict.
    Result<bool> is_repeat(const ChosenVersion& chosen) {
        const std::string* number = core::json_text_member(chosen.version, "version_number");
        // An existing entry is left untouched, so the first version chosen for a key is the one
        // later choices are compared with. With v1 recorded, v1 again returns true and v2 returns
        // the conflict.
        const auto [planned, inserted] =
            planned_.try_emplace(chosen.planned_as, Planned{chosen.id, number ? *number : std::string()});
        if (inserted) return false;
        if (planned->second.version == chosen.id) return true;
        content::CompatibilityIssue issue = content::new_compatibility_issue(
            "dependency_version", chosen.name, number ? *number : chosen.id, planned->second.number);
        issue.dependency = chosen.name;
        issue.other = chosen.name;
        return std::unexpected(content::compatibility_error(core::codes::kDependency, issue));
    }

    // Walks the version's dependency records; returns the ids of the required ones, in order.
    Result<std::vector<std::string>> walk_dependencies(const PendingProject& entry, const json& version,
                                                       const std::string& name) {
        std::vector<std::string> required;
        const json* records = core::json_member(version, "dependencies");
        // A version without a dependency array counts as having no dependencies, not as an error.
        if (records == nullptr || !records->is_array()) return required;
        // Records with a missing or different `dependency_type` match no branch and are passed
        // over.
        for (const json& record : *records) {
            const std::string* type = core::json_text_member(record, "dependency_type");
            const std::string_view dependency_type = type ? std::string_view(*type) : std::string_view();
            if (dependency_type == "incompatible") {
                if (const content::Item* found = source_.installed_conflict(record))
                    return std::unexpected(dependency_conflict_error(name, found->name, found->version));
            } else if (dependency_type == "required") {
                RequiredDependency dependency = PELLIX_TRY(source_.required(entry, record));
                required.push_back(std::move(dependency.id));
                // Queued here and resolved once the current project is finished, so the walk does
                // not recurse.
                pending_.push_back(std::move(dependency.pending));
            } else if (dependency_type == "optional") {
                optional_.push_back(source_.optional(record));
            }
        }
        return required;
    }

    Result<void> resolve(const PendingProject& entry) {
        if (items_.size() >= kPlanProjectLimit)
            return std::unexpected(
                BackendError(core::codes::kDependency, "Dependency graph exceeds 64 projects"));
        ChosenVersion chosen = PELLIX_TRY(source_.version(entry));
        // Asked before the project and file are fetched, so a repeat costs no further lookups. The
        // item already planned keeps the `required` flag of the entry that reached it first.
        if (PELLIX_TRY(is_repeat(chosen))) return {};

        ProjectFacts project = PELLIX_TRY(source_.project(entry, chosen));
        std::vector<std::string> dependencies =
            PELLIX_TRY(walk_dependencies(entry, chosen.version, project.title.value_or(chosen.name)));
        json file = PELLIX_TRY(source_.file(chosen.version));
        // A version fits the instance only for one of the content kinds, so a chosen one has its
        // kind; applying would refuse any other in the same words.
        const std::optional<core::ContentKind> kind = core::content_kind(entry.kind);
        // With no kind there is no folder, so the call is made just for its error.
        if (!kind) return std::unexpected(content::content_folder_for_kind(kind, std::nullopt).error());

        // The members are initialized in the order written. `chosen.project` and `chosen.id` are
        // moved out, while `chosen.version` stays whole because the number and the conflicts are
        // still read from it.
        items_.push_back(ContentPlanItem{
            .provider = source_.provider(),
            .project = std::move(chosen.project),
            .version = std::move(chosen.id),
            .name = project.title.value_or("Project"),
            .number = version_number(chosen.version),
            .kind = *kind,
            .icon = std::move(project.icon),
            .file = std::move(file),
            .required = entry.required,
            .dependencies = std::move(dependencies),
            .conflicts = incompatible_dependencies(chosen.version),
        });
        return {};
    }

    // Both references are borrowed, so the scope and the source must outlive the walk.
    const ResolveScope& scope_;
    PlanSource& source_;

    std::vector<PendingProject> pending_;
    std::map<std::string, Planned> planned_;
    std::vector<ContentPlanItem> items_;
    std::vector<std::string> optional_;
};

}  // namespace

Result<ContentPlan> resolve_plan(const ResolveScope& scope, PlanSource& source) {
    return Resolution(scope, source).run();
}

Result<ContentPlan> resolve_content(core::Backend& backend, const ProviderAccess& access,
                                    const core::Instance& instance, const ContentRequest& request,
                                    std::span<const content::Item> installed) {
    const ProviderServices* services =
        PELLIX_TRY(provider_services(request.provider, "Unknown content provider"));
    const ResolveScope scope{backend, access, instance, request, installed};
    // The source returned by `plan_source` lives until this full expression ends, which covers the
    // whole walk; the plan comes back by value.
    return resolve_plan(scope, *services->plan_source(scope));
}

}  // namespace pellix::providers
