/*
 * Holds what resolving and showing a content plan share, whichever provider it came from. One part
 * turns a plan into JSON, in a sorted form that is hashed into the fingerprint and an ordered form
 * for output. Another checks that the instance can take the requested kind before planning goes
 * on. The rest reads provider version records and words the refusals, putting the differing values
 * into a compatibility issue so the caller gets structured detail along with the text.
 */
#include "providers/content_plan.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "content/compatibility.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json_members.h"
#include "core/paths.h"

namespace pellix::providers {

namespace {

using nlohmann::json;

// An absent world is written as null and not left out, so the hashed document always has the same
// members.
json optional_text(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

}  // namespace

json plan_items_to_json(std::span<const ContentPlanItem> items) {
    json out = json::array();
    for (const ContentPlanItem& item : items)
        out.push_back(core::fields_to_json<json>(item));
    return out;
}

// The hash covers the items in their order, the loader, the game version and the world. Reordering
// the items or changing the instance's version therefore gives another fingerprint, while a change
// in the plan's optional entries does not.
core::Result<std::string> plan_fingerprint(std::span<const ContentPlanItem> items,
                                           const core::Instance& instance,
                                           const std::optional<std::string>& world) {
    // nlohmann::json keeps object members sorted by name at every depth, writes "/" and non-ASCII as
    // they are and escapes control characters as \b \f \n \r \t or \u00xx: the form the
    // fingerprint is defined over.
    const json document{
        {"items", plan_items_to_json(items)},
        {"loader", instance.loader},
        {"minecraft", instance.minecraft},
        {"world", optional_text(world)},
    };
    // With its default settings dump throws on text that is not valid UTF-8; the catch turns that
    // into an ordinary error result.
    try {
        return core::sha256_hex(document.dump());
    } catch (const json::exception& error) {
        return std::unexpected(core::json_error_to_backend(error.what()));
    }
}

// The ordered type keeps members in the order written here. This text is not the one that is
// hashed; the stored fingerprint is copied as it is.
nlohmann::ordered_json content_plan_to_json(const ContentPlan& plan) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const ContentPlanItem& item : plan.items)
        items.push_back(core::fields_to_json<nlohmann::ordered_json>(item));
    return nlohmann::ordered_json{
        {"items", std::move(items)},
        {"optional", plan.optional},
        {"world", plan.world ? nlohmann::ordered_json(*plan.world) : nlohmann::ordered_json(nullptr)},
        {"fingerprint", plan.fingerprint},
    };
}

core::BackendError project_kind_mismatch() {
    return core::BackendError(core::codes::kContentType, "Project content type does not match");
}

core::Result<void> check_request_target(core::Backend& backend, const core::Instance& instance,
                                        const ContentRequest& request,
                                        std::span<const content::Item> installed,
                                        const TargetRefusals& refusals) {
    // The instance folder is resolved for all kinds, so a folder that cannot be resolved is
    // refused even where no world is involved.
    const std::filesystem::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
    if (request.kind == core::ProjectKind::datapack) {
        const std::string relative =
            PELLIX_TRY(content::content_folder_for_kind(core::ContentKind::datapack, request.world));
        const std::filesystem::path datapacks = PELLIX_TRY(core::validate_relative_path(folder, relative));
        std::error_code ec;
        // A world counts as present when level.dat lies beside its data pack folder. The error
        // code overload does not throw, so a missing and an unreadable file both end in the
        // no_world refusal, worded by the caller.
        if (!std::filesystem::is_regular_file(datapacks.parent_path() / "level.dat", ec))
            return std::unexpected(core::BackendError(core::codes::kWorldRequired, refusals.no_world));
    }
    if (request.kind == core::ProjectKind::shader && !content::has_shader_loader(installed))
        return std::unexpected(core::BackendError(core::codes::kShaderSupport, refusals.no_shader_loader));
    return {};
}

// Returns copies, so the records outlive the version they were read from. A version that is no
// object or has no dependency array gives an empty list.
std::vector<json> incompatible_dependencies(const json& version) {
    std::vector<json> records;
    if (!version.is_object()) return records;
    const auto dependencies = version.find("dependencies");
    if (dependencies == version.end() || !dependencies->is_array()) return records;
    for (const json& record : *dependencies)
        if (core::json_text_or_empty(record, "dependency_type") == "incompatible") records.push_back(record);
    return records;
}

// Elements that are not text are skipped without leaving a gap: ["fabric", 3, "quilt"] becomes
// "fabric, quilt". A missing or wrongly typed member gives an empty string.
std::string join_string_array(const json& object, std::string_view key) {
    std::string joined;
    if (!object.is_object()) return joined;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return joined;
    for (const json& element : *found) {
        if (!element.is_string()) continue;
        if (!joined.empty()) joined += ", ";
        joined += element.get<std::string>();
    }
    return joined;
}

// Call this for a version already known not to fit: it works out which reason to name and does not
// test the loader. Take an instance on 1.20.1 with fabric. A version for 1.20.1 and forge is
// reported as a loader issue, forge against fabric; one for 1.19.2 and forge as a minecraft issue,
// so the game version wins when both differ.
core::BackendError incompatible_version_error(std::string_view name, const json& version,
                                              const core::Instance& instance) {
    const auto game_versions = version.is_object() ? version.find("game_versions") : version.end();
    const bool game_fits = version.is_object() && game_versions != version.end() &&
                           game_versions->is_array() &&
                           std::ranges::any_of(*game_versions, [&](const json& element) {
                               // The match is on the exact text: a version listing 1.20 does not
                               // fit an instance on 1.20.1.
                               return element.is_string() && element == instance.minecraft;
                           });
    const content::CompatibilityIssue issue =
        game_fits ? content::new_compatibility_issue("loader", std::string(name),
                                                     join_string_array(version, "loaders"), instance.loader)
                  : content::new_compatibility_issue("minecraft", std::string(name),
                                                     join_string_array(version, "game_versions"),
                                                     instance.minecraft);
    return content::compatibility_error(core::codes::kContentIncompatible, issue);
}

// The beta flag says whether pre-releases were considered too. Without it the text reads "Name: no
// stable release for Minecraft 1.21 / fabric", with it the word stable is gone.
core::BackendError no_release_error(std::string_view name, const core::Instance& instance, bool beta) {
    const content::CompatibilityIssue issue = content::new_compatibility_issue(
        "no_release", std::string(name), beta ? "any" : "stable",
        fmt::format("Minecraft {} / {}", instance.minecraft, instance.loader));
    core::BackendError error = content::compatibility_error(core::codes::kContentIncompatible, issue);
    const core::BackendError worded(core::codes::kContentIncompatible,
                                    fmt::format("{}: no {}release for Minecraft {} / {}", name,
                                                beta ? "" : "stable ", instance.minecraft, instance.loader));
    // Only the message is replaced; the rest of the error stays as compatibility_error made it
    // from the issue.
    error.message = worded.message;
    return error;
}

// Names both sides of a clash: the issue's subject is the first project, and the other project's
// name is set separately below. The code is the dependency one, unlike the two refusals above.
core::BackendError dependency_conflict_error(std::string_view name, std::string_view other_name,
                                             std::string_view other_version) {
    content::CompatibilityIssue issue =
        content::new_compatibility_issue("conflict", std::string(name), "", std::string(other_version));
    issue.other = std::string(other_name);
    return content::compatibility_error(core::codes::kDependency, issue);
}

}  // namespace pellix::providers
