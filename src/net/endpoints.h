#pragma once

#include <array>
#include <string>

namespace pellix::net {

// The CurseForge proxy this build was configured with (the PELLIX_CURSEFORGE_PROXY build option): an
// https origin that holds the CurseForge credentials itself, or empty when the build names none.
std::string builtin_curseforge_proxy();

// The outside hosts the backend talks to. Production uses production_endpoints(); tests keep the
// same names and map them to loopback servers through their network environment.
struct Endpoints {
    // The hosts from which CurseForge serves its files and between which its CDN redirects.
    std::array<std::string, 3> curseforge_cdn_hosts{"edge.forgecdn.net", "mediafilez.forgecdn.net",
                                                    "media.forgecdn.net"};

    // The Adoptium API, which names the managed Java runtimes, their archives and checksums.
    // Scheme and host only.
    std::string adoptium_api = "https://api.adoptium.net";

    // Microsoft identity platform, personal accounts.
    std::string microsoft_authorize = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
    std::string microsoft_token = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token";
    // Xbox Live user token and XSTS token for the game services.
    std::string xbox_user_authenticate = "https://user.auth.xboxlive.com/user/authenticate";
    std::string xsts_authorize = "https://xsts.auth.xboxlive.com/xsts/authorize";
    // Not a host: the relying party the XSTS token is asked for.
    std::string xsts_relying_party = "rp://api.minecraftservices.com/";
    // Game services.
    std::string minecraft_login = "https://api.minecraftservices.com/authentication/login_with_xbox";
    std::string minecraft_entitlements = "https://api.minecraftservices.com/entitlements/mcstore";
    std::string minecraft_profile = "https://api.minecraftservices.com/minecraft/profile";
    // Ely.by authentication server and skin system.
    std::string elyby_authenticate = "https://authserver.ely.by/auth/authenticate";
    std::string elyby_validate = "https://authserver.ely.by/auth/validate";
    std::string elyby_refresh = "https://authserver.ely.by/auth/refresh";
    std::string elyby_invalidate = "https://authserver.ely.by/auth/invalidate";
    // Followed by the player name; answers the player's textures as JSON.
    std::string elyby_textures = "https://skinsystem.ely.by/textures/";

    // The Modrinth API v2: projects, versions, file hash lookups and search. Every request URL is
    // this base with path segments appended; the path "/v2/" is part of the base.
    std::string modrinth_api = "https://api.modrinth.com/v2/";

    // The CurseForge API v1, reached directly with the user's API key: an https origin, path "/".
    std::string curseforge_api = "https://api.curseforge.com/";
    // The built-in CurseForge proxy origin; empty: none. PELLIX_CURSEFORGE_PROXY_URL replaces it at
    // run time.
    std::string curseforge_proxy = builtin_curseforge_proxy();

    // The authlib-injector download service: the Ely.by authentication agent's release metadata
    // lives at <base>/artifact/latest.json.
    std::string authlib_injector_base = "https://authlib-injector.yushi.moe";
};

const Endpoints& production_endpoints();

}  // namespace pellix::net
