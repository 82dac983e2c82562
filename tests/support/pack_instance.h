#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"

namespace pellix::testing {

// Saves a new instance named "Pack" with this game version and loader in the backend's own
// instances folder, and answers its record.
inline core::Instance save_pack_instance(core::Backend& backend, std::string_view id,
                                         std::string_view minecraft, std::string_view loader) {
    core::Instance record = core::instance_defaults();
    record.id = std::string(id);
    record.name = "Pack";
    record.minecraft = std::string(minecraft);
    record.loader = std::string(loader);
    std::filesystem::create_directories(backend.data_dir / "instances" / id);
    const auto saved = core::save_instance(backend, record);
    EXPECT_TRUE(saved.has_value()) << saved.error().message;
    return record;
}

}  // namespace pellix::testing
