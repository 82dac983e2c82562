/*
 * Exercises install_legacy_loader, which takes the loader library out of an installer jar, places
 * it in the library cache and records the result for the instance. The fixture builds a small
 * installer from a JSON profile and a payload; the tests then change the profile, damage or
 * enlarge the payload, or set the cancel flag during the copy. Failing runs are judged by their
 * error and by the disk: a library cached earlier must be as it was, with no half-written file
 * next to it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "core/hash.h"
#include "game/loaders/installer_archive.h"
#include "game/loaders/legacy_installer.h"
#include "game/prepared.h"
#include "game/version_metadata.h"
#include "loader_fixtures.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using namespace pellix::game::loaders;
using pellix::core::CancelFlag;
using pellix::core::Instance;
using pellix::testing::read_file;
using pellix::testing::TempDir;
using pellix::testing::write_test_zip;

constexpr const char* kLibrary = "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10";
// Maven layout of the profile's install.path: the dots of the group become folders, then come a
// folder for the artifact and one for the version, and the file is named artifact-version.jar.
constexpr const char* kLibraryPath =
    "cache/libraries/net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/"
    "forge-1.7.10-10.13.4.1614-1.7.10.jar";
// The payload's entry name inside the installer. It must equal install.filePath in the profile;
// the cached file is named after the coordinate instead, without "-universal".
constexpr const char* kPayloadName = "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar";

// `install` names the library to unpack and the entry that holds it; `versionInfo` is the part
// handed back to the caller. The three libraries cover the loader itself without a url, another
// library with its own url, and a coordinate that merely begins like the loader's.
json legacy_profile() {
    return json::parse(R"({
      "install": {"profileName": "Forge", "target": "1.7.10-Forge10.13.4.1614-1.7.10",
                  "path": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10",
                  "filePath": "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar", "minecraft": "1.7.10"},
      "versionInfo": {"id": "1.7.10-Forge10.13.4.1614-1.7.10", "inheritsFrom": "1.7.10",
                      "mainClass": "net.minecraft.launchwrapper.Launch",
                      "libraries": [{"name": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"},
                                    {"name": "net.minecraft:launchwrapper:1.12", "url": "https://libraries.minecraft.net/"},
                                    {"name": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10:extra",
                                     "url": "https://example.org/"}]}
    })");
}

// `minecraft` has to match both install.minecraft and versionInfo.inheritsFrom in the profile, or
// the installer is refused as made for a different version.
Instance legacy_instance() {
    Instance instance;
    instance.id = "old";
    instance.minecraft = "1.7.10";
    instance.loader = "forge";
    instance.loader_version = "10.13.4.1614-1.7.10";
    return instance;
}

// A legacy installer made in the test: its profile and the loader library it carries.
struct LegacySetup {
    // Members are initialised in the order they are declared, and the three paths below are built
    // from `dir`, so it has to stay first.
    TempDir dir;
    std::filesystem::path installer = dir / "cache/loaders/forge-1.7.10-10.13.4.1614-1.7.10.jar";
    std::filesystem::path record = dir / "instances/old/loader.json";
    std::filesystem::path target = dir / kLibraryPath;
    CancelFlag cancel;

    // `profile` goes into the jar only; install(profile) may be given another one. With `deflate`
    // false the payload's bytes appear unchanged in the jar, which tests that patch it rely on.
    explicit LegacySetup(const std::string& payload = "forge universal jar bytes",
                         const json& profile = legacy_profile(), bool deflate = true) {
        write_test_zip(installer, {{"install_profile.json", profile.dump()}, {kPayloadName, payload}},
                       deflate);
        // The instance's folder is made up front, but the library's folder is not: creating that
        // is left to the code under test.
        std::filesystem::create_directories(record.parent_path());
    }

    pellix::core::Result<json> install(const json& profile) {
        return install_legacy_loader(dir.path(), legacy_instance(), installer, profile, record,
                                     GameEndpoints{}, cancel);
    }
    // Goes the full way by reading the profile back from the jar. EXPECT_TRUE is used because
    // ASSERT_TRUE works only in functions returning void, so the jar must hold a readable profile.
    pellix::core::Result<json> install() {
        auto profile = read_installer_entry(installer, "install_profile.json");
        EXPECT_TRUE(profile);
        return install(*profile);
    }
    // The files in the library's folder, other than the library and its side file.
    std::vector<std::string> strays() const {
        std::vector<std::string> names;
        // directory_iterator throws for a missing folder, which is the normal state before the
        // first install.
        if (!std::filesystem::exists(target.parent_path())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
            if (entry.path() != target && entry.path() != checksum_side_path(target))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST(LegacyInstaller, UnpacksTheLibraryRecordsItAndReturnsTheProfile) {
    LegacySetup setup;
    auto profile = setup.install();
    ASSERT_TRUE(profile) << profile.error().message;

    EXPECT_EQ(read_file(setup.target), "forge universal jar bytes");
    // Hashed from the file on disk, so the side file and the record are both held to the bytes
    // really written.
    const std::string sha256 = *pellix::core::hash_file_safe(setup.target, "sha256");
    EXPECT_EQ(read_file(checksum_side_path(setup.target)), sha256);
    EXPECT_TRUE(setup.strays().empty());

    const json& libraries = (*profile)["libraries"];
    // The first library came without a url and is the one just unpacked, so it gets the Forge
    // repository. The other two keep the urls they came with.
    EXPECT_EQ(libraries[0]["url"], "https://maven.minecraftforge.net/");
    EXPECT_EQ(libraries[1]["url"], "https://libraries.minecraft.net/");
    EXPECT_EQ(libraries[2]["url"], "https://example.org/");  // a name that only starts the same way

    const json record = json::parse(read_file(setup.record));
    EXPECT_EQ(record["profile"], *profile);
    EXPECT_EQ(record["loader"], "forge");
    EXPECT_EQ(record["minecraft"], "1.7.10");
    EXPECT_EQ(record["loader_version"], "10.13.4.1614-1.7.10");
    // 25 is the payload's length: 5 + 1 + 9 + 1 + 3 + 1 + 5 for "forge universal jar bytes". The
    // library is the only file listed; its side file is not.
    const json file = {{"path", setup.target.string()}, {"sha256", sha256}, {"size", 25}};
    EXPECT_EQ(record["files"], json::array({file}));
}

TEST(LegacyInstaller, RefusesBadProfilesBeforeWritingAnything) {
    struct Case {
        const char* what;
        // Applied to a fresh legacy_profile() while the jar keeps the unchanged one, so a case
        // differs from a working install in one place.
        std::function<void(json&)> change;
        const char* code;
        const char* message;  // null: any text
    };
    // The leading slash case marks a difference from read_installer_entry: that one drops such
    // slashes, while the payload's name is looked up exactly as written.
    const std::array<Case, 10> cases{{
        {"other game version", [](json& p) { p["install"]["minecraft"] = "1.7.2"; }, "loader",
         "Installer targets a different Minecraft version"},
        {"no install object", [](json& p) { p.erase("install"); }, "loader",
         "Installer targets a different Minecraft version"},
        {"profile inherits another version", [](json& p) { p["versionInfo"]["inheritsFrom"] = "1.7.2"; },
         "loader", "Installer targets a different Minecraft version"},
        {"no library coordinate", [](json& p) { p["install"].erase("path"); }, "loader",
         "Legacy installer library missing"},
        {"coordinate leaving the library cache", [](json& p) { p["install"]["path"] = "..:forge:1"; },
         "library", "Invalid Maven coordinate"},
        {"no payload name", [](json& p) { p["install"]["filePath"] = 3; }, "loader",
         "Legacy installer payload missing"},
        {"payload name with a leading slash",
         [](json& p) { p["install"]["filePath"] = std::string("/") + kPayloadName; }, "loader",
         kEntryNotFoundText.data()},
        {"payload not in the installer", [](json& p) { p["install"]["filePath"] = "missing.jar"; }, "loader",
         kEntryNotFoundText.data()},
        {"libraries not a list", [](json& p) { p["versionInfo"]["libraries"] = json::object(); }, "loader",
         "Legacy version profile is invalid"},
        {"no main class", [](json& p) { p["versionInfo"].erase("mainClass"); }, "loader",
         "Legacy version profile is invalid"},
    }};
    for (const Case& c : cases) {
        LegacySetup setup;
        json profile = legacy_profile();
        c.change(profile);
        auto result = setup.install(profile);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().code, c.code) << c.what << ": " << result.error().message;
        if (c.message) {
            EXPECT_EQ(result.error().message, c.message) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(setup.target)) << c.what;
        EXPECT_TRUE(setup.strays().empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(setup.record)) << c.what;
    }
}

TEST(LegacyInstaller, ADamagedPayloadLeavesTheCachedLibraryAsItWas) {
    LegacySetup setup("forge universal jar bytes", legacy_profile(), false);
    pellix::testing::patch_file(setup.installer, "universal jar bytes", "universal jar BYTES");
    // A CRC can be judged only after the last byte has been read. An install that wrote straight
    // to the target would have destroyed this earlier library by then.
    setup.dir.write(kLibraryPath, "earlier library");
    auto result = setup.install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "filesystem") << result.error().message;
    EXPECT_EQ(read_file(setup.target), "earlier library");
    EXPECT_TRUE(setup.strays().empty());
    EXPECT_FALSE(std::filesystem::exists(setup.record));
}

TEST(LegacyInstaller, CancelDuringTheUnpackingRemovesThePartFile) {
    // Enough incompressible bytes for many chunks; the flag is set once the part file appears.
    std::string payload(48u << 20, '\0');
    std::mt19937_64 random(7);
    // Fills eight bytes a step. 48 MiB is 50,331,648 bytes, a multiple of 8, so no tail stays
    // zero.
    for (std::size_t i = 0; i + 8 <= payload.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(payload.data() + i, &word, 8);
    }
    LegacySetup setup(payload, legacy_profile(), false);
    setup.dir.write(kLibraryPath, "earlier library");
    std::atomic<bool> done{false};
    // strays() ignores the library itself, so the earlier one written above does not trigger the
    // cancel. Testing `done` ends the loop if the install returns without a part file being seen;
    // otherwise join could wait forever.
    std::thread watcher([&] {
        while (!done && setup.strays().empty())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        setup.cancel.set();
    });
    auto result = setup.install();
    done = true;
    watcher.join();
    ASSERT_FALSE(result);
    // The flag is set once the part file has appeared or the install has returned, so this code
    // can come only from a check made after copying had begun.
    EXPECT_EQ(result.error().code, "cancelled");
    EXPECT_EQ(read_file(setup.target), "earlier library");
    EXPECT_TRUE(setup.strays().empty());
    EXPECT_FALSE(std::filesystem::exists(setup.record));
}

TEST(LegacyInstaller, RefusesAPayloadAboveOneHundredTwentyEightMebibytes) {
    // A run of one letter deflates to very little, so the limit has to apply to the unpacked size
    // and not to the size inside the jar.
    LegacySetup setup(std::string(kLegacyPayloadLimit + 1, 'z'));
    auto result = setup.install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Legacy installer payload is too large");
    EXPECT_FALSE(std::filesystem::exists(setup.target.parent_path()));
}

}  // namespace
