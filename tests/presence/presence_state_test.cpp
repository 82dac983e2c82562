#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "../core/long_ops_fixture.h"
#include "core/activity.h"
#include "core/json.h"
#include "core/tasks.h"
#include "presence/presence_state.h"

namespace pellix::presence {
namespace {

using core::Result;

Result<View> view_of(std::string_view text) {
    auto document = core::parse_json_strict(text);
    if (!document) return std::unexpected(document.error());
    return read_presence_view(document->root());
}

Result<Preferences> preferences_of(std::string_view text) {
    auto document = core::parse_json_strict(text);
    if (!document) return std::unexpected(document.error());
    return read_presence_preferences(document->root());
}

TEST(PresenceContext, ViewReaderIsStrict) {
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
        EXPECT_EQ(view_of(text).has_value(), ok) << text;
    EXPECT_EQ(view_of("{}").value(), View{});
    const View library = view_of(R"({"kind": {"library": null}, "locale": "ru"})").value();
    EXPECT_EQ(library.kind, ViewKind::library);
    EXPECT_EQ(library.locale, PresenceLocale::ru);
}

TEST(PresenceContext, PreferencesDefaultToTrueAndRefuseOtherNames) {
    EXPECT_EQ(preferences_of("{}").value(), Preferences{});
    const Preferences p = preferences_of(R"({"downloads": false})").value();
    EXPECT_FALSE(p.downloads);
    EXPECT_TRUE(p.enabled);
    for (std::string_view bad : {R"({"enabled": null})", R"({"enabled": 1})", R"({"discord": true})"})
        EXPECT_FALSE(preferences_of(bad).has_value()) << bad;
}

TEST(PresenceContext, CleansTexts) {
    struct Case {
        std::string_view in;
        std::size_t limit;
        std::string_view out;
    };
    const std::array<Case, 5> cases{{
        {"  Sodium\n", 256, "Sodium"},
        {"A\x01"
         "B\xC2\x85"
         "C",
         256, "ABC"},
        {"\xE3\x80\x80 wide \xC2\xA0", 256, "wide"},
        {"abcdefghij", 8, "abcde\xE2\x80\xA6"},
        {"ab\xD0\x96\xD0\x96x", 6, "ab\xE2\x80\xA6"},  // the cut never splits a character
    }};
    for (const auto& [in, limit, out] : cases)
        EXPECT_EQ(clean_presence_text(in, limit), out) << in;
}

TEST(PresenceContext, StoreCleansSavesAndWakesTheWorker) {
    PresenceState state;
    EXPECT_EQ(read_presence_status(state), kPresenceDisabled);
    EXPECT_FALSE(state.update_signal.take());

    View view;
    view.projectName = "  " + std::string(300, 'x');
    view.provider = "modrinth\t";
    store_presence_context(state, view, Preferences{});
    {
        std::lock_guard lock(state.context_mutex);
        ASSERT_TRUE(state.context.has_value());
        EXPECT_EQ(state.context->view.projectName.size(), 256u);
        EXPECT_EQ(state.context->view.provider, "modrinth");
    }
    EXPECT_TRUE(state.update_signal.wait_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(state.preference_signal.take()) << "the first context is no preference change";

    store_presence_context(state, view, Preferences{});
    store_presence_context(state, view, Preferences{});
    EXPECT_TRUE(state.update_signal.take());
    EXPECT_FALSE(state.update_signal.take()) << "pending signals count as one";
    EXPECT_FALSE(state.preference_signal.take());

    Preferences quiet;
    quiet.enabled = false;
    store_presence_context(state, view, quiet);
    EXPECT_TRUE(state.preference_signal.take());

    {
        std::lock_guard lock(state.status_mutex);
        state.status = 7;
    }
    EXPECT_EQ(presence_status_text(read_presence_status(state)), "connected");
    EXPECT_EQ(presence_status_text(kPresenceUnavailable), "unavailable");
    EXPECT_EQ(presence_status_text(kPresenceDisabled), "disabled");
}

TEST(PresenceContext, EachBackendHasOneStateThatTaskActivityWakes) {
    testing::LongOpsBackend env;
    const std::shared_ptr<PresenceState> state = presence_state(*env.backend);
    EXPECT_EQ(state, presence_state(*env.backend));
    EXPECT_NE(state, presence_state(*env.open())) << "another backend has its own state";
    EXPECT_EQ(read_presence_status(*state), kPresenceDisabled);
    EXPECT_FALSE(state->update_signal.take());

    auto context = core::start_task(env.backend, "op-pack", "install", "Pack", "pack", &env.events,
                                    core::CancelFlag{}, std::nullopt);
    ASSERT_TRUE(context.has_value()) << context.error().message;
    EXPECT_TRUE(state->update_signal.take()) << "a task start wakes the worker";
    core::finish_task(**context, std::nullopt);
    EXPECT_TRUE(state->update_signal.take()) << "and so does its end";
    EXPECT_FALSE(state->preference_signal.take());
}

}  // namespace
}  // namespace pellix::presence
