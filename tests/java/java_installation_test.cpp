#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

#include "java/java_installation.h"

namespace pellix::java {
namespace {

TEST(JavaMajorVersion, ReadsModernAndLegacyVersionTexts) {
    struct Case {
        std::string_view version;
        std::optional<std::uint32_t> major;
    };
    for (const auto& [version, major] : std::array<Case, 14>{{{"17.0.2", 17},
                                                              {"1.8.0_392", 8},
                                                              {"21", 21},
                                                              {"21-ea", 21},
                                                              {"0", 0},
                                                              {"1", std::nullopt},
                                                              {".8", std::nullopt},
                                                              {"1.8", 8},
                                                              {"9", 9},
                                                              {"\"11.0.1+13\"", 11},
                                                              {"1.x", std::nullopt},
                                                              {"4294967296", std::nullopt},
                                                              {"4294967295", 4294967295u},
                                                              {"", std::nullopt}}})
        EXPECT_EQ(java_major_version(version), major) << version;
}

TEST(JavaProperty, NeedsTheSpacedEqualsSignAndTrimsTheLine) {
    const std::string_view listing =
        "Property settings:\r\n    java.version=9\n    java.versionx = 1\n    java.version = 17.0.2\r\n"
        "    java.version = 99\n  os.arch = amd64  \n  java.vendor = \n";
    EXPECT_EQ(read_java_property(listing, "java.version"), "17.0.2");
    EXPECT_EQ(read_java_property(listing, "os.arch"), "amd64");
    EXPECT_EQ(read_java_property(listing, "java.vendor"), std::nullopt)
        << "the trimmed line has no \" = \" left";
    EXPECT_EQ(read_java_property(listing, "java.home"), std::nullopt);
}

TEST(JavaInstallation, SerializesItsFieldsInOrder) {
    const JavaInstallation installation{.path = "/usr/lib/jvm/j\"dk/bin/java",
                                        .version = "17.0.2",
                                        .major = 17,
                                        .architecture = "amd64",
                                        .vendor = "Eclipse Adoptium",
                                        .managed = true};
    EXPECT_EQ(serialize_java_installation(installation),
              R"({"path":"/usr/lib/jvm/j\"dk/bin/java","version":"17.0.2","major":17,"architecture":"amd64",)"
              R"("vendor":"Eclipse Adoptium","managed":true})");
}

TEST(JavaInstallation, OnlyExactSixtyFourBitNamesPass) {
    for (const auto& [arch, ok] : std::array<std::pair<std::string_view, bool>, 6>{{{"amd64", true},
                                                                                    {"x86_64", true},
                                                                                    {"AMD64", false},
                                                                                    {"x86", false},
                                                                                    {"aarch64", false},
                                                                                    {"", false}}})
        EXPECT_EQ(is_x64_architecture(arch), ok) << arch;
}

}  // namespace
}  // namespace pellix::java
