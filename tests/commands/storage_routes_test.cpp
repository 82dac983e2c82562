/*
 * Sends storage, wallpaper and screenshot commands by name through the dispatcher and checks the
 * JSON or error code that comes back. The fixture's shell and options are changed between calls,
 * so the order of statements within a test decides what a later call sees.
 */
#include <filesystem>
#include <string>

#include "core/instance_registry.h"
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

    // An empty list is a success with an empty array, not an error. Removing an unknown id, by
    // contrast, is refused rather than ignored.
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

    // The options keep only the address of this script, so it has to outlive the call below.
    pellix::testing::ScriptedDialogs dialogs;
    dialogs.choose(data.path());
    options.file_dialogs = &dialogs;
    const auto chosen = call("choose_storage_folder");
    ASSERT_TRUE(chosen.ok) << chosen.text;
    EXPECT_EQ(chosen.json(), json(data.path().string()));
}

TEST_F(StorageRoutesTest, OpenStorageFolderOpensTheInstancesFolder) {
    // A command without a result answers the JSON text null, so comparing text also proves that no
    // error object came back.
    EXPECT_EQ(call("open_storage_folder").text, "null");
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], pellix::core::instances_root(*backend));
    shell.open_ok = false;
    EXPECT_EQ(call("open_storage_folder").json(), json({{"code", "open_folder"},
                                                        {"stage", "open_folder"},
                                                        {"message", "Cannot open storage folder"},
                                                        {"retryable", false}}));

    // A relocated instances folder is the one opened.
    shell.open_ok = true;
    // The lock is a temporary that ends with this statement, which lets the next call take it.
    backend->state.lock()->settings.instances_path = (data.path() / "moved").string();
    EXPECT_EQ(call("open_storage_folder").text, "null");
    EXPECT_EQ(shell.opened.back(), data.path() / "moved");
}

}  // namespace
