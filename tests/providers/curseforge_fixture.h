#pragma once

// A loopback CurseForge API (api.curseforge.com) and a loopback CurseForge proxy
// (cf-proxy.pellix.test), each answering from its own table of canned answers and recording every
// request with its raw query and its x-api-key header. The backend reads its environment from a
// table the test fills, never from the process.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "net/endpoints.h"
#include "net/shared_clients.h"
#include "providers/provider_access.h"
#include "support/fake_clock.h"
#include "support/pack_instance.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::testing {

using nlohmann::json;

inline constexpr std::string_view kProxyHost = "cf-proxy.pellix.test";
inline constexpr std::string_view kProxyOrigin = "https://cf-proxy.pellix.test/";

struct SeenCurseForgeRequest {
    std::string path;
    std::string query;  // raw
    std::optional<std::string> api_key;
};

struct CannedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

// One CurseForge-shaped service: GET answers by path (below the origin, e.g. "/v1/mods/12"). A path
// may also be answered by a function of the raw query. Anything else is 404.
class FakeCurseForgeService {
  public:
    explicit FakeCurseForgeService(std::string host) : server_({std::move(host)}) {
        server_.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::string query;
            if (const auto mark = req.target.find('?'); mark != std::string::npos)
                query = req.target.substr(mark + 1);
            CannedAnswer answer{404, R"({"error":"not found"})"};
            std::function<CannedAnswer(const httplib::Request&)> handler;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({req.path, query,
                                 req.has_header("x-api-key")
                                     ? std::optional<std::string>(req.get_header_value("x-api-key"))
                                     : std::nullopt});
                if (auto paged = paged_.find(req.path); paged != paged_.end())
                    handler = paged->second;
                else if (auto fixed = fixed_.find(req.path); fixed != fixed_.end())
                    answer = fixed->second;
            }
            // A handler may take its time; the tables stay readable meanwhile.
            if (handler) answer = handler(req);
            res.status = answer.status;
            res.set_content(answer.body, answer.content_type);
        });
        server_.start();
    }

    void set(const std::string& path, const json& body, int status = 200) {
        std::lock_guard lock(mutex_);
        fixed_[path] = {status, body.dump()};
    }
    void set_raw(const std::string& path, CannedAnswer answer) {
        std::lock_guard lock(mutex_);
        fixed_[path] = std::move(answer);
    }
    void on(const std::string& path, std::function<CannedAnswer(const httplib::Request&)> handler) {
        std::lock_guard lock(mutex_);
        paged_[path] = std::move(handler);
    }

    std::vector<SeenCurseForgeRequest> requests() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t count() const { return requests().size(); }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

    const TestHttpsServer& server() const { return server_; }

  private:
    TestHttpsServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, CannedAnswer> fixed_;
    std::map<std::string, std::function<CannedAnswer(const httplib::Request&)>> paged_;
    std::vector<SeenCurseForgeRequest> seen_;
};

// The environment the backend sees; safe to change from the test while requests run.
class TestEnvironment {
  public:
    void set(std::string name, std::string value) {
        std::lock_guard lock(mutex_);
        values_[std::move(name)] = std::move(value);
    }
    void unset(const std::string& name) {
        std::lock_guard lock(mutex_);
        values_.erase(name);
    }
    std::optional<std::string> get(std::string_view name) const {
        std::lock_guard lock(mutex_);
        const auto found = values_.find(std::string(name));
        return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

// A backend on a test network reaching both services, with one Fabric instance "pack" on 1.20.1,
// the fake clock and a recording event sink. The built-in proxy is none unless a test names one.
struct CurseForgeBackend {
    TempDir dir;
    FakeCurseForgeService api{"api.curseforge.com"};
    FakeCurseForgeService proxy{std::string(kProxyHost)};
    TestEnvironment environment;
    FakeClock clock;
    RecordingEventSink events;
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    net::Endpoints endpoints = no_builtin_proxy();
    std::shared_ptr<core::Backend> backend = open();
    core::Instance instance = add_instance("pack", "1.20.1", "fabric");

    providers::ProviderAccess access() const {
        providers::ProviderAccess access;
        access.endpoints = &endpoints;
        return access;
    }

    std::shared_ptr<core::Backend> open() {
        network->map(api.server());
        network->map(proxy.server());
        core::BackendOptions options;
        options.data_dir = dir / "data";
        options.clock = &clock;
        options.events = &events;
        options.environment = [this](std::string_view name) { return environment.get(name); };
        net::use_http_clients(options, network);
        auto created = core::Backend::create(std::move(options));
        EXPECT_TRUE(created.has_value()) << created.error().message;
        return created ? *created : nullptr;
    }

    core::Instance add_instance(std::string_view id, std::string_view minecraft, std::string_view loader) {
        return testing::save_pack_instance(*backend, id, minecraft, loader);
    }

    std::filesystem::path instance_folder() const { return dir / "data/instances/pack"; }

    static net::Endpoints no_builtin_proxy() {
        net::Endpoints endpoints;
        endpoints.curseforge_proxy.clear();
        return endpoints;
    }
};

}  // namespace pellix::testing
