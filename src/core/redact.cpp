// Temporary until the redaction patterns land.
#include "core/redact.h"
namespace pellix::core {
std::string redact_secrets(std::string_view text) { return std::string(text); }
std::string sanitize_error_message(std::string_view text) { return std::string(text); }
}  // namespace pellix::core
