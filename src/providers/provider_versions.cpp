/*
 * Decides which versions of a project suit an instance and puts them in the order they are
 * offered. A version passes the instance test, then for shaders the test of installed loaders,
 * then the release filter, and the survivors are sorted by release and date. The helpers check the
 * JSON type of a member before reading it, so a malformed version fails to match or sorts late
 * instead of ending the whole list.
 */
#include "providers/provider_versions.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/json_members.h"

namespace pellix::providers {

namespace {

using nlohmann::json;

// The array member `key` holds the string `wanted` (other elements are passed over).
bool array_holds(const json& object, std::string_view key, std::string_view wanted) {
    if (!object.is_object()) return false;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return false;
    return std::ranges::any_of(*found,
                               [&](const json& element) { return element.is_string() && element == wanted; });
}

bool is_release(const json& version) {
    // A missing or non-text type gives null here and counts as no release, so such a version is
    // kept only with `beta`.
    const std::string* type = core::json_text_member(version, "version_type");
    return type != nullptr && *type == "release";
}

struct ShaderLoader {
    std::string_view loader;
    std::array<std::string_view, 2> mod_ids;
};

// The first name is looked up in a version's loaders, the mod ids among the installed items: a
// version that names iris also passes when the one enabled mod has the id oculus.
constexpr std::array<ShaderLoader, 3> kShaderLoaders{{
    {"iris", {"iris", "oculus"}},
    {"optifine", {"optifine", ""}},
    {"canvas", {"canvas", ""}},
}};

bool installed_mod_id(std::span<const content::Item> installed, std::string_view mod_id) {
    return std::ranges::any_of(installed, [&](const content::Item& item) {
        // Being listed is not enough: a disabled item, or one marked missing, provides no loader.
        return item.enabled && !item.missing && std::ranges::find(item.mod_ids, mod_id) != item.mod_ids.end();
    });
}

}  // namespace

bool version_matches_instance(const json& version, const core::Instance& instance,
                              std::optional<core::ContentKind> kind) {
    // Turning away an empty kind here is what makes the dereference in the switch valid.
    if (!array_holds(version, "game_versions", instance.minecraft) || !kind) return false;
    switch (*kind) {
        case core::ContentKind::mod:
            return instance.loader != "vanilla" && array_holds(version, "loaders", instance.loader);
        case core::ContentKind::datapack:
            return array_holds(version, "loaders", "datapack");
        case core::ContentKind::shader:
        case core::ContentKind::resourcepack:
            return true;
    }
    return false;
}

bool shader_loader_supported(const json& version, std::span<const content::Item> installed) {
    if (!version.is_object()) return false;
    const auto loaders = version.find("loaders");
    if (loaders == version.end() || !loaders->is_array()) return false;
    for (const json& named : *loaders) {
        if (!named.is_string()) continue;
        for (const ShaderLoader& shader : kShaderLoaders) {
            if (named != shader.loader) continue;
            for (std::string_view mod_id : shader.mod_ids)
                if (!mod_id.empty() && installed_mod_id(installed, mod_id)) return true;
        }
    }
    return false;
}

std::weak_ordering compare_versions_release_first(const json& a, const json& b) {
    const bool a_release = is_release(a);
    const bool b_release = is_release(b);
    // Less means offered earlier, so an old release still comes before a newer beta.
    if (a_release != b_release) return a_release ? std::weak_ordering::less : std::weak_ordering::greater;
    const std::string* a_date = core::json_text_member(a, "date_published");
    const std::string* b_date = core::json_text_member(b, "date_published");
    // Text order equals time order as long as the dates are ISO 8601 in one format: "2024-05-02"
    // compares greater than "2024-05-01", gives less here and is therefore listed first.
    if (a_date && b_date) {
        // The later date first.
        const int order = a_date->compare(*b_date);
        if (order == 0) return std::weak_ordering::equivalent;
        return order > 0 ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (a_date) return std::weak_ordering::less;
    if (b_date) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::vector<json> select_compatible_versions(const json::array_t& answer, const core::Instance& instance,
                                             std::optional<core::ContentKind> kind, bool beta,
                                             std::span<const content::Item> installed) {
    std::vector<json> kept;
    for (const json& version : answer) {
        if (!version_matches_instance(version, instance, kind)) continue;
        if (kind == core::ContentKind::shader && !shader_loader_supported(version, installed)) continue;
        if (!beta && !is_release(version)) continue;
        kept.push_back(version);
    }
    // The comparison has to be strict, as the sort requires: equivalent versions answer false both
    // ways, and stability then leaves them in answer order.
    std::ranges::stable_sort(kept, [](const json& a, const json& b) {
        return compare_versions_release_first(a, b) == std::weak_ordering::less;
    });
    return kept;
}

}  // namespace pellix::providers
