#pragma once

// Which Modrinth-shaped versions (ProviderVersion: a version object as the API returns it, or a
// CurseForge file converted into that shape) fit an instance, and in which order they are offered.
// A member that is missing or of another JSON type counts as absent.

#include <compare>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/content_kind.h"
#include "core/instance.h"

namespace pellix::providers {

// The version lists the instance's game version (exactly); for "mod" the instance has a loader other
// than "vanilla" and the version lists it; for "datapack" the version lists the loader "datapack";
// "shader" and "resourcepack" need nothing more; none (a name that is no content kind) never fits.
bool version_matches_instance(const nlohmann::json& version, const core::Instance& instance,
                              std::optional<core::ContentKind> kind);

// The version names a shader loader (iris, optifine, canvas) that an enabled, present item of
// `installed` provides through its mod ids (iris or oculus; optifine; canvas).
bool shader_loader_supported(const nlohmann::json& version, std::span<const content::Item> installed);

// Releases before the others; within each group the later `date_published` first (compared as
// text), a dated version before an undated one; otherwise equal.
std::weak_ordering compare_versions_release_first(const nlohmann::json& a, const nlohmann::json& b);

// The elements of `answer` that fit the instance for `kind` (and, for a shader, whose loader the
// instance has), leaving out those that are not releases unless `beta`, in answer order and then
// stably sorted by compare_versions_release_first.
std::vector<nlohmann::json> select_compatible_versions(const nlohmann::json::array_t& answer,
                                                       const core::Instance& instance,
                                                       std::optional<core::ContentKind> kind, bool beta,
                                                       std::span<const content::Item> installed);

}  // namespace pellix::providers
