/*
 * Runs a small Java program, compiled by the tests, in the place of an official loader installer
 * and checks the work done around it. The program is started on a prepared folder, its output goes
 * to the instance's log, the libraries it generates move into the shared cache, and loader.json
 * records them; the tests read these places afterwards. Most tests call install_from_installer for
 * the whole path, including the profile checks that come before Java is requested, while one calls
 * run_official_installer for its receipts alone. A `mode` entry in the jar selects how the program
 * behaves, so one compiled class serves all the scenarios.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/hash.h"
#include "core/operation_context.h"
#include "game/loaders/installer_archive.h"
#include "game/loaders/loader_install.h"
#include "game/loaders/loader_record.h"
#include "game/loaders/official_installer.h"
#include "game/version_metadata.h"
#include "loader_fixtures.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using namespace pellix::game::loaders;
using pellix::core::CancelFlag;
using pellix::core::Instance;
using pellix::core::Runtime;
using pellix::testing::read_file;
using pellix::testing::TempDir;
using pellix::testing::write_test_zip;
namespace fs = std::filesystem;

// A fake official installer. It checks the folder it was given, prints to both streams and then,
// by the `mode` resource in its jar, generates libraries, fails like a broken processor, hangs,
// plants a link or generates nothing.
constexpr const char* kInstallerSource = R"(
import java.nio.file.*;
public class Installer {
    public static void main(String[] args) throws Exception {
        String mode = new String(Installer.class.getResourceAsStream("/mode").readAllBytes(), "UTF-8").trim();
        if (args.length != 2 || !args[0].equals("--installClient")) System.exit(2);
        Path dir = Paths.get(args[1]);
        if (!Files.isRegularFile(dir.resolve("launcher_profiles.json"))
            || !Files.isRegularFile(dir.resolve("versions/1.20.1/1.20.1.jar"))
            || !Files.isRegularFile(dir.resolve("versions/1.20.1/1.20.1.json"))) System.exit(4);
        System.out.println("headless=" + System.getProperty("java.awt.headless"));
        System.err.println("processing on stderr");
        Path libraries = dir.resolve("libraries");
        switch (mode) {
            case "ok":
                write(libraries.resolve("net/example/lib/1.0/lib-1.0.jar"), "generated library");
                write(libraries.resolve("net/example/gen/1.0/gen-1.0-client.jar"), "patched client");
                System.out.println("done");
                break;
            case "fail":
                System.out.println("processor failed");
                System.exit(3);
            case "sleep":
                System.out.println("waiting");
                Thread.sleep(120000);
                break;
            case "link":
                Files.createDirectories(libraries);
                Files.createSymbolicLink(libraries.resolve("evil.jar"), Paths.get("/etc/passwd"));
                break;
            default:
                break;
        }
    }
    static void write(Path path, String text) throws Exception {
        Files.createDirectories(path.getParent());
        Files.write(path, text.getBytes("UTF-8"));
    }
}
)";

// Compiles the installer class once for the whole test program.
const std::string& installer_class() {
    // The local static is filled on the first call. Later fixtures get the same bytes without
    // starting the compiler again, and the reference stays valid between tests.
    static const std::string bytes = pellix::testing::compile_java_class("Installer", kInstallerSource);
    return bytes;
}

// The processor's jar and its class path both appear in `libraries`; a profile where they do not
// is refused. `json` has a leading slash although the jar stores version.json without one, so this
// also relies on the entry lookup dropping it.
json official_profile() {
    return json::parse(R"({
      "spec": 1, "profile": "forge", "version": "1.20.1-forge-47.2.0", "minecraft": "1.20.1",
      "json": "/version.json",
      "libraries": [{"name": "net.minecraftforge:installertools:1.3.0"}, {"name": "net.md-5:SpecialSource:1.11.0"}],
      "processors": [{"jar": "net.minecraftforge:installertools:1.3.0",
                      "classpath": ["net.md-5:SpecialSource:1.11.0"], "args": ["--task", "MCP_DATA"]}]
    })");
}

// `id` matches the instance folder of the fixture and turns up in the names of kept logs, which
// start with "loader-modded-".
Instance forge_instance() {
    Instance instance;
    instance.id = "modded";
    instance.minecraft = "1.20.1";
    instance.loader = "forge";
    instance.loader_version = "47.2.0";
    return instance;
}

// Holds a whole data folder for one run: a client jar, an installer jar of the chosen mode and the
// instance's folder. ensure_java captures `this`, so the object has to stay where it was built.
struct OfficialSetup {
    TempDir dir;
    Runtime runtime;
    CancelFlag cancel;
    fs::path libraries = dir / "cache/libraries";
    fs::path instance_folder = dir / "instances/modded";
    // Counts the calls to ensure_java; 0 after a refusal shows that the refusal came before Java
    // was needed.
    int java_requests = 0;
    std::uint32_t asked_major = 0;
    OfficialInstallerRun run;

    explicit OfficialSetup(const std::string& mode, const json& profile = official_profile()) {
        run.data_folder = dir.path();
        run.minecraft = "1.20.1";
        run.loader = "forge";
        run.instance_folder = instance_folder;
        run.installer = dir / "cache/loaders/forge-1.20.1-47.2.0.jar";
        run.client_jar = dir.write("cache/versions/1.20.1.jar", "client jar");
        run.version_document = json{{"id", "1.20.1"}, {"javaVersion", {{"majorVersion", 17}}}};
        // Ties the run to `cancel`, which a test can set from another thread while the installer
        // is working.
        run.operation = pellix::core::make_untracked_context("install", cancel, nullptr);
        // Notes the requested version but returns the system's Java whatever it is, so tests
        // compare asked_major and not the Java that runs. canonical resolves links, as
        // /usr/bin/java is often one, and throws if Java is not installed.
        run.ensure_java = [this](std::uint32_t major) -> pellix::core::Result<fs::path> {
            ++java_requests;
            asked_major = major;
            return fs::canonical("/usr/bin/java");
        };
        // A minimal environment in which HOME points at the temporary folder instead of the user's
        // own.
        run.environment = {"PATH=/usr/bin:/bin", "HOME=" + dir.path().string()};
        // The jar has to be runnable: Main-Class names the compiled class, and Java needs the line
        // break after it to read that line.
        write_test_zip(run.installer,
                       {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
                        {"Installer.class", installer_class()},
                        {"mode", mode},
                        {"install_profile.json", profile.dump()},
                        {"version.json",
                         R"({"id":"1.20.1-forge-47.2.0","inheritsFrom":"1.20.1","mainClass":"cpw.Main"})"}});
        fs::create_directories(instance_folder);
    }

    fs::path log() const { return instance_folder / "logs/loader.log"; }
    // is_empty throws for a missing path, hence the exists test first. A folder that was never
    // made, or was removed again, counts as empty.
    bool temp_is_empty() const { return !fs::exists(dir / "temp") || fs::is_empty(dir / "temp"); }
    bool cache_is_empty() const { return !fs::exists(libraries) || fs::is_empty(libraries); }
};

TEST(OfficialInstaller, RunsTheInstallerAndRecordsWhatItGenerated) {
    OfficialSetup setup("ok");
    // One generated file is already cached unchanged (it keeps its missing side file); one differs.
    const fs::path same =
        setup.dir.write("cache/libraries/net/example/lib/1.0/lib-1.0.jar", "generated library");
    const fs::path stale =
        setup.dir.write("cache/libraries/net/example/gen/1.0/gen-1.0-client.jar", "old client");

    auto profile = install_from_installer(setup.runtime, forge_instance(), setup.run, GameEndpoints{});
    ASSERT_TRUE(profile) << profile.error().code << ": " << profile.error().message;
    EXPECT_EQ((*profile)["id"], "1.20.1-forge-47.2.0");
    // 17 comes from javaVersion.majorVersion in the fixture's version document.
    EXPECT_EQ(setup.asked_major, 17u);

    EXPECT_EQ(read_file(same), "generated library");
    EXPECT_FALSE(fs::exists(checksum_side_path(same)));
    // Unlike the unchanged file, this one was replaced, and so it also received a side file with
    // its new hash.
    EXPECT_EQ(read_file(stale), "patched client");
    EXPECT_EQ(read_file(checksum_side_path(stale)), *pellix::core::hash_file_safe(stale, "sha256"));
    EXPECT_TRUE(setup.temp_is_empty());

    const std::string log = read_file(setup.log());
    // The program prints this property to standard output and the next text to standard error, so
    // the two checks together show that both streams reach one log.
    EXPECT_NE(log.find("headless=true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("processing on stderr\n"), std::string::npos) << log;

    const json record = json::parse(read_file(setup.instance_folder / "loader.json"));
    EXPECT_EQ(record["profile"], *profile);
    EXPECT_EQ(record["loader"], "forge");
    EXPECT_EQ(record["minecraft"], "1.20.1");
    EXPECT_EQ(record["loader_version"], "47.2.0");
    // Two entries although one file was replaced: the library that was already cached unchanged is
    // recorded as well.
    ASSERT_EQ(record["files"].size(), 2u);
    for (const json& file : record["files"]) {
        const fs::path path(file["path"].get<std::string>());
        // Five steps up from libraries/net/example/lib/1.0/lib-1.0.jar pass 1.0, lib, example and
        // net and end at libraries. The record therefore points into the cache and not into the
        // folder the installer wrote to.
        EXPECT_EQ(path.parent_path().parent_path().parent_path().parent_path().parent_path(),
                  setup.libraries);
        EXPECT_EQ(file["sha256"], *pellix::core::hash_file_safe(path, "sha256"));
        EXPECT_EQ(file["size"], fs::file_size(path));
    }

    // The next preparation reuses the record without starting Java again.
    int verifications = 0;
    const int java_runs = setup.java_requests;
    auto reused = reusable_loader_profile(setup.runtime, setup.instance_folder / "loader.json",
                                          forge_instance(), setup.libraries, setup.cancel,
                                          pellix::testing::CheckingVerifier{&verifications});
    // The answer has two layers: the outer result reports an error, the inner optional says
    // whether there is a profile to reuse.
    ASSERT_TRUE(reused);
    ASSERT_TRUE(reused->has_value());
    EXPECT_EQ(**reused, *profile);
    EXPECT_EQ(setup.java_requests, java_runs);
}

TEST(OfficialInstaller, FailuresLeaveNoPartialLoader) {
    struct Case {
        const char* mode;
        std::string code;
        std::string message;
    };
    // "fail" exits with status 3. The other two exit normally, so they can be caught only by
    // looking at what was generated: a link in one case, and no libraries folder at all in the
    // other, since "nothing" falls to the default branch of the switch.
    const std::array<Case, 3> cases{{
        {"fail", "loader", "Official loader installer failed; see "},
        {"link", "unsafe_path", "Loader generated a symbolic link"},
        {"nothing", "filesystem", ""},
    }};
    for (const Case& c : cases) {
        OfficialSetup setup(c.mode);
        auto result = install_from_installer(setup.runtime, forge_instance(), setup.run, GameEndpoints{});
        ASSERT_FALSE(result) << c.mode;
        EXPECT_EQ(result.error().code, c.code) << c.mode << ": " << result.error().message;
        if (c.code == "loader") {
            // The message names the run's log, kept in the data folder's logs.
            const std::string& message = result.error().message;
            // Has to hold before the path is cut out below, as substr throws if the message is
            // shorter than the prefix.
            ASSERT_TRUE(message.starts_with(c.message)) << message;
            const fs::path kept = message.substr(c.message.size());
            EXPECT_EQ(kept.parent_path(), setup.dir / "logs");
            EXPECT_TRUE(kept.filename().string().starts_with("loader-modded-")) << kept;
            // The instance's log did not exist before this run, so it holds this run alone and
            // must be as long as the kept log.
            EXPECT_EQ(read_file(kept).size(), read_file(setup.log()).size());
            EXPECT_NE(read_file(kept).find("processor failed\n"), std::string::npos);
        } else if (!c.message.empty()) {
            EXPECT_EQ(result.error().message, c.message);
        }
        // Checked for all three modes: the working folder is gone, nothing reached the cache and
        // no record claims a loader.
        EXPECT_TRUE(setup.temp_is_empty()) << c.mode;
        EXPECT_TRUE(setup.cache_is_empty()) << c.mode;
        EXPECT_FALSE(fs::exists(setup.instance_folder / "loader.json")) << c.mode;
    }
}

TEST(OfficialInstaller, StopsAHangingInstallerAtTheTimeLimitOrOnCancel) {
    for (const bool cancel : {false, true}) {
        OfficialSetup setup("sleep");
        // One second forces the timeout while the program sleeps for 120. With 60 seconds the
        // cancel comes first, so the two endings cannot be confused.
        setup.run.time_limit = std::chrono::seconds(cancel ? 60 : 1);
        std::atomic<bool> done{false};
        // In the time limit pass `cancel` is false, so this thread ends at once.
        std::thread canceller([&] {
            // Cancel once the installer has said it is waiting.
            while (cancel && !done) {
                // Finding the word in the log proves that Java is running and that its output
                // arrives while it runs, so the cancel meets a live process.
                if (fs::exists(setup.log()) && read_file(setup.log()).find("waiting") != std::string::npos) {
                    setup.cancel.set();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const auto started = std::chrono::steady_clock::now();
        auto result = install_from_installer(setup.runtime, forge_instance(), setup.run, GameEndpoints{});
        // Stops the polling if the run ended before the word appeared; without it join could block
        // forever.
        done = true;
        canceller.join();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, cancel ? "cancelled" : "timeout");
        if (!cancel) {
            EXPECT_EQ(result.error().message, "Loader installer timed out");
        }
        // 30 seconds is below both the program's sleep of 120 and the longer limit of 60, so
        // passing means the process was stopped and not waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_TRUE(setup.temp_is_empty());
        EXPECT_TRUE(setup.cache_is_empty());
        EXPECT_FALSE(fs::exists(setup.instance_folder / "loader.json"));
    }
}

TEST(OfficialInstaller, LeavesAFullLogAloneButStillRuns) {
    OfficialSetup setup("ok");
    // One byte above the limit, so the log counts as full before the run begins. The installer
    // must still run, only without adding its output.
    const std::string full(kInstallerLogLimit + 1, 'x');
    setup.dir.write("instances/modded/logs/loader.log", full);
    auto receipts = run_official_installer(setup.runtime, setup.run);
    ASSERT_TRUE(receipts) << receipts.error().message;
    // One receipt for each of the two files that the "ok" mode generates.
    EXPECT_EQ(receipts->size(), 2u);
    // The same size as before means that the log was neither truncated nor appended to.
    EXPECT_EQ(fs::file_size(setup.log()), full.size());
}

TEST(OfficialInstaller, RefusesInstallersThatDoNotFitBeforeRunningThem) {
    struct Case {
        const char* what;
        json profile;
        std::string code;
        std::string message;
    };
    // Each profile below departs from the working one in a single place, so a case shows which
    // check refused it.
    json other_version = official_profile();
    other_version["minecraft"] = "1.20.2";
    json no_document = official_profile();
    no_document.erase("json");
    json foreign_processor = official_profile();
    foreign_processor["processors"][0]["jar"] = "org.example:dropper:1.0";
    json foreign_classpath = official_profile();
    // The listed entry stays and an unlisted one follows it, so a check that stopped at the first
    // class path entry would miss it.
    foreign_classpath["processors"][0]["classpath"].push_back("org.example:dropper:1.0");
    json missing_document = official_profile();
    // This profile is consistent in itself; the failure comes when the named entry is looked up in
    // the jar, which still has to happen before Java is requested.
    missing_document["json"] = "missing.json";
    const std::array<Case, 5> cases{{
        {"other game version", other_version, "loader", "Installer targets a different Minecraft version"},
        {"no version document", no_document, "loader_unsupported",
         "Legacy installer schema is not supported"},
        {"processor jar not listed", foreign_processor, "loader",
         "Installer processor is not among its libraries"},
        {"processor class path not listed", foreign_classpath, "loader",
         "Installer processor is not among its libraries"},
        {"version document missing", missing_document, "loader", std::string(kEntryNotFoundText)},
    }};
    for (const Case& c : cases) {
        OfficialSetup setup("ok", c.profile);
        auto result = install_from_installer(setup.runtime, forge_instance(), setup.run, GameEndpoints{});
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().code, c.code) << c.what;
        EXPECT_EQ(result.error().message, c.message) << c.what;
        EXPECT_EQ(setup.java_requests, 0) << c.what;
        EXPECT_TRUE(setup.cache_is_empty()) << c.what;
    }
}

TEST(OfficialInstaller, AsksForTheJavaTheVersionNeeds) {
    struct Case {
        json document;
        std::uint32_t major;
    };
    // A usable number is taken as it is; a missing, negative, fractional or too large one falls
    // back to 8. 4294967296 is 2^32, one more than std::uint32_t can hold, and a plain cast would
    // turn it into 0.
    const std::array<Case, 5> cases{{
        {json{{"javaVersion", {{"majorVersion", 21}}}}, 21},
        {json{{"id", "1.12.2"}}, 8},
        {json{{"javaVersion", {{"majorVersion", -1}}}}, 8},
        {json{{"javaVersion", {{"majorVersion", 17.5}}}}, 8},
        {json{{"javaVersion", {{"majorVersion", 4294967296ull}}}}, 8},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(required_java_major(c.document), c.major) << c.document.dump();
}

}  // namespace
