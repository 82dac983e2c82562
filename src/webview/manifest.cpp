/*
 * Builds the configuration from its member defaults once, on first use, and shares it by
 * reference.
 */
#include "webview/manifest.h"

namespace pellix::webview {

const Manifest& app_manifest() {
    static const Manifest manifest{};
    return manifest;
}

}  // namespace pellix::webview
