#pragma once

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "webview/invoke.h"

// The error values of command replies. A BackendError becomes an object with the members code,
// context (only when the record has one), message, retryable and stage, in that (sorted) order;
// failures before or outside the backend's work are plain strings.
namespace pellix::app {

nlohmann::json to_invoke_error(core::BackendError error);

// Answers with a backend result: the value (null for a result without one), or the error through
// to_invoke_error.
void respond_result(webview::InvokeResponder& responder, core::Result<nlohmann::json> result);
void respond_result(webview::InvokeResponder& responder, core::Result<void> result);

}  // namespace pellix::app
