#include "net/endpoints.h"

namespace pellix::net {

const Endpoints& production_endpoints() {
    static const Endpoints endpoints;
    return endpoints;
}

}  // namespace pellix::net
