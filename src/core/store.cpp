#include "core/store.h"

#include <algorithm>
#include <system_error>

#include "core/backend.h"
#include "core/files.h"

namespace pellix::core {

namespace {

Result<void> decode_instance(const JsonNode& node, Instance& out, const WallClock& clock) {
    out = PELLIX_TRY(read_instance(node, clock));
    return {};
}

}  // namespace

Result<Store> parse_store(std::string_view text, const WallClock& clock) {
    // Repeated keys are kept here so that `trusted_java` may repeat a path; every record reader
    // still refuses a repeated member of its own object.
    JsonParseOptions options;
    options.duplicates = DuplicateKeys::keep_last;
    const JsonDocument document = PELLIX_TRY(parse_json_strict(text, options));
    auto record = PELLIX_TRY(document.root().record("struct Store"));

    Store out;
    PELLIX_TRY(record.read("trusted_java", out.trusted_java));
    PELLIX_TRY(record.read("trusted_jvm", out.trusted_jvm));
    PELLIX_TRY(record.read("removed_accounts", out.removed_accounts));
    PELLIX_TRY(record.read("instance_roots", out.instance_roots));
    PELLIX_TRY(record.read("instance_catalog", out.instance_catalog,
                           [&clock](const JsonNode& node, Instance& instance) {
                               return decode_instance(node, instance, clock);
                           }));
    PELLIX_TRY(record.read("schema", out.schema));
    PELLIX_TRY(
        record.read("settings", out.settings, [](const JsonNode& node, Settings& settings) -> Result<void> {
            settings = PELLIX_TRY(read_settings(node));
            return {};
        }));
    PELLIX_TRY(
        record.read("accounts", out.accounts, [](const JsonNode& node, Account& account) -> Result<void> {
            account = PELLIX_TRY(read_account_record(node));
            return {};
        }));
    PELLIX_TRY(
        record.read("activity", out.activity, [](const JsonNode& node, Activity& entry) -> Result<void> {
            entry = PELLIX_TRY(read_activity_record(node));
            return {};
        }));
    PELLIX_TRY(record.finish());
    return out;
}

void prune_activity(std::vector<Activity>& activity, std::int64_t now_unix_seconds) {
    const std::int64_t cutoff_signed = now_unix_seconds - kActivityMaxAgeSeconds;
    const std::uint64_t cutoff = cutoff_signed < 0 ? 0 : static_cast<std::uint64_t>(cutoff_signed);
    std::erase_if(activity, [cutoff](const Activity& entry) {
        return entry.kind == "ready" || entry.timestamp < cutoff;
    });
    if (activity.size() > kActivityLimit)
        activity.erase(activity.begin(),
                       activity.begin() + static_cast<std::ptrdiff_t>(activity.size() - kActivityLimit));
}

Result<Store> load_store(const std::filesystem::path& data_dir, const WallClock& clock) {
    const std::filesystem::path path = data_dir / kSettingsFileName;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return Store{};

    const std::string bytes = PELLIX_TRY(from_io(read_json_limited(path)));
    Store store = PELLIX_TRY(parse_store(bytes, clock));
    prune_activity(store.activity, clock.unix_seconds());
    store.schema = 1;
    return store;
}

Result<std::string> serialize_store(const Store& store) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    nlohmann::ordered_json trusted_java = nlohmann::ordered_json::object();
    for (const auto& [path, hash] : store.trusted_java)
        trusted_java[path] = hash;
    out["trusted_java"] = std::move(trusted_java);
    out["trusted_jvm"] = store.trusted_jvm;
    out["removed_accounts"] = store.removed_accounts;
    out["instance_roots"] = store.instance_roots;
    nlohmann::ordered_json catalog = nlohmann::ordered_json::array();
    for (const Instance& record : store.instance_catalog)
        catalog.push_back(instance_to_json(record));
    out["instance_catalog"] = std::move(catalog);
    out["schema"] = store.schema;
    out["settings"] = settings_to_json(store.settings);
    nlohmann::ordered_json accounts = nlohmann::ordered_json::array();
    for (const Account& account : store.accounts)
        accounts.push_back(account_to_json(account));
    out["accounts"] = std::move(accounts);
    nlohmann::ordered_json activity = nlohmann::ordered_json::array();
    for (const Activity& entry : store.activity)
        activity.push_back(activity_to_json(entry));
    out["activity"] = std::move(activity);
    return to_pretty_json(out);
}

Result<void> write_store_json(const std::filesystem::path& path, const Store& store) {
    const std::string bytes = PELLIX_TRY(serialize_store(store));
    return from_io(write_file_atomic(path, bytes));
}

Result<void> save_store(Backend& backend) {
    auto state = backend.state.lock();
    return write_store_json(backend.data_dir / kSettingsFileName, *state);
}

}  // namespace pellix::core
