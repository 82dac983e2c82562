#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/backend.h"
#include "core/runtime.h"
#include "fake_account_services.h"
#include "net/shared_clients.h"
#include "support/fake_clock.h"
#include "support/fixed_wall_clock.h"
#include "support/memory_credential_store.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::testing {

// A backend over a fresh data folder, an in-memory credential store, recorded events, a fake steady
// clock and a network where the account services are the loopback fakes.
class AccountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        services.map_into(*network);
        backend = make_backend();
    }

    // On the fixture's runtime unless the test hands in one of its own.
    std::shared_ptr<core::Backend> make_backend(core::Runtime* pools = nullptr) {
        core::BackendOptions options;
        options.data_dir = data.path();
        options.runtime = pools ? pools : &runtime;
        options.clock = &clock;
        options.wall_clock = &wall_clock;
        options.events = &events;
        options.credential_store = &credential_store();
        options.environment = [this](std::string_view name) -> std::optional<std::string> {
            std::lock_guard lock(environment_mutex);
            const auto found = environment.find(std::string(name));
            if (found == environment.end()) return std::nullopt;
            return found->second;
        };
        net::use_http_clients(options, network);
        auto made = core::Backend::create(std::move(options));
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }

    // The store the backend keeps secrets in: the in-memory one unless a test needs the real one.
    virtual platform::CredentialStore& credential_store() { return credentials; }

    std::string settings_text() const { return read_file(data / "settings.json"); }

    // How long a test waits (in real time) for an event of work on another thread.
    static constexpr std::chrono::seconds kEventWait{20};

    // The environment the backend sees; tests change it under the lock.
    std::mutex environment_mutex;
    std::map<std::string, std::string> environment{{"PELLIX_MICROSOFT_CLIENT_ID", "test-client-id"}};
    TempDir data;
    FakeClock clock;
    FixedWallClock wall_clock;
    RecordingEventSink events;
    MemoryCredentialStore credentials;
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    FakeAccountServices services;
    std::shared_ptr<core::Backend> backend;  // its clients close before the servers stop
    // Last: its end waits for a sign-in still on its workers, before anything the sign-in uses goes.
    core::Runtime runtime;
};

}  // namespace pellix::testing
