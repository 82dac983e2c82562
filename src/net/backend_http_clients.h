#pragma once

// The three shared clients (net/http_clients.h) as a backend holds them: attached when it is built,
// reached from it afterwards.

#include <memory>

#include "core/backend.h"
#include "net/http_clients.h"
#include "net/network_environment.h"

namespace pellix::net {

// Makes Backend::create build the three shared HTTP clients on `network` after journal recovery.
void use_http_clients(core::BackendOptions& options, std::shared_ptr<const NetworkEnvironment> network);

// The clients of a backend created with use_http_clients. A backend built without them is a broken
// assumption of the caller.
const HttpClients& http_clients_of(const core::Backend& backend);

}  // namespace pellix::net
