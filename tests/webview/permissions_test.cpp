/*
 * Pins down when a call from the page is granted: the name must match exactly, the caller must be
 * the main window with its origin flag set, and the name must come from the handed program list or
 * the built-in shell grants. The refusal text, the opener's address filter and the permission
 * names are plain string functions checked on their own. The tests share only constants, so their
 * order doesn't matter.
 */
#include "webview/permissions.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace pellix::webview;

// The one origin that passes; the origin test below changes one field at a time from it.
constexpr CallOrigin kMain{"main", true};

// A few program commands as the wiring hands the command table's names to the host.
constexpr std::string_view kProgram[] = {"authenticate_provider", "curseforge_files", "game_logs",
                                         "show_main_window", "test_java"};

TEST(Permissions, TheMainWindowMayCallEveryProgramCommand) {
    for (const std::string_view command : kProgram) {
        EXPECT_TRUE(command_allowed(command, kMain, kProgram)) << command;
        EXPECT_TRUE(is_program_command(command, kProgram)) << command;
    }
}

TEST(Permissions, OnlyTheHandedProgramCommandsAreGranted) {
    for (const char* command : {"delete_instance", "install_content"}) {
        EXPECT_FALSE(command_allowed(command, kMain, kProgram)) << command;
        EXPECT_FALSE(is_program_command(command, kProgram)) << command;
    }
    // An empty list refuses even a name granted above, so the grant comes from the caller's list.
    EXPECT_FALSE(command_allowed("show_main_window", kMain, {}));
    EXPECT_FALSE(is_program_command("window:minimize", kProgram));
}

TEST(Permissions, AnythingElseIsRefusedWithTheAclText) {
    // Case, a trailing space and camel case all break a match, so names are neither folded nor
    // trimmed. The prefixed names show that sharing "window:" with a granted operation is not
    // enough.
    for (const char* command : {"Show_main_window", "show_main_window ", "showMainWindow", "", "window:show",
                                "window:hide", "window:set_decorations", "dialog:open", "dialog:message",
                                "opener:open_path", "opener:reveal_item_in_dir", "webview:create"})
        EXPECT_FALSE(command_allowed(command, kMain, kProgram)) << command;
    EXPECT_EQ(acl_refusal("Show_main_window"), "Command Show_main_window not allowed by ACL");
}

TEST(Permissions, OnlyTheMainWindowsOwnContentIsGranted) {
    EXPECT_FALSE(command_allowed("show_main_window", CallOrigin{"main", false}, kProgram));
    EXPECT_FALSE(command_allowed("show_main_window", CallOrigin{"settings", true}, kProgram));
    EXPECT_FALSE(command_allowed("window:minimize", CallOrigin{"main", false}, kProgram));
}

TEST(Permissions, TheTitleBarOperationsAreGranted) {
    // Walks the grant list itself, so an entry added there is covered here too.
    for (const std::string_view command : kGrantedShellCommands)
        EXPECT_TRUE(command_allowed(command, kMain, kProgram)) << command;
}

TEST(Permissions, TheOpenerTakesOnlyWebAddresses) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const auto& c :
         {Case{"https://modrinth.com/mod/x", true}, Case{"http://example.org", true},
          Case{"mailto:someone@example.org", false}, Case{"tel:+100", false},
          Case{"file:///etc/passwd", false}, Case{"https://", false}, Case{"HTTPS://x", false},
          Case{"javascript:alert(1)", false}, Case{" https://x", false}})
        EXPECT_EQ(opener_url_allowed(c.url), c.allowed) << c.url;
}

TEST(Permissions, PerCommandPermissionsUseKebabCase) {
    EXPECT_EQ(allow_permission("apply_pack_update"), "allow-apply-pack-update");
    EXPECT_EQ(deny_permission("apply_pack_update"), "deny-apply-pack-update");
}

}  // namespace
