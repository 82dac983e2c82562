#include "app/command_error.h"

namespace pellix::app {

nlohmann::json to_invoke_error(core::BackendError error) {
    return core::backend_error_to_value(error);
}

void respond_result(webview::InvokeResponder& responder, core::Result<nlohmann::json> result) {
    if (result) {
        responder.resolve(*result);
    } else {
        responder.reject(to_invoke_error(std::move(result).error()));
    }
}

void respond_result(webview::InvokeResponder& responder, core::Result<void> result) {
    if (result) {
        responder.resolve(nullptr);
    } else {
        responder.reject(to_invoke_error(std::move(result).error()));
    }
}

}  // namespace pellix::app
