#pragma once

#include <nlohmann/json.hpp>

#include "platform/os_facts.h"

namespace pellix::game {

// Whether a metadata entry (a library, or an argument object) applies on the system described by
// `facts`. Only the entry's `rules` decide: no rules, or an empty list, applies; otherwise the last
// rule whose conditions hold decides ("allow" applies, any other action denies), and a list in which
// no rule holds denies. A rule that is not an object holds and denies.
//
// Conditions of a rule: `os` → `name` equal to the facts' name, `os` → `arch` one of the facts'
// architecture names, `os` → `version` a regular expression found anywhere in the facts' version
// (a pattern that does not compile fails the condition), and `features`, judged against the
// launcher's only feature `has_custom_resolution` (true). Members of an unexpected type are no
// condition.
bool evaluate_rules(const nlohmann::json& entry, const platform::OsFacts& facts);

// The regular-expression search of `os` → `version`: false when the pattern does not compile or
// the match exceeds its limits.
bool rule_version_matches(std::string_view pattern, std::string_view version);

}  // namespace pellix::game
