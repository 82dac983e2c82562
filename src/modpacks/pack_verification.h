#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"
#include "net/download_engine.h"

// The pack step of an instance's verification: what a modpack brought is present and intact.
namespace pellix::modpacks {

struct PackCheckServices {
    net::DownloadServices downloads;
    // The Modrinth API base, path "/v2/" included.
    std::string modrinth_api;
};

// Checks the files a pack brought, by the instance's provider: a "modrinth" or an imported "mrpack"
// pack through verify_modrinth_pack, a "curseforge" one through verify_curseforge_pack; any other
// instance passes at once.
core::Result<void> verify_pack_files(core::Backend& backend, const core::Instance& instance,
                                     const std::shared_ptr<core::OperationContext>& context, bool repair,
                                     const PackCheckServices& services);

// A CurseForge pack's files are held against the SHA-1 of their receipts in curseforge-files.json
// (the paths the user removed left out), and each missing or different one is downloaded anew
// through the file's CurseForge record; an intact pack makes no request.
core::Result<void> verify_curseforge_pack(core::Backend& backend, const core::Instance& instance,
                                          const std::shared_ptr<core::OperationContext>& context,
                                          const PackCheckServices& services);

// Checks the files of a Modrinth pack against its index and restores what is missing or different
// from the publisher.
//
// Unless `repair` is set, the receipts of provider-files.json are tried first: when every receipted
// file still matches, nothing else is read. Otherwise every client file of modrinth.index.json is
// checked, except the paths in content.json's `suppressed_pack_paths` (the user removed them) and
// existing regular files outside mods/ and libraries/ (configs and packs the user may have edited).
// A file that fails its check is copied to conflicts/<seconds>/<path> before it is replaced. A
// Modrinth pack whose index is gone gets it back from its `.mrpack`, fetched once into the cache by
// its SHA-512. Once every download succeeded, the receipts of the checked files are written.
core::Result<void> verify_modrinth_pack(core::Backend& backend, const core::Instance& instance,
                                        const std::shared_ptr<core::OperationContext>& context, bool repair,
                                        const PackCheckServices& services);

// Reads modrinth.index.json out of a pack archive and writes it, pretty, to `destination`.
core::Result<void> read_pack_index(const std::filesystem::path& archive,
                                   const std::filesystem::path& destination);

}  // namespace pellix::modpacks
