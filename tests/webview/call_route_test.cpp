/*
 * Sends single calls through the permission check and the router, and records where each one ends
 * up. A call can reach the program's handler, run as a window command or be answered with a
 * refusal, and the tests check that the other destinations stay untouched. The route helper keeps
 * the order a host must follow: admit_call first, and route_admitted_call only if that returned
 * true.
 */
#include "webview/call_route.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pellix::webview;
using nlohmann::json;

class Answer final : public InvokeResponder {
  public:
    // Empty means that no answer has been given yet. The flag tells success from failure, and the
    // text is serialized JSON, so a plain message arrives in quotes.
    std::optional<std::pair<bool, std::string>> got;

  protected:
    void deliver(bool ok, std::string json_text) override { got = {ok, std::move(json_text)}; }
};

// The commands that belong to the program. The list is used twice, to admit a call and to choose
// the handler as its target.
constexpr std::string_view kProgram[] = {"game_logs", "show_main_window"};
constexpr CallOrigin kMain{"main", true};

struct Routed {
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    std::vector<std::string> handled;
    std::vector<WindowCommand> window_commands;
};

// One call through the shared route, as a host runs it: the permission check, then the target.
Routed route(const std::string& command, json payload, bool handler_takes_it = true,
             const CallOrigin& origin = kMain) {
    Routed routed;
    // A refused call has already been answered by admit_call, so returning here leaves the refusal
    // in `answer` and both lists empty.
    if (!admit_call(command, origin, kProgram, *routed.answer)) return routed;
    // Both callbacks hold references to locals of this function, so they may run only before it
    // returns.
    const std::function<bool(InvokeCall)> handler = [&](InvokeCall call) {
        routed.handled.push_back(call.command);
        // False means that the handler declines the command, and the router then has to give the
        // answer itself.
        return handler_takes_it;
    };
    const std::function<void(const WindowCommand&, InvokeResponder&)> run_window =
        [&](const WindowCommand& window_command, InvokeResponder& reply) {
            routed.window_commands.push_back(window_command);
            reply.resolve(nullptr);
        };
    route_admitted_call(InvokeCall{command, std::move(payload), "main", routed.answer},
                        CallTargets{kProgram, handler, run_window});
    return routed;
}

TEST(CallRoute, ARefusedCallReachesNothing) {
    // Three different grounds for refusal: a command on no list, a window operation that is not
    // admitted, and a listed command whose origin has its second member set to false.
    for (const auto& [command, origin] :
         {std::pair{"delete_instance", kMain}, std::pair{"window:hide", kMain},
          std::pair{"game_logs", CallOrigin{"main", false}}}) {
        const Routed routed = route(command, json::object(), true, origin);
        EXPECT_TRUE(routed.handled.empty()) << command;
        EXPECT_TRUE(routed.window_commands.empty()) << command;
        ASSERT_TRUE(routed.answer->got.has_value()) << command;
        EXPECT_EQ(routed.answer->got->first, false);
        EXPECT_EQ(routed.answer->got->second, json(acl_refusal(command)).dump());
    }
}

TEST(CallRoute, AProgramCommandGoesToTheHandler) {
    const Routed routed = route("game_logs", json{{"id", "a"}});
    EXPECT_EQ(routed.handled, std::vector<std::string>{"game_logs"});
    EXPECT_TRUE(routed.window_commands.empty());
    // The handler answers on its own time; the route does not.
    EXPECT_FALSE(routed.answer->got.has_value());
}

TEST(CallRoute, ADeclinedProgramCommandIsNotFound) {
    const Routed routed = route("show_main_window", json::object(), false);
    EXPECT_EQ(routed.handled, std::vector<std::string>{"show_main_window"});
    ASSERT_TRUE(routed.answer->got.has_value());
    // The handler was asked first, as the record shows; the error follows from its refusal and not
    // from a failed lookup beforehand.
    EXPECT_EQ(*routed.answer->got, std::pair(false, json("Command show_main_window not found").dump()));
}

TEST(CallRoute, AShellOperationRunsAsItsWindowCommand) {
    // This name is not in kProgram, yet it passes the permission check, because shell operations
    // are admitted separately.
    const Routed routed = route("window:minimize", json::object());
    EXPECT_TRUE(routed.handled.empty());
    ASSERT_EQ(routed.window_commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<window::Minimize>(routed.window_commands[0]));

    // The operation is admitted by name, but its argument is not. The call must fail before the
    // window callback runs, so no command is recorded and the error names the URL.
    const Routed bad = route("opener:open_url", json{{"url", "file:///etc/passwd"}});
    EXPECT_TRUE(bad.window_commands.empty());
    ASSERT_TRUE(bad.answer->got.has_value());
    EXPECT_EQ(*bad.answer->got, std::pair(false, json("Not allowed to open url file:///etc/passwd").dump()));
}

}  // namespace
