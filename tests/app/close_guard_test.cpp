/*
 * Checks the decision whether the window may close, first from given facts and then with the facts
 * read from a real backend. judge_close_request returns true when nothing stands in the way and
 * otherwise sends one backend-error event for each reason. read_close_facts supplies its input
 * from busy marks, running games and storage maintenance.
 */
#include "app/close_guard.h"

#include <array>

#include <gtest/gtest.h>

#include "core/busy.h"
#include "core/running_game.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"

namespace {

using pellix::app::CloseFacts;

TEST(CloseGuard, RefusesWhileWorkRunsAndTellsThePageWhy) {
    struct Case {
        CloseFacts facts;
        std::vector<std::string> codes;
    };
    // The facts stand in the order busy marks, storage maintenance, running games. The first two
    // share one reason, so all three together give two codes, with tasks before the game.
    const std::array<Case, 6> cases{{
        {{false, false, false}, {}},
        {{true, false, false}, {"tasks_running"}},
        {{false, false, true}, {"game_running"}},
        {{true, false, true}, {"tasks_running", "game_running"}},
        // Storage relocation and cache clearing hold no busy mark but must not be cut off.
        {{false, true, false}, {"tasks_running"}},
        {{true, true, true}, {"tasks_running", "game_running"}},
    }};
    for (const auto& c : cases) {
        pellix::testing::RecordingEventSink events;
        EXPECT_EQ(pellix::app::judge_close_request(c.facts, events), c.codes.empty());
        const auto sent = events.events();
        // An assertion and not an expectation, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(sent.size(), c.codes.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].name, "backend-error");
            EXPECT_EQ(sent[i].json()["code"], c.codes[i]);
        }
    }
    // The payloads are compared as text, so the order of the keys counts as well as the wording.
    pellix::testing::RecordingEventSink events;
    pellix::app::judge_close_request({true, false, true}, events);
    EXPECT_EQ(
        events.events()[0].payload,
        R"({"code":"tasks_running","stage":"tasks_running","message":"Cancel active operations or wait for them to finish before closing Pellix","retryable":false})");
    EXPECT_EQ(
        events.events()[1].payload,
        R"({"code":"game_running","stage":"game_running","message":"Stop Minecraft before closing Pellix","retryable":false})");
}

TEST(CloseGuard, ReadsBusyMarksAndMaintenanceFromTheBackend) {
    pellix::testing::TempDir dir;
    pellix::core::BackendOptions options;
    options.data_dir = dir / "Pellix";
    const auto backend = pellix::core::Backend::create(std::move(options)).value();
    EXPECT_FALSE(pellix::app::read_close_facts(*backend).busy_marks);
    {
        // The mark lasts as long as the guard, and the end of the scope removes it again.
        auto guard = pellix::core::mark_instance_busy(backend, pellix::core::kCreateInstanceKey);
        ASSERT_TRUE(guard.has_value());
        EXPECT_TRUE(pellix::app::read_close_facts(*backend).busy_marks);
    }
    EXPECT_FALSE(pellix::app::read_close_facts(*backend).busy_marks);
    backend->running_games.lock()->emplace("inst-1", pellix::core::RunningGame{});
    EXPECT_TRUE(pellix::app::read_close_facts(*backend).games_running);
    // The game is taken out first, so that maintenance is the only fact left and must not appear
    // as one of the others.
    backend->running_games.lock()->clear();
    backend->storage_maintenance = true;
    const CloseFacts facts = pellix::app::read_close_facts(*backend);
    EXPECT_FALSE(facts.busy_marks);
    EXPECT_FALSE(facts.games_running);
    EXPECT_TRUE(facts.storage_maintenance);
}

}  // namespace
