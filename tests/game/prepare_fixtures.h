#pragma once

// A loopback mirror of the publisher's, Fabric's, Quilt's and Forge's hosts for the preparation
// tests, and a backend whose clients reach it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "game/prepare.h"
#include "net/download_test_support.h"
#include "net/shared_clients.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::testing {

inline const std::vector<std::string>& mirror_hosts() {
    static const std::vector<std::string> hosts{
        "piston-meta.mojang.com",   "piston-data.mojang.com",
        "libraries.minecraft.net",  "resources.download.minecraft.net",
        "meta.fabricmc.net",        "maven.fabricmc.net",
        "meta.quiltmc.org",         "maven.quiltmc.org",
        "maven.minecraftforge.net", "maven.neoforged.net"};
    return hosts;
}

// Serves registered bodies by path (whatever the host); counts every request. A hook registered for
// a path runs before that path is answered.
class Mirror {
  public:
    // `more_hosts` are answered besides the game and loader hosts.
    explicit Mirror(std::vector<std::string> more_hosts = {})
        : server_(std::make_unique<TestHttpsServer>(with_hosts(std::move(more_hosts)))) {
        // Each download batch opens its own connections while the last batch's ones idle in keep-alive.
        server_->server().new_task_queue = [] { return new httplib::ThreadPool(64); };
        server_->server().set_keep_alive_timeout(1);
        server_->server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            std::function<void()> hook;
            std::string body;
            bool found = false;
            {
                std::lock_guard lock(mutex_);
                if (auto it = hooks_.find(req.path); it != hooks_.end()) hook = it->second;
                if (auto it = files_.find(req.path); it != files_.end()) {
                    body = it->second;
                    found = true;
                }
            }
            if (hook) hook();
            if (!found) {
                res.status = 404;
                return;
            }
            res.set_content(body, "application/octet-stream");
        });
        server_->start();
    }

    // Serves `body` at `path` and returns the URL on `host`.
    std::string put(const std::string& host, const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(body);
        return "https://" + host + path;
    }
    void hook(const std::string& path, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        hooks_[path] = std::move(action);
    }
    // Takes the servers off the network: every later request fails to connect.
    void stop() { server_.reset(); }
    TestHttpsServer& server() { return *server_; }

    RequestLog log;

  private:
    static std::vector<std::string> with_hosts(std::vector<std::string> more) {
        std::vector<std::string> hosts = mirror_hosts();
        hosts.insert(hosts.end(), more.begin(), more.end());
        return hosts;
    }

    std::mutex mutex_;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::function<void()>> hooks_;
    std::unique_ptr<TestHttpsServer> server_;
};

// {sha1, size, url} of a served body.
inline nlohmann::json served(Mirror& mirror, const std::string& host, const std::string& path,
                             const std::string& body) {
    return {{"sha1", sha1_hex(body)}, {"size", body.size()}, {"url", mirror.put(host, path, body)}};
}

// A backend on the mirror's network, the services of a preparation, and one instance.
struct PrepareHarness {
    TempDir dir;
    Mirror mirror;
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    core::Runtime runtime;
    game::PreparationServices services{.downloads = {.runtime = runtime}};
    RecordingEventSink events;
    // The cancel flag of the next prepare().
    core::CancelFlag cancel;

    PrepareHarness() {
        network->map(mirror.server());
        core::BackendOptions options;
        options.data_dir = dir / "data";
        net::use_http_clients(options, network);
        auto created = core::Backend::create(std::move(options));
        if (!created) throw std::runtime_error(created.error().message);
        backend = std::move(*created);
        backend->state.lock()->settings.concurrency = 8;
        services.downloads.retry_pauses = {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        services.facts = platform::linux_os_facts("x86_64", "6.1.0");
    }

    std::filesystem::path cache() const { return backend->data_dir / "cache"; }

    core::Instance instance(const std::string& minecraft, const std::string& loader = "vanilla",
                            std::optional<std::string> loader_version = std::nullopt) const {
        core::Instance record;
        record.id = "survival";
        record.name = "Survival";
        record.minecraft = minecraft;
        record.loader = loader;
        record.loader_version = std::move(loader_version);
        return record;
    }

    std::filesystem::path instance_folder() const {
        auto folder = core::resolve_instance_dir(*backend, "survival");
        if (!folder) throw std::runtime_error(folder.error().message);
        return *folder;
    }

    core::Result<game::Prepared> prepare(const core::Instance& instance, bool repair = false) {
        std::filesystem::create_directories(instance_folder());
        auto context = core::make_untracked_context("prepare", cancel, &events);
        auto result = game::prepare_version(*backend, instance, context, repair, services);
        // Every operation has its own flag; a failed download sets the one it ran under.
        cancel = core::CancelFlag();
        return result;
    }
};

}  // namespace pellix::testing
