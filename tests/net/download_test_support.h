#pragma once

// Shared by the download engine and CDN tests: a backend on a test network, a loopback HTTPS
// server that counts requests per path, and a progress recorder.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "core/backend.h"
#include "core/operation_progress.h"
#include "core/runtime.h"
#include "net/download_engine.h"
#include "net/shared_clients.h"
#include "support/digest.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::testing {

// Bytes that differ from file to file.
inline std::string pattern_bytes(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    std::uint32_t state = 2654435761u * (seed + 1);
    for (auto& c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

// Requests seen by a server: how many per path and when each arrived.
class RequestLog {
  public:
    void record(const std::string& path) {
        std::lock_guard lock(mutex_);
        counts_[path] += 1;
        times_[path].push_back(std::chrono::steady_clock::now());
    }
    int count(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = counts_.find(path);
        return it == counts_.end() ? 0 : it->second;
    }
    int total() const {
        std::lock_guard lock(mutex_);
        int sum = 0;
        for (const auto& [path, n] : counts_)
            sum += n;
        return sum;
    }
    std::vector<std::chrono::steady_clock::time_point> times(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = times_.find(path);
        return it == times_.end() ? std::vector<std::chrono::steady_clock::time_point>{} : it->second;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> times_;
};

// Progress reports as they came in.
class ProgressRecorder {
  public:
    struct Report {
        std::string stage;
        std::string status;
        std::string file;
        std::chrono::steady_clock::time_point at;
    };

    core::ProgressReport callback() {
        return [this](std::string_view stage, std::string_view status, std::string_view file) {
            std::lock_guard lock(mutex_);
            reports_.push_back({std::string(stage), std::string(status), std::string(file),
                                std::chrono::steady_clock::now()});
        };
    }
    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

// A backend whose clients reach the given servers, a runtime and short pauses between attempts.
// `environment`, when given, is the backend's environment table in place of the process's.
class DownloadHarness {
  public:
    explicit DownloadHarness(
        const std::vector<TestHttpsServer*>& servers,
        std::function<std::optional<std::string>(std::string_view name)> environment = {}) {
        for (auto* server : servers)
            network->map(*server);
        core::BackendOptions options;
        options.data_dir = dir / "data";
        options.environment = std::move(environment);
        net::use_http_clients(options, network);
        auto created = core::Backend::create(std::move(options));
        if (!created) throw std::runtime_error(created.error().message);
        backend = std::move(*created);
        operation.report = progress.callback();
    }

    void set_concurrency(std::uint64_t value) { backend->state.lock()->settings.concurrency = value; }

    core::Result<void> run(std::vector<net::DownloadArtifact> manifest) {
        return net::run_download_manifest(*backend, services, operation, "libraries", std::move(manifest));
    }

    // Files in the downloads folder whose names mark them as partial downloads.
    std::vector<std::string> partial_files() const {
        std::vector<std::string> found;
        if (!std::filesystem::exists(downloads)) return found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads))
            if (entry.path().filename().string().ends_with(".part")) found.push_back(entry.path().string());
        return found;
    }

    TempDir dir;
    std::filesystem::path downloads = dir / "downloads";
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    core::Runtime runtime;
    net::DownloadServices services{
        .runtime = runtime, .retry_pauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)}};
    ProgressRecorder progress;
    core::OperationProgress operation;
};

}  // namespace pellix::testing
