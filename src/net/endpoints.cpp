/*
 * Supplies one shared set of default endpoints, built on first use, and the proxy origin compiled
 * in.
 */
#include "net/endpoints.h"

#ifndef PELLIX_CURSEFORGE_PROXY
#define PELLIX_CURSEFORGE_PROXY ""
#endif

namespace pellix::net {

std::string builtin_curseforge_proxy() {
    return PELLIX_CURSEFORGE_PROXY;
}

const Endpoints& production_endpoints() {
    static const Endpoints endpoints;
    return endpoints;
}

}  // namespace pellix::net
