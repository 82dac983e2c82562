#include "content/inspect_task.h"

#include <algorithm>
#include <set>
#include <utility>

#include "content/compatibility.h"
#include "content/inspection.h"
#include "content/inventory.h"
#include "core/busy.h"
#include "core/instance_registry.h"

namespace pellix::content {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

// The first declared dependency that the instance, the installed content or the other offered
// files do not satisfy. A mod that bundles jars may carry some of its dependencies inside itself,
// so only what the instance provides is checked for it.
std::optional<CompatibilityIssue> dependency_issue(const ArchiveInspection& inspection,
                                                   const core::Instance& instance,
                                                   const std::vector<std::string>& provided,
                                                   const std::set<std::string, std::less<>>& available) {
    for (const auto& [id, requirement] : inspection.dependencies) {
        if (contains(provided, id)) {
            if (auto issue = check_provided_dependency(inspection, id, requirement, instance)) return issue;
            continue;
        }
        if (inspection.bundles_jars || available.contains(id) || contains(inspection.mod_ids, id)) continue;
        CompatibilityIssue issue = new_compatibility_issue("dependency_missing", inspection.name,
                                                           requirement.empty() ? "*" : requirement, "");
        issue.dependency = id;
        return issue;
    }
    return std::nullopt;
}

// The first installed item that declares one of the inspection's mod ids already.
std::optional<CompatibilityIssue> duplicate_issue(const ArchiveInspection& inspection, const State& state) {
    for (const std::string& id : inspection.mod_ids) {
        for (const Item& item : state.items) {
            if (item.missing || item.kind != core::ContentKind::mod || !contains(item.mod_ids, id)) continue;
            CompatibilityIssue issue =
                new_compatibility_issue("duplicate", inspection.name, "", item.version);
            issue.other = item.name;
            issue.dependency = id;
            return issue;
        }
    }
    return std::nullopt;
}

}  // namespace

core::Result<std::vector<ArchiveInspection>> inspect_content_files_task(
    std::shared_ptr<core::Backend> backend, std::string_view instance_id,
    const std::vector<std::string>& paths) {
    const core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(backend, instance_id));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*backend, instance_id));
    const State state = PELLIX_TRY(scan_content_inventory(*backend, instance_id));

    std::vector<ArchiveInspection> inspections;
    inspections.reserve(paths.size());
    for (const std::string& path : paths)
        inspections.push_back(PELLIX_TRY(inspect_content_archive(path, instance)));

    // What the mods may depend on besides the instance: enabled installed mods and the files offered.
    std::set<std::string, std::less<>> available;
    for (const Item& item : state.items)
        if (item.enabled && !item.missing && item.kind == core::ContentKind::mod)
            available.insert(item.mod_ids.begin(), item.mod_ids.end());
    for (const ArchiveInspection& inspection : inspections)
        available.insert(inspection.mod_ids.begin(), inspection.mod_ids.end());
    const std::vector<std::string> provided = instance_provided_ids(instance);

    for (ArchiveInspection& inspection : inspections) {
        if (inspection.issue || inspection.kind != core::ContentKind::mod) continue;
        std::optional<CompatibilityIssue> issue = dependency_issue(inspection, instance, provided, available);
        if (!issue) issue = duplicate_issue(inspection, state);
        if (!issue) continue;
        inspection.issue = std::move(*issue);
        inspection.compatibility = "incompatible";
    }
    return inspections;
}

}  // namespace pellix::content
