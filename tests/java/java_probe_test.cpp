#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "java/fake_java.h"
#include "java/java_probe.h"
#include "support/temp_dir.h"

namespace pellix::java {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeJava;
using testing::TempDir;

std::string error_of(const core::Result<JavaInstallation>& result) {
    return result ? "ok" : result.error().code + ": " + result.error().message;
}

// The OpenJDK of this machine, found through PATH as a user's shell would.
fs::path system_java() {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(':', start), list.size());
        const fs::path candidate = fs::path(list.substr(start, end - start)) / "java";
        if (!list.substr(start, end - start).empty() && fs::exists(candidate))
            return fs::canonical(candidate);
        start = end + 1;
    }
    return {};
}

TEST(JavaProbe, ReadsTheRealRuntimeOfThisMachine) {
    const fs::path java = system_java();
    ASSERT_FALSE(java.empty()) << "an OpenJDK must be installed";
    const auto probed = probe_java(java, false);
    ASSERT_TRUE(probed.has_value()) << error_of(probed);
    EXPECT_EQ(probed->path, java.string());
    EXPECT_GE(probed->major, 17u);
    EXPECT_TRUE(probed->version.starts_with(std::to_string(probed->major))) << probed->version;
    EXPECT_EQ(probed->architecture, "amd64");
    EXPECT_FALSE(probed->vendor.empty());
    EXPECT_FALSE(probed->managed);
}

TEST(JavaProbe, ReadsWhatFakeRuntimesPrint) {
    TempDir dir;
    struct Case {
        std::string name;
        std::function<void(FakeJava&)> setup;
        std::string expected;  // "ok <version> <major> <arch>|<vendor>" or the error
    };
    const std::string budget(kProbeOutputBudget, 'x');
    const std::vector<Case> cases = {
        {"stderr-only", [](FakeJava& f) { f.properties("21.0.1", "x86_64", "Odd"); },
         "ok 21.0.1 21 x86_64|Odd"},
        {"stdout-only",
         [](FakeJava& f) { f.on_stdout("  java.version = 1.8.0_392\r\n  os.arch = amd64\r\n"); },
         "ok 1.8.0_392 8 amd64|"},
        {"legacy-quoted",
         [](FakeJava& f) { f.on_stderr("java version \"1.6.0_45\"\nJava(TM) SE Runtime\n"); },
         "ok 1.6.0_45 6 |"},
        {"unterminated-quote", [](FakeJava& f) { f.on_stderr("version \"11.0.2"); }, "ok 11.0.2\n 11 |"},
        {"bare-equals-ignored", [](FakeJava& f) { f.on_stderr("java.version=17\nversion \"9\""); },
         "ok 9 9 |"},
        {"nothing-printed", [](FakeJava&) {}, "java: Cannot determine Java version"},
        {"version-one", [](FakeJava& f) { f.on_stderr("java.version = 1\n"); }, "java: Invalid Java version"},
        {"garbage-version", [](FakeJava& f) { f.on_stderr("java.version = banana\n"); },
         "java: Invalid Java version"},
        {"exit-one", [](FakeJava& f) { f.properties("17.0.2").exit_code(1); },
         "java: Java validation failed"},
        {"crash", [](FakeJava& f) { f.properties("17.0.2").mode("crash"); }, "java: Java validation failed"},
        {"exact-budget", [&](FakeJava& f) { f.on_stdout(budget).on_stderr("java.version = 17\n"); },
         "ok 17 17 |"},
        {"over-budget", [&](FakeJava& f) { f.on_stderr(budget + "y"); },
         "java: Java validation output exceeds its diagnostic budget"},
        {"invalid-utf8",
         [](FakeJava& f) {
             f.on_stderr(
                 "java.version = 17\njava.vendor = A\xff"
                 "B\n");
         },
         "ok 17 17 |A\xef\xbf\xbd"
         "B"},
    };
    for (const Case& c : cases) {
        FakeJava fake(dir / c.name);
        c.setup(fake);
        const auto probed = probe_java(fake.exe(), true);
        const std::string got = probed ? "ok " + probed->version + " " + std::to_string(probed->major) + " " +
                                             probed->architecture + "|" + probed->vendor
                                       : error_of(probed);
        EXPECT_EQ(got, c.expected) << c.name;
        if (probed) {
            EXPECT_TRUE(probed->managed) << "the caller's flag is kept";
        }
    }
}

TEST(JavaProbe, RunsWithTheProbeArgumentsAndAScrubbedEnvironment) {
    TempDir dir;
    FakeJava fake(dir / "jdk");
    fake.properties("17.0.2");
    ::setenv("JAVA_TOOL_OPTIONS", "-javaagent:/tmp/evil.jar", 1);
    ::setenv("PELLIX_TEST_TOKEN", "secret", 1);
    ::setenv("PELLIX_TEST_PLAIN", "kept", 1);
    const auto probed = probe_java(fake.exe(), false);
    ::unsetenv("JAVA_TOOL_OPTIONS");
    ::unsetenv("PELLIX_TEST_TOKEN");
    ::unsetenv("PELLIX_TEST_PLAIN");
    ASSERT_TRUE(probed.has_value()) << error_of(probed);
    EXPECT_EQ(fake.seen_arguments(), fake.exe().string() + "\n-XshowSettings:properties\n-version\n");
    const std::string env = fake.seen_environment();
    EXPECT_NE(env.find("PELLIX_TEST_PLAIN=kept\n"), std::string::npos);
    EXPECT_NE(env.find("PATH="), std::string::npos);
    EXPECT_EQ(env.find("JAVA_TOOL_OPTIONS"), std::string::npos);
    EXPECT_EQ(env.find("PELLIX_TEST_TOKEN"), std::string::npos);
}

TEST(JavaProbe, HangingRuntimeIsKilledAtTheTimeLimit) {
    TempDir dir;
    for (const std::string mode : {"hang", "orphan"}) {
        FakeJava fake(dir / mode);
        fake.properties("17.0.2").mode(mode);
        const auto start = std::chrono::steady_clock::now();
        const auto probed =
            probe_java(fake.exe(), false, ProbeOptions{.time_limit = 500ms, .cancel = std::nullopt});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(error_of(probed), "java: Java validation timed out") << mode;
        EXPECT_GE(took, 500ms);
        EXPECT_LT(took, 5s);
    }
}

TEST(JavaProbe, CancelEndsAProbeQuickly) {
    TempDir dir;
    FakeJava fake(dir / "jdk");
    fake.mode("hang");
    core::CancelFlag cancel;
    std::thread canceller([cancel] {
        std::this_thread::sleep_for(200ms);
        cancel.set();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto probed =
        probe_java(fake.exe(), false, ProbeOptions{.time_limit = kProbeTimeLimit, .cancel = cancel});
    canceller.join();
    EXPECT_EQ(error_of(probed), "cancelled: Operation cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(JavaProbe, RefusesPathsBeforeRunningAnything) {
    TempDir dir;
    const fs::path script = dir.write("jdk/bin/java", "#!/bin/sh\necho 'java.version = 17'\n");
    fs::permissions(script, fs::perms::owner_all);
    EXPECT_EQ(error_of(probe_java(script, false)),
              "java_path: Choose a local Java .exe, not a network, device or shell-script path");
    EXPECT_EQ(error_of(probe_java("java", false)), "java_path: Choose an absolute path to a Java executable");
    EXPECT_EQ(error_of(probe_java(dir / "missing/bin/java", false)).substr(0, 11), "filesystem:");
}

}  // namespace
}  // namespace pellix::java
