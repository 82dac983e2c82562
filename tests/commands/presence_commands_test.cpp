/*
 * Checks the presence command from both sides: what it stores for the worker and which status it
 * answers. The command writes view and preferences into the presence state belonging to the
 * backend, and a PresenceWorker built on that same state sends them to a fake Discord socket. The
 * status then travels back through events and the command's next answer. The second test waits for
 * each stage before it goes on, since the worker runs on its own.
 */
#include <algorithm>

#include "dispatch_fixture.h"
#include "platform/local_socket.h"
#include "presence/fake_discord.h"
#include "presence/presence_state.h"
#include "presence/presence_worker.h"

namespace {

using pellix::testing::CommandTest;
namespace core = pellix::core;
namespace presence = pellix::presence;

class PresenceCommandsTest : public CommandTest {};

TEST_F(PresenceCommandsTest, PresenceContextIsStoredAndTheStatusAnswered) {
    // The kind is given here as an object with a null value and in the next test as a plain
    // string; this form must be read as library too.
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
    // The request names only `downloads`, so `enabled` has to come from its default.
    EXPECT_TRUE(state->context->preferences.enabled);
}

TEST_F(PresenceCommandsTest, TheAnswerFollowsTheWorkersConnection) {
    // The socket lies in the "run" folder that the worker's endpoint names below, and it exists
    // before the worker makes its first attempt.
    pellix::testing::FakeDiscord discord(data.path() / "run" / "discord-ipc-0");
    const nlohmann::json args = {{"view", {{"kind", "library"}, {"locale", "ru"}}},
                                 {"preferences", nlohmann::json::object()}};
    EXPECT_EQ(call("discord_presence_context", args).json(), "disabled") << "no worker has tried yet";

    presence::PresenceWorkerOptions worker_options;
    worker_options.state = presence::presence_state(*backend);
    worker_options.backend = backend;
    worker_options.events = &events;
    worker_options.config = presence::load_presence_config();
    worker_options.config->applicationId = "1234567890";
    worker_options.endpoint =
        presence::IpcEndpoint{{data.path() / "run"}, pellix::platform::current_user_id()};
    // Declared after `discord`, so the worker is destroyed first, while its peer still exists.
    presence::PresenceWorker worker(std::move(worker_options));

    ASSERT_TRUE(discord.wait_for_activities(1));
    // The text is Russian because the earlier call stored the locale "ru" before the worker
    // started.
    EXPECT_EQ(discord.activities()[0].payload["args"]["activity"]["details"], "Управляет экземплярами");
    ASSERT_TRUE(events.wait_until(
        [](const auto& recorded) {
            return std::ranges::any_of(recorded, [](const auto& event) {
                // The payload is compared as JSON text, so the quotes belong to the expected
                // value.
                return event.name == "discord-presence-status" && event.payload == "\"connected\"";
            });
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(call("discord_presence_context", args).json(), "connected");
    // Turned off once the update is done (an update in flight would give way without clearing).
    ASSERT_TRUE(discord.wait_answered(2));

    const nlohmann::json off = {{"view", nlohmann::json::object()}, {"preferences", {{"enabled", false}}}};
    call("discord_presence_context", off);
    ASSERT_TRUE(discord.wait_for_activities(2));
    EXPECT_TRUE(discord.activities()[1].payload["args"]["activity"].is_null());
    ASSERT_TRUE(events.wait_for("discord-presence-status", 3, std::chrono::seconds(10)));
    EXPECT_EQ(events.named("discord-presence-status").back().payload, "\"disabled\"");
    EXPECT_EQ(call("discord_presence_context", off).json(), "disabled");
}

}  // namespace
