#pragma once

#include <array>
#include <string>

namespace pellix::net {

// The outside hosts the backend talks to. Production uses production_endpoints(); tests keep the
// same names and map them to loopback servers through their network environment.
struct Endpoints {
    // The hosts from which CurseForge serves its files and between which its CDN redirects.
    std::array<std::string, 3> curseforge_cdn_hosts{"edge.forgecdn.net", "mediafilez.forgecdn.net",
                                                    "media.forgecdn.net"};
    // The authlib-injector download service: the Ely.by authentication agent's release metadata
    // lives at <base>/artifact/latest.json.
    std::string authlib_injector_base = "https://authlib-injector.yushi.moe";
};

const Endpoints& production_endpoints();

}  // namespace pellix::net
