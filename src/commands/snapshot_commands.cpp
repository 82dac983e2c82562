#include "commands/snapshot_commands.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "accounts/microsoft.h"
#include "core/instance_registry.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/tasks.h"
#include "launch/server_history.h"
#include "platform/memory.h"
#include "providers/curseforge/curseforge_api.h"

namespace pellix::commands {

namespace {

constexpr std::string_view kCurseforgeRequirement = "CurseForge service is not connected in this build";

// Instance id -> whether a stop was asked for, for every game that still runs.
std::map<std::string, bool> running_games(core::Backend& backend) {
    std::map<std::string, bool> out;
    const auto games = backend.running_games.lock();
    for (const auto& [id, game] : *games)
        out.emplace(id, game.stop_requested && game.stop_requested->load());
    return out;
}

std::set<std::string> busy_keys(core::Backend& backend) {
    std::set<std::string> out;
    const auto busy = backend.busy_instances.lock();
    for (const auto& [key, flag] : *busy)
        out.insert(key);
    return out;
}

// CurseForge counts as configured when its proxy answers healthy or, without a proxy, when an API key
// is set; a local-only snapshot asks nothing and says no. Microsoft sign-in is configured when an
// application id is in use (the environment's or the build's); without one it says what it needs.
nlohmann::json provider_states(core::Backend& backend, const net::Endpoints& endpoints, bool local_only) {
    const nlohmann::json configured = {{"configured", true}};
    const bool curseforge =
        !local_only && pellix::providers::curseforge::curseforge_usable(backend, endpoints);
    nlohmann::json microsoft = configured;
    if (!accounts::microsoft_client_id(backend))
        microsoft = {{"configured", false}, {"requirement", accounts::kMicrosoftRequirement}};
    return {{"curseforge", {{"configured", curseforge}, {"requirement", kCurseforgeRequirement}}},
            {"elyby", configured},
            {"local", configured},
            {"microsoft", std::move(microsoft)}};
}

}  // namespace

core::Result<nlohmann::json> build_backend_snapshot(core::Backend& backend, bool local_only,
                                                    const net::Endpoints& endpoints) {
    std::vector<core::Instance> instances = PELLIX_TRY(core::list_instances(backend));
    // Joins made before the output monitor saw them, from the stored logs, once per instance a run.
    for (core::Instance& instance : instances)
        if (!instance.last_server && instance.status != "unavailable")
            if (auto join = launch::backfill_last_server(backend, instance)) instance.last_server = *join;
    core::Store store;
    {
        const auto state = backend.state.lock();
        store = *state;
    }
    const auto games = running_games(backend);
    const auto busy = busy_keys(backend);
    for (core::Instance& instance : instances) {
        if (const auto game = games.find(instance.id); game != games.end())
            instance.status = game->second ? "stopping" : "running";
        else if (busy.contains(instance.id))
            instance.status = "preparing";
    }

    nlohmann::json accounts = nlohmann::json::array();
    for (const auto& account : store.accounts)
        accounts.push_back(nlohmann::json(core::account_to_json(account)));
    nlohmann::json activity = nlohmann::json::array();
    for (const auto& entry : store.activity)
        activity.push_back(nlohmann::json(core::activity_to_json(entry)));
    const auto memory = platform::total_physical_memory();

    nlohmann::json tasks = nlohmann::json::array();
    {
        const auto registry = backend.tasks.lock();
        for (const auto& [id, entry] : *registry)
            tasks.push_back(nlohmann::json::parse(core::serialize_task(entry.task)));
    }
    return nlohmann::json{
        {"accounts", std::move(accounts)},
        {"activity", std::move(activity)},
        {"data_folder", backend.data_dir.string()},
        {"instances", core::instances_to_json(instances)},
        {"physical_memory_mb", memory ? nlohmann::json(*memory >> 20) : nlohmann::json(nullptr)},
        {"providers", provider_states(backend, endpoints, local_only)},
        {"settings", nlohmann::json(core::settings_to_json(store.settings))},
        {"tasks", std::move(tasks)},
    };
}

core::Result<nlohmann::json> backend_snapshot(CommandServices& services, const BackendSnapshotArgs& args) {
    return build_backend_snapshot(*services.backend, args.local_only.value_or(false),
                                  *services.options.endpoints);
}

}  // namespace pellix::commands
