/*
 * Flattens the items of all plans into one list, settles which of them will be active, and then
 * holds each item against the whole list and the installed content. The active flags are complete
 * before any comparison, because an item also reads the flags of items further down the list. For
 * each item the version agreement comes first and its own conflict records second, and the first
 * disagreement ends the check.
 */
#include "providers/dependency_agreement.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "content/compatibility.h"
#include "core/json_members.h"
#include "core/provider.h"

namespace pellix::providers {

namespace {

using nlohmann::json;

struct Entry {
    const ContentPlanItem* item;
    // Set for data packs only. The same data pack may therefore be planned at different versions
    // for two worlds, while a mod is compared across plans whatever their worlds are.
    std::optional<std::string> world;
    bool active = true;
};

// The closing slash keeps worlds apart: "saves/A/datapacks/" is no prefix of a path under
// "saves/AB/datapacks/".
std::string world_prefix(const std::string& world) {
    return "saves/" + world + "/datapacks/";
}

// `installed` is what `item` updates: same provider and project, and a data pack only in the
// planned world.
bool updates(const ContentPlanItem& item, const std::optional<std::string>& world,
             const content::Item& installed) {
    if (installed.provider != core::provider_name(item.provider) || installed.project != item.project)
        return false;
    if (installed.kind != core::ContentKind::datapack) return true;
    // Without a planned world a data pack updates nothing.
    return world && installed.path.starts_with(world_prefix(*world));
}

bool is_active(const Entry& entry, std::span<const content::Item> installed) {
    if (entry.item->required) return true;
    // The first installed item that matches decides, so a second copy of the same project has no
    // say.
    for (const content::Item& candidate : installed)
        if (updates(*entry.item, entry.world, candidate)) return candidate.enabled;
    return true;
}

}  // namespace

core::Result<void> check_dependency_versions(std::span<const ContentPlan> plans,
                                             std::span<const content::Item> installed) {
    std::vector<Entry> entries;
    for (const ContentPlan& plan : plans)
        for (const ContentPlanItem& item : plan.items)
            entries.push_back({&item, item.kind == core::ContentKind::datapack ? plan.world : std::nullopt});
    for (Entry& entry : entries)
        entry.active = is_active(entry, installed);

    for (const Entry& entry : entries) {
        const ContentPlanItem& item = *entry.item;
        for (const Entry& other : entries) {
            const ContentPlanItem& planned = *other.item;
            // An item also meets itself here and passes because the versions are equal. Inactive
            // items take part too, since the active test comes later: project P at version 1 in
            // one plan and 2 in another is refused even if the installed P is disabled.
            if (planned.provider != item.provider || planned.project != item.project ||
                planned.kind != item.kind || other.world != entry.world || planned.version == item.version)
                continue;
            content::CompatibilityIssue issue = content::new_compatibility_issue(
                "dependency_version", item.name, item.number, planned.number);
            issue.dependency = item.project;
            issue.other = planned.name;
            return std::unexpected(content::compatibility_error(core::codes::kDependency, issue));
        }
        if (!entry.active) continue;

        for (const json& conflict : item.conflicts) {
            if (!conflict.is_object()) continue;
            const auto project = core::json_optional_text(conflict, "project_id");
            const auto version = core::json_optional_text(conflict, "version_id");
            if (!project && !version) continue;

            for (const Entry& other : entries) {
                const ContentPlanItem& planned = *other.item;
                // When a record gives both ids, both must match: one naming P at v2 lets P at v1
                // through.
                if (planned.provider != item.provider || (project && planned.project != *project) ||
                    (version && planned.version != *version) || !other.active)
                    continue;
                return std::unexpected(dependency_conflict_error(item.name, planned.name, planned.number));
            }
            for (const content::Item& present : installed) {
                if (!present.enabled || present.missing ||
                    present.provider != core::provider_name(item.provider))
                    continue;
                // An installed item without a project differs from any project named, so it can
                // only match a record that gives just a version.
                if ((project && present.project != project) ||
                    (version && present.provider_version != version))
                    continue;
                // updates() needs equal projects, so no planned item can replace this one and the
                // conflict stands.
                if (!present.project)
                    return std::unexpected(
                        dependency_conflict_error(item.name, present.name, present.version));
                // Content that a planned item updates does not stay at its present version, and
                // the loop above has already compared the planned one.
                const bool replaced = std::ranges::any_of(entries, [&](const Entry& replacing) {
                    return updates(*replacing.item, replacing.world, present);
                });
                if (replaced) continue;
                return std::unexpected(dependency_conflict_error(item.name, present.name, present.version));
            }
        }
    }
    return {};
}

}  // namespace pellix::providers
