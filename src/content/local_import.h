#pragma once

// Adding content files from disk (picked in a dialog or dropped on the window) to an instance.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/state.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/error.h"
#include "core/operation_context.h"
#include "platform/test_hook.h"

namespace pellix::content {

// The size of one copy step: cancel checks and progress come between them.
inline constexpr std::size_t kImportChunk = 128 * 1024;

// Imports the files at `paths`, in order, into the instance; data packs go to `world`. All or
// nothing: each file is opened once, and from that one handle it is hashed (SHA-512), inspected and
// copied into .pellix-content/staging/<uuid>, so the bytes that were judged are the bytes that were
// hashed; the copy is hashed again and must match ("checksum" "Source changed during import"). A file
// with a compatibility finding, a shader pack without shader support in the instance, a data pack
// for a world without level.dat, or a file already installed (or picked twice for one folder) ends
// the import. The staged files enter as items of source "local" through commit_staged_content.
// Cancel checks come before every file and every chunk and before the commit. Stages:
// "content_import", "content_apply", "content". The staging folder goes on every way out, and the
// busy mark is released when the import ends, whatever the outcome. Blocking.
core::Result<content::State> import_content_files_blocking(
    core::InstanceBusyGuard mark, core::Backend& backend, std::string_view instance_id,
    std::vector<std::string> paths, std::optional<std::string> world,
    const std::shared_ptr<core::OperationContext>& context);

namespace import_testing {
// A seam for tests only: called with the picked path right after it has been hashed and before it is
// inspected, where another program could swap or rewrite the file. nullptr removes it.
using HashedHook = void (*)(const std::filesystem::path& picked);
inline constinit platform::TestHook<HashedHook> hashed_hook;
inline void set_hashed_hook(HashedHook hook) {
    hashed_hook.set(hook);
}
}  // namespace import_testing

}  // namespace pellix::content
