#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "webview/asset_table.h"
#include "webview/bridge.h"
#include "webview/loopback/loopback_host.h"

namespace pellix::webview::loopback {

// web/shell/loopback_transport.ts as the web build wrote it (one entry, "/transport.js", defining
// `pellixLoopback`), embedded by this library's build.
const AssetTable& transport_script_assets();

namespace {

std::string_view transport_script() {
    static const std::string script = [] {
        std::optional<std::string> text = transport_script_assets().load("/transport.js");
        PELLIX_CHECK(text.has_value());
        return std::move(*text);
    }();
    return script;
}

}  // namespace

std::string loopback_bridge_script(std::string_view token) {
    std::string script(transport_script());
    script += "\npellixLoopback.offerTransport(window, ";
    script += nlohmann::json(std::string(token)).dump();
    script += ");\n";
    script += bridge_script();
    return script;
}

}  // namespace pellix::webview::loopback
