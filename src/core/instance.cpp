#include "core/instance.h"

#include "core/files.h"

namespace pellix::core {

namespace {

template <class Json, class T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

template <class Json>
Json overrides_to(const Overrides& o) {
    Json out = Json::object();
    out["memory_mode"] = optional_value<Json>(o.memory_mode);
    out["java"] = optional_value<Json>(o.java);
    out["min_memory"] = optional_value<Json>(o.min_memory);
    out["max_memory"] = optional_value<Json>(o.max_memory);
    out["jvm_args"] = optional_value<Json>(o.jvm_args);
    out["game_args"] = optional_value<Json>(o.game_args);
    out["width"] = optional_value<Json>(o.width);
    out["height"] = optional_value<Json>(o.height);
    out["fullscreen"] = optional_value<Json>(o.fullscreen);
    out["account"] = optional_value<Json>(o.account);
    return out;
}

template <class Json>
Json instance_to(const Instance& r) {
    Json out = Json::object();
    if (r.last_server) {
        Json server = Json::object();
        server["address"] = r.last_server->address;
        server["joined_at"] = r.last_server->joined_at;
        out["last_server"] = std::move(server);
    } else {
        out["last_server"] = nullptr;
    }
    out["internal"] = r.internal;
    out["schema"] = r.schema;
    out["id"] = r.id;
    out["name"] = r.name;
    out["provider"] = r.provider;
    out["project_id"] = optional_value<Json>(r.project_id);
    out["version_id"] = optional_value<Json>(r.version_id);
    out["version_name"] = r.version_name;
    out["minecraft"] = r.minecraft;
    out["loader"] = r.loader;
    out["loader_version"] = optional_value<Json>(r.loader_version);
    out["directory"] = r.directory;
    out["icon"] = optional_value<Json>(r.icon);
    out["installed"] = r.installed;
    out["last_played"] = optional_value<Json>(r.last_played);
    out["playtime"] = r.playtime;
    out["favorite"] = r.favorite;
    out["status"] = r.status;
    out["update_available"] = r.update_available;
    if (r.error) {
        Json error = Json::object();
        error["code"] = r.error->code;
        error["message"] = r.error->message;
        out["error"] = std::move(error);
    } else {
        out["error"] = nullptr;
    }
    out["overrides"] = overrides_to<Json>(r.overrides);
    return out;
}

}  // namespace

Instance instance_defaults(const WallClock& clock) {
    Instance record;
    record.installed = unix_time_or_zero(clock);
    return record;
}

Result<void> read_last_server(const JsonNode& node, LastServer& out) {
    auto record = PELLIX_TRY(node.record("struct LastServer"));
    PELLIX_TRY(record.require("address", out.address));
    PELLIX_TRY(record.require("joined_at", out.joined_at));
    return record.finish();
}

Result<void> read_error_data(const JsonNode& node, BackendErrorData& out) {
    auto record = PELLIX_TRY(node.record("struct BackendErrorData"));
    PELLIX_TRY(record.require("code", out.code));
    PELLIX_TRY(record.require("message", out.message));
    return record.finish();
}

Result<void> read_overrides(const JsonNode& node, Overrides& out) {
    auto record = PELLIX_TRY(node.record("struct Overrides"));
    PELLIX_TRY(record.read("memory_mode", out.memory_mode));
    PELLIX_TRY(record.read("java", out.java));
    PELLIX_TRY(record.read("min_memory", out.min_memory));
    PELLIX_TRY(record.read("max_memory", out.max_memory));
    PELLIX_TRY(record.read("jvm_args", out.jvm_args));
    PELLIX_TRY(record.read("game_args", out.game_args));
    PELLIX_TRY(record.read("width", out.width));
    PELLIX_TRY(record.read("height", out.height));
    PELLIX_TRY(record.read("fullscreen", out.fullscreen));
    PELLIX_TRY(record.read("account", out.account));
    return record.finish();
}

Result<Instance> read_instance(const JsonNode& node, const WallClock& clock, InstanceReadInfo* info) {
    auto record = PELLIX_TRY(node.record("struct Instance"));
    Instance out = instance_defaults(clock);
    PELLIX_TRY(record.read("last_server", out.last_server, read_last_server));
    PELLIX_TRY(record.read("internal", out.internal));
    PELLIX_TRY(record.read("schema", out.schema));
    PELLIX_TRY(record.read("id", out.id));
    PELLIX_TRY(record.read("name", out.name));
    PELLIX_TRY(record.read("provider", out.provider));
    PELLIX_TRY(record.read("project_id", out.project_id));
    PELLIX_TRY(record.read("version_id", out.version_id));
    PELLIX_TRY(record.read("version_name", out.version_name));
    PELLIX_TRY(record.read("minecraft", out.minecraft));
    PELLIX_TRY(record.read("loader", out.loader));
    PELLIX_TRY(record.read("loader_version", out.loader_version));
    PELLIX_TRY(record.read("directory", out.directory));
    PELLIX_TRY(record.read("icon", out.icon));
    const bool installed_given = record.has("installed");
    PELLIX_TRY(record.read("installed", out.installed));
    PELLIX_TRY(record.read("last_played", out.last_played));
    PELLIX_TRY(record.read("playtime", out.playtime));
    PELLIX_TRY(record.read("favorite", out.favorite));
    PELLIX_TRY(record.read("status", out.status));
    PELLIX_TRY(record.read("update_available", out.update_available));
    PELLIX_TRY(record.read("error", out.error, read_error_data));
    PELLIX_TRY(record.read("overrides", out.overrides, read_overrides));
    PELLIX_TRY(record.finish());
    if (info) info->installed_given = installed_given;
    return out;
}

Result<Instance> parse_instance(std::string_view bytes, const WallClock& clock, InstanceReadInfo* info) {
    const JsonDocument document = PELLIX_TRY(parse_json_strict(bytes));
    return read_instance(document.root(), clock, info);
}

nlohmann::ordered_json instance_to_json(const Instance& record) {
    return instance_to<nlohmann::ordered_json>(record);
}

Result<std::string> serialize_instance(const Instance& record) {
    return to_pretty_json(instance_to_json(record));
}

Result<std::string> serialize_instance_compact(const Instance& record) {
    try {
        return instance_to_json(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(json_error_to_backend(error.what()));
    }
}

nlohmann::json instance_to_value(const std::vector<Instance>& records) {
    nlohmann::json out = nlohmann::json::array();
    for (const Instance& record : records)
        out.push_back(instance_to<nlohmann::json>(record));
    return out;
}

Result<void> save_instance_file(const std::filesystem::path& path, const Instance& record) {
    const std::string bytes = PELLIX_TRY(serialize_instance(record));
    return from_io(write_file_atomic(path, bytes));
}

}  // namespace pellix::core
