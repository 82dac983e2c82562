/*
 * Runs whole Forge preparations against the loopback mirror with a small real installer, compiled
 * from Java source and executed by the local Java. The fixture publishes a minimal game version,
 * the installer jar and its checksum, and notes each request for a Java runtime. The tests then
 * compare request counts and Java calls to tell a fresh installation, a reused record and a repair
 * apart. Others cover checksums and versions that must be refused before Java is needed, and a
 * cancel during the checksum request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/loaders/loader_install.h"
#include "game/prepare.h"
#include "loader_fixtures.h"
#include "prepare_fixtures.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace pellix::game;
using pellix::testing::read_file;
using pellix::testing::served;
using pellix::testing::sha1_hex;
using pellix::testing::TempDir;
namespace fs = std::filesystem;

constexpr const char* kForgeMaven = "maven.minecraftforge.net";
// Used for serving the jar, for the hook and for counting requests; the checksum lives at the same
// path with .sha1 added.
constexpr const char* kInstallerPath =
    "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
// Relative to the libraries folder. The Java source below spells out the same path and the same
// bytes, so a change here has to be made there too.
constexpr const char* kGenerated = "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar";
constexpr const char* kGeneratedBytes = "patched client jar";

// A tiny official installer: it checks the folder laid out for it and generates the patched client.
constexpr const char* kInstallerSource = R"(
import java.nio.file.*;
public class Installer {
    public static void main(String[] args) throws Exception {
        if (args.length != 2 || !args[0].equals("--installClient")) System.exit(2);
        Path dir = Paths.get(args[1]);
        if (!Files.isRegularFile(dir.resolve("versions/1.20.1/1.20.1.jar"))) System.exit(4);
        Path out = dir.resolve("libraries/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-client.jar");
        Files.createDirectories(out.getParent());
        Files.write(out, "patched client jar".getBytes("UTF-8"));
        System.out.println("installed");
    }
}
)";

// Built once and kept in a static, so the served jar, its published checksum and the expected
// cached copy all come from the same bytes, and Java is compiled a single time.
const std::string& installer_jar() {
    static const std::string bytes = [] {
        const TempDir build;
        const json install_profile = {{"spec", 1},
                                      {"profile", "forge"},
                                      {"version", "1.20.1-forge-47.2.0"},
                                      {"minecraft", "1.20.1"},
                                      {"json", "/version.json"},
                                      {"libraries", json::array()},
                                      {"processors", json::array()}};
        // The library has an empty url but a digest and a size: it cannot be downloaded, so the
        // installer has to write it, and the result can still be checked.
        const json version = {{"id", "1.20.1-forge-47.2.0"},
                              {"inheritsFrom", "1.20.1"},
                              {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
                              {"arguments",
                               {{"game", {"--launchTarget", "forgeclient"}},
                                {"jvm", {"-DlibraryDirectory=${library_directory}"}}}},
                              {"libraries",
                               {{{"name", "net.minecraftforge:forge:1.20.1-47.2.0:client"},
                                 {"downloads",
                                  {{"artifact",
                                    {{"path", kGenerated},
                                     {"url", ""},
                                     {"sha1", sha1_hex(kGeneratedBytes)},
                                     {"size", std::string(kGeneratedBytes).size()}}}}}}}}};
        // Main-Class in the manifest names the compiled class, which is what makes the jar
        // runnable.
        pellix::testing::write_test_zip(
            build / "installer.jar",
            {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"},
             {"Installer.class", pellix::testing::compile_java_class("Installer", kInstallerSource)},
             {"install_profile.json", install_profile.dump()},
             {"version.json", version.dump()}});
        return read_file(build / "installer.jar");
    }();
    return bytes;
}

// GoogleTest builds a new fixture for each test, so the request log and java_majors start empty
// every time.
class PrepareForge : public ::testing::Test {
  protected:
    PrepareForge() {
        // The game version: 1.20.1 with one library and one asset.
        const std::string client = pellix::testing::pattern_bytes(1500, 51);
        const std::string asset = pellix::testing::pattern_bytes(300, 52);
        const std::string asset_hash = sha1_hex(asset);
        h.mirror.put("resources.download.minecraft.net", "/" + asset_hash.substr(0, 2) + "/" + asset_hash,
                     asset);
        const std::string index =
            json{{"objects", {{"icons/icon.png", {{"hash", asset_hash}, {"size", 300}}}}}}.dump();
        // The documents are published from the inside out, because each outer one holds the digest
        // of the next: index, then version, then manifest.
        json index_entry = served(h.mirror, "piston-meta.mojang.com", "/v1/packages/i/5.json", index);
        index_entry["id"] = "5";
        json library =
            served(h.mirror, "libraries.minecraft.net", "/com/mojang/logging/1.1.1/logging-1.1.1.jar",
                   pellix::testing::pattern_bytes(400, 53));
        library["path"] = "com/mojang/logging/1.1.1/logging-1.1.1.jar";
        const json version = {
            {"id", "1.20.1"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"arguments", {{"game", json::array()}, {"jvm", {"-cp", "${classpath}"}}}},
            {"assetIndex", index_entry},
            {"downloads", {{"client", served(h.mirror, "piston-data.mojang.com", "/client.jar", client)}}},
            {"javaVersion", {{"majorVersion", 17}}},
            {"libraries", {{{"name", "com.mojang:logging:1.1.1"}, {"downloads", {{"artifact", library}}}}}}};
        json entry = served(h.mirror, "piston-meta.mojang.com", "/v1/packages/v/1.20.1.json", version.dump());
        entry["id"] = "1.20.1";
        h.mirror.put("piston-meta.mojang.com", "/mc/game/version_manifest_v2.json",
                     json{{"versions", {entry}}}.dump());

        h.mirror.put(kForgeMaven, kInstallerPath, installer_jar());
        // The body has the layout of sha1sum output, digest, two spaces and file name, so the
        // first word must be cut out.
        h.mirror.put(kForgeMaven, std::string(kInstallerPath) + ".sha1",
                     sha1_hex(installer_jar()) + "  forge-1.20.1-47.2.0-installer.jar\n");
        // Stands in for fetching a Java runtime: it notes the major version asked for and returns
        // the system's Java. fs::canonical throws if /usr/bin/java does not exist.
        h.services.ensure_java = [this](std::uint32_t major) -> pellix::core::Result<fs::path> {
            java_majors.push_back(major);
            return fs::canonical("/usr/bin/java");
        };
        // HOME points into the temporary folder, so what the installer writes there goes away with
        // the test.
        h.services.installer_environment = {"PATH=/usr/bin:/bin", "HOME=" + h.dir.path().string()};
    }

    pellix::core::Instance forge(std::optional<std::string> version = "47.2.0") const {
        return h.instance("1.20.1", "forge", std::move(version));
    }
    // Counts jar and checksum together; a first installation makes one request for each, so 2.
    int installer_requests() const {
        return h.mirror.log.count(kInstallerPath) + h.mirror.log.count(std::string(kInstallerPath) + ".sha1");
    }

    pellix::testing::PrepareHarness h;
    std::vector<std::uint32_t> java_majors;
};

TEST_F(PrepareForge, InstallsThroughTheOfficialInstallerAndReusesTheRecord) {
    auto prepared = h.prepare(forge());
    ASSERT_TRUE(prepared) << prepared.error().code << ": " << prepared.error().message;
    // One call with 17, the majorVersion of the published game version.
    EXPECT_EQ(java_majors, std::vector<std::uint32_t>{17});
    EXPECT_EQ(prepared->metadata["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    const fs::path generated = h.cache() / "libraries" / kGenerated;
    // The game's library comes first, then the generated client of the loader, and the game's own
    // jar last.
    EXPECT_EQ(prepared->classpath,
              (std::vector<std::string>{
                  (h.cache() / "libraries/com/mojang/logging/1.1.1/logging-1.1.1.jar").string(),
                  generated.string(), (h.cache() / "versions/1.20.1.jar").string()}));
    EXPECT_EQ(read_file(generated), kGeneratedBytes);
    EXPECT_EQ(read_file(h.cache() / "loaders/forge-1.20.1-47.2.0.jar"), installer_jar());
    const json record = json::parse(read_file(h.instance_folder() / "loader.json"));
    EXPECT_EQ(record["loader_version"], "47.2.0");
    // Just the generated client is recorded; the game's logging library is not part of the
    // loader's files.
    EXPECT_EQ(record["files"].size(), 1u);
    EXPECT_EQ(installer_requests(), 2);

    // A rebuild takes the recorded installation: no installer request, no Java.
    fs::remove(h.instance_folder() / "runtime.json");
    // With runtime.json gone, the preparation has to be built again and so reaches the loader
    // record.
    auto again = h.prepare(forge());
    ASSERT_TRUE(again) << again.error().code << ": " << again.error().message;
    EXPECT_EQ(*again, *prepared);
    EXPECT_EQ(installer_requests(), 2);
    EXPECT_EQ(java_majors.size(), 1u);

    // Repair runs the installer again; the installer itself is taken from the cache.
    auto repaired = h.prepare(forge(), /*repair=*/true);
    ASSERT_TRUE(repaired) << repaired.error().code << ": " << repaired.error().message;
    EXPECT_EQ(java_majors.size(), 2u);
    EXPECT_EQ(h.mirror.log.count(kInstallerPath), 1);
    // The checksum is requested a second time, while the cached jar is not downloaded again.
    EXPECT_EQ(h.mirror.log.count(std::string(kInstallerPath) + ".sha1"), 2);
}

TEST_F(PrepareForge, InstallerChecksumAndVersionRefusals) {
    struct Case {
        std::string sha1_body;
        std::optional<std::string> loader_version;
        std::string code;
        std::string message;
    };
    const std::string good = sha1_hex(installer_jar());
    // The first checksum has 41 digits. The last one has a valid form but belongs to other bytes,
    // so it passes the parsing and fails the comparison; its empty message means that the text is
    // not compared.
    const std::vector<Case> cases = {
        {good + "0", "47.2.0", "loader", "Official installer checksum missing"},
        {"", "47.2.0", "loader", "Official installer checksum missing"},
        {std::string("\xff\xfe", 2), "47.2.0", "checksum", "Invalid checksum text"},
        {good, "47 2", "loader", "Invalid loader version"},
        {good, std::nullopt, "loader", "Select a loader version"},
        {std::string(40, '0'), "47.2.0", "checksum", ""},
    };
    for (const Case& c : cases) {
        // Replaces the body served before at this path, so each round sees its own checksum text.
        h.mirror.put(kForgeMaven, std::string(kInstallerPath) + ".sha1", c.sha1_body);
        auto prepared = h.prepare(forge(c.loader_version), /*repair=*/true);
        ASSERT_FALSE(prepared) << c.message;
        EXPECT_EQ(prepared.error().code, c.code) << c.sha1_body;
        if (!c.message.empty()) {
            EXPECT_EQ(prepared.error().message, c.message);
        }
    }
    // Every refusal above comes before a Java runtime is asked for and leaves no record behind.
    EXPECT_TRUE(java_majors.empty());
    EXPECT_FALSE(fs::exists(h.instance_folder() / "loader.json"));

    // A missing checksum document is a network error of the request.
    auto neo = h.prepare(h.instance("1.20.1", "neoforge", "21.1.77"), /*repair=*/true);
    // Nothing is served for this loader, so the mirror answers 404 and the code is network, not
    // checksum.
    ASSERT_FALSE(neo);
    EXPECT_EQ(neo.error().code, "network");
}

TEST_F(PrepareForge, CancelAbandonsTheChecksumRequest) {
    // Holds the answer back for 1.5 seconds on the server's side, which leaves time to cancel
    // while the client waits.
    h.mirror.hook(std::string(kInstallerPath) + ".sha1", [] { std::this_thread::sleep_for(1500ms); });
    // Cancels once the checksum request has been sent.
    std::atomic<std::chrono::steady_clock::rep> cancelled_at{0};
    std::thread canceller([this, &cancelled_at] {
        const std::string path = std::string(kInstallerPath) + ".sha1";
        // The mirror logs a request before it runs the hook, so the count rises while the answer
        // is still held back. The loop gives up after about 5 seconds, so the test cannot hang
        // here.
        for (int i = 0; i < 1000 && h.mirror.log.count(path) == 0; ++i)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);
        // Taken before the flag is set, so the measured time includes the whole reaction to the
        // cancel.
        cancelled_at = std::chrono::steady_clock::now().time_since_epoch().count();
        h.cancel.set();
    });
    auto prepared = h.prepare(forge());
    const auto returned = std::chrono::steady_clock::now();
    // Joined before the first ASSERT, which may leave the function: destroying a joinable
    // std::thread ends the process. The return time is already taken, so the join does not count.
    canceller.join();
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().code, "cancelled");
    // The request itself would take 1.5 s; the cancel ends the wait for it well before.
    const std::chrono::steady_clock::time_point cancel_time{
        std::chrono::steady_clock::duration(cancelled_at.load())};
    EXPECT_LT(returned - cancel_time, 1000ms);
    // The checksum comes first, so a cancel at this point means the jar was not requested.
    EXPECT_EQ(h.mirror.log.count(kInstallerPath), 0);
}

}  // namespace
