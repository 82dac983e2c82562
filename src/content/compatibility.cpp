/*
 * Decides whether the items a change makes active can run in the instance, and describes the first
 * obstacle as an error. newly_active() picks the items to judge; three passes then look at their
 * loader, at mod ids shared with other active mods, and at their dependencies. Items that were
 * active before and are not staged are not judged again, but they still count as conflicting mods
 * or as providers of a dependency. Each obstacle becomes a CompatibilityIssue, which
 * compatibility_error() turns into a readable message plus the same fields as JSON context.
 */
#include "content/compatibility.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/instance_registry.h"

namespace pellix::content {

namespace {

// The reason decides what the other fields mean. For "duplicate", `actual` is the other mod's
// version and `dependency` the shared mod id, so name A, other B, actual 1.2 and dependency foo
// give "A conflicts with B 1.2 (foo)". A reason not listed gets the general sentence at the end.
std::string issue_message(const CompatibilityIssue& issue) {
    const std::string_view reason = issue.reason;
    if (reason == "loader" || reason == "minecraft" || reason == "loader_version")
        return fmt::format("{} requires {}; this instance uses {}", issue.name, issue.required, issue.actual);
    if (reason == "conflict" || reason == "duplicate")
        return fmt::format("{} conflicts with {} {} ({})", issue.name, issue.other, issue.actual,
                           issue.dependency);
    if (reason == "server_only")
        return fmt::format("{} is a server-only mod and cannot run in this client instance", issue.name);
    if (reason == "dependency_missing")
        return fmt::format("{} requires {} {}; this dependency is not installed or enabled", issue.name,
                           issue.dependency, issue.required);
    if (reason == "dependency_version")
        return fmt::format("{} requires {} {}; installed: {} {}", issue.name, issue.dependency,
                           issue.required, issue.other, issue.actual);
    return fmt::format("{}: required {}; actual {}", issue.name, issue.required, issue.actual);
}

// An enabled item whose file is missing is not active, so it neither conflicts with a mod nor
// satisfies a dependency.
bool is_active(const Item& item) {
    return item.enabled && !item.missing;
}

// Whether an instance with this loader runs a mod built for `mod_loader`.
bool loader_runs(std::string_view instance_loader, std::string_view mod_loader) {
    return instance_loader == mod_loader || (instance_loader == "quilt" && mod_loader == "fabric");
}

// Two items without a project are not the same project, and equal project ids from different
// providers do not match either.
bool same_project(const Item& a, const Item& b) {
    return a.project && b.project && *a.project == *b.project && a.provider == b.provider;
}

// The items of the result that the change makes active, in result order.
std::vector<const Item*> newly_active(std::span<const Item> current, std::span<const Item> resulting,
                                      std::span<const StagedContentFile> staged) {
    // The pointers refer into `resulting`, which must outlive them. The duplicate check also
    // relies on this to recognize an item by its address.
    std::vector<const Item*> out;
    for (const Item& item : resulting) {
        if (!is_active(item)) continue;
        // A staged item counts even if it was active before, because its file is being replaced
        // and the new one may have other needs.
        const bool staged_item = std::ranges::any_of(
            staged, [&](const StagedContentFile& file) { return file.item.id == item.id; });
        const bool was_active = std::ranges::any_of(
            current, [&](const Item& old) { return old.id == item.id && is_active(old); });
        if (staged_item || !was_active) out.push_back(&item);
    }
    return out;
}

}  // namespace

// `dependency` and `other` are left for the caller to fill in where the reason uses them.
CompatibilityIssue new_compatibility_issue(std::string reason, std::string name, std::string required,
                                           std::string actual) {
    CompatibilityIssue issue;
    issue.reason = std::move(reason);
    issue.name = std::move(name);
    issue.required = std::move(required);
    issue.actual = std::move(actual);
    return issue;
}

core::BackendError compatibility_error(std::string_view code, const CompatibilityIssue& issue) {
    core::BackendError error(code, issue_message(issue));
    error.context = nlohmann::json{
        {"reason", issue.reason},         {"name", issue.name},
        {"required", issue.required},     {"actual", issue.actual},
        {"dependency", issue.dependency}, {"other", issue.other},
    };
    return error;
}

core::Result<void> check_content_compatibility(core::Backend& backend, std::string_view instance_id,
                                               std::span<const Item> current, std::span<const Item> resulting,
                                               std::span<const StagedContentFile> staged) {
    const std::vector<const Item*> added = newly_active(current, resulting, staged);
    // A change that only disables or removes items ends here, without loading the instance record.
    if (added.empty()) return {};
    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, instance_id));

    // Each pass covers all added items before the next begins, so a wrong loader on the second
    // item is reported ahead of a missing dependency of the first. A mod that names no loader is
    // let through.
    for (const Item* item : added) {
        if (item->kind != core::ContentKind::mod || !item->loader ||
            loader_runs(instance.loader, *item->loader))
            continue;
        return std::unexpected(compatibility_error(
            core::codes::kContentIncompatible,
            new_compatibility_issue("loader", item->name, *item->loader, instance.loader)));
    }
    for (const Item* item : added) {
        if (item->kind != core::ContentKind::mod) continue;
        for (const Item& other : resulting) {
            // Skips the item itself and other items of its project, so two versions of one project
            // are not reported as duplicates here.
            if (&other == item || other.kind != core::ContentKind::mod || !is_active(other) ||
                same_project(*item, other))
                continue;
            const auto shared = std::ranges::find_if(item->mod_ids, [&](const std::string& id) {
                return std::ranges::find(other.mod_ids, id) != other.mod_ids.end();
            });
            if (shared == item->mod_ids.end()) continue;
            CompatibilityIssue issue = new_compatibility_issue("duplicate", item->name, "", other.version);
            issue.dependency = *shared;
            issue.other = other.name;
            return std::unexpected(compatibility_error(core::codes::kContentDuplicate, issue));
        }
    }
    for (const Item* item : added) {
        for (const std::string& project : item->dependencies) {
            // Compares the project alone, not the provider. An item without a project never
            // matches.
            const auto provides = [&](const Item& other) { return other.project == project; };
            if (std::ranges::any_of(resulting,
                                    [&](const Item& other) { return is_active(other) && provides(other); }))
                continue;
            // Name the dependency by the item that would provide it when one is tracked but inactive.
            const auto known = std::ranges::find_if(resulting, provides);
            CompatibilityIssue issue =
                new_compatibility_issue("dependency_missing", item->name, "any version", "");
            // With no tracked item for the project, the message falls back to the raw project id.
            issue.dependency = known != resulting.end() ? known->name : project;
            return std::unexpected(compatibility_error(core::codes::kDependency, issue));
        }
    }
    return {};
}

}  // namespace pellix::content
