#pragma once

// The dispatcher over a backend that reaches a loopback Modrinth API with its CDN and a loopback
// CurseForge API, with one real Fabric 1.20.1 instance "pack". Files the Modrinth hash lookup
// should know go into `known` (SHA-512 → version record); every other hash is unknown.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "../providers/content_cdn.h"
#include "../providers/curseforge_fixture.h"
#include "dispatch_fixture.h"
#include "support/pack_instance.h"

namespace pellix::testing {

class ProviderContentTest : public CommandTest {
  protected:
    ProviderContentTest() {
        providers.network->map(curseforge.server());
        core::BackendOptions backend_options;
        backend_options.data_dir = data.path() / "Content";
        backend_options.events = &events;
        backend_options.credential_store = &credentials;
        backend_options.environment = [this](std::string_view name) { return environment.get(name); };
        net::use_http_clients(backend_options, providers.network);
        backend = core::Backend::create(std::move(backend_options)).value();
        endpoints.curseforge_proxy.clear();
        options.endpoints = &endpoints;
        dispatcher =
            std::make_unique<app::Dispatcher>(app::AppServices{shell, runtime, material, backend, &options});
        environment.set("PELLIX_CURSEFORGE_API_KEY", "key");

        providers.api.on_lookup([this](const nlohmann::json& body) {
            std::lock_guard lock(known_mutex);
            nlohmann::json answer = nlohmann::json::object();
            for (const nlohmann::json& hash : body.at("hashes"))
                if (auto found = known.find(hash.get<std::string>()); found != known.end())
                    answer[found->first] = found->second;
            return std::pair{200, answer};
        });

        testing::save_pack_instance(*backend, "pack", "1.20.1", "fabric");
    }

    std::filesystem::path folder() const { return backend->data_dir / "instances/pack"; }

    std::vector<std::string> activity_kinds() const {
        std::vector<std::string> kinds;
        for (const auto& entry : backend->state.lock()->activity)
            kinds.push_back(entry.kind);
        return kinds;
    }
    // The task as its last "activity-task" event showed it; null when none did.
    nlohmann::json last_task_event(std::string_view task_id) const {
        nlohmann::json last;
        for (const auto& event : events.named("activity-task"))
            if (const nlohmann::json task = event.json(); task.value("id", "") == task_id) last = task;
        return last;
    }
    std::size_t content_changes() const {
        std::size_t count = 0;
        for (const auto& event : events.named("content-changed"))
            count += event.json() == nlohmann::json{{"id", "pack"}};
        return count;
    }

    ContentProviders providers;
    FakeCurseForgeService curseforge{"api.curseforge.com"};
    TestEnvironment environment;
    net::Endpoints endpoints;
    std::mutex known_mutex;
    std::map<std::string, nlohmann::json> known;
};

}  // namespace pellix::testing
