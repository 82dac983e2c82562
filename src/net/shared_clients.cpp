#include "net/shared_clients.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/version.h"
#include "net/http_body.h"
#include "net/url_policy.h"

namespace pellix::net {

using namespace std::chrono_literals;

std::string user_agent() {
    return fmt::format("Pellix/{}", core::kVersion);
}

std::string public_user_agent() {
    return fmt::format("{} ({})", user_agent(), kProjectAddress);
}

core::Result<HttpClients> build_http_clients(std::shared_ptr<const NetworkEnvironment> network) {
    auto build = [](HttpClientBuilder& builder) -> core::Result<HttpClient> {
        auto client = builder.build();
        if (!client) return std::unexpected(map_http_error(client.error()));
        return std::move(*client);
    };
    auto api = http_client_builder(network);
    api.user_agent(user_agent()).no_redirects().timeout(30s);
    auto transfer = http_client_builder(network);
    transfer.user_agent(user_agent()).no_redirects().connect_timeout(20s).timeout(300s);
    auto public_ = http_client_builder(network);
    public_.user_agent(public_user_agent()).connect_timeout(20s).timeout(300s);

    auto api_client = PELLIX_TRY(build(api));
    auto transfer_client = PELLIX_TRY(build(transfer));
    auto public_client = PELLIX_TRY(build(public_));
    return HttpClients{std::move(api_client), std::move(transfer_client), std::move(public_client)};
}

void use_http_clients(core::BackendOptions& options, std::shared_ptr<const NetworkEnvironment> network) {
    options.build_http_clients = [network =
                                      std::move(network)]() -> core::Result<std::shared_ptr<const void>> {
        HttpClients clients = PELLIX_TRY(build_http_clients(network));
        return std::shared_ptr<const void>(std::make_shared<const HttpClients>(std::move(clients)));
    };
}

const HttpClients& http_clients_of(const core::Backend& backend) {
    PELLIX_CHECK(backend.http_clients != nullptr);
    // Only use_http_clients fills the slot, always with an HttpClients.
    return *std::static_pointer_cast<const HttpClients>(backend.http_clients);
}

core::Result<nlohmann::json> fetch_metadata_json(const HttpClients& clients, std::string_view url,
                                                 const std::optional<core::CancelFlag>& cancel) {
    auto parsed = Url::parse(url);
    if (!parsed) return std::unexpected(core::BackendError(core::codes::kUnsafeUrl, "Invalid metadata URL"));
    PELLIX_TRY(check_public_https_url(*parsed));

    HttpRequest request;
    request.url = std::move(*parsed);
    request.cancel = cancel;
    auto success = [](const ResponseHead& head) { return head.status >= 200 && head.status <= 299; };
    auto response = PELLIX_TRY(read_body_limited(clients.public_client, request, kJsonBodyLimit, success));
    if (!success(response.head))
        return std::unexpected(
            core::BackendError(fmt::format("http_{}", response.head.status), "Metadata request failed"));
    return parse_json_body(response.body.value_or(std::string()));
}

}  // namespace pellix::net
