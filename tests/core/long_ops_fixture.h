#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "support/fake_clock.h"
#include "support/fixed_wall_clock.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"

namespace pellix::testing {

// A backend over a fresh data folder, with a fake steady clock, a fixed calendar clock and a
// recording event sink.
struct LongOpsBackend {
    TempDir dir;
    FakeClock clock;
    FixedWallClock wall_clock{1'700'000'000};
    RecordingEventSink events;
    std::shared_ptr<core::Backend> backend = open();

    std::filesystem::path data_dir() const { return dir / "data"; }
    std::filesystem::path instances() const { return data_dir() / "instances"; }

    // A new Backend over the same folder, which runs start-up recovery again.
    std::shared_ptr<core::Backend> open() {
        core::BackendOptions options;
        options.data_dir = data_dir();
        options.clock = &clock;
        options.wall_clock = &wall_clock;
        options.events = &events;
        auto created = core::Backend::create(std::move(options));
        EXPECT_TRUE(created.has_value()) << created.error().message;
        return created ? *created : nullptr;
    }

    // Saves an instance record into <instances>/<id> and the catalogue.
    void add_instance(std::string_view id, std::string_view name = "Pack") {
        core::Instance record = core::instance_defaults(wall_clock);
        record.id = std::string(id);
        record.name = std::string(name);
        record.status = "installed";
        std::filesystem::create_directories(instances() / id);
        auto saved = core::save_instance(*backend, record);
        ASSERT_TRUE(saved.has_value()) << saved.error().message;
    }
};

}  // namespace pellix::testing
