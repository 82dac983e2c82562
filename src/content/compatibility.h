#pragma once

// Compatibility findings about content and the errors they become.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::content {

// A finding with empty `dependency` and `other`.
CompatibilityIssue new_compatibility_issue(std::string reason, std::string name, std::string required,
                                           std::string actual);

// The error for a finding: the given code, the finding's six fields as the context object, and a
// message chosen by its reason. Never fails.
core::BackendError compatibility_error(std::string_view code, const CompatibilityIssue& issue);

// A content file that a caller has downloaded, copied or unpacked outside the instance's content
// folders, with the item it becomes once it is moved in.
struct StagedContentFile {
    Item item;
    std::filesystem::path staged_path;
};

// Checks the content that a change makes active (items of `resulting` that are enabled and present,
// and were not so in `current`, the staged files' items among them) against the instance and the
// rest of the resulting content. The first finding fails the check:
// - a mod for another loader than the instance's (a Quilt instance also runs Fabric mods):
//   "content_incompatible", reason "loader";
// - a mod declaring a mod id that another active mod of the result declares too, unless both are
//   the same project of the same provider: "content_duplicate", reason "duplicate";
// - a required dependency (a project id of `dependencies`) that no active item of the result
//   provides: "dependency", reason "dependency_missing".
// Content that stays as it was is not judged again.
core::Result<void> check_content_compatibility(core::Backend& backend, std::string_view instance_id,
                                               std::span<const Item> current, std::span<const Item> resulting,
                                               std::span<const StagedContentFile> staged);

}  // namespace pellix::content
