#pragma once

#include <string>

#include "platform/secret_text.h"

namespace pellix::accounts {

// The identity the game is started with.
struct LaunchAuth {
    std::string player_name;
    std::string profile_uuid;
    platform::SecretText access_token;
    std::string user_type;  // "msa", "mojang" or "legacy"
    std::string xbox_user_id;
    std::string client_id;
};

}  // namespace pellix::accounts
