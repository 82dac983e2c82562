#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pellix::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when dropped.
// Its path is canonical, so the confined file operations accept it as it stands.
class TempDir {
  public:
    TempDir();
    // A fresh folder under `parent` instead.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    // Writes a file (creating its folders) and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

}  // namespace pellix::testing
