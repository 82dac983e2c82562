#pragma once

#include <string>

#include "webview/asset_table.h"
#include "webview/manifest.h"

// Process start-up: the data folder, the backend, the application context built on a thread of its
// own, the window host and its event loop.
namespace pellix::app {

// The embedded interface and the program's own resources, generated at build time.
const webview::AssetTable& embedded_assets();
const webview::AssetTable& app_resources();

// Everything the window host is built from, assembled once before any window exists.
struct AppContext {
    const webview::Manifest* manifest = nullptr;
    const webview::AssetTable* assets = nullptr;
    // The window icon as PNG bytes; empty when the build has none.
    std::string icon_png;
};

AppContext generate_context();

// Runs the application and returns the process exit code: 0 once the window has closed, 1 when
// start-up stops, 101 when building the context failed.
int run();

}  // namespace pellix::app
