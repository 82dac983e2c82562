#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json.h"
#include "core/record_fields.h"

namespace pellix::core {

// One player identity the game can be started with.
struct Account {
    std::string id;
    std::string provider;  // "local", "microsoft" or "elyby"
    std::string uuid;      // 32 hexadecimal digits
    std::string username;
    std::optional<std::string> avatar;
    std::string status;  // "local", "authenticated", "expired" or "unavailable"
    std::optional<std::uint64_t> last_used;
    std::optional<std::string> credential_ref;

    bool operator==(const Account&) const = default;
};

template <>
struct RecordFields<Account> {
    static constexpr std::string_view name = "struct Account";
    static constexpr auto fields = std::tuple{
        field("id", &Account::id, Missing::refused),
        field("provider", &Account::provider, Missing::refused),
        field("uuid", &Account::uuid, Missing::refused),
        field("username", &Account::username, Missing::refused),
        field("avatar", &Account::avatar),
        field("status", &Account::status, Missing::refused),
        field("last_used", &Account::last_used),
        field("credential_ref", &Account::credential_ref),
    };
};

// One entry of the activity feed.
struct Activity {
    std::string id;
    std::uint64_t timestamp = 0;
    std::optional<std::string> instance;
    std::string kind;
    std::string message;

    bool operator==(const Activity&) const = default;
};

template <>
struct RecordFields<Activity> {
    static constexpr std::string_view name = "struct Activity";
    // A missing `id` is given a fresh one by the reader.
    static constexpr auto fields = std::tuple{
        field("id", &Activity::id),
        field("timestamp", &Activity::timestamp, Missing::refused),
        field("instance", &Activity::instance),
        field("kind", &Activity::kind, Missing::refused),
        field("message", &Activity::message, Missing::refused),
    };
};

// One record, as an object (members in any order, unknown keys skipped, a repeated key refused, a
// missing required member refused by name) or as a positional array holding every member.
Result<Account> read_account_record(const JsonNode& node);
// An Activity without `id` gets a fresh version-4 UUID.
Result<Activity> read_activity_record(const JsonNode& node);

// The `activity` list. One bad element fails the whole list.
Result<std::vector<Activity>> read_activity(const JsonNode& node);

// Every member in its fixed order, absent optionals as null.
nlohmann::ordered_json account_to_json(const Account& account);
nlohmann::ordered_json activity_to_json(const Activity& activity);

}  // namespace pellix::core
