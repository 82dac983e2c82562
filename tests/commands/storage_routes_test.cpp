#include <filesystem>
#include <string>

#include "dispatch_fixture.h"
#include "support/scripted_dialogs.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;

class StorageRoutesTest : public CommandTest {};

TEST_F(StorageRoutesTest, StorageAndWallpaperCommandsAnswerThroughTheDispatcher) {
    const auto usage = call("storage_usage");
    ASSERT_TRUE(usage.ok) << usage.text;
    EXPECT_TRUE(usage.json().is_object()) << usage.text;

    const auto wallpapers = call("list_wallpapers");
    ASSERT_TRUE(wallpapers.ok) << wallpapers.text;
    EXPECT_EQ(wallpapers.json(), json::array());

    const auto removed = call("remove_wallpaper", {{"id", "missing"}});
    ASSERT_FALSE(removed.ok);
    EXPECT_EQ(code_of(removed), "wallpaper");

    EXPECT_TRUE(call("cleanup_logs").ok);
}

TEST_F(StorageRoutesTest, CommandsThatNeedTheWindowAreRefusedWithoutItAndUseItWhenGiven) {
    for (const auto& [command, args] : {std::pair<std::string, json>{"choose_storage_folder", json::object()},
                                        {"import_wallpaper", {{"target", "home"}}},
                                        {"scan_screenshots", json::object()},
                                        {"open_screenshot", {{"id", "a"}, {"name", "b.png"}}}})
        EXPECT_EQ(code_of(call(command, args)), "shell") << command;

    pellix::testing::ScriptedDialogs dialogs;
    dialogs.choose(data.path());
    options.file_dialogs = &dialogs;
    const auto chosen = call("choose_storage_folder");
    ASSERT_TRUE(chosen.ok) << chosen.text;
    EXPECT_EQ(chosen.json(), json(data.path().string()));
}

}  // namespace
