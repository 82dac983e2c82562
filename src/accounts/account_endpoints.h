#pragma once

#include <string_view>

namespace pellix::accounts {

// The services the account sign-ins talk to. Tests reach loopback servers under these same names
// through their test network, so the addresses are fixed here.
struct AccountEndpoints {
    // Microsoft identity platform, personal accounts.
    std::string_view microsoft_authorize =
        "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
    std::string_view microsoft_token = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
    // Xbox Live user token and XSTS token for the game services.
    std::string_view xbox_user_authenticate = "https://user.auth.xboxlive.com/user/authenticate";
    std::string_view xsts_authorize = "https://xsts.auth.xboxlive.com/xsts/authorize";
    std::string_view xsts_relying_party = "rp://api.minecraftservices.com/";
    // Game services.
    std::string_view minecraft_login = "https://api.minecraftservices.com/authentication/login_with_xbox";
    std::string_view minecraft_entitlements = "https://api.minecraftservices.com/entitlements/mcstore";
    std::string_view minecraft_profile = "https://api.minecraftservices.com/minecraft/profile";
    // Ely.by authentication server and skin system.
    std::string_view elyby_authenticate = "https://authserver.ely.by/auth/authenticate";
    std::string_view elyby_validate = "https://authserver.ely.by/auth/validate";
    std::string_view elyby_refresh = "https://authserver.ely.by/auth/refresh";
    std::string_view elyby_invalidate = "https://authserver.ely.by/auth/invalidate";
    // Followed by the player name; answers the player's textures as JSON.
    std::string_view elyby_textures = "https://skinsystem.ely.by/textures/";
};

inline constexpr AccountEndpoints kAccountEndpoints{};

}  // namespace pellix::accounts
