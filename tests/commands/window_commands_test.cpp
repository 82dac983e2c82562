/*
 * Checks how the main window and window material commands answer on Linux. Shell flags set partway
 * through a test, such as whether a window exists or compositing is on, shape the later answers.
 */
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace webview = pellix::webview;

class WindowCommandsTest : public CommandTest {
  protected:
    // Builds the InvokeCall by hand so that a test can pick the calling window's label, then takes
    // the answer from its own responder. The EXPECT_TRUE covers only the handler's acceptance of
    // the call; a refusal by the command arrives in the answer.
    pellix::testing::RecordingResponder::Answer call_from(std::string window_label, std::string command,
                                                          json args) {
        auto responder = std::make_shared<pellix::testing::RecordingResponder>();
        EXPECT_TRUE(dispatcher->invoke_handler(webview::InvokeCall{std::move(command),
                                                                   webview::InvokePayload(std::move(args)),
                                                                   std::move(window_label), responder}));
        return responder->wait();
    }
};

TEST_F(WindowCommandsTest, ShowMainWindowShowsOrExplains) {
    EXPECT_EQ(call("show_main_window").text, "null");
    EXPECT_TRUE(shell.visible);
    shell.has_window = false;
    const auto missing = call("show_main_window");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json(), "Main window unavailable");
}

TEST_F(WindowCommandsTest, WindowMaterialCommandsTellTheLinuxTruth) {
    EXPECT_EQ(call("window_material_capabilities").text,
              R"({"platform":"linux","build":0,"supported":["solid"]})");
    shell.composited = true;
    EXPECT_EQ(call("window_material_capabilities").text,
              R"({"platform":"linux","build":0,"supported":["solid","transparent"]})");

    // The transparency of 101 is the sole bad value: the same request with 40 is accepted below.
    const json request = {
        {"requested", {{"mica", nullptr}}}, {"theme", "light"}, {"tint", "theme"}, {"transparency", 101}};
    EXPECT_EQ(call("apply_window_material", request).json(),
              json({{"code", "window_material"},
                    {"stage", "window_material"},
                    {"message", "Invalid window material settings"},
                    {"retryable", false}}));
    json valid = request;
    valid["transparency"] = 40;
    // Mica is not among the supported materials. Compositing was switched on above, so the
    // fallback is transparent and the background gets zero alpha.
    const auto applied = call("apply_window_material", valid);
    EXPECT_EQ(
        applied.text,
        R"({"requested":"mica","actual":"transparent","fallback":true,"reason":"unsupported-platform-version"})");
    ASSERT_FALSE(shell.backgrounds.empty());
    EXPECT_EQ(shell.backgrounds.back(), (webview::Rgba{0, 0, 0, 0}));

    // The body is the one just accepted, so this refusal comes from the window label.
    EXPECT_EQ(call_from("settings", "apply_window_material", valid).json(),
              "current webview is not a WebviewWindow");
}

}  // namespace
