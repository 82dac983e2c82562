#pragma once

// CurseForge mod records in the one project shape the interface renders (ProviderProject, the
// Modrinth project object), and the class numbers CurseForge files content kinds under.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/content_kind.h"
#include "core/error.h"

namespace pellix::providers::curseforge {

// The content kind of a classId: 6 mod, 12 resourcepack, 4471 modpack, 6552 shader, 6945 datapack;
// none for any other value, a non-integer among them.
std::optional<core::ProjectKind> curseforge_class_kind(const nlohmann::json& class_id);

// The class of a project kind; none (a name that is no kind) is "provider_unsupported" "CurseForge
// does not expose this content type in Pellix".
core::Result<std::uint32_t> curseforge_class_id(std::optional<core::ProjectKind> kind);

// The mod record as a ProviderProject (members in key order; members the record does not map are
// dropped). A record that is no object or whose classId is not a known class is "content_type"
// "Unsupported CurseForge project class". Reads nothing but its argument.
core::Result<nlohmann::json> curseforge_mod_to_project(const nlohmann::json& record);

}  // namespace pellix::providers::curseforge
