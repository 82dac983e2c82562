/*
 * Builds the error records that the backend's operations return and writes them out as JSON or
 * diagnostic text. The converters for I/O and JSON failures and for cancellation pick a code and
 * go through the one constructor, so redaction and the retry flag are applied alike.
 */
#include "core/error.h"

#include <array>

#include <fmt/format.h>

#include "core/error_record.h"
#include "core/redact.h"

namespace pellix::core {

namespace {

// The size is written out and must match the list: a spare element would be an empty view, and an
// empty code would then count as retryable.
constexpr std::array<std::string_view, 9> kRetryableCodes = {
    codes::kNetwork, codes::kTimeout, codes::kDownload, codes::kCancelled, codes::kHttp429,
    codes::kHttp500, codes::kHttp502, codes::kHttp503,  codes::kHttp504,
};

std::string json_text(const nlohmann::ordered_json& value) {
    // The replace handler substitutes invalid UTF-8, where the default handler would throw while
    // an error is being reported.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

BackendError::BackendError(std::string_view code_in, std::string_view message_in)
    : code(code_in),
      stage(code_in),
      message(sanitize_error_message(message_in)),
      retryable(is_retryable_code(code_in)) {}

bool is_retryable_code(std::string_view code) {
    for (auto retryable : kRetryableCodes)
        if (code == retryable) return true;
    return false;
}

BackendError io_error_to_backend(const platform::IoError& error) {
    const bool permission = error.kind == platform::IoKind::permission_denied;
    return BackendError(permission ? codes::kPermission : codes::kFilesystem, error.text);
}

BackendError json_error_to_backend(std::string_view description, std::size_t line, std::size_t column) {
    if (line == 0) return BackendError(codes::kMetadata, description);
    return BackendError(codes::kMetadata, fmt::format("{} at line {} column {}", description, line, column));
}

nlohmann::json backend_error_to_json(const BackendError& error) {
    return fields_to_json<nlohmann::json>(error);
}

std::string serialize_backend_error(const BackendError& error) {
    return fields_to_json_text(error);
}

std::string debug_backend_error(const BackendError& error) {
    // JSON quoting escapes quotes and line breaks, so the text stays on one line.
    auto quoted = [](const std::string& text) { return json_text(nlohmann::ordered_json(text)); };
    const std::string context =
        error.context ? error.context->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      : "absent";
    return fmt::format("BackendError {{code: {}, stage: {}, message: {}, retryable: {}, context: {}}}",
                       quoted(error.code), quoted(error.stage), quoted(error.message), error.retryable,
                       context);
}

BackendError cancelled_error() {
    return BackendError(codes::kCancelled, "Operation cancelled");
}

void check_failed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "[fatal] internal check failed: %s at %s:%d\n", expression, file, line);
    // abort need not flush open streams, so the report is pushed out first.
    std::fflush(stderr);
    std::abort();
}

}  // namespace pellix::core
