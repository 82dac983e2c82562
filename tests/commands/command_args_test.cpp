/*
 * Checks how decode_args turns a JSON payload into a command's argument struct, without running a
 * command. Each small struct holds only the members under test, and its ArgFields specialization
 * pairs a JSON key with a pointer to each of them; that table is what decode_args works from. The
 * tests then compare the decoded members, the error text, or just whether decoding succeeded. The
 * command name passed along shows up in the error text, so a test that expects an error must spell
 * it the same way.
 */
#include "commands/command_args.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::commands {

struct ProviderOnlyArgs {
    std::optional<core::Provider> provider;
};
// The specialization has to stand in a namespace that encloses the primary template, and before
// decode_args first uses it. That is why the argument structs come ahead of the unnamed namespace
// and not inside it.
template <>
struct ArgFields<ProviderOnlyArgs> {
    static constexpr auto fields = std::tuple{arg("provider", &ProviderOnlyArgs::provider)};
};

struct RequestsOnlyArgs {
    std::vector<ReviewedRequest> requests;
};
template <>
struct ArgFields<RequestsOnlyArgs> {
    static constexpr auto fields = std::tuple{arg("requests", &RequestsOnlyArgs::requests)};
};

struct PresenceOnlyArgs {
    presence::View view;
    presence::Preferences preferences;
};
template <>
struct ArgFields<PresenceOnlyArgs> {
    static constexpr auto fields = std::tuple{
        arg("view", &PresenceOnlyArgs::view),
        arg("preferences", &PresenceOnlyArgs::preferences),
    };
};

namespace {

using nlohmann::json;

// Both texts must be well-formed JSON, because json::parse throws on anything else. An error
// returned from here therefore comes from decode_args and not from the parser.
std::expected<PresenceOnlyArgs, std::string> presence_args(std::string_view view,
                                                           std::string_view preferences) {
    // Two inner lists that each start with a string make a JSON object with the keys `view` and
    // `preferences`, not an array of pairs. The payload is passed by address, so it needs a name
    // here.
    const json payload = {{"view", json::parse(view)}, {"preferences", json::parse(preferences)}};
    return decode_args<PresenceOnlyArgs>("discord_presence_context", &payload);
}

TEST(ProviderArgument, IsModrinthWhenAbsentAndNoneForAnyOtherName) {
    struct Case {
        json payload;
        // An empty value means that a name was given but is not known. It does not mean that the
        // provider was left out: that case decodes to modrinth.
        std::optional<core::Provider> provider;
    };
    // Absent and null both fall back to modrinth. Names match by exact case, so "CurseForge" and
    // the empty name decode to nullopt.
    const std::array<Case, 6> cases{{
        {json::object(), core::Provider::modrinth},
        {{{"provider", nullptr}}, core::Provider::modrinth},
        {{{"provider", "modrinth"}}, core::Provider::modrinth},
        {{{"provider", "curseforge"}}, core::Provider::curseforge},
        {{{"provider", "CurseForge"}}, std::nullopt},
        {{{"provider", ""}}, std::nullopt},
    }};
    for (const auto& [payload, provider] : cases) {
        const auto args = decode_args<ProviderOnlyArgs>("content_versions", &payload);
        // An unknown name is still a successful decode, which leaves the refusal to the command
        // itself.
        ASSERT_TRUE(args.has_value()) << payload.dump() << ": " << args.error();
        EXPECT_EQ(args->provider, provider) << payload.dump();
    }
    // A value of the wrong JSON type, unlike an unknown name, fails the decoding.
    const json number = {{"provider", 1}};
    EXPECT_EQ(decode_args<ProviderOnlyArgs>("content_versions", &number).error(),
              "invalid args `provider` for command `content_versions`: invalid type: integer `1`, expected a "
              "string");
}

TEST(ContentRequestsArgument, EachFormFillsEveryMemberInItsPlace) {
    struct Case {
        json request;
        std::optional<core::Provider> provider;
        std::optional<std::string> version;
        std::optional<std::string> world;
        bool beta;
        std::string fingerprint;
    };
    // A request may be an object or an array. In the array the places are provider, project,
    // version, kind, world, beta, fingerprint. The last may be left out, so six elements ending in
    // `false` give an empty fingerprint, while a version or world that is not wanted needs a null
    // to hold its place.
    const std::array<Case, 6> cases{{
        {{{"project", "P"}, {"kind", "mod"}, {"beta", false}}, core::Provider::modrinth, {}, {}, false, ""},
        {{{"provider", "curseforge"},
          {"project", "P"},
          {"version", "v"},
          {"kind", "mod"},
          {"world", "w"},
          {"beta", true},
          {"fingerprint", "f"}},
         core::Provider::curseforge,
         "v",
         "w",
         true,
         "f"},
        {{{"provider", "Modrinth"}, {"project", "P"}, {"kind", "mod"}, {"version", nullptr}, {"beta", true}},
         std::nullopt,
         {},
         {},
         true,
         ""},
        {json::array({"curseforge", "P", "v", "mod", "w", true, "f"}), core::Provider::curseforge, "v", "w",
         true, "f"},
        {json::array({"modrinth", "P", nullptr, "mod", "w", false}),
         core::Provider::modrinth,
         {},
         "w",
         false,
         ""},
        {json::array({"", "P", "v", "mod", nullptr, false, ""}), std::nullopt, "v", {}, false, ""},
    }};
    for (const Case& c : cases) {
        // The inner braces wrap the request in an array of one, as `requests` takes a list.
        const json payload = {{"requests", {c.request}}};
        const auto args = decode_args<RequestsOnlyArgs>("bulk_content_preview", &payload);
        ASSERT_TRUE(args.has_value()) << c.request.dump() << ": " << args.error();
        ASSERT_EQ(args->requests.size(), 1u);
        const ReviewedRequest& got = args->requests[0];
        EXPECT_EQ(got.request.provider, c.provider) << c.request.dump();
        EXPECT_EQ(got.request.project, "P") << c.request.dump();
        EXPECT_EQ(got.request.version, c.version) << c.request.dump();
        EXPECT_EQ(got.request.kind, core::ProjectKind::mod) << c.request.dump();
        EXPECT_EQ(got.request.world, c.world) << c.request.dump();
        EXPECT_EQ(got.request.beta, c.beta) << c.request.dump();
        EXPECT_EQ(got.fingerprint, c.fingerprint) << c.request.dump();
    }
}

TEST(PresenceArguments, ViewIsStrict) {
    struct Case {
        std::string_view text;
        bool ok;
    };
    // A kind or locale may be a plain string or an object with that name as its one key and null
    // as the value. Two keys, a value other than null, an unknown member and a null in place of a
    // missing member are each refused.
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
    // An empty object must decode to a default-constructed View, so changing a default there
    // changes what the page gets for a member it leaves out.
    EXPECT_EQ(presence_args("{}", "{}")->view, presence::View{});
    const auto library = presence_args(R"({"kind": {"library": null}, "locale": "ru"})", "{}");
    ASSERT_TRUE(library.has_value()) << library.error();
    EXPECT_EQ(library->view.kind, presence::ViewKind::library);
    EXPECT_EQ(library->view.locale, presence::PresenceLocale::ru);
}

TEST(PresenceArguments, PreferencesDefaultToTrueAndRefuseOtherNames) {
    EXPECT_EQ(presence_args("{}", "{}")->preferences, presence::Preferences{});
    // Naming one preference leaves the others at their defaults: `downloads` turns false and
    // `enabled` stays true.
    const auto args = presence_args("{}", R"({"downloads": false})");
    ASSERT_TRUE(args.has_value()) << args.error();
    EXPECT_FALSE(args->preferences.downloads);
    EXPECT_TRUE(args->preferences.enabled);
    // Null does not count as absent here, and 1 does not count as true.
    for (std::string_view bad : {R"({"enabled": null})", R"({"enabled": 1})", R"({"discord": true})"})
        EXPECT_FALSE(presence_args("{}", bad).has_value()) << bad;
}

}  // namespace
}  // namespace pellix::commands
