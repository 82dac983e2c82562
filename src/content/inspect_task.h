#pragma once

// Inspecting files the user offers to add to an instance, before they are imported.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"

namespace pellix::content {

// One inspection per path, in the order given, each compared with the instance: its loader and game
// version (inspect_content_archive), then for a mod its declared dependencies — what the instance
// provides ("minecraft", "java", the loader's ids) must fit, anything else must be declared by
// installed content or by another of the files — and then its mod ids, which no installed item may
// declare already (reason "duplicate"). A record with an issue is "incompatible". Holds the
// instance's busy mark throughout and rescans its inventory first; the first file that cannot be
// inspected fails the whole call with its error. Blocking.
core::Result<std::vector<ArchiveInspection>> inspect_content_files_task(
    std::shared_ptr<core::Backend> backend, std::string_view instance_id,
    const std::vector<std::string>& paths);

}  // namespace pellix::content
