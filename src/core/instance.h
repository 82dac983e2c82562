#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json.h"
#include "core/record_fields.h"
#include "core/wall_clock.h"

namespace pellix::core {

// The multiplayer server most recently joined from an instance.
struct LastServer {
    std::string address;
    std::uint64_t joined_at = 0;

    bool operator==(const LastServer&) const = default;
};

template <>
struct RecordFields<LastServer> {
    static constexpr std::string_view name = "struct LastServer";
    static constexpr auto fields = std::tuple{
        field("address", &LastServer::address, Missing::refused),
        field("joined_at", &LastServer::joined_at, Missing::refused),
    };
};

// The stored form of a BackendError: code and message only.
struct BackendErrorData {
    std::string code;
    std::string message;

    bool operator==(const BackendErrorData&) const = default;
};

template <>
struct RecordFields<BackendErrorData> {
    static constexpr std::string_view name = "struct BackendErrorData";
    static constexpr auto fields = std::tuple{
        field("code", &BackendErrorData::code, Missing::refused),
        field("message", &BackendErrorData::message, Missing::refused),
    };
};

// Per-instance launch settings; a member that is not set leaves the global setting in force.
struct Overrides {
    std::optional<std::string> memory_mode;
    std::optional<std::string> java;
    std::optional<std::uint32_t> min_memory;
    std::optional<std::uint32_t> max_memory;
    std::optional<std::vector<std::string>> jvm_args;
    std::optional<std::vector<std::string>> game_args;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<bool> fullscreen;
    std::optional<std::string> account;

    bool operator==(const Overrides&) const = default;
};

template <>
struct RecordFields<Overrides> {
    static constexpr std::string_view name = "struct Overrides";
    static constexpr auto fields = std::tuple{
        field("memory_mode", &Overrides::memory_mode),
        field("java", &Overrides::java),
        field("min_memory", &Overrides::min_memory),
        field("max_memory", &Overrides::max_memory),
        field("jvm_args", &Overrides::jvm_args),
        field("game_args", &Overrides::game_args),
        field("width", &Overrides::width),
        field("height", &Overrides::height),
        field("fullscreen", &Overrides::fullscreen),
        field("account", &Overrides::account),
    };
};

// One game instance.
struct Instance {
    std::optional<LastServer> last_server;
    bool internal = false;
    std::uint32_t schema = 1;
    std::string id;
    std::string name;
    std::string provider = "custom";
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::string version_name;
    std::string minecraft;
    std::string loader = "vanilla";
    std::optional<std::string> loader_version;
    std::string directory;
    std::optional<std::string> icon;
    std::uint64_t installed = 0;
    std::optional<std::uint64_t> last_played;
    std::uint64_t playtime = 0;
    bool favorite = false;
    std::string status = "installed";
    bool update_available = false;
    std::optional<BackendErrorData> error;
    Overrides overrides;

    bool operator==(const Instance&) const = default;
};

template <>
struct RecordFields<Instance> {
    static constexpr std::string_view name = "struct Instance";
    static constexpr auto fields = std::tuple{
        field("last_server", &Instance::last_server),
        field("internal", &Instance::internal),
        field("schema", &Instance::schema),
        field("id", &Instance::id),
        field("name", &Instance::name),
        field("provider", &Instance::provider),
        field("project_id", &Instance::project_id),
        field("version_id", &Instance::version_id),
        field("version_name", &Instance::version_name),
        field("minecraft", &Instance::minecraft),
        field("loader", &Instance::loader),
        field("loader_version", &Instance::loader_version),
        field("directory", &Instance::directory),
        field("icon", &Instance::icon),
        field("installed", &Instance::installed),
        field("last_played", &Instance::last_played),
        field("playtime", &Instance::playtime),
        field("favorite", &Instance::favorite),
        field("status", &Instance::status),
        field("update_available", &Instance::update_available),
        field("error", &Instance::error),
        field("overrides", &Instance::overrides),
    };
};

// A record with every member at its default; `installed` is the clock's time (0 before 1970).
Instance instance_defaults(const WallClock& clock = system_wall_clock());

// What a read found beyond the record itself.
struct InstanceReadInfo {
    // False when the text had no `installed` member, so the record carries the time of the read.
    bool installed_given = true;
};

// Reads one record: an object (or the positional array), members in any order, unknown keys
// skipped at every level, a repeated key refused, null only for optional members, missing members
// at their defaults. Values are not validated.
Result<Instance> read_instance(const JsonNode& node, const WallClock& clock = system_wall_clock(),
                               InstanceReadInfo* info = nullptr);

// One record filling the whole text (white space around it allowed), as in instance.json.
Result<Instance> parse_instance(std::string_view bytes, const WallClock& clock = system_wall_clock(),
                                InstanceReadInfo* info = nullptr);

// All 22 members in their fixed order, absent optionals as null, `overrides` always an object.
nlohmann::ordered_json instance_to_json(const Instance& record);
// The pretty form of instance.json (two-space indentation, no final line break).
Result<std::string> serialize_instance(const Instance& record);
// The same members with no white space between tokens.
Result<std::string> serialize_instance_compact(const Instance& record);
// The value form: an array with one object per record; each object's keys sorted.
nlohmann::json instances_to_json(const std::vector<Instance>& records);

// Writes the pretty form to `path` atomically: the old file stays whole until the new one replaces it.
Result<void> save_instance_file(const std::filesystem::path& path, const Instance& record);

}  // namespace pellix::core
