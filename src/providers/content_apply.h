#pragma once

// Installing resolved plans into an instance: check every planned file, download them into a
// private staging folder, prove each is what the plan said, and commit them together.

#include <memory>
#include <string_view>
#include <vector>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "net/download_engine.h"
#include "providers/content_plan.h"

namespace pellix::providers {

// The largest content file a plan may download: the largest archive the inspection reads.
inline constexpr std::uint64_t kPlannedFileLimit = 512ull << 20;

// Installs the items of `plans` (in order) into `instance`, whose content is `state` as
// scan_content_inventory gave it under the caller's busy mark, and returns the content state that
// commit_staged_content wrote. The plans must agree (check_dependency_versions) and every file is
// checked before the first request: its name (no folder, no name the instance folder cannot hold),
// its destination, its publisher digest (SHA-1 for CurseForge, SHA-512 otherwise), its size (at most
// kPlannedFileLimit) and its address (public HTTPS). A project planned twice at one version is
// fetched once; a file already installed, enabled, at its destination with its digest is not fetched
// again; an update of a project the user disabled stays disabled unless another project requires it.
// The files are downloaded in parallel (stage "content") into
// .pellix-content/staging/<uuid>, and each is inspected: an incompatibility is "content_incompatible",
// another kind than planned "content_type". The last cancel point comes before the commit (stage
// "content_apply"). The staging folder goes on every way out; the instance changes only through the
// commit. The caller holds the instance's busy mark.
core::Result<content::State> apply_content_plan(std::vector<ContentPlan> plans, core::Backend& backend,
                                                const net::DownloadServices& downloads,
                                                const core::Instance& instance, content::State state,
                                                const std::shared_ptr<core::OperationContext>& context);

}  // namespace pellix::providers
