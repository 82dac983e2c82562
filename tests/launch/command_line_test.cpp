#include "launch/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "launch/shell_words.h"
#include "support/os_facts_fixtures.h"

namespace pellix::launch {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

constexpr std::string_view kToken = "eyJhbGciOiJIUzI1NiJ9.secret-token-value";

// A metadata document shaped like the publisher's current versions.
json modern_metadata() {
    return json::parse(R"({
      "id": "fabric-loader-0.15.7-1.20.4", "type": "release",
      "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
      "arguments": {
        "game": ["--username", "${auth_player_name}", "--version", "${version_name}",
                 "--gameDir", "${game_directory}", "--assetsDir", "${assets_root}",
                 "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
                 "--accessToken", "${auth_access_token}", "--clientId", "${clientid}",
                 "--xuid", "${auth_xuid}", "--userType", "${user_type}", "--versionType", "${version_type}",
                 {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"},
                 {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
                  "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}],
        "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
                {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-Dwindows.only=1"},
                {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["-Dlinux.a=1", 7, "-Dlinux.b=1"]},
                "-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
                "-Dminecraft.launcher.version=${launcher_version}", "-Xmx1G", "-cp", "${classpath}"]
      }
    })");
}

// The shape of versions before 1.13: one string of game arguments and no JVM templates.
json legacy_metadata() {
    return json::parse(R"({
      "id": "1.7.10", "mainClass": "net.minecraft.client.main.Main",
      "minecraftArguments": "--username ${auth_player_name} --session ${auth_session} --version ${version_name} --gameDir ${game_directory} --assetsDir ${game_assets} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties ${user_properties} --userType ${user_type} --tweak 'a b'"
    })");
}

game::Prepared prepared_with(json metadata) {
    game::Prepared p;
    p.platform = "linux";
    p.metadata = std::move(metadata);
    p.classpath = {"/data/cache/libraries/a.jar", "/data/cache/libraries/b.jar",
                   "/data/cache/versions/1.jar"};
    p.natives = "/inst/natives";
    p.assets = "/data/cache/assets";
    p.asset_index = "12";
    p.java_major = 17;
    return p;
}

LaunchIdentity identity() {
    return {"Steve", "0123456789abcdef0123456789abcdef", kToken, "msa", "2535400000000000", "client-id-1"};
}

struct Fixture {
    core::Settings settings;
    core::Instance instance;
    game::Prepared prepared;
    MemoryPlan memory{512, 4096, false};

    explicit Fixture(json metadata) : prepared(prepared_with(std::move(metadata))) {
        instance.id = "inst";
        instance.minecraft = "1.20.4";
        instance.loader = "fabric";
    }

    core::Result<Strings> build(bool elyby = false, CommandLineSteps steps = {}) const {
        const CommandLineRequest request{settings, instance, prepared, identity(),
                                         "/inst",  "/data",  memory,   testing::linux_facts(),
                                         elyby};
        return build_command_line(request, steps);
    }
};

TEST(CommandLine, ModernShapeInItsFixedOrder) {
    Fixture f(modern_metadata());
    f.settings.jvm_args = {"-XX:+UseG1GC", "-Xms1G", "-Dfoo=${auth_player_name}"};
    f.settings.game_args = {"--quickPlayPath", "${auth_player_name}"};
    f.settings.fullscreen = true;
    f.prepared.logging = "-Dlog4j.configurationFile=/data/cache/logging/client-1.12.xml";
    const auto args = f.build();
    ASSERT_TRUE(args.has_value()) << args.error().message;
    const Strings expected{
        "-Xms512M", "-Xmx4096M",
        // the user's, unexpanded and without heap options
        "-XX:+UseG1GC", "-Dfoo=${auth_player_name}",
        // the version's for Linux, expanded, without heap options
        "-Dlinux.a=1", "-Dlinux.b=1", "-Djava.library.path=/inst/natives",
        "-Dminecraft.launcher.brand=Pellix", "-Dminecraft.launcher.version=" + std::string(core::kVersion),
        "-cp", "/data/cache/libraries/a.jar:/data/cache/libraries/b.jar:/data/cache/versions/1.jar",
        "-Dlog4j.configurationFile=/data/cache/logging/client-1.12.xml",
        "net.fabricmc.loader.impl.launch.knot.KnotClient", "--username", "Steve", "--version",
        "fabric-loader-0.15.7-1.20.4", "--gameDir", "/inst", "--assetsDir", "/data/cache/assets",
        "--assetIndex", "12", "--uuid", "0123456789abcdef0123456789abcdef", "--accessToken",
        std::string(kToken), "--clientId", "client-id-1", "--xuid", "2535400000000000", "--userType", "msa",
        "--versionType", "release", "--width", "1280", "--height", "720", "--quickPlayPath",
        "${auth_player_name}", "--fullscreen"};
    EXPECT_EQ(*args, expected);
}

TEST(CommandLine, LegacyShapeUsesTheDefaultJvmPartAndSplitsTheArgumentString) {
    Fixture f(legacy_metadata());
    f.instance.minecraft = "1.7.10";
    f.instance.overrides.width = 854;
    f.instance.overrides.game_args = Strings{"--demo"};
    f.settings.game_args = {"--ignored"};
    f.memory = {1024, 2048, false};
    const auto args = f.build();
    ASSERT_TRUE(args.has_value()) << args.error().message;
    const Strings expected{
        "-Xms1024M",
        "-Xmx2048M",
        "-Djava.library.path=/inst/natives",
        "-cp",
        "/data/cache/libraries/a.jar:/data/cache/libraries/b.jar:/data/cache/versions/1.jar",
        "net.minecraft.client.main.Main",
        "--username",
        "Steve",
        "--session",
        std::string(kToken),
        "--version",
        "1.7.10",
        "--gameDir",
        "/inst",
        "--assetsDir",
        "/data/cache/assets/virtual/12",
        "--uuid",
        "0123456789abcdef0123456789abcdef",
        "--accessToken",
        std::string(kToken),
        "--userProperties",
        "{}",
        "--userType",
        "msa",
        "--tweak",
        "a b",
        "--demo"};
    EXPECT_EQ(*args, expected);
}

TEST(CommandLine, EmptyGameTemplatesFallBackToTheLegacyString) {
    json metadata = legacy_metadata();
    metadata["arguments"] = json::parse(
        R"({"game": [{"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}]})");
    Fixture f(metadata);
    const auto args = f.build();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ((*args)[6], "--username");
    EXPECT_EQ(std::ranges::count(*args, "--demo"), 0);

    metadata["arguments"]["game"] = json::array({"--only"});
    Fixture both(metadata);
    const auto only = both.build();
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(only->back(), "--only");
    EXPECT_EQ(std::ranges::count(*only, "--username"), 0);
}

TEST(CommandLine, VersionNameFallsBackToTheInstanceVersion) {
    json metadata = legacy_metadata();
    metadata.erase("id");
    metadata["type"] = 5;
    metadata["minecraftArguments"] = "${version_name} ${version_type}";
    Fixture f(metadata);
    f.instance.minecraft = "1.7.10";
    const auto args = f.build();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(Strings(args->end() - 2, args->end()), (Strings{"1.7.10", "release"}));
}

TEST(CommandLine, RefusalsEndTheAssembly) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        std::string_view code;
        std::string_view message;
    };
    const std::array cases{
        Case{"unknown placeholder in a game template",
             [](Fixture& f) { f.prepared.metadata["arguments"]["game"].push_back("${quickPlayPath}"); },
             "arguments", "Unresolved launch placeholder in version metadata"},
        Case{"unknown placeholder in a JVM template",
             [](Fixture& f) { f.prepared.metadata["arguments"]["jvm"].push_back("-Dx=${nope}"); },
             "arguments", "Unresolved launch placeholder in version metadata"},
        Case{"token in a user JVM argument",
             [](Fixture& f) { f.settings.jvm_args = {"-Dfoo=${auth_access_token}"}; }, "arguments",
             "Authentication/classpath JVM overrides are not supported"},
        Case{"identity in a user game argument",
             [](Fixture& f) { f.settings.game_args = {"--username=Alex"}; }, "arguments",
             "Identity arguments are managed by the selected account"},
        Case{"main class missing", [](Fixture& f) { f.prepared.metadata["mainClass"] = nullptr; }, "metadata",
             "Main class missing"},
        Case{"legacy string with an open quote",
             [](Fixture& f) {
                 f.prepared.metadata["arguments"].erase("game");
                 f.prepared.metadata["minecraftArguments"] = "--a 'b";
             },
             "arguments", "Invalid legacy argument syntax"},
    };
    for (const Case& c : cases) {
        Fixture f(modern_metadata());
        c.change(f);
        const auto args = f.build();
        ASSERT_FALSE(args.has_value()) << c.name;
        EXPECT_EQ(args.error().code, c.code) << c.name;
        EXPECT_EQ(args.error().message, c.message) << c.name;
    }
}

TEST(CommandLine, GateRunsBeforeTheUserArgumentChecksAndSeesTheUserLists) {
    Fixture f(modern_metadata());
    f.settings.jvm_args = {"-javaagent:/x.jar"};
    f.settings.game_args = {"--g"};
    Strings seen_jvm, seen_game;
    CommandLineSteps steps;
    steps.jvm_option_gate = [&](std::span<const std::string> jvm, std::span<const std::string> game) {
        seen_jvm.assign(jvm.begin(), jvm.end());
        seen_game.assign(game.begin(), game.end());
        return core::Result<void>{};
    };
    // Approved by the gate, still refused here.
    const auto approved = f.build(false, steps);
    EXPECT_EQ(seen_jvm, f.settings.jvm_args);
    EXPECT_EQ(seen_game, f.settings.game_args);
    ASSERT_FALSE(approved.has_value());
    EXPECT_EQ(approved.error().message, "Authentication/classpath JVM overrides are not supported");

    steps.jvm_option_gate = [](auto, auto) -> core::Result<void> {
        return std::unexpected(core::BackendError("java_consent", "not approved"));
    };
    const auto gated = f.build(false, steps);
    ASSERT_FALSE(gated.has_value());
    EXPECT_EQ(gated.error().code, "java_consent");
}

TEST(CommandLine, ElybyGetsTheAgentAfterTheVersionGate) {
    Fixture f(modern_metadata());
    int fetches = 0;
    CommandLineSteps steps;
    steps.fetch_auth_agent = [&]() -> core::Result<std::filesystem::path> {
        ++fetches;
        return std::filesystem::path("/data/cache/authlib/authlib-injector-AB.jar");
    };
    const auto args = f.build(true, steps);
    ASSERT_TRUE(args.has_value());
    const auto main = std::ranges::find(*args, "net.fabricmc.loader.impl.launch.knot.KnotClient");
    ASSERT_NE(main, args->end());
    EXPECT_EQ(*(main - 1), "-javaagent:/data/cache/authlib/authlib-injector-AB.jar=ely.by");
    EXPECT_EQ(fetches, 1);

    f.instance.minecraft = "1.6.4";
    const auto old = f.build(true, steps);
    ASSERT_FALSE(old.has_value());
    EXPECT_EQ(old.error().code, "auth_legacy");
    EXPECT_EQ(fetches, 1);  // refused before any agent request
}

TEST(UserArguments, JvmRefusals) {
    struct Case {
        std::string_view argument;
        bool ok;
    };
    for (auto [argument, ok] : std::array<Case, 12>{{
             {"-cp", false},
             {"-classpath", false},
             {"-CP", true},
             {"-cpx", true},
             {"-javaagent:/a.jar", false},
             {"-javaagentx", false},
             {"-Dauthlibinjector.side=1", false},
             {"-Djava.system.class.loader=X", false},
             {"-Dfoo=${auth_access_token}", false},
             {"-Dx=auth_access_tokenz", false},
             {"-Xss4M", true},
             {"-XX:+UseG1GC", true},
         }}) {
        const Strings list{"-Dok=1", std::string(argument)};
        const auto result = check_user_jvm_arguments(list);
        EXPECT_EQ(result.has_value(), ok) << argument;
        if (!result) {
            EXPECT_EQ(result.error().code, "arguments");
        }
    }
}

TEST(UserArguments, GameIdentityRefusals) {
    struct Case {
        std::string_view argument;
        bool ok;
    };
    for (auto [argument, ok] : std::array<Case, 11>{{
             {"--username", false},
             {"--username=Steve", false},
             {"--usernameX", true},
             {"--accessToken", false},
             {"--uuid=1", false},
             {"--userType", false},
             {"--xuid", false},
             {"--clientId=x", false},
             {"--userProperties", false},
             {"--width", true},
             {"${auth_player_name}", true},
         }}) {
        const Strings list{std::string(argument)};
        const auto result = check_user_game_arguments(list);
        EXPECT_EQ(result.has_value(), ok) << argument;
        if (!result) {
            EXPECT_EQ(result.error().message, "Identity arguments are managed by the selected account");
        }
    }
}

TEST(ElybyVersion, GateOnTheNumericPieces) {
    struct Case {
        std::string_view version;
        bool ok;
    };
    for (auto [version, ok] : std::array<Case, 12>{{
             {"1.7.10", true},
             {"1.7.2", true},
             {"1.7.1", false},
             {"1.7", false},
             {"1.6.4", false},
             {"1.7.10-pre4", false},
             {"1.8-pre1", true},
             {"24w14a", true},
             {"1.20.4", true},
             {"2.0", true},
             {"1", true},
             {"0.30", true},
         }}) {
        const auto result = check_elyby_version(version);
        EXPECT_EQ(result.has_value(), ok) << version;
        if (!result) {
            EXPECT_EQ(result.error().code, "auth_legacy");
            EXPECT_EQ(result.error().message, "Ely.by requires Minecraft 1.7.2 or newer");
        }
    }
}

TEST(MemoryFlags, HeapOptionsAreReplacedAndPutFirst) {
    const Strings in{"-Xss4M",
                     "-Xmx2G",
                     "-XX:+UseG1GC",
                     "-Xms1G",
                     "-XX:MaxRAMPercentage=50",
                     "-XX:InitialRAMPercentage=5",
                     "-XX:MaxHeapSize=1g",
                     "-XX:InitialHeapSize=1g",
                     "-xmx1G"};
    EXPECT_EQ(apply_memory_flags(in, 512, 4096),
              (Strings{"-Xms512M", "-Xmx4096M", "-Xss4M", "-XX:+UseG1GC", "-xmx1G"}));
    EXPECT_EQ(apply_memory_flags({}, 128, 256), (Strings{"-Xms128M", "-Xmx256M"}));
}

TEST(VersionArguments, RulesFeaturesAndValueShapes) {
    const json metadata = json::parse(R"({"arguments": {"game": [
        "plain",
        {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}], "value": "res"},
        {"rules": [{"action": "allow", "features": {"has_quick_plays_support": true}}], "value": "quick"},
        {"value": ["a", {"x": 1}, "b"]},
        {"value": 3},
        {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "win"},
        4
    ], "jvm": "not an array"}})");
    EXPECT_EQ(collect_version_arguments(metadata, "game", testing::linux_facts()),
              (Strings{"plain", "res", "a", "b"}));
    EXPECT_EQ(collect_version_arguments(metadata, "game", testing::windows_facts()),
              (Strings{"plain", "res", "a", "b", "win"}));
    EXPECT_TRUE(collect_version_arguments(metadata, "jvm", testing::linux_facts()).empty());
    EXPECT_TRUE(collect_version_arguments(json::object(), "game", testing::linux_facts()).empty());
}

TEST(Placeholders, TableHoldsTheTwentyTwoKeys) {
    core::Instance instance;
    instance.minecraft = "1.20.4";
    const game::Prepared prepared = prepared_with(json::object());
    const PlaceholderTable table =
        build_placeholder_table(identity(), instance, prepared, "/inst", "/data", 800, 600);
    EXPECT_EQ(table.entries().size(), 22u);
    EXPECT_EQ(table.find("auth_session"), kToken);
    EXPECT_EQ(table.find("version_name"), "1.20.4");
    EXPECT_EQ(table.find("library_directory"), "/data/cache/libraries");
    EXPECT_EQ(table.find("game_assets"), "/data/cache/assets/virtual/12");
    EXPECT_EQ(table.find("resolution_width"), "800");
    EXPECT_EQ(table.find("classpath_separator"), ":");
    EXPECT_EQ(table.find("user_properties"), "{}");
    EXPECT_FALSE(table.find("quickPlayPath").has_value());

    const auto expanded =
        expand_placeholders({"${auth_player_name}-${auth_player_name}", "x${user_type}y", "$plain"}, table);
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(*expanded, (Strings{"Steve-Steve", "xmsay", "$plain"}));
}

TEST(ShellWords, PosixSplittingWithoutExpansion) {
    struct Case {
        std::string_view text;
        std::optional<Strings> words;
    };
    const std::array cases{
        Case{"--a  b\t c\nd", Strings{"--a", "b", "c", "d"}},
        Case{"", Strings{}},
        Case{"   ", Strings{}},
        Case{"'a b' \"c d\" e\\ f", Strings{"a b", "c d", "e f"}},
        Case{"x'y'\"z\"", Strings{"xyz"}},
        Case{"'' \"\"", Strings{"", ""}},
        Case{R"("a\"b\\c\$d\e")", Strings{R"(a"b\c$d\e)"}},
        Case{R"('a\b')", Strings{R"(a\b)"}},
        Case{"${auth_player_name} $(rm -rf /) `id` ~ *",
             Strings{"${auth_player_name}", "$(rm", "-rf", "/)", "`id`", "~", "*"}},
        Case{"a\\\nb", Strings{"ab"}},
        Case{"'open", std::nullopt},
        Case{"\"open", std::nullopt},
        Case{"dangling\\", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_shell_words(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace pellix::launch
