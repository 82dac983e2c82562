#include "dispatch_fixture.h"

namespace {

using pellix::testing::CommandTest;
namespace core = pellix::core;

class PresenceCommandsTest : public CommandTest {};

TEST_F(PresenceCommandsTest, PresenceContextIsStoredAndTheStatusAnswered) {
    const auto answer =
        call("discord_presence_context", {{"view", {{"kind", {{"library", nullptr}}}, {"locale", "ru"}}},
                                          {"preferences", {{"downloads", false}}}});
    EXPECT_EQ(answer.json(), "disabled");
    std::lock_guard lock(backend->presence_state->context_mutex);
    ASSERT_TRUE(backend->presence_state->context.has_value());
    EXPECT_EQ(backend->presence_state->context->view.kind, core::ViewKind::library);
    EXPECT_EQ(backend->presence_state->context->view.locale, core::PresenceLocale::ru);
    EXPECT_FALSE(backend->presence_state->context->preferences.downloads);
    EXPECT_TRUE(backend->presence_state->context->preferences.enabled);
}

}  // namespace
