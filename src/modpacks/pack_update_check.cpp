/*
 * Compares a pack's installed version with those its provider lists, either to plan one update or
 * to refresh the update mark of the listed instances in turn. Both paths load the instance record,
 * get the version list through pack_services and let choose_pack_target pick from it. The plan
 * path then rescans the content and hashes it with the versions into a fingerprint, while the scan
 * path holds an instance's busy mark from the reload of its record to the save. The chosen version
 * is a pointer into the list, so the list has to outlive it.
 */
#include "modpacks/pack_update_check.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "content/inventory.h"
#include "core/busy.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/json_members.h"
#include "core/provider.h"
#include "modpacks/pack_services.h"
#include "net/cancellable.h"
#include "net/shared_clients.h"

namespace pellix::modpacks {

namespace {

using nlohmann::json;

core::BackendError modpack_error(std::string_view message) {
    return core::BackendError("modpack", message);
}
core::BackendError no_update(std::string_view message) {
    return core::BackendError("pack_no_update", message);
}

// Percent-encodes everything but the unreserved characters, for a query value.
std::string encode_query_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // The cast comes first because std::isalnum is undefined for a negative char, which a
        // UTF-8 byte above 0x7F can be. It also keeps the hex form at two digits: the bytes C3 A9
        // become %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~')
            out.push_back(c);
        else
            out += fmt::format("%{:02X}", byte);
    }
    return out;
}

// Equal inputs give an equal hash because the document has one fixed text form: sorted keys, and
// the items in the order they were handed in. A different order of the same items therefore
// changes the hash too.
std::string plan_fingerprint(const core::Instance& instance, std::string_view target,
                             const std::vector<content::Item>& items) {
    // nlohmann::json keeps its members in byte order of their keys, the items' included.
    json document = json::object();
    document["version"] = target;
    // No installed version is written as null, which no version id text can equal.
    document["current"] = instance.version_id ? json(*instance.version_id) : json();
    document["minecraft"] = instance.minecraft;
    document["loader"] = instance.loader;
    json list = json::array();
    // The trip through text rebuilds the item in the key-sorted json type, whatever member order
    // content_item_to_json wrote.
    for (const content::Item& item : items)
        list.push_back(json::parse(content::content_item_to_json(item).dump()));
    document["items"] = std::move(list);
    return core::sha256_hex(document.dump());
}

}  // namespace

const json* choose_pack_target(const std::vector<json>& versions, bool beta) {
    const json* best = nullptr;
    for (const json& version : versions) {
        if (!beta &&
            (!core::json_text_member(version, "version_type") || version["version_type"] != "release"))
            continue;
        // The first candidate is taken whatever its date, so a list without a single date still
        // gives a result.
        if (best == nullptr) {
            best = &version;
            continue;
        }
        const std::string* date = core::json_text_member(version, "date_published");
        const std::string* best_date = core::json_text_member(*best, "date_published");
        // An undated version never displaces a dated one. Past this line a missing `date` means
        // that both are undated, and the later one wins.
        if (date == nullptr && best_date != nullptr) continue;
        // With A dated 2024-05-01, B undated and C dated 2024-05-01, A is taken first, B is
        // skipped and C replaces A through >=. Byte order is time order only while the dates share
        // one format and time zone.
        if (date == nullptr || best_date == nullptr || *date >= *best_date) best = &version;
    }
    return best;
}

core::Result<std::vector<json>> fetch_pack_versions(core::Backend& backend, std::string_view modrinth_api,
                                                    const core::Instance& instance,
                                                    const core::CancelFlag& cancel) {
    // The base address must end in a slash, since the path is appended as it is. The filters are
    // JSON arrays in text form: the game version 1.20.1 is sent as %5B%221.20.1%22%5D, that is
    // ["1.20.1"].
    const std::string url = fmt::format("{}project/{}/version?game_versions={}&loaders={}", modrinth_api,
                                        encode_query_value(instance.project_id.value_or("")),
                                        encode_query_value(json::array({instance.minecraft}).dump()),
                                        encode_query_value(json::array({instance.loader}).dump()));
    const json list = PELLIX_TRY(net::fetch_metadata_json(net::http_clients_of(backend), url, cancel));
    if (!list.is_array())
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Pack versions missing"));
    return std::vector<json>(list.begin(), list.end());
}

core::Result<PackUpdatePlan> check_pack_update(core::Backend& backend, const net::Endpoints& endpoints,
                                               std::string_view instance_id, bool beta,
                                               const core::CancelFlag& cancel) {
    const core::Instance instance = PELLIX_TRY(core::load_instance(backend, instance_id));
    const std::optional<core::Provider> provider = core::parse_provider(instance.provider);
    if (!provider) return std::unexpected(modpack_error("This instance is not a provider-managed modpack"));
    if (!instance.project_id) return std::unexpected(modpack_error("Pack project missing"));
    const std::vector<json> versions =
        PELLIX_TRY(pack_services(*provider).versions(backend, endpoints, instance, beta, cancel));
    const json* target = choose_pack_target(versions, beta);
    if (target == nullptr) return std::unexpected(no_update("No compatible pack release"));
    const std::string* id = core::json_text_member(*target, "id");
    if (id == nullptr)
        return std::unexpected(core::BackendError(core::codes::kMetadata, "Pack version ID missing"));
    // An instance without a recorded version differs from any id and goes on.
    if (instance.version_id == *id)
        return std::unexpected(no_update("The compatible pack version is already installed"));
    // The installed version may be absent from the list. There is then no date to compare, and the
    // target stands on its different id alone.
    const auto installed = std::ranges::find_if(versions, [&](const json& version) {
        const std::string* own = core::json_text_member(version, "id");
        return own != nullptr && instance.version_id == *own;
    });
    if (installed != versions.end()) {
        const std::string* target_date = core::json_text_member(*target, "date_published");
        const std::string* installed_date = core::json_text_member(*installed, "date_published");
        // Against a listed installed version the target has to prove itself newer: an undated
        // target is refused, and so is an equal date, while a dated target beats an undated
        // installed version.
        if (target_date == nullptr || (installed_date != nullptr && !(*target_date > *installed_date)))
            return std::unexpected(no_update("No newer compatible pack release"));
    }
    // Comes after the refusals, so that an instance with nothing to update to is not rescanned.
    const content::State state = PELLIX_TRY(content::scan_content_inventory(backend, instance_id));
    const std::string* number = core::json_text_member(*target, "version_number");
    return PackUpdatePlan{.provider = *provider,
                          .version = *id,
                          .name = number ? *number : *id,
                          .user_files = content::count_user_items(state.items),
                          .fingerprint = plan_fingerprint(instance, *id, state.items)};
}

core::Result<nlohmann::ordered_json> check_modpack_updates(
    const std::shared_ptr<core::Backend>& backend, const net::Endpoints& endpoints,
    const std::optional<std::vector<std::string>>& allowed) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    const std::vector<core::Instance> instances = PELLIX_TRY(core::list_instances(*backend));
    for (const core::Instance& listed : instances) {
        // The mark lives in the loop body, so it covers the reload, the request and the save of
        // this one instance.
        auto busy = core::mark_instance_busy(backend, listed.id);
        if (!busy) continue;
        // The list is as old as the scan; the record is read again under the mark, so that what
        // was saved meanwhile (a rename, launch settings, a finished pack update) is what the scan
        // judges and keeps.
        auto current = core::load_instance(*backend, listed.id);
        // A record that can no longer be read drops out without an entry and does not end the
        // scan.
        if (!current) continue;
        const core::Instance& instance = *current;
        const std::optional<core::Provider> provider = core::parse_provider(instance.provider);
        // An absent `allowed` lets the providers through; an empty list lets none through.
        if (instance.status == "unavailable" || !instance.project_id ||
            (allowed && std::ranges::find(*allowed, instance.provider) == allowed->end()) || !provider)
            continue;
        auto versions =
            pack_services(*provider).versions(*backend, endpoints, instance, false, busy->cancel_flag());
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = instance.id;
        if (!versions) {
            // The stored update_available keeps its last value here, because a failed request says
            // nothing about newer versions.
            entry["error"] = nlohmann::ordered_json(core::backend_error_to_json(versions.error()));
            entries.push_back(std::move(entry));
            continue;
        }
        // The same choice as the update's own plan without pre-releases.
        const json* latest = choose_pack_target(*versions, false);
        const std::string* id = latest != nullptr ? core::json_text_member(*latest, "id") : nullptr;
        const bool available = id != nullptr && instance.version_id != *id;
        core::Instance record = instance;
        record.update_available = available;
        // A failed save ends the whole scan with its error. The caller then gets no entries,
        // though the records saved before it stay saved.
        PELLIX_TRY(core::save_instance(*backend, std::move(record)));
        entry["available"] = available;
        entry["latest"] = latest != nullptr ? nlohmann::ordered_json(*latest) : nlohmann::ordered_json();
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace pellix::modpacks
