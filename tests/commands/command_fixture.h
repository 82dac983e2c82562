#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../core/long_ops_fixture.h"
#include "core/runtime.h"
#include "core/shell_services.h"

namespace pellix::testing {

class RecordingScope final : public core::AssetScope {
  public:
    std::vector<std::filesystem::path> admitted;
    platform::IoResult<void> allow_directory(const std::filesystem::path& folder, bool) override {
        admitted.push_back(folder);
        return {};
    }
};

class RecordingOpener final : public core::PathOpener {
  public:
    std::vector<std::filesystem::path> opened;
    bool fail = false;
    platform::IoResult<void> open_path(const std::filesystem::path& path) override {
        if (fail)
            return std::unexpected(platform::IoError::custom(platform::IoKind::other, "no file manager"));
        opened.push_back(path);
        return {};
    }
};

}  // namespace pellix::testing
