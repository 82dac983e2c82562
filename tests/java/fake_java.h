#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// A copy of the fake Java program at <home>/bin/java. Its behaviour is written into files beside the
// copy (see fake_java.c) before it runs.
namespace pellix::testing {

class FakeJava {
  public:
    explicit FakeJava(const std::filesystem::path& home) : exe_(home / "bin" / "java") {
        std::filesystem::create_directories(exe_.parent_path());
        std::filesystem::copy_file(PELLIX_FAKE_JAVA, exe_, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(exe_, std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec);
    }

    const std::filesystem::path& exe() const { return exe_; }
    std::filesystem::path home() const { return exe_.parent_path().parent_path(); }

    FakeJava& on_stdout(std::string_view bytes) { return put("stdout", bytes); }
    FakeJava& on_stderr(std::string_view bytes) { return put("stderr", bytes); }
    FakeJava& exit_code(int code) { return put("exit", std::to_string(code)); }
    FakeJava& mode(std::string_view mode) { return put("mode", mode); }
    // A listing like a real runtime prints on standard error.
    FakeJava& properties(std::string_view version, std::string_view arch = "amd64",
                         std::string_view vendor = "Test Vendor") {
        return on_stderr("Property settings:\n    java.version = " + std::string(version) +
                         "\n    os.arch = " + std::string(arch) + "\n    java.vendor = " +
                         std::string(vendor) + "\n\nopenjdk version \"" + std::string(version) + "\"\n");
    }

    // What the last run saw.
    std::string seen_environment() const { return read("env"); }
    std::string seen_arguments() const { return read("args"); }

  private:
    FakeJava& put(std::string_view suffix, std::string_view bytes) {
        std::ofstream(exe_.string() + "." + std::string(suffix), std::ios::binary) << bytes;
        return *this;
    }
    std::string read(std::string_view suffix) const {
        std::ifstream in(exe_.string() + "." + std::string(suffix), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path exe_;
};

}  // namespace pellix::testing
