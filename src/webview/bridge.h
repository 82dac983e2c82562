#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "webview/invoke.h"

// The page side of the shell and the messages between it and the host. The page posts each call as
// JSON text {"id": <n>, "cmd": <name>, "args": <object>} (or "bytes": <base64> for a raw body); the
// host answers by running a script that settles the call's promise, and delivers events the same
// way. Every text crosses into the page as a quoted JSON string that the page parses, so nothing the
// backend sends can become script.
namespace pellix::webview {

// The script every host injects at document start into the application's own pages, built from
// web/shell/ (bridge.ts) and embedded. It defines `window.__PELLIX__` with:
//   isShell                     true
//   invoke(cmd, args?)          Promise of the answer (rejects with the error value)
//   listen(event, handler)      handler({event, id, payload}); returns a function that stops listening
//   convertFileSrc(path)        the asset-protocol address of a local file
//   window.<operation>(...)     minimize, maximize, unmaximize, toggleMaximize, close, startDragging,
//                               setFullscreen(bool), setSize(w, h), setPosition(x, y), innerSize(),
//                               outerPosition(), isMaximized(), isFullscreen(), isVisible(), isMinimized()
//   openUrl(url)                opens a web address in the system browser
// It also sends link clicks that should leave the window (target "_blank", or Ctrl/Shift held) to
// the system browser. In the desktop window it talks to the script-message handler "pellix" and
// defines `window.__pellix_ipc` for reply_script and event_script; a host with another transport
// puts its own script first, which leaves a transport factory in `window.__pellix_transport`.
std::string_view bridge_script();

struct BridgeMessage {
    std::uint64_t id = 0;
    std::string command;
    InvokePayload payload;
};

// Parses one posted message; empty for anything malformed (which is then dropped).
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// The script that settles call `id` with the JSON text of its answer.
std::string reply_script(std::uint64_t id, bool ok, std::string_view json_text);
// The script that hands an event to the page's listeners.
std::string event_script(std::string_view name, std::string_view payload_json);

// The asset-protocol address of a local path, and back: "asset://localhost/" + the path with every
// byte outside [A-Za-z0-9-_.~] percent-encoded.
std::string asset_url(std::string_view path);
std::optional<std::string> asset_path_from_url_path(std::string_view url_path);

inline constexpr std::string_view kAppScheme = "pellix";
inline constexpr std::string_view kAppOrigin = "pellix://app";
inline constexpr std::string_view kAssetScheme = "asset";

}  // namespace pellix::webview
