/*
 * Decodes a shell call by finding its name in a sorted table and running the parser stored beside
 * it. A parser returns either one alternative of WindowCommand or the text of the refusal, and it
 * only reads the arguments. Compile-time checks tie the table to the granted list, so granting an
 * operation without adding its parser stops the build.
 */
#include "webview/window_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "webview/permissions.h"

namespace pellix::webview {

namespace {

using nlohmann::json;
using Parsed = std::expected<WindowCommand, std::string>;
using Parser = Parsed (*)(std::string_view command, const json& args);

std::unexpected<std::string> invalid(std::string_view key, std::string_view command) {
    return std::unexpected(fmt::format("invalid args `{}` for command `{}`", key, command));
}

// An integer member from `min` up to the largest int; a fraction, a text or a larger number is none.
std::optional<int> int_member(const json& args, const char* key, std::int64_t min) {
    const auto it = args.find(key);
    // The test goes by how the number was written: 1280.0 is stored as floating point and is
    // refused although it is whole.
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    // Large unsigned values must be caught before the signed conversion below.
    // 18446744073709551615 would otherwise turn into -1, which set_position accepts.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(kMax))
        return std::nullopt;
    const auto value = it->get<std::int64_t>();
    if (value < min || value > kMax) return std::nullopt;
    return static_cast<int>(value);
}

// Gives operations without arguments the same signature as the other parsers, so that one table
// can hold them all.
template <class Operation>
Parsed plain(std::string_view, const json&) {
    return Operation{};
}

Parsed set_fullscreen(std::string_view command, const json& args) {
    const auto it = args.find("fullscreen");
    if (it == args.end() || !it->is_boolean()) return invalid("fullscreen", command);
    return window::SetFullscreen{it->get<bool>()};
}

Parsed set_size(std::string_view command, const json& args) {
    // Width is judged before height, so {"width": 0} is refused for `width` even though the height
    // is missing too.
    const auto width = int_member(args, "width", 1);
    if (!width) return invalid("width", command);
    const auto height = int_member(args, "height", 1);
    if (!height) return invalid("height", command);
    return window::SetSize{*width, *height};
}

Parsed set_position(std::string_view command, const json& args) {
    // Negative coordinates are valid, since a window may lie left of or above the origin.
    constexpr auto kMin = std::numeric_limits<int>::min();
    const auto x = int_member(args, "x", kMin);
    if (!x) return invalid("x", command);
    const auto y = int_member(args, "y", kMin);
    if (!y) return invalid("y", command);
    return window::SetPosition{*x, *y};
}

Parsed open_url(std::string_view command, const json& args) {
    const auto it = args.find("url");
    if (it == args.end() || !it->is_string()) return invalid("url", command);
    const std::string& url = it->get_ref<const std::string&>();
    // The scope is checked during decoding, so an OpenUrl produced here already holds a permitted
    // address.
    if (!opener_url_allowed(url)) return std::unexpected("Not allowed to open url " + url);
    return window::OpenUrl{url};
}

struct Entry {
    std::string_view name;
    Parser parse;
};

// Exactly the shell operations the page is granted, sorted by name.
constexpr std::array<Entry, 16> kOperations{{
    {"opener:open_url", open_url},
    {"window:close", plain<window::Close>},
    {"window:inner_size", plain<window::InnerSize>},
    {"window:is_fullscreen", plain<window::IsFullscreen>},
    {"window:is_maximized", plain<window::IsMaximized>},
    {"window:is_minimized", plain<window::IsMinimized>},
    {"window:is_visible", plain<window::IsVisible>},
    {"window:maximize", plain<window::Maximize>},
    {"window:minimize", plain<window::Minimize>},
    {"window:outer_position", plain<window::OuterPosition>},
    {"window:set_fullscreen", set_fullscreen},
    {"window:set_position", set_position},
    {"window:set_size", set_size},
    {"window:start_dragging", plain<window::StartDragging>},
    {"window:toggle_maximize", plain<window::ToggleMaximize>},
    {"window:unmaximize", plain<window::Unmaximize>},
}};

// The binary searches below and in parse_window_command depend on this order.
static_assert(std::ranges::is_sorted(kOperations, {}, &Entry::name));
// Equal sizes, together with the next check that each granted name is found, also rule out an
// extra table entry, as the granted names are distinct.
static_assert(kOperations.size() == kGrantedShellCommands.size());
static_assert(std::ranges::all_of(kGrantedShellCommands, [](std::string_view granted) {
    return std::ranges::binary_search(kOperations, granted, {}, &Entry::name);
}));

}  // namespace

std::expected<WindowCommand, std::string> parse_window_command(std::string_view command,
                                                               const InvokePayload& payload) {
    const auto entry = std::ranges::lower_bound(kOperations, command, {}, &Entry::name);
    // lower_bound yields the first name that is not smaller, which need not be a match:
    // "window:foo" lands on "window:inner_size". The end test must come first, because the end
    // cannot be dereferenced.
    if (entry == kOperations.end() || entry->name != command)
        return std::unexpected(fmt::format("Command {} not found", command));
    // An empty object stands in for absent or non-object arguments, so a parser that needs a
    // member reports it as missing in the usual way.
    static const json kNone = json::object();
    const json* args = std::get_if<json>(&payload);
    return entry->parse(command, args != nullptr && args->is_object() ? *args : kNone);
}

}  // namespace pellix::webview
