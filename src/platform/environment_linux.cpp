/*
 * Looks a variable up with getenv and copies its value; one set to nothing gives an empty string,
 * not none.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace pellix::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace pellix::platform
