#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/backend.h"
#include "core/instance_registry.h"
#include "launch/supervision.h"
#include "support/fixed_wall_clock.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"

namespace pellix::testing {

// A backend over a fresh data folder, with recorded events and a fixed calendar clock.
class BackendFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        core::BackendOptions options;
        options.data_dir = dir / "data";
        options.wall_clock = &wall_clock;
        options.events = &events;
        auto created = core::Backend::create(std::move(options));
        ASSERT_TRUE(created.has_value()) << created.error().message;
        backend = *created;
    }

    // The watches of the games a test started end before the backend goes.
    void TearDown() override {
        if (backend) launch::end_game_supervision(*backend);
    }

    // Saves a new instance record (instance.json and the catalogue) and returns it as saved.
    core::Instance add_instance(const std::string& id, const std::string& name = "My world") {
        core::Instance record = core::instance_defaults(wall_clock);
        record.id = id;
        record.name = name;
        record.minecraft = "1.20.4";
        record.status = "ready";
        auto saved = core::save_instance(*backend, record);
        EXPECT_TRUE(saved.has_value()) << saved.error().message;
        return *core::load_instance(*backend, id);
    }

    std::filesystem::path instance_dir(const std::string& id) {
        return *core::resolve_instance_dir(*backend, id);
    }

    TempDir dir;
    FixedWallClock wall_clock{1'700'000'000};
    RecordingEventSink events;
    std::shared_ptr<core::Backend> backend;
};

}  // namespace pellix::testing
