#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "java/fake_java.h"
#include "java/java_discovery.h"
#include "support/temp_dir.h"

namespace pellix::java {
namespace {

namespace fs = std::filesystem;
using testing::FakeJava;
using testing::TempDir;
using Paths = std::vector<fs::path>;

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(JavaDiscovery, FindsTheRealRuntimeThroughJavaHomeAndPathOnce) {
    const fs::path java = fs::canonical("/usr/bin/java");
    const std::map<std::string, std::string> variables = {
        {"JAVA_HOME", java.parent_path().parent_path().string()},
        {"PATH", "/nonexistent::/usr/bin"},
        {"HOME", "/home/player"}};
    JavaSearchEnvironment environment =
        JavaSearchEnvironment::from_environment([&](std::string_view name) -> std::optional<std::string> {
            const auto found = variables.find(std::string(name));
            if (found == variables.end()) return std::nullopt;
            return found->second;
        });
    EXPECT_EQ(environment.java_home, java.parent_path().parent_path().string());
    ASSERT_FALSE(environment.roots.empty());
    EXPECT_EQ(environment.roots.back().folder, fs::path("/home/player/.jdks"));
    environment.roots.clear();

    TempDir data;
    const auto found = detect_java_installations(data.path(), environment);
    ASSERT_EQ(found.size(), 1u) << "JAVA_HOME and /usr/bin/java name the same runtime";
    EXPECT_EQ(found[0].path, java.string());
    EXPECT_EQ(found[0].architecture, "amd64");
    EXPECT_FALSE(found[0].managed);
}

TEST(JavaDiscovery, FolderSearchStopsAtDepthAtLinksAndAtTheFirstRuntime) {
    TempDir dir;
    touch(dir / "root/a/b/bin/java");
    touch(dir / "root/a/c/d/bin/java");  // one level too deep for depth 3
    touch(dir / "root/e/bin/java");
    touch(dir / "root/e/nested/bin/java");  // below a runtime already found
    touch(dir / "elsewhere/jdk/bin/java");
    fs::create_directory_symlink(dir / "elsewhere/jdk", dir / "root/linked");
    fs::create_directory(dir / "root/bin");  // bin without java

    Paths found;
    find_java_executables(dir / "root", kSystemSearchDepth, found);
    std::ranges::sort(found);
    EXPECT_EQ(found, (Paths{dir / "root/a/b/bin/java", dir / "root/e/bin/java"}));

    found.clear();
    find_java_executables(dir / "root", 4, found);
    EXPECT_EQ(found.size(), 3u);
    found.clear();
    find_java_executables(dir / "root", 0, found);
    EXPECT_TRUE(found.empty());
    find_java_executables(dir / "missing", 3, found);
    EXPECT_TRUE(found.empty());
}

TEST(JavaDiscovery, FolderSearchAddsNothingPastTheThreshold) {
    TempDir dir;
    for (int i = 0; i < 105; ++i)
        touch(dir / "root" / ("jdk" + std::to_string(i)) / "bin/java");
    Paths found;
    find_java_executables(dir / "root", 3, found);
    EXPECT_EQ(found.size(), kCandidateThreshold);
    find_java_executables(dir / "root", 3, found);
    EXPECT_EQ(found.size(), kCandidateThreshold);
}

TEST(JavaDiscovery, CandidatesAreOrderedAndRepeatsRemoved) {
    TempDir dir;
    touch(dir / "data/java/17-abc/jdk/x/bin/java");  // depth 4 below the launcher's java folder
    touch(dir / "vendor/zulu/bin/java");
    JavaSearchEnvironment environment{
        .java_home = (dir / "vendor//zulu/.").string(),
        .path = "/opt/b::/opt/a",
        .roots = {JavaSearchRoot{.folder = dir / "vendor", .depth = 3}},
    };
    // Relative before absolute, then name by name; the vendor runtime found twice is kept once, in
    // the spelling that came first (JAVA_HOME's).
    EXPECT_EQ(java_candidates(dir / "data", environment),
              (Paths{"java", "/opt/a/java", "/opt/b/java", dir / "data/java/17-abc/jdk/x/bin/java",
                     dir / "vendor//zulu/./bin/java"}));
}

TEST(JavaDiscovery, ProbesEachCandidateAndMarksManagedRuntimes) {
    TempDir dir;
    FakeJava managed(dir / "data/java/21-abc/jdk-21");
    managed.properties("21.0.3");
    FakeJava system(dir / "opt/jdk-17");
    system.properties("17.0.9", "x86");
    FakeJava broken(dir / "opt/broken");
    broken.exit_code(1);
    JavaSearchEnvironment environment{.java_home = std::nullopt,
                                      .path = (dir / "opt/jdk-17/bin").string() + ":",
                                      .roots = {JavaSearchRoot{.folder = dir / "opt", .depth = 3}}};

    const auto found = detect_java_installations(dir / "data", environment);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, managed.exe().string());
    EXPECT_EQ(found[0].major, 21u);
    EXPECT_TRUE(found[0].managed);
    EXPECT_EQ(found[1].path, system.exe().string());
    EXPECT_EQ(found[1].architecture, "x86");
    EXPECT_FALSE(found[1].managed);

    EXPECT_TRUE(detect_java_installations(dir / "empty", JavaSearchEnvironment{}).empty());
}

}  // namespace
}  // namespace pellix::java
