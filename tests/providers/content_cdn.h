#pragma once

// A loopback CDN for the content install tests (cdn.modrinth.com with the test authority) serving
// real jar and zip bytes built by the test, with every request counted, and the helpers that build
// those archives and publish them as Modrinth versions.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/hash.h"
#include "providers/modrinth_fixture.h"
#include "support/digest.h"
#include "support/mod_jars.h"
#include "support/test_network.h"
#include "support/zip_writer.h"

namespace pellix::testing {

class FakeCdn {
  public:
    FakeCdn() {
        server_.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::function<void()> on_request;
            std::string body;
            bool found = false;
            {
                std::lock_guard lock(mutex_);
                ++hits_[req.path];
                ++total_;
                on_request = on_request_;
                if (auto file = files_.find(req.path); file != files_.end()) {
                    body = file->second;
                    found = true;
                }
            }
            if (on_request) on_request();
            if (!found) {
                res.status = 404;
                return;
            }
            res.set_content(body, "application/java-archive");
        });
        // One request per connection: the download engine keeps its connections open, and the
        // server would otherwise wait out its keep-alive time when the test ends.
        server_.server().set_keep_alive_max_count(1);
        server_.start();
    }

    // Serves `bytes` at https://cdn.modrinth.com<path> and returns that address.
    std::string put(const std::string& path, std::string bytes) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(bytes);
        return "https://cdn.modrinth.com" + path;
    }
    // Runs before every answer, outside the lock.
    void on_request(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        on_request_ = std::move(hook);
    }
    int hits(const std::string& path) const {
        std::lock_guard lock(mutex_);
        const auto found = hits_.find(path);
        return found == hits_.end() ? 0 : found->second;
    }
    int total() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    const TestHttpsServer& server() const { return server_; }

  private:
    TestHttpsServer server_{{"cdn.modrinth.com"}};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, int> hits_;
    int total_ = 0;
    std::function<void()> on_request_;
};

// A resource pack zip.
inline std::string resource_pack_zip() {
    return make_zip({{"pack.mcmeta", R"({"pack": {"pack_format": 15, "description": "Pack"}})"},
                     {"assets/minecraft/lang/en_us.json", "{}"}});
}

// The API and the CDN of one test, over one backend.
struct ContentProviders : ModrinthBackend {
    FakeCdn cdn;

    ContentProviders() { network->map(cdn.server()); }

    // A Modrinth mod project with one release version whose single file is `bytes`, served by the
    // CDN; `dependencies` are the version's dependency records.
    nlohmann::json publish_mod(const std::string& project, const std::string& version,
                               const std::string& bytes,
                               nlohmann::json dependencies = nlohmann::json::array(),
                               std::string_view project_type = "mod") {
        if (!known_projects_.contains(project)) {
            api.add_project({{"id", project},
                             {"slug", project + "-slug"},
                             {"title", "Project " + project},
                             {"project_type", project_type},
                             {"client_side", "required"},
                             {"loaders", {"fabric"}}});
            known_projects_.insert(project);
        }
        const std::string filename = fmt::format("{}-{}.jar", project, version);
        const std::string url = cdn.put(fmt::format("/data/{}/{}/{}", project, version, filename), bytes);
        nlohmann::json record = {
            {"id", version},
            {"project_id", project},
            {"name", version},
            {"version_number", version},
            {"version_type", "release"},
            {"game_versions", {"1.20.1"}},
            {"loaders", {"fabric"}},
            {"date_published", "2024-01-0" + std::to_string(++published_) + "T00:00:00Z"},
            {"dependencies", std::move(dependencies)},
            {"files",
             {{{"url", url},
               {"filename", filename},
               {"size", bytes.size()},
               {"primary", true},
               {"hashes", {{"sha512", sha512_of(bytes)}, {"sha1", std::string(40, 'a')}}}}}}};
        api.add_version(record);
        return record;
    }

    static nlohmann::json requires_project(const std::string& project) {
        return {{"project_id", project}, {"dependency_type", "required"}};
    }

  private:
    std::set<std::string> known_projects_;
    int published_ = 0;
};

}  // namespace pellix::testing
