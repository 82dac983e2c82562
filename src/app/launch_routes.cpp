/*
 * Compares the command name with a fixed chain of names, decodes the matching command's arguments,
 * runs it and settles the responder with its result. The overload of answer is chosen by the
 * result type, so a branch has only to make its call. A name that matches nothing leaves the
 * responder untouched and yields false, so the caller can still answer it.
 */
#include "app/launch_routes.h"

#include <string_view>

#include "app/command_error.h"
#include "core/activity.h"
#include "launch/game_logs.h"
#include "launch/supervision.h"
#include "platform/io_error.h"

namespace pellix::app {

namespace {

void answer(webview::InvokeResponder& reply, core::Result<void> result) {
    respond_result(reply, std::move(result));
}

void answer(webview::InvokeResponder& reply, core::Result<std::string> result) {
    if (!result) {
        reply.reject(to_invoke_error(std::move(result).error()));
    } else {
        // The text is wrapped as one JSON string and not parsed, so log text that happens to look
        // like JSON stays text.
        reply.resolve(nlohmann::json(std::move(*result)));
    }
}

}  // namespace

bool route_launch_command(const CommandSpec& spec, const CommandArgs& args, core::Backend& backend,
                          webview::Shell& shell, webview::InvokeResponder& reply) {
    const std::string_view name = spec.name;
    if (name == "stop_instance") {
        answer(reply, launch::stop_instance(backend, args.text("id"), args.boolean("force")));
    } else if (name == "game_logs") {
        answer(reply, launch::game_logs(backend, args.text("id")));
    } else if (name == "read_game_log") {
        answer(reply, launch::read_game_log(backend, args.text("id"), args.text("session")));
    } else if (name == "open_game_log") {
        const launch::FileOpener opener =
            [&shell](const std::filesystem::path& path) -> platform::IoResult<void> {
            // The shell reports only success or failure, so every failure becomes the same error
            // of kind other.
            if (!shell.open_path(path))
                return std::unexpected(
                    platform::IoError::custom(platform::IoKind::other, "Cannot open the file"));
            return {};
        };
        answer(reply, launch::open_game_log(backend, args.text("id"), args.text("session"),
                                            args.optional_boolean("crash").value_or(false), opener));
    } else if (name == "clear_activity") {
        answer(reply, core::clear_activity(backend));
    } else {
        return false;
    }
    return true;
}

}  // namespace pellix::app
