/*
 * Checks how a command name and its arguments become either a typed window operation or a refusal
 * text. The main table feeds JSON through parse_window_command and compares the whole result; the
 * other tests cover raw bytes and agreement with the grant list in permissions.h. Decoding is
 * separate from carrying out the operation, so the cases compare values and need no window.
 * Refusals are compared word for word, which makes their wording part of the contract.
 */
#include "webview/window_command.h"

#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "webview/permissions.h"

namespace {

using nlohmann::json;
using pellix::webview::InvokePayload;
using pellix::webview::parse_window_command;
using pellix::webview::RawBytes;
using pellix::webview::WindowCommand;
namespace window = pellix::webview::window;

TEST(WindowCommand, DecodesEachOperationOrGivesItsRefusal) {
    struct Case {
        std::string_view command;
        std::string_view args;
        // Empty means the row must be refused, and refusal then holds the exact text. Accepted
        // rows leave refusal at its default.
        std::optional<WindowCommand> decoded;
        std::string_view refusal = {};
    };
    // The limits come from int while the JSON rows spell out 32-bit numbers, so the table relies
    // on a 32-bit int: a width of 2147483647 passes and 2147483648 is refused.
    constexpr int kIntMin = std::numeric_limits<int>::min();
    constexpr int kIntMax = std::numeric_limits<int>::max();
    // Operations without fields ignore their arguments, even an array or null. Sizes must be whole
    // numbers from 1 up to the int limit, while positions may be zero or negative. A y of
    // 18446744073709551615 would turn into -1 if it were narrowed before the range check. For the
    // opener, a url of the wrong type is an invalid argument, but a string with a refused address
    // gets its own text. An unknown name is echoed unchanged, which explains the two spaces in the
    // "window:minimize " refusal.
    const Case cases[] = {
        {"window:minimize", "{}", window::Minimize{}},
        {"window:toggle_maximize", R"({"unused": 1})", window::ToggleMaximize{}},
        {"window:close", "[1, 2]", window::Close{}},
        {"window:is_visible", "null", window::IsVisible{}},
        {"window:set_fullscreen", R"({"fullscreen": true})", window::SetFullscreen{true}},
        {"window:set_fullscreen", R"({"fullscreen": false})", window::SetFullscreen{false}},
        {"window:set_fullscreen", "{}", std::nullopt,
         "invalid args `fullscreen` for command `window:set_fullscreen`"},
        {"window:set_fullscreen", R"({"fullscreen": 1})", std::nullopt,
         "invalid args `fullscreen` for command `window:set_fullscreen`"},
        {"window:set_size", R"({"width": 900, "height": 600})", window::SetSize{900, 600}},
        {"window:set_size", R"({"width": 2147483647, "height": 1})", window::SetSize{kIntMax, 1}},
        {"window:set_size", R"({"height": 600})", std::nullopt,
         "invalid args `width` for command `window:set_size`"},
        {"window:set_size", R"({"width": 0, "height": 600})", std::nullopt,
         "invalid args `width` for command `window:set_size`"},
        {"window:set_size", R"({"width": 900.5, "height": 600})", std::nullopt,
         "invalid args `width` for command `window:set_size`"},
        {"window:set_size", R"({"width": "900", "height": 600})", std::nullopt,
         "invalid args `width` for command `window:set_size`"},
        {"window:set_size", R"({"width": 2147483648, "height": 600})", std::nullopt,
         "invalid args `width` for command `window:set_size`"},
        {"window:set_size", R"({"width": 900})", std::nullopt,
         "invalid args `height` for command `window:set_size`"},
        {"window:set_size", R"({"width": 900, "height": -600})", std::nullopt,
         "invalid args `height` for command `window:set_size`"},
        {"window:set_position", R"({"x": -20, "y": 40})", window::SetPosition{-20, 40}},
        {"window:set_position", R"({"x": 0, "y": -2147483648})", window::SetPosition{0, kIntMin}},
        {"window:set_position", R"({"y": 40})", std::nullopt,
         "invalid args `x` for command `window:set_position`"},
        {"window:set_position", R"({"x": -2147483649, "y": 40})", std::nullopt,
         "invalid args `x` for command `window:set_position`"},
        {"window:set_position", R"({"x": 1, "y": 18446744073709551615})", std::nullopt,
         "invalid args `y` for command `window:set_position`"},
        {"opener:open_url", R"({"url": "https://example.org/a?b"})",
         window::OpenUrl{"https://example.org/a?b"}},
        {"opener:open_url", R"({"url": "http://example.org"})", window::OpenUrl{"http://example.org"}},
        {"opener:open_url", R"({"url": "mailto:someone@example.org"})", std::nullopt,
         "Not allowed to open url mailto:someone@example.org"},
        {"opener:open_url", R"({"url": "https://"})", std::nullopt, "Not allowed to open url https://"},
        {"opener:open_url", R"({"url": 7})", std::nullopt,
         "invalid args `url` for command `opener:open_url`"},
        {"window:show", "{}", std::nullopt, "Command window:show not found"},
        {"Window:minimize", "{}", std::nullopt, "Command Window:minimize not found"},
        {"window:minimize ", "{}", std::nullopt, "Command window:minimize  not found"},
        {"show_main_window", "{}", std::nullopt, "Command show_main_window not found"},
    };
    for (const Case& c : cases) {
        // Many rows share a command, so the arguments are needed to tell which one failed.
        const std::string label = std::string(c.command) + " " + std::string(c.args);
        // json::parse throws on malformed text, so each row must hold valid JSON, even those
        // expected to be refused.
        const auto parsed = parse_window_command(c.command, json::parse(c.args));
        if (c.decoded) {
            // ASSERT stops before *parsed is read without a value. The streamed parsed.error() is
            // evaluated only when the check fails, that is, when there is an error to read.
            ASSERT_TRUE(parsed.has_value()) << label << ": " << parsed.error();
            // Equality covers both the kind of operation and its fields, so swapping width and
            // height would fail on 900 by 600.
            EXPECT_EQ(*parsed, *c.decoded) << label;
        } else {
            // The reverse guard: error() may be read only once the parse is known to have failed.
            ASSERT_FALSE(parsed.has_value()) << label;
            EXPECT_EQ(parsed.error(), c.refusal) << label;
        }
    }
}

TEST(WindowCommand, RawBytesCountAsNoArguments) {
    const InvokePayload bytes = RawBytes{"\x01\x02"};
    // An operation that needs no fields still succeeds with a raw body.
    EXPECT_EQ(parse_window_command("window:maximize", bytes), WindowCommand(window::Maximize{}));
    // One that needs fields fails at the first it looks for, width, just as it would with an empty
    // object.
    EXPECT_EQ(parse_window_command("window:set_size", bytes).error(),
              "invalid args `width` for command `window:set_size`");
}

TEST(WindowCommand, EveryGrantedShellOperationIsDecoded) {
    // One object carries the fields of all the operations, which works because fields an operation
    // doesn't use are ignored. The values must pass the strictest check on them: positive sizes
    // and a web address. A granted operation with a new required field needs that field added
    // here.
    const json args{{"fullscreen", true},          {"width", 10}, {"height", 10}, {"x", 0}, {"y", 0},
                    {"url", "https://example.org"}};
    // Keeps the grant list and the decoder in step: a name granted but unknown to the decoder
    // would come back as "not found" and fail here.
    for (const std::string_view command : pellix::webview::kGrantedShellCommands) {
        const auto parsed = parse_window_command(command, args);
        // EXPECT lets the loop go on, so one run reports every granted command that isn't decoded.
        EXPECT_TRUE(parsed.has_value()) << command << ": " << parsed.error();
    }
}

}  // namespace
