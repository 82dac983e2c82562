#pragma once

// Install plans: what a request for a provider project resolves into before anything is fetched,
// shared by both providers' resolvers, the dependency check and the code that applies a plan.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/provider.h"
#include "core/record_fields.h"

namespace pellix::providers {

// What the interface asks to install.
struct ContentRequest {
    // None when the name given is neither provider; resolve_content refuses it.
    std::optional<core::Provider> provider = core::Provider::modrinth;
    std::string project{};  // id, or on Modrinth also the slug
    std::optional<std::string> version{};
    // As the page names it; a name that is no content kind (a modpack too) is refused on the way.
    core::Named<core::ProjectKind> kind{};
    std::optional<std::string> world{};
    bool beta = false;
};

// One planned project.
struct ContentPlanItem {
    core::Provider provider = core::Provider::modrinth;
    std::string project;  // canonical project id
    std::string version;  // provider version id
    std::string name;
    std::string number;  // version label shown to the user
    core::ContentKind kind = core::ContentKind::mod;
    std::optional<std::string> icon;
    nlohmann::json file;                    // the chosen file record, whole
    bool required = false;                  // pulled in as a required dependency
    std::vector<std::string> dependencies;  // project ids of required dependencies
    std::vector<nlohmann::json> conflicts;  // the version's "incompatible" dependency records

    bool operator==(const ContentPlanItem&) const = default;
};

struct ContentPlan {
    std::vector<ContentPlanItem> items;  // the requested project first
    std::vector<std::string> optional;   // optional dependencies met, none of them planned
    std::optional<std::string> world;
    std::string fingerprint;  // 64 lower-case hex digits

    bool operator==(const ContentPlan&) const = default;
};

}  // namespace pellix::providers

namespace pellix::core {

// A plan item is written with every member, in this order; the fingerprint takes them sorted by name.
template <>
struct RecordFields<providers::ContentPlanItem> {
    using Item = providers::ContentPlanItem;
    static constexpr std::string_view name = "struct ContentPlanItem";
    static constexpr auto fields = std::tuple{
        field("provider", &Item::provider),   field("project", &Item::project),
        field("version", &Item::version),     field("name", &Item::name),
        field("number", &Item::number),       field("kind", &Item::kind),
        field("icon", &Item::icon),           field("file", &Item::file),
        field("required", &Item::required),   field("dependencies", &Item::dependencies),
        field("conflicts", &Item::conflicts),
    };
};

}  // namespace pellix::core

namespace pellix::providers {

// The most projects one plan may hold.
inline constexpr std::size_t kPlanProjectLimit = 64;

// The items as a JSON array of objects with all eleven members (icon null when absent); members come
// out in byte order of their names, as the fingerprint needs.
nlohmann::json plan_items_to_json(std::span<const ContentPlanItem> items);

// The SHA-256 (lower-case hex) of the compact, key-sorted document {items, loader, minecraft,
// world}. `optional` is not part of it. "metadata" when the document cannot be written.
core::Result<std::string> plan_fingerprint(std::span<const ContentPlanItem> items,
                                           const core::Instance& instance,
                                           const std::optional<std::string>& world);

// The plan for the interface: members in field order, absent icon and world as null.
nlohmann::ordered_json content_plan_to_json(const ContentPlan& plan);

// A project whose type is not the content kind asked for: "content_type".
core::BackendError project_kind_mismatch();

// The two refusals of check_request_target, worded by each provider.
struct TargetRefusals {
    std::string_view no_world;
    std::string_view no_shader_loader;
};

// A data pack goes into an existing world ("world_required" `no_world` when its world has no
// level.dat); a shader pack needs a shader loader among `installed` ("shader_support"
// `no_shader_loader`). Checked before any request is sent.
core::Result<void> check_request_target(core::Backend& backend, const core::Instance& instance,
                                        const ContentRequest& request,
                                        std::span<const content::Item> installed,
                                        const TargetRefusals& refusals);

// The version's dependency records whose dependency_type is "incompatible", copied, in order.
std::vector<nlohmann::json> incompatible_dependencies(const nlohmann::json& version);

// A chosen version that does not fit the instance: reason "loader" when the game version fits (the
// version's loaders against the instance's), else "minecraft"; "content_incompatible".
core::BackendError incompatible_version_error(std::string_view name, const nlohmann::json& version,
                                              const core::Instance& instance);

// No fitting version: "<name>: no stable release for Minecraft <minecraft> / <loader>" ("stable "
// left out with beta); "content_incompatible", reason "no_release".
core::BackendError no_release_error(std::string_view name, const core::Instance& instance, bool beta);

// A declared incompatibility with another project: "dependency", reason "conflict".
core::BackendError dependency_conflict_error(std::string_view name, std::string_view other_name,
                                             std::string_view other_version);

// The strings of an array member joined with ", "; empty when the member is not an array.
std::string join_string_array(const nlohmann::json& object, std::string_view key);

}  // namespace pellix::providers
