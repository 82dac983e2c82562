/*
 * Gives content tests a real backend over a temporary data folder, with a fixed clock and an
 * instance already saved in it. The members build on one another in declaration order: the folder,
 * clock and runtime feed open(), and the backend it returns is what add_instance() saves through.
 * Tests then fill the instance folder with put() and hand the backend to the code under test.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "core/backend.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "core/runtime.h"
#include "support/digest.h"
#include "support/fixed_wall_clock.h"
#include "support/mod_jars.h"
#include "support/temp_dir.h"

namespace pellix::testing {

inline std::string sha512_hex(std::string_view bytes) {
    return digest_hex(bytes, EVP_sha512());
}

// A backend over a fresh data folder with one instance "pack" (Fabric, Minecraft 1.20.1) whose
// folder the test fills with content.
struct ContentInstance {
    TempDir dir;
    FixedWallClock wall_clock{1'700'000'000};
    core::Runtime runtime;  // before the backend, which posts to it
    std::shared_ptr<core::Backend> backend = open();
    // Initialised last because add_instance() uses dir, wall_clock and backend; moved above any of
    // them it would read a member that is not constructed yet.
    std::filesystem::path folder = add_instance("pack", "fabric", "1.20.1");

    std::shared_ptr<core::Backend> open() {
        core::BackendOptions options;
        options.data_dir = dir / "data";
        options.wall_clock = &wall_clock;
        options.runtime = &runtime;
        auto created = core::Backend::create(std::move(options));
        // The streamed error is evaluated only when the check fails, so error() is not called on a
        // success.
        EXPECT_TRUE(created.has_value()) << created.error().message;
        return created ? *created : nullptr;
    }

    // The default loader version suits Fabric; pass std::nullopt for an instance that records
    // none.
    std::filesystem::path add_instance(std::string_view id, std::string_view loader,
                                       std::string_view minecraft,
                                       std::optional<std::string> loader_version = "0.15.11") {
        core::Instance record = core::instance_defaults(wall_clock);
        record.id = std::string(id);
        record.name = "Pack";
        record.loader = std::string(loader);
        record.minecraft = std::string(minecraft);
        record.loader_version = std::move(loader_version);
        const std::filesystem::path where = dir / "data" / "instances" / id;
        std::filesystem::create_directories(where);
        const auto saved = core::save_instance(*backend, record);
        EXPECT_TRUE(saved.has_value()) << saved.error().message;
        return where;
    }

    // Writes a file below the instance folder, creating its folders.
    std::filesystem::path put(std::string_view relative, std::string_view bytes) const {
        // The path is fixed to "pack", so files for an instance added under another id need
        // dir.write().
        return dir.write((std::filesystem::path("data/instances/pack") / relative).string(), bytes);
    }
};

}  // namespace pellix::testing
