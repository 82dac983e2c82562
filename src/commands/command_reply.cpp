/*
 * Turns command errors and success values into the JSON forms that respond hands to a Reply.
 */
#include "commands/command_reply.h"

namespace pellix::commands {

core::Result<JsonText> as_json_text(core::Result<std::string> written) {
    if (!written) return std::unexpected(std::move(written).error());
    return JsonText{std::move(*written)};
}

nlohmann::json to_invoke_error(core::BackendError error) {
    return core::backend_error_to_json(error);
}

std::string reply_text(const nlohmann::json& value) {
    // Indent -1 writes everything on one line; the default strict handler would throw on invalid
    // UTF-8.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string reply_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pellix::commands
