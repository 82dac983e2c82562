#include "commands/command_args.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace pellix::commands {
namespace {

using nlohmann::json;

constexpr ArgSpec kPresence[] = {{"view", ArgType::view}, {"preferences", ArgType::preferences}};

std::expected<CommandArgs, std::string> presence_args(std::string_view view, std::string_view preferences) {
    const json payload = {{"view", json::parse(view)}, {"preferences", json::parse(preferences)}};
    return decode_command_args("discord_presence_context", kPresence, &payload);
}

TEST(ProviderArgument, IsModrinthWhenAbsentAndNoneForAnyOtherName) {
    constexpr ArgSpec kArgs[] = {{"provider", ArgType::provider, true}};
    struct Case {
        json payload;
        std::optional<core::Provider> provider;
    };
    const std::array<Case, 6> cases{{
        {json::object(), core::Provider::modrinth},
        {{{"provider", nullptr}}, core::Provider::modrinth},
        {{{"provider", "modrinth"}}, core::Provider::modrinth},
        {{{"provider", "curseforge"}}, core::Provider::curseforge},
        {{{"provider", "CurseForge"}}, std::nullopt},
        {{{"provider", ""}}, std::nullopt},
    }};
    for (const auto& [payload, provider] : cases) {
        const auto args = decode_command_args("content_versions", kArgs, &payload);
        ASSERT_TRUE(args.has_value()) << payload.dump() << ": " << args.error();
        EXPECT_EQ(args->provider("provider"), provider) << payload.dump();
    }
    const json number = {{"provider", 1}};
    EXPECT_EQ(decode_command_args("content_versions", kArgs, &number).error(),
              "invalid args `provider` for command `content_versions`: invalid type: integer `1`, expected a "
              "string");
}

TEST(PresenceArguments, ViewIsStrict) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    const std::array<Case, 11> cases{{
        {R"({})", true},
        {R"({"kind": "project", "locale": "ru", "projectName": "Sodium", "provider": "modrinth", "category": "mod"})",
         true},
        {R"({"kind": {"library": null}, "locale": {"en": null}})", true},
        {R"({"page": "home"})", false},
        {R"({"kind": "shop"})", false},
        {R"({"kind": null})", false},
        {R"({"kind": {"home": 1}})", false},
        {R"({"kind": {"home": null, "idle": null}})", false},
        {R"({"projectName": null})", false},
        {R"({"locale": "de"})", false},
        {R"([])", false},
    }};
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(presence_args(text, "{}").has_value(), ok) << text;
    EXPECT_EQ(presence_args("{}", "{}")->view("view"), presence::View{});
    const auto library = presence_args(R"({"kind": {"library": null}, "locale": "ru"})", "{}");
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_EQ(library->view("view").kind, presence::ViewKind::library);
    EXPECT_EQ(library->view("view").locale, presence::PresenceLocale::ru);
}

TEST(PresenceArguments, PreferencesDefaultToTrueAndRefuseOtherNames) {
    EXPECT_EQ(presence_args("{}", "{}")->preferences("preferences"), presence::Preferences{});
    const auto args = presence_args("{}", R"({"downloads": false})");
    ASSERT_TRUE(args.has_value()) << args.error();
    EXPECT_FALSE(args->preferences("preferences").downloads);
    EXPECT_TRUE(args->preferences("preferences").enabled);
    for (std::string_view bad : {R"({"enabled": null})", R"({"enabled": 1})", R"({"discord": true})"})
        EXPECT_FALSE(presence_args("{}", bad).has_value()) << bad;
}

}  // namespace
// A handler that reads a key its command does not declare (a misspelt optional name, say) must
// not silently read nothing: the read aborts, so the first test that runs the body finds it.
TEST(CommandArgsDeathTest, ReadingAKeyTheCommandDoesNotDeclareAborts) {
    constexpr ArgSpec kArgs[] = {{"id", ArgType::text}, {"taskId", ArgType::text, true}};
    const json payload = {{"id", "a"}};
    const auto args = decode_command_args("launch_instance", kArgs, &payload);
    ASSERT_TRUE(args.has_value()) << args.error();
    EXPECT_EQ(args->optional_text("taskId"), std::nullopt);
    EXPECT_FALSE(args->has("taskId"));
    EXPECT_DEATH((void)args->optional_text("taskID"), "");
    EXPECT_DEATH((void)args->has("taskid"), "");
    EXPECT_DEATH((void)args->optional_boolean("taskId"), "");
}

}  // namespace pellix::commands
