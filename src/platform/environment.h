#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The process's environment variables. This is the one place the launcher reads them; whatever
// has a backend asks core::Backend::environment_variable instead, which tests fill with a table of
// their own and which falls back to this.
namespace pellix::platform {

// Answers one environment variable: its value, none when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The value of the process's variable `name`, read anew at every call; none when unset.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace pellix::platform
