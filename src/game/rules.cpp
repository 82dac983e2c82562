/*
 * Decides whether a metadata entry applies to a system by walking its rules in order and letting
 * later ones override earlier ones. evaluate_rules asks rule_holds about each rule object, which
 * joins the `os` and `features` conditions; a version pattern is searched with PCRE2. Nothing is
 * kept between calls, so a pattern is compiled each time it is tested.
 */
#include "game/rules.h"

// This must stand before the include: it makes the unsuffixed PCRE2 names mean the 8-bit
// functions, which fit char text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/json_members.h"

namespace pellix::game {

namespace {

using core::json_member;
using nlohmann::json;

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

// The launcher's own feature set, against which `features` conditions are judged.
bool has_feature(std::string_view name) {
    return name == "has_custom_resolution";
}

// The conditions are joined by "and", and a missing one is passed over, so an empty `os` object
// holds.
bool os_condition_holds(const json& os, const platform::OsFacts& facts) {
    if (!os.is_object()) return true;
    if (const json* name = json_member(os, "name");
        name && name->is_string() && name->get_ref<const std::string&>() != facts.name)
        return false;
    if (const json* arch = json_member(os, "arch"); arch && arch->is_string()) {
        const auto& wanted = arch->get_ref<const std::string&>();
        if (std::find(facts.arch_names.begin(), facts.arch_names.end(), wanted) == facts.arch_names.end())
            return false;
    }
    if (const json* version = json_member(os, "version"); version && version->is_string())
        return rule_version_matches(version->get_ref<const std::string&>(), facts.version);
    return true;
}

bool features_condition_holds(const json& features) {
    if (!features.is_object()) return true;
    for (const auto& [name, value] : features.items()) {
        // Anything but a boolean true asks for the feature to be absent. An unknown feature set to
        // false therefore holds, and set to true it fails the rule.
        const bool required = value.is_boolean() && value.get<bool>();
        if (required != has_feature(name)) return false;
    }
    return true;
}

bool rule_holds(const json& rule, const platform::OsFacts& facts) {
    if (const json* os = json_member(rule, "os"); os && !os_condition_holds(*os, facts)) return false;
    if (const json* features = json_member(rule, "features");
        features && !features_condition_holds(*features))
        return false;
    return true;
}

}  // namespace

bool rule_version_matches(std::string_view pattern, std::string_view version) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error_code, &error_offset, nullptr));
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextFree> context(pcre2_match_context_create(nullptr));
    if (!data || !context) return false;
    // The pattern comes from metadata, so backtracking is bounded; a search that hits a limit
    // returns a negative code.
    pcre2_set_match_limit(context.get(), 100000);
    pcre2_set_depth_limit(context.get(), 1000);
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(version.data()), version.size(), 0, 0,
                               data.get(), context.get());
    // Negative codes cover both "no match" and errors, and all of them count as not matching.
    return rc >= 0;
}

bool evaluate_rules(const json& entry, const platform::OsFacts& facts) {
    if (!entry.is_object()) return true;
    const json* rules = json_member(entry, "rules");
    if (!rules || !rules->is_array() || rules->empty()) return true;
    // Take an allow rule without conditions, then a disallow rule for one system: there the second
    // sets this to false; elsewhere it is skipped and the true from the first stays.
    bool applies = false;
    for (const json& rule : *rules) {
        if (!rule.is_object()) {
            applies = false;
            continue;
        }
        if (!rule_holds(rule, facts)) continue;
        const json* action = json_member(rule, "action");
        // A holding rule whose `action` is missing or not text denies.
        applies = action && action->is_string() && action->get_ref<const std::string&>() == "allow";
    }
    return applies;
}

}  // namespace pellix::game
