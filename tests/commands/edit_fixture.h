#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command_fixture.h"
#include "core/instance.h"
#include "core/instance_registry.h"
#include "dispatch_fixture.h"
#include "support/scripted_dialogs.h"

namespace pellix::testing {

// The dispatcher with the shell's file dialogs and opener scripted, the machine's memory set by the
// test, and instances written straight into the instances folder.
class EditCommandTest : public CommandTest {
  protected:
    EditCommandTest() {
        options.physical_memory_mb = [this] { return physical_mb; };
        options.file_dialogs = &files;
        options.opener = &opener;
    }

    core::Instance add_instance(std::string_view id, std::string_view name = "Survival",
                                std::string_view loader = "fabric") {
        core::Instance record = core::instance_defaults();
        record.id = std::string(id);
        record.name = std::string(name);
        record.minecraft = "1.20.1";
        record.loader = std::string(loader);
        if (loader != "vanilla") record.loader_version = "0.15.11";
        record.status = "ready";
        std::filesystem::create_directories(instances() / id);
        EXPECT_TRUE(core::save_instance(*backend, record).has_value());
        return core::load_instance(*backend, id).value();
    }

    std::filesystem::path folder(std::string_view id) const { return instances() / id; }

    // Writes a file below an instance folder, creating its folders.
    std::filesystem::path put(std::string_view id, std::string_view relative, std::string_view bytes) const {
        return data.write((std::filesystem::path("Pellix/instances") / id / relative).string(), bytes);
    }

    std::optional<std::uint64_t> physical_mb = 16384;
    ScriptedDialogs files;
    RecordingOpener opener;
};

}  // namespace pellix::testing
