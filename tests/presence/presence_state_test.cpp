/*
 * Checks how a reported context becomes shared presence state, without running a worker. Texts are
 * cleaned on the way in, storing a context raises the update signal, and only changed preferences
 * raise the second one. The last test ties a state to its backend and shows that tasks raise the
 * same update signal.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "../core/long_ops_fixture.h"
#include "core/activity.h"
#include "core/tasks.h"
#include "presence/presence_state.h"

namespace pellix::presence {
namespace {

TEST(PresenceContext, CleansTexts) {
    struct Case {
        std::string_view in;
        std::size_t limit;
        std::string_view out;
    };
    // Limits count bytes, and the ellipsis takes three of them: with a limit of 8, ten letters
    // keep five. In the last case three bytes remain for text, but the third would be half of a
    // two-byte character, so only "ab" stays. The second literal is split because a hex escape
    // would otherwise swallow the letter after it.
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
    // Two spaces and 300 letters go in, so the stored size of 256 shows that the name was cut.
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
        // With no worker running, the test writes the status itself, under the mutex that guards
        // it.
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

    // The take() calls before and after each step empty the signal, so each later true can come
    // only from the task's start or its end.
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
