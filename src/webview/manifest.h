#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/version.h"

// The application's fixed configuration: who it is and the one window it opens. Everything here is
// a build-time constant; nothing is read from disk.
namespace pellix::webview {

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Rgba&) const = default;
};

struct AppIdentity {
    std::string_view identifier = "com.pellix.app";
    std::string_view product_name = "Pellix";
    std::string_view version = core::kVersion;
    std::string_view package_name = "vostrand";
};

struct WindowSettings {
    std::string_view label = "main";
    std::string_view title = "Pellix";
    // The entry page of the embedded interface.
    std::string_view page = "index.html";
    int width = 1280;
    int height = 800;
    int min_width = 760;
    int min_height = 540;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    // Hidden until the interface asks to be shown, or the start-up fallback shows it.
    bool visible = false;
    // The interface draws its own title bar.
    bool decorations = false;
    // Created see-through so that a material can show behind the interface; painted opaque black
    // until the interface chooses one, so the window never flashes white.
    bool transparent = true;
    bool shadow = true;
    Rgba background{0, 0, 0, 255};
    bool focused = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool file_drop = true;
    bool zoom_hotkeys = false;
    // The web view keeps its storage between runs.
    bool private_profile = false;
};

struct Manifest {
    AppIdentity identity;
    WindowSettings window;
    // The asset protocol's fixed scope; "$LOCALDATA" is the per-user data base folder.
    std::array<std::string_view, 3> asset_scope{
        "$LOCALDATA/Pellix/instances/*/screenshots/**",
        "$LOCALDATA/Pellix/cache/icons/**",
        "$LOCALDATA/Pellix/wallpapers/**",
    };
};

const Manifest& app_manifest();

}  // namespace pellix::webview
