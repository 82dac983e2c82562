/*
 * Builds the error records of an install from messages, I/O errors and backend errors. The
 * constructors go through new_install_error, which cleans the message, and the with_ functions
 * then add a cleaned path or URL to a record passed by value.
 */
#include "modpacks/install_error.h"

#include <nlohmann/json.hpp>

#include "core/redact.h"
#include "core/utf8.h"

namespace pellix::modpacks {

InstallErrorDetails new_install_error(std::string_view stage, std::string_view message) {
    InstallErrorDetails error;
    error.stage = std::string(stage);
    error.message = core::sanitize_error_message(message);
    return error;
}

InstallErrorDetails install_error_from_io_error(std::string_view stage, const platform::IoError& io) {
    InstallErrorDetails error = new_install_error(stage, io.text);
    // The cause repeats the cleaned message, not the raw text.
    error.causes.push_back(error.message);
    // Zero means no system error, so the field stays unset.
    if (io.os_error != 0) error.os_error = io.os_error;
    return error;
}

InstallErrorDetails install_error_from_error(std::string_view stage, const core::BackendError& failure) {
    // A cancel drops the given stage and message.
    if (failure.code == core::codes::kCancelled) return cancelled_install_error();
    InstallErrorDetails error = new_install_error(stage, failure.message);
    error.causes.push_back(error.message);
    return error;
}

// Keeps the code in the text, as in "[modpack] File ID missing"; a cancel changes the stage but
// keeps its message.
InstallErrorDetails install_error_from_backend(std::string_view stage, const core::BackendError& failure) {
    const bool cancelled = failure.code == core::codes::kCancelled;
    return new_install_error(cancelled ? kCancelledStage : stage,
                             "[" + failure.code + "] " + failure.message);
}

InstallErrorDetails cancelled_install_error() {
    return new_install_error(kCancelledStage, "Operation cancelled");
}

InstallErrorDetails with_error_path(InstallErrorDetails error, const std::filesystem::path& path) {
    error.path = core::sanitize_error_message(core::utf8_lossy(path.string()));
    return error;
}

InstallErrorDetails with_error_url(InstallErrorDetails error, std::string_view url) {
    error.url = core::sanitize_error_message(url);
    return error;
}

InstallResult<void> check_install_cancelled(const core::CancelFlag* cancel) {
    // A null flag means the work cannot be cancelled.
    if (cancel != nullptr && cancel->is_set()) return std::unexpected(cancelled_install_error());
    return {};
}

std::string serialize_install_error(const InstallErrorDetails& error) {
    return core::fields_to_json_text(error);
}

}  // namespace pellix::modpacks
