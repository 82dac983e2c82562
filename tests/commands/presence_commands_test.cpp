#include "dispatch_fixture.h"
#include "presence/presence_state.h"

namespace {

using pellix::testing::CommandTest;
namespace core = pellix::core;
namespace presence = pellix::presence;

class PresenceCommandsTest : public CommandTest {};

TEST_F(PresenceCommandsTest, PresenceContextIsStoredAndTheStatusAnswered) {
    const auto answer =
        call("discord_presence_context", {{"view", {{"kind", {{"library", nullptr}}}, {"locale", "ru"}}},
                                          {"preferences", {{"downloads", false}}}});
    EXPECT_EQ(answer.json(), "disabled");
    const auto state = presence::presence_state(*backend);
    std::lock_guard lock(state->context_mutex);
    ASSERT_TRUE(state->context.has_value());
    EXPECT_EQ(state->context->view.kind, presence::ViewKind::library);
    EXPECT_EQ(state->context->view.locale, presence::PresenceLocale::ru);
    EXPECT_FALSE(state->context->preferences.downloads);
    EXPECT_TRUE(state->context->preferences.enabled);
}

}  // namespace
