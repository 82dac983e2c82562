#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "webview/invoke.h"

// The shell operations the page may call on its own window ("window:<operation>") and the opener's
// "opener:open_url", decoded once for every host: a host turns the call into a WindowCommand here and
// applies it to its window, real or virtual. Sizes and positions are in physical pixels.
namespace pellix::webview {

namespace window {

struct Minimize {
    bool operator==(const Minimize&) const = default;
};
struct Maximize {
    bool operator==(const Maximize&) const = default;
};
struct Unmaximize {
    bool operator==(const Unmaximize&) const = default;
};
struct ToggleMaximize {
    bool operator==(const ToggleMaximize&) const = default;
};
// Closing asks the close guard first; the host closes the window only when it agrees.
struct Close {
    bool operator==(const Close&) const = default;
};
struct StartDragging {
    bool operator==(const StartDragging&) const = default;
};
struct SetFullscreen {
    bool fullscreen = false;
    bool operator==(const SetFullscreen&) const = default;
};
// Both above zero.
struct SetSize {
    int width = 0;
    int height = 0;
    bool operator==(const SetSize&) const = default;
};
// The outer top-left corner.
struct SetPosition {
    int x = 0;
    int y = 0;
    bool operator==(const SetPosition&) const = default;
};
// Queries: {width, height}, {x, y}, and a boolean for each "is".
struct InnerSize {
    bool operator==(const InnerSize&) const = default;
};
struct OuterPosition {
    bool operator==(const OuterPosition&) const = default;
};
struct IsMaximized {
    bool operator==(const IsMaximized&) const = default;
};
struct IsFullscreen {
    bool operator==(const IsFullscreen&) const = default;
};
struct IsVisible {
    bool operator==(const IsVisible&) const = default;
};
struct IsMinimized {
    bool operator==(const IsMinimized&) const = default;
};
// An address inside the opener's scope, for the system browser.
struct OpenUrl {
    std::string url;
    bool operator==(const OpenUrl&) const = default;
};

}  // namespace window

using WindowCommand =
    std::variant<window::Minimize, window::Maximize, window::Unmaximize, window::ToggleMaximize,
                 window::Close, window::StartDragging, window::SetFullscreen, window::SetSize,
                 window::SetPosition, window::InnerSize, window::OuterPosition, window::IsMaximized,
                 window::IsFullscreen, window::IsVisible, window::IsMinimized, window::OpenUrl>;

// Decodes one shell call of the page, after the permission check. Arguments that are not a JSON
// object count as none; members an operation does not take are ignored. On failure, the text the call
// is refused with:
//   "invalid args `<key>` for command `<name>`"  the first argument that is missing, of the wrong type
//                                                or out of range (sizes above zero; both within int)
//   "Not allowed to open url <url>"              an address outside the opener's scope
//   "Command <name> not found"                   not a shell operation
std::expected<WindowCommand, std::string> parse_window_command(std::string_view command,
                                                               const InvokePayload& payload);

namespace detail {
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
}  // namespace detail

// Calls the one handler that takes the command's operation; every operation needs a handler.
template <class... Handlers>
decltype(auto) visit_window_command(const WindowCommand& command, Handlers&&... handlers) {
    return std::visit(detail::Overloaded<std::decay_t<Handlers>...>{std::forward<Handlers>(handlers)...},
                      command);
}

}  // namespace pellix::webview
