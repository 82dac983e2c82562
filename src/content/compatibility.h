#pragma once

// Compatibility findings about content and the errors they become.

#include <string>
#include <string_view>

#include "content/state.h"
#include "core/error.h"

namespace pellix::content {

// A finding with empty `dependency` and `other`.
CompatibilityIssue new_compatibility_issue(std::string reason, std::string name, std::string required,
                                           std::string actual);

// The error for a finding: the given code, the finding's six fields as the context object, and a
// message chosen by its reason. Never fails.
core::BackendError compatibility_error(std::string_view code, const CompatibilityIssue& issue);

}  // namespace pellix::content
