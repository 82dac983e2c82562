#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json.h"

namespace pellix::core {

// One player identity the game can be started with. Members are declared in their written order.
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

// One entry of the activity feed. Members are declared in their written order.
struct Activity {
    std::string id;
    std::uint64_t timestamp = 0;
    std::optional<std::string> instance;
    std::string kind;
    std::string message;

    bool operator==(const Activity&) const = default;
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
