#include <string>

#include "core/running_game.h"
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace core = pellix::core;

constexpr std::string_view kId = "3b1f0c9e-4d7a-4e55-9a8b-0c2d6e7f8a91";

class SnapshotCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        json args{{"name", "Survival"}, {"minecraft", "1.21.1"}, {"loader", "vanilla"}, {"requestId", kId}};
        ASSERT_TRUE(call("create_instance", args).ok);
    }
    json snapshot() {
        const auto answer = call("backend_snapshot", {{"localOnly", true}});
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.json();
    }
    std::string status() { return snapshot()["instances"][0]["status"]; }
};

TEST_F(SnapshotCommandTest, ListsTheStateWithMembersInKeyOrder) {
    const json value = snapshot();
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"accounts", "activity", "data_folder", "instances",
                                              "physical_memory_mb", "providers", "settings", "tasks"}));
    ASSERT_EQ(value["instances"].size(), 1u);
    EXPECT_EQ(value["instances"][0]["name"], "Survival");
    EXPECT_EQ(value["data_folder"], backend->data_dir.string());
    EXPECT_TRUE(value["settings"].contains("update_checks"));
    EXPECT_GT(value["physical_memory_mb"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(
        value["providers"]["curseforge"],
        (json{{"configured", false}, {"requirement", "CurseForge service is not connected in this build"}}));
    EXPECT_EQ(value["providers"]["local"], (json{{"configured", true}}));
    // The creation's task stays in the registry after it finished.
    ASSERT_EQ(value["tasks"].size(), 1u);
    EXPECT_EQ(value["tasks"][0]["status"], "completed");
    EXPECT_EQ(value["tasks"][0]["operationId"], kId);
}

TEST_F(SnapshotCommandTest, ReportsTheLiveStatusWithoutStoringIt) {
    EXPECT_EQ(status(), "ready");
    backend->busy_instances.lock()->emplace(std::string(kId), core::CancelFlag());
    EXPECT_EQ(status(), "preparing");
    auto game = std::make_shared<std::atomic<bool>>(false);
    {
        core::RunningGame running("account");
        running.stop_requested = game;
        backend->running_games.lock()->emplace(std::string(kId), std::move(running));
    }
    EXPECT_EQ(status(), "running");
    game->store(true);
    EXPECT_EQ(status(), "stopping");
    backend->running_games.lock()->clear();
    backend->busy_instances.lock()->clear();
    EXPECT_EQ(status(), "ready");
    EXPECT_EQ(backend->state.lock()->instance_catalog.at(0).status, "ready");
}

}  // namespace
