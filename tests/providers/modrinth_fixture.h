/*
 * Two layers work together here: FakeModrinth answers HTTP requests from tables that a test fills,
 * and ModrinthBackend wires a backend and one instance to it. Requests arrive on the server's
 * threads while the test thread fills tables and reads the record, so both sides go through one
 * mutex. Answers are picked in a fixed order: throttling, fixed answers, the lookup function, then
 * the tables, with 404 when nothing matches. Tables can be changed between calls of the code under
 * test.
 */
#pragma once

// A loopback Modrinth API for the provider tests: projects, versions and version lists held as JSON
// and served under api.modrinth.com/v2 with the test authority, every request recorded. The backend
// runs on a test network that maps the API host to it, with the real clock (the tests shorten the
// pauses between attempts instead).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "net/shared_clients.h"
#include "providers/provider_access.h"
#include "support/pack_instance.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::testing {

using nlohmann::json;

// One request as it arrived. The path keeps its /v2/ prefix and excludes the query, unlike the
// keys of set_answer.
struct SeenRequest {
    std::string method;
    std::string path;
    std::string query;  // the raw query text
    std::string user_agent;
    std::string body;
};

class FakeModrinth {
  public:
    // The handlers are registered before the server starts, so no request can arrive ahead of
    // them. POST is accepted for version_files alone; a POST elsewhere matches no handler and is
    // not recorded.
    FakeModrinth() {
        server_.server().Get(
            R"(/v2/(.*))", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        server_.server().Post("/v2/version_files", [this](const httplib::Request& req,
                                                          httplib::Response& res) { answer(req, res); });
        server_.start();
    }

    // A project under its id and, when given, its slug.
    void add_project(const json& project) {
        // The slug entry is a second copy of the same record. Adding a project again replaces it
        // under the keys it names now; an older slug would still be served.
        std::lock_guard lock(mutex_);
        projects_[project.at("id").get<std::string>()] = project;
        if (project.contains("slug")) projects_[project.at("slug").get<std::string>()] = project;
    }
    // A version, also listed among its project's versions (in the order added).
    void add_version(const json& version) {
        std::lock_guard lock(mutex_);
        // Adding the same id twice replaces the single version but appends to the list, so the
        // project would then list both.
        versions_[version.at("id").get<std::string>()] = version;
        listed_[version.at("project_id").get<std::string>()].push_back(version);
    }
    // The answer of GET <path> (below /v2/), replacing what the tables would give.
    void set_answer(const std::string& path, int status, std::string body) {
        // The key is the path alone, without method or query, so "project/P/version" answers for
        // any game_versions value.
        std::lock_guard lock(mutex_);
        fixed_[path] = {status, std::move(body)};
    }
    // The next `count` requests of any path are answered 429.
    void throttle(int count) { throttled_ = count; }
    // The version_files lookup answers with this function of the request body.
    void on_lookup(std::function<std::pair<int, json>(const json& body)> handler) {
        // The function runs while the mutex is held. It must not call members that lock it, such
        // as requests() or add_version(), because std::mutex is not recursive.
        std::lock_guard lock(mutex_);
        lookup_ = std::move(handler);
    }

    std::vector<SeenRequest> requests() const {
        // Returns a copy made under the lock, so the caller can walk it while further requests
        // come in.
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::size_t request_count() const { return requests().size(); }
    // Compares the whole recorded path, so the argument needs its prefix, as in
    // "/v2/version_files".
    std::size_t requests_for(std::string_view path) const {
        std::size_t count = 0;
        for (const SeenRequest& seen : requests())
            count += seen.path == path;
        return count;
    }

    const TestHttpsServer& server() const { return server_; }

  private:
    // Handles both routes under one lock, from recording to answer, so requests are served one at
    // a time and the record follows the order in which they took the lock.
    void answer(const httplib::Request& req, httplib::Response& res) {
        std::string query;
        if (const auto mark = req.target.find('?'); mark != std::string::npos)
            query = req.target.substr(mark + 1);
        std::lock_guard lock(mutex_);
        // Recorded before the throttle check, so refused attempts count too: throttle(2) and one
        // retried call give a count of 3.
        seen_.push_back({req.method, req.path, query, req.get_header_value("User-Agent"), req.body});
        if (throttled_ > 0) {
            --throttled_;
            res.status = 429;
            res.set_content(R"({"error":"ratelimited"})", "application/json");
            return;
        }
        // Both routes guarantee the prefix, so cutting four characters cannot run past the end.
        // "/v2/project/P/version" becomes "project/P/version".
        const std::string path = req.path.substr(std::string_view("/v2/").size());
        if (auto fixed = fixed_.find(path); fixed != fixed_.end()) {
            res.status = fixed->second.first;
            res.set_content(fixed->second.second, "application/json");
            return;
        }
        if (req.method == "POST" && lookup_) {
            auto [status, body] = lookup_(json::parse(req.body));
            res.status = status;
            res.set_content(body.dump(), "application/json");
            return;
        }
        // The parts are views into path, which therefore has to stay alive and unchanged until the
        // answer is chosen.
        const std::vector<std::string_view> parts = split(path);
        const json* found = nullptr;
        // Declared out here because found may point to it after the branch has ended.
        json list;
        if (parts.size() == 2 && parts[0] == "project") {
            found = find(projects_, parts[1]);
        } else if (parts.size() == 3 && parts[0] == "project" && parts[2] == "version") {
            if (const json* project = find(projects_, parts[1])) {
                list = json::array();
                // Lists are kept by project id, so a request by slug goes through the project
                // record first. The subscript creates an empty list for a project without
                // versions, which is answered with [] and not 404.
                for (const json& version : listed_[project->at("id").get<std::string>()])
                    list.push_back(version);
                found = &list;
            }
        } else if (parts.size() == 2 && parts[0] == "version") {
            found = find(versions_, parts[1]);
        }
        if (found == nullptr) {
            res.status = 404;
            res.set_content(R"({"error":"not_found"})", "application/json");
            return;
        }
        res.set_content(found->dump(), "application/json");
    }

    // The pointer refers into the table itself; it is used only while answer() holds the lock.
    static const json* find(const std::map<std::string, json>& table, std::string_view key) {
        const auto found = table.find(std::string(key));
        return found == table.end() ? nullptr : &found->second;
    }

    // Empty parts are kept: "project/" gives "project" and an empty string. The result has at
    // least one part, even for an empty path.
    static std::vector<std::string_view> split(std::string_view path) {
        std::vector<std::string_view> parts;
        while (true) {
            const auto slash = path.find('/');
            parts.push_back(path.substr(0, slash));
            if (slash == std::string_view::npos) return parts;
            path.remove_prefix(slash + 1);
        }
    }

    TestHttpsServer server_{{"api.modrinth.com"}};
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, json> projects_;
    std::map<std::string, json> versions_;
    std::map<std::string, std::vector<json>> listed_;
    std::map<std::string, std::pair<int, std::string>> fixed_;
    std::function<std::pair<int, json>(const json&)> lookup_;
    // Atomic because throttle() sets it without taking the mutex that answer() holds while
    // counting down.
    std::atomic<int> throttled_{0};
    std::vector<SeenRequest> seen_;
};

// A backend whose network reaches the fake API, with one Fabric instance "pack" on 1.20.1.
struct ModrinthBackend {
    // The order of these members matters, since they are initialised from top to bottom: open()
    // needs the directory, the API and the network, and add_instance() needs the backend.
    TempDir dir;
    FakeModrinth api;
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    std::shared_ptr<core::Backend> backend = open();
    core::Instance instance = add_instance("pack", "1.20.1", "fabric");
    providers::ProviderAccess access = short_pauses();

    std::shared_ptr<core::Backend> open() {
        // The API host is mapped before the network is handed to the backend's HTTP clients.
        network->map(api.server());
        core::BackendOptions options;
        options.data_dir = dir / "data";
        net::use_http_clients(options, network);
        auto created = core::Backend::create(std::move(options));
        EXPECT_TRUE(created.has_value()) << created.error().message;
        return created ? *created : nullptr;
    }

    core::Instance add_instance(std::string_view id, std::string_view minecraft, std::string_view loader) {
        return testing::save_pack_instance(*backend, id, minecraft, loader);
    }

    // Fixed to "pack"; it does not follow when a test assigns another instance.
    std::filesystem::path instance_folder() const { return dir / "data/instances/pack"; }

    static providers::ProviderAccess short_pauses() {
        providers::ProviderAccess access;
        // Two pauses mean up to three attempts, and a fully throttled call waits about 15 ms.
        access.retry_pauses = {std::chrono::milliseconds(5), std::chrono::milliseconds(10)};
        return access;
    }
};

}  // namespace pellix::testing
