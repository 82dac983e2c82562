#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error.h"

// How a command call is answered: exactly once, with a JSON value or an error value.
namespace pellix::commands {

// JSON text a body has already written (records whose members keep their declared order). It is
// sent as it is, never wrapped in a JSON string.
struct JsonText {
    std::string text;
};

// The result of a body that hands back JSON text it wrote as a plain std::string, as JsonText.
core::Result<JsonText> as_json_text(core::Result<std::string> written);

// The one-shot answer of a call, supplied by the shell. Usable from any thread.
class Reply {
  public:
    virtual ~Reply() = default;
    // A success whose value is this JSON text.
    virtual void resolve_json_text(std::string json_text) = 0;
    // An error value: a plain JSON string, or an error object from to_invoke_error.
    virtual void reject(const nlohmann::json& error) = 0;
};

// The error value of a BackendError: an object with the members code, context (only when the
// record has one), message, retryable and stage, in that (sorted) order.
nlohmann::json to_invoke_error(core::BackendError error);

// The JSON text of a success value; text that is not UTF-8 is sent with U+FFFD in its place.
std::string reply_text(const nlohmann::json& value);
std::string reply_text(const nlohmann::ordered_json& value);

// Answers a call with a body's result. A success without a value answers null, a JsonText is sent
// as written, and any other value in its JSON form (so a std::string travels as a JSON string); an
// error answers the object of to_invoke_error.
template <class T>
void respond(Reply& reply, core::Result<T> result) {
    if (!result) {
        reply.reject(to_invoke_error(std::move(result).error()));
    } else if constexpr (std::is_void_v<T>) {
        reply.resolve_json_text("null");
    } else if constexpr (std::is_same_v<T, JsonText>) {
        reply.resolve_json_text(std::move(result->text));
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
        reply.resolve_json_text(reply_text(*result));
    } else {
        reply.resolve_json_text(reply_text(nlohmann::json(std::move(*result))));
    }
}

}  // namespace pellix::commands
