#pragma once

// The three HTTP clients a backend shares for its whole run: how they are built and attached to the
// backend, how they are reached from it, their user agents and the metadata GET through them.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "net/http_client.h"
#include "net/network_environment.h"

namespace pellix::net {

// The project's public source page, named in the user agent of public_client.
inline constexpr std::string_view kProjectAddress = "https://github.com/pellix-launcher/pellix";

// "Pellix/<version>".
std::string user_agent();
// "Pellix/<version> (<project address>)".
std::string public_user_agent();

// The three clients the backend shares for its whole run.
struct HttpClients {
    // No redirects followed (a 3xx answer reaches the caller), 30 s per request: sign-in services,
    // the CurseForge API and its proxy health check.
    HttpClient api_client;
    // No redirects followed, 20 s to connect, 300 s per request: transfers whose redirects the
    // caller checks and follows itself (the CurseForge CDN).
    HttpClient transfer_client;
    // Redirects followed by public_redirect_policy, 20 s to connect, 300 s per request: metadata
    // and ordinary downloads.
    HttpClient public_client;
};

// Builds the three clients on `network`; a client that cannot be built gives the map_http_error
// record of its failure.
core::Result<HttpClients> build_http_clients(std::shared_ptr<const NetworkEnvironment> network);

// Makes Backend::create build the three shared HTTP clients on `network` after journal recovery.
void use_http_clients(core::BackendOptions& options, std::shared_ptr<const NetworkEnvironment> network);

// The clients of a backend created with use_http_clients. A backend built without them is a broken
// assumption of the caller.
const HttpClients& http_clients_of(const core::Backend& backend);

// GET of a JSON document through public_client: the URL must pass check_public_https_url
// ("Invalid metadata URL" when it does not parse), a status outside 200-299 gives "http_<status>"
// "Metadata request failed" without reading the body, and the body is read as JSON within 16 MiB.
// A set `cancel` flag ends the request with "cancelled".
core::Result<nlohmann::json> fetch_metadata_json(
    const HttpClients& clients, std::string_view url,
    const std::optional<core::CancelFlag>& cancel = std::nullopt);

}  // namespace pellix::net
