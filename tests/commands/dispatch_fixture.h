#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_fakes.h"
#include "app/dispatcher.h"
#include "commands/command_services.h"
#include "core/backend.h"
#include "core/dialogs.h"
#include "core/instance_registry.h"
#include "core/tasks.h"
#include "launch/supervision.h"
#include "net/shared_clients.h"
#include "support/memory_credential_store.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::testing {

// Answers confirm() from a script and remembers the titles shown. Running out of answers is Cancel.
// `while_open` runs inside every confirm(), as if the user did something else while it is shown.
class ConfirmDialogs final : public core::DialogService {
  public:
    void answer(bool ok) {
        std::lock_guard lock(mutex_);
        answers_.push_back(ok);
    }
    bool confirm(std::string_view title, std::string_view) override {
        if (while_open) while_open();
        std::lock_guard lock(mutex_);
        shown.emplace_back(title);
        if (answers_.empty()) return false;
        const bool ok = answers_.front();
        answers_.pop_front();
        return ok;
    }
    std::vector<std::string> shown;
    std::function<void()> while_open;

  private:
    std::mutex mutex_;
    std::deque<bool> answers_;
};

// The publisher's version manifest and the Fabric and Quilt metadata services on loopback HTTPS.
class GameServices {
  public:
    GameServices() {
        publisher.server().Get("/mc/game/version_manifest_v2.json", [this](const auto&, auto& res) {
            if (manifest_down) {
                res.status = 503;
                return;
            }
            res.set_content(manifest.dump(), "application/json");
        });
        // Version documents and game files a test puts in `files`, by path.
        publisher.server().Get(R"(/(v1|files)/.+)", [this](const auto& req, auto& res) {
            std::lock_guard lock(files_mutex);
            auto it = files.find(req.path);
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        publisher.server().Get("/icon.png", [](const auto&, auto& res) {
            res.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + "icon", "image/png");
        });
        for (TestHttpsServer* server : {&fabric, &quilt}) {
            const std::string base = server == &fabric ? "/v2" : "/v3";
            server->server().Get(base + "/versions/game", [](const auto&, auto& res) {
                res.set_content(R"([{"version":"1.21.1","stable":true},{"version":"1.20.1","stable":true}])",
                                "application/json");
            });
            server->server().Get(base + R"(/versions/loader/([^/]+))", [](const auto& req, auto& res) {
                if (req.matches[1] != "1.21.1") {
                    res.set_content("[]", "application/json");
                    return;
                }
                res.set_content(R"([{"loader":{"version":"0.16.5"}},{"loader":{"version":"0.15.11"}}])",
                                "application/json");
            });
        }
        publisher.start();
        fabric.start();
        quilt.start();
    }

    void map_into(TestNetwork& network) const {
        network.map(publisher);
        network.map(fabric);
        network.map(quilt);
    }

    nlohmann::json manifest = nlohmann::json::parse(R"({
        "latest": {"release": "1.21.1", "snapshot": "24w33a"},
        "versions": [
            {"id": "24w33a", "type": "snapshot", "url": "https://piston-meta.mojang.com/v1/24w33a.json"},
            {"id": "1.21.1", "type": "release", "url": "https://piston-meta.mojang.com/v1/1.21.1.json"},
            {"id": "b1.7.3", "type": "old_beta", "url": "https://piston-meta.mojang.com/v1/b1.7.3.json"},
            {"id": "1.20.1", "type": "release", "url": "https://piston-meta.mojang.com/v1/1.20.1.json"}
        ]})");
    std::atomic<bool> manifest_down{false};
    std::mutex files_mutex;
    std::map<std::string, std::string> files;

    TestHttpsServer publisher{{"piston-meta.mojang.com"}};
    TestHttpsServer fabric{{"meta.fabricmc.net"}};
    TestHttpsServer quilt{{"meta.quiltmc.org"}};
};

// A stand-in for the game-file step of preparation: writes a receipt into the folder the instance
// resolves to, reports stage "minecraft" and answers Java 17. A test can hold it at a gate until
// the operation is cancelled.
class FakeVersionStep {
  public:
    std::atomic<int> runs{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> fail{false};

    commands::PrepareVersionStep step() {
        return [this](core::Backend& backend, const core::Instance& instance,
                      const std::shared_ptr<core::OperationContext>& shared,
                      bool repair) -> core::Result<std::uint32_t> {
            core::OperationContext& context = *shared;
            ++runs;
            core::emit_progress(context, "minecraft", "running", instance.minecraft);
            reached = true;
            while (hold && !context.cancel_flag.is_set())
                context.cancel_flag.wait_for(std::chrono::milliseconds(20));
            if (context.cancel_flag.is_set()) return std::unexpected(core::cancelled_error());
            if (fail)
                return std::unexpected(core::BackendError("verification", "Game files failed to verify"));
            const auto folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
            std::ofstream(folder / "runtime.json")
                << nlohmann::json{{"minecraft", instance.minecraft}, {"repair", repair}, {"java", 17}}.dump();
            return 17u;
        };
    }
};

// The dispatcher over a real backend in a fresh data folder, with the game services on loopback,
// scripted dialogs, the machine's own Java runtimes and the fake game-file step.
class CommandTest : public ::testing::Test {
  protected:
    CommandTest() {
        game.map_into(*network);
        core::BackendOptions backend_options;
        backend_options.data_dir = data.path() / "Pellix";
        backend_options.events = &events;
        backend_options.credential_store = &credentials;
        net::use_http_clients(backend_options, network);
        backend = core::Backend::create(std::move(backend_options)).value();

        options.dialogs = &dialogs;
        options.java_search = java::JavaSearchEnvironment{std::nullopt, std::nullopt, {{"/usr/lib/jvm", 3}}};
        options.prepare_version = version_step.step();
        dispatcher =
            std::make_unique<app::Dispatcher>(app::AppServices{shell, runtime, material, backend, &options});
    }
    // The watches of the games a test started end before the backend goes, as at the program's end.
    ~CommandTest() override { launch::end_game_supervision(*backend); }

    // Starts a call; wait() on the responder gives its one answer.
    std::shared_ptr<RecordingResponder> start(std::string command, nlohmann::json args) {
        auto responder = std::make_shared<RecordingResponder>();
        EXPECT_TRUE(dispatcher->invoke_handler(webview::InvokeCall{
            std::move(command), webview::InvokePayload(std::move(args)), "main", responder}));
        return responder;
    }
    RecordingResponder::Answer call(std::string command, nlohmann::json args = nlohmann::json::object()) {
        return start(std::move(command), std::move(args))->wait();
    }
    static std::string code_of(const RecordingResponder::Answer& answer) {
        if (answer.ok) return "";
        const auto value = answer.json();
        return value.is_object() ? value.value("code", "") : value.dump();
    }
    static std::string message_of(const RecordingResponder::Answer& answer) {
        return answer.ok ? "" : answer.json().value("message", "");
    }

    // Waits in real time for `ready`.
    template <class Ready>
    static bool eventually(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ready();
    }

    std::filesystem::path instances() const { return backend->data_dir / "instances"; }

    TempDir data;
    RecordingEventSink events;
    MemoryCredentialStore credentials;
    GameServices game;
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    std::shared_ptr<core::Backend> backend;
    ConfirmDialogs dialogs;
    FakeVersionStep version_step;
    commands::CommandOptions options;
    FakeShell shell;
    app::ShellMaterialEffects material{shell};
    std::unique_ptr<app::Dispatcher> dispatcher;
    // Declared last: its workers are joined before anything the bodies use goes away.
    core::Runtime runtime;
};

}  // namespace pellix::testing
