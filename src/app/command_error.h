#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "webview/invoke.h"

// The error values of command replies. A BackendError becomes an object with the members code,
// context (only when the record has one), message, retryable and stage, in that (sorted) order;
// failures before or outside the backend's work are plain strings.
namespace pellix::app {

nlohmann::json to_invoke_error(core::BackendError error);

// Answers a call whose result is ready: a value is sent as its JSON text, an error value as the
// error answer.
void respond_invoke_value(webview::InvokeResponder& responder,
                          std::expected<nlohmann::json, nlohmann::json> result);

// Answers with a backend result: the value, or the error through to_invoke_error.
void respond_result(webview::InvokeResponder& responder, core::Result<nlohmann::json> result);

}  // namespace pellix::app
