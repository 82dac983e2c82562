#include "core/records.h"

#include <fmt/format.h>

#include "core/uuid.h"

namespace pellix::core {

namespace {

// The positional form must hold every member of these records.
Result<void> require_full_length(const RecordReader& record, std::size_t count, std::string_view name) {
    if (!record.positional() || record.node().value().size() >= count) return {};
    return std::unexpected(record.node().error(fmt::format(
        "invalid length {}{}, expected {} with {} elements", record.node().value().size(),
        record.node().path().empty() ? std::string() : " for " + record.node().path(), name, count)));
}

template <class T>
nlohmann::ordered_json optional_value(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

template <class T, class ReadOne>
Result<std::vector<T>> read_list(const JsonNode& node, ReadOne read_one) {
    if (!node.value().is_array()) return std::unexpected(node.type_error("a sequence"));
    std::vector<T> out;
    out.reserve(node.value().size());
    for (std::size_t i = 0; i < node.value().size(); ++i)
        out.push_back(PELLIX_TRY(read_one(node.element(i))));
    return out;
}

}  // namespace

Result<Account> read_account_record(const JsonNode& node) {
    auto record = PELLIX_TRY(node.record("struct Account"));
    PELLIX_TRY(require_full_length(record, 8, "struct Account"));
    Account out;
    PELLIX_TRY(record.require("id", out.id));
    PELLIX_TRY(record.require("provider", out.provider));
    PELLIX_TRY(record.require("uuid", out.uuid));
    PELLIX_TRY(record.require("username", out.username));
    PELLIX_TRY(record.read("avatar", out.avatar));
    PELLIX_TRY(record.require("status", out.status));
    PELLIX_TRY(record.read("last_used", out.last_used));
    PELLIX_TRY(record.read("credential_ref", out.credential_ref));
    PELLIX_TRY(record.finish());
    return out;
}

Result<Activity> read_activity_record(const JsonNode& node) {
    auto record = PELLIX_TRY(node.record("struct Activity"));
    PELLIX_TRY(require_full_length(record, 5, "struct Activity"));
    Activity out;
    std::optional<std::string> id;
    if (record.has("id") || record.positional()) {
        std::string given;
        PELLIX_TRY(record.require("id", given));
        id = std::move(given);
    }
    PELLIX_TRY(record.require("timestamp", out.timestamp));
    PELLIX_TRY(record.read("instance", out.instance));
    PELLIX_TRY(record.require("kind", out.kind));
    PELLIX_TRY(record.require("message", out.message));
    PELLIX_TRY(record.finish());
    out.id = id ? std::move(*id) : new_uuid_v4();
    return out;
}

Result<std::vector<Activity>> read_activity(const JsonNode& node) {
    return read_list<Activity>(node, read_activity_record);
}

nlohmann::ordered_json account_to_json(const Account& a) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = a.id;
    out["provider"] = a.provider;
    out["uuid"] = a.uuid;
    out["username"] = a.username;
    out["avatar"] = optional_value(a.avatar);
    out["status"] = a.status;
    out["last_used"] = optional_value(a.last_used);
    out["credential_ref"] = optional_value(a.credential_ref);
    return out;
}

nlohmann::ordered_json activity_to_json(const Activity& a) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = a.id;
    out["timestamp"] = a.timestamp;
    out["instance"] = optional_value(a.instance);
    out["kind"] = a.kind;
    out["message"] = a.message;
    return out;
}

}  // namespace pellix::core
