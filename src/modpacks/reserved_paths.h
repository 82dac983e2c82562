#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "core/error.h"

// The gate for every path a modpack names inside an instance.
namespace pellix::modpacks {

// First components no pack may write: the files through which Pellix manages an instance, and the
// player's worlds, screenshots and logs. Compared after folding ASCII letters to lower case.
inline constexpr std::array<std::string_view, 18> kReservedInstanceNames = {"instance.json",
                                                                            "pellix-instance.json",
                                                                            ".pellix-content",
                                                                            "runtime.json",
                                                                            "content.json",
                                                                            "process.json",
                                                                            "loader.json",
                                                                            "provider-files.json",
                                                                            "curseforge-files.json",
                                                                            "curseforge-manifest.json",
                                                                            "pack-content-files.json",
                                                                            "mrpack-source.json",
                                                                            "modrinth.index.json",
                                                                            "input.mrpack",
                                                                            ".package",
                                                                            "saves",
                                                                            "screenshots",
                                                                            "logs"};

inline constexpr std::string_view kReservedPathMessage =
    "Pack files cannot replace Pellix metadata, worlds or screenshots";

// Joins a pack path ("/" separated; trailing "/" ignored) to `base` once it is known not to name a
// reserved first component and to pass validate_relative_path. Refusals are "unsafe_path". Writes
// nothing.
core::Result<std::filesystem::path> check_reserved_instance_path(const std::filesystem::path& base,
                                                                 std::string_view pack_path);

// The same verdict on the text alone, for checks that have no folder to join to (an archive being
// inspected): no disk is looked at, so no link can be found either.
core::Result<void> check_reserved_pack_text(std::string_view pack_path);

// check_reserved_instance_path with every refusal under code "mrpack_archive", message unchanged.
core::Result<std::filesystem::path> resolve_pack_path(const std::filesystem::path& base,
                                                      std::string_view pack_path);

inline constexpr std::string_view kMrpackArchiveCode = "mrpack_archive";
inline constexpr std::string_view kMrpackLoaderCode = "mrpack_loader";

}  // namespace pellix::modpacks
