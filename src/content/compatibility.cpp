#include "content/compatibility.h"

#include <utility>

#include <fmt/format.h>

namespace pellix::content {

namespace {

std::string issue_message(const CompatibilityIssue& issue) {
    const std::string_view reason = issue.reason;
    if (reason == "loader" || reason == "minecraft" || reason == "loader_version")
        return fmt::format("{} requires {}; this instance uses {}", issue.name, issue.required, issue.actual);
    if (reason == "conflict" || reason == "duplicate")
        return fmt::format("{} conflicts with {} {} ({})", issue.name, issue.other, issue.actual,
                           issue.dependency);
    if (reason == "server_only")
        return fmt::format("{} is a server-only mod and cannot run in this client instance", issue.name);
    if (reason == "dependency_missing")
        return fmt::format("{} requires {} {}; this dependency is not installed or enabled", issue.name,
                           issue.dependency, issue.required);
    if (reason == "dependency_version")
        return fmt::format("{} requires {} {}; installed: {} {}", issue.name, issue.dependency,
                           issue.required, issue.other, issue.actual);
    return fmt::format("{}: required {}; actual {}", issue.name, issue.required, issue.actual);
}

}  // namespace

CompatibilityIssue new_compatibility_issue(std::string reason, std::string name, std::string required,
                                           std::string actual) {
    CompatibilityIssue issue;
    issue.reason = std::move(reason);
    issue.name = std::move(name);
    issue.required = std::move(required);
    issue.actual = std::move(actual);
    return issue;
}

core::BackendError compatibility_error(std::string_view code, const CompatibilityIssue& issue) {
    core::BackendError error(code, issue_message(issue));
    error.context = nlohmann::json{
        {"reason", issue.reason},         {"name", issue.name},
        {"required", issue.required},     {"actual", issue.actual},
        {"dependency", issue.dependency}, {"other", issue.other},
    };
    return error;
}

}  // namespace pellix::content
