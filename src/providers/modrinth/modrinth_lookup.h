#pragma once

// Identifying installed content files by their SHA-512 with Modrinth's version_files lookup.

#include <cstddef>
#include <filesystem>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "providers/provider_access.h"

namespace pellix::providers::modrinth {

// The most digests one lookup request carries.
inline constexpr std::size_t kHashLookupBatch = 100;

// Looks up the SHA-512 of every present item that is Modrinth's or has no project (duplicates kept),
// in consecutive requests of at most kHashLookupBatch digests, one after the other. Every such item
// (missing ones too) whose digest an answer names becomes a Modrinth item with that version's
// project, version id, version number and required dependencies; nothing else of it changes. The
// state is then written to content.json in `instance_folder` and returned. A failed request ("network",
// "timeout", "content_lookup" "Hash lookup failed" for a refused status, or the body's errors) ends
// the lookup before anything is written.
core::Result<content::State> record_modrinth_hashes(core::Backend& backend, const ProviderAccess& access,
                                                    const std::filesystem::path& instance_folder,
                                                    content::State state);

}  // namespace pellix::providers::modrinth
