/*
 * Puts a client factory into the backend options and later recovers its type-erased result as
 * HttpClients.
 */
#include "net/backend_http_clients.h"

#include <utility>

namespace pellix::net {

void use_http_clients(core::BackendOptions& options, std::shared_ptr<const NetworkEnvironment> network) {
    // The closure shares ownership of the network environment, so it stays alive until the factory
    // is called.
    options.build_http_clients = [network =
                                      std::move(network)]() -> core::Result<std::shared_ptr<const void>> {
        HttpClients clients = PELLIX_TRY(build_http_clients(network));
        return std::shared_ptr<const void>(std::make_shared<const HttpClients>(std::move(clients)));
    };
}

const HttpClients& http_clients_of(const core::Backend& backend) {
    // The pointer is dereferenced below, so an empty slot must stop here.
    PELLIX_CHECK(backend.http_clients != nullptr);
    // Only use_http_clients fills the slot, always with an HttpClients.
    return *std::static_pointer_cast<const HttpClients>(backend.http_clients);
}

}  // namespace pellix::net
