/*
 * Checks the text handling around Forge and NeoForge installers: building the download URLs and
 * cache name, accepting a loader version, and reading a published SHA-1. The functions are called
 * directly on literal input, so no server or folder is needed. Tables of cases pair each input
 * with its result or its error, and a null message or code marks input that must be accepted.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "game/loaders/installer_source.h"

namespace {

using namespace pellix::game;
using namespace pellix::game::loaders;

TEST(InstallerSource, BuildsForgeAndNeoForgeInstallerUrls) {
    struct Case {
        const char* loader;
        const char* minecraft;
        const char* version;
        const char* url;
        const char* cache_name;
    };
    // Forge versions are prefixed with the game version, once: 47.2.0 and 1.20.1-47.2.0 give the
    // same URL. NeoForge for 1.20.1 is published under the artifact name forge, but its cache name
    // still starts with neoforge, which keeps it apart from Forge's files.
    const std::array<Case, 4> cases{{
        {"forge", "1.20.1", "47.2.0",
         "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/"
         "forge-1.20.1-47.2.0-installer.jar",
         "forge-1.20.1-47.2.0.jar"},
        {"forge", "1.20.1", "1.20.1-47.2.0",
         "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/"
         "forge-1.20.1-47.2.0-installer.jar",
         "forge-1.20.1-47.2.0.jar"},
        {"neoforge", "1.20.1", "47.1.100",
         "https://maven.neoforged.net/releases/net/neoforged/forge/47.1.100/forge-47.1.100-installer.jar",
         "neoforge-47.1.100.jar"},
        {"neoforge", "1.21.1", "21.1.77",
         "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar",
         "neoforge-21.1.77.jar"},
    }};
    for (const Case& c : cases) {
        auto source = installer_source(c.loader, c.minecraft, c.version, GameEndpoints{});
        ASSERT_TRUE(source) << c.loader << " " << c.version;
        EXPECT_EQ(source->url, c.url);
        EXPECT_EQ(source->checksum_url, std::string(c.url) + ".sha1");
        EXPECT_EQ(source->cache_name, c.cache_name);
    }
    auto fabric = installer_source("fabric", "1.20.1", "0.15.0", GameEndpoints{});
    ASSERT_FALSE(fabric);
    EXPECT_EQ(fabric.error().code, "loader_unsupported");
    EXPECT_EQ(fabric.error().message, "Not an installer-based loader");
    // Loader names are matched with their case, so "Forge" is refused like an unknown loader.
    EXPECT_FALSE(installer_source("Forge", "1.20.1", "47.2.0", GameEndpoints{}));
}

TEST(InstallerSource, ChecksLoaderVersionText) {
    struct Case {
        std::optional<std::string> version;
        const char* message;  // null: accepted
    };
    // The length limit lies at 96: 97 digits are refused, while 95 digits and a plus sign pass. A
    // missing version and an empty one give different messages.
    const std::array<Case, 6> cases{{
        {std::nullopt, "Select a loader version"},
        {"", "Invalid loader version"},
        {std::string(97, '1'), "Invalid loader version"},
        {"47.2 .0", "Invalid loader version"},
        {"47/2.0", "Invalid loader version"},
        {std::string(95, '1') + "+", nullptr},
    }};
    for (const Case& c : cases) {
        auto checked = check_loader_version(c.version);
        EXPECT_EQ(checked.has_value(), c.message == nullptr) << c.version.value_or("<none>");
        if (!checked) {
            EXPECT_EQ(checked.error().code, "loader");
            EXPECT_EQ(checked.error().message, c.message);
        }
    }
}

TEST(InstallerSource, ReadsTheFirstWordOfAChecksumDocument) {
    const std::string sha1 = "0123456789abcdef0123456789ABCDEF01234567";
    struct Case {
        std::string body;
        const char* code;  // null: accepted
    };
    // A SHA-1 has 40 hex digits, so words of 41 or 64 digits fail, as does a "g" in the last
    // place. A no-break space ends the word like other white space. Bytes that are not UTF-8 spoil
    // the whole body, even after a good digest, and give another code.
    const std::array<Case, 8> cases{{
        {sha1, nullptr},
        {sha1 + "  forge-1.20.1-47.2.0-installer.jar\n", nullptr},
        {"\n\t " + sha1 + "\u00a0trailer", nullptr},
        {sha1 + "0", "loader"},
        {std::string(64, 'a'), "loader"},
        {"", "loader"},
        {sha1.substr(0, 39) + "g", "loader"},
        {sha1 + " \xff", "checksum"},
    }};
    for (const Case& c : cases) {
        auto parsed = parse_installer_checksum(c.body);
        ASSERT_EQ(parsed.has_value(), c.code == nullptr) << c.body;
        if (parsed) {
            // The digits come back in their original case, upper and lower mixed.
            EXPECT_EQ(*parsed, sha1);
        } else {
            EXPECT_EQ(parsed.error().code, c.code) << c.body;
        }
    }
}

}  // namespace
