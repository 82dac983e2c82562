/*
 * Refreshes the update marks of an instance's content while holding its busy mark. The hash lookup
 * supplies the state, a loop collects one answer per item in a separate list, and only a complete
 * list is put into the state, which is then written and returned.
 */
#include "commands/content_update_commands.h"

#include <algorithm>
#include <utility>

#include "content/state.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/provider.h"
#include "providers/content_versions.h"
#include "providers/modrinth/modrinth_content.h"

namespace pellix::commands {

namespace {

// The id of the best version of a list, when it has one.
std::optional<std::string> best_version_id(const std::vector<nlohmann::json>& versions) {
    // Only the first entry counts, as the list comes best first. If it is no object or has no text
    // `id`, there is no answer and later entries are not tried.
    if (versions.empty()) return std::nullopt;
    const nlohmann::json& best = versions.front();
    if (!best.is_object()) return std::nullopt;
    const auto id = best.find("id");
    if (id == best.end() || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

}  // namespace

core::Result<nlohmann::ordered_json> content_updates(CommandServices& services,
                                                     const ContentUpdatesArgs& args) {
    const std::string& id = args.id;
    const bool beta = args.beta;
    const std::optional<std::vector<std::string>>& allowed = args.allowed_providers;
    core::Backend& backend = *services.backend;
    // Held until the function returns, so the lookup, the provider requests and the final write
    // happen under one mark.
    const core::InstanceBusyGuard busy = PELLIX_TRY(core::mark_instance_busy(services.backend, id));
    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, id));
    const std::filesystem::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    providers::ProviderAccess access;
    access.endpoints = services.options.endpoints;
    content::State state = PELLIX_TRY(providers::modrinth::lookup_content_hashes(backend, access, id));

    // Kept apart from state.items because list_content_versions is given those items on each round
    // and must not see them half updated. Entry i belongs to item i, so every path that stays in
    // the loop adds exactly one entry.
    std::vector<std::optional<std::string>> updates;
    updates.reserve(state.items.size());
    for (const content::Item& item : state.items) {
        // Without a list every provider passes; with an empty list none does.
        if (allowed && std::ranges::find(*allowed, item.provider) == allowed->end()) {
            updates.emplace_back();
            continue;
        }
        if (!item.project) {
            updates.push_back(item.update);
            continue;
        }
        const auto versions = PELLIX_TRY(providers::list_content_versions(
            core::parse_provider(item.provider), *item.project, core::project_kind(item.kind.value()),
            backend, access, instance, beta, state.items));
        std::optional<std::string> best = best_version_id(versions);
        // With "b" installed and "b" listed first, nothing is stored; with "a" installed, "b" is.
        if (best && item.provider_version == best) best.reset();
        updates.push_back(std::move(best));
    }
    for (std::size_t i = 0; i < updates.size(); ++i)
        state.items[i].update = std::move(updates[i]);
    PELLIX_TRY(content::write_content_state(folder, state));
    return content::content_state_to_json(state);
}

}  // namespace pellix::commands
