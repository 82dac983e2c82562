#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "net/download_engine.h"

// Turning a `.mrpack` file the user chose and previewed into a new instance.
namespace pellix::modpacks {

struct MrpackImportRequest {
    std::filesystem::path source;
    // The SHA-256 the preview showed (lower-case hex); the copy must still have it.
    std::string expected_hash;
    std::optional<std::string> name;
};

// Copies the file into a hidden staging folder beside the instance folder, inspects the copy and
// compares its hash with the previewed one, checks the free space, downloads the pack files,
// extracts the overrides, writes the pack metadata and the instance record there, and only then
// renames the folder into place and records the instance. The instance id is the context's request
// id, which must be a UUID. A failed or cancelled import leaves neither the staging folder nor a
// catalogue record. Answers the new record.
core::Result<core::Instance> import_mrpack_archive(core::Backend& backend,
                                                   const net::DownloadServices& downloads,
                                                   const MrpackImportRequest& request,
                                                   const std::shared_ptr<core::OperationContext>& context);

// Copies a source of at most 16 GiB through a temporary file to `destination`.
core::Result<void> copy_mrpack_source(const std::filesystem::path& source,
                                      const std::filesystem::path& destination);

}  // namespace pellix::modpacks
