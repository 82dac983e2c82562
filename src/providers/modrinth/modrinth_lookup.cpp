/*
 * Identifies installed files by asking Modrinth which version each digest belongs to. The digests
 * of the candidate items are collected once and sent in batches, and each answer is written into
 * the matching items of the state in memory. Only after the last batch is the state saved, so a
 * failure on the way leaves the stored state as it was.
 */
#include "providers/modrinth/modrinth_lookup.h"

#include <span>
#include <string>
#include <vector>

#include "core/json_members.h"
#include "core/provider.h"
#include "net/http_body.h"
#include "net/shared_clients.h"
#include "net/url_policy.h"
#include "providers/modrinth/modrinth_api.h"

namespace pellix::providers::modrinth {

namespace {

using core::BackendError;
using core::json_member;
using core::json_text_member;
using core::Result;
using nlohmann::json;

// Items already credited to Modrinth are asked about again, so their details follow the current
// answer. An item tied to a project of another provider is left alone and keeps its origin.
bool is_candidate(const content::Item& item) {
    return core::parse_provider(item.provider) == core::Provider::modrinth || !item.project;
}

BackendError lookup_failed() {
    return BackendError(core::codes::kContentLookup, "Hash lookup failed");
}

// One POST of version_files for `digests`. A 429 answer is "http_429", so that it is asked again;
// any other status outside 200-299 is "Hash lookup failed".
Result<json> post_lookup(const net::HttpClients& clients, const net::Url& url,
                         std::span<const std::string> digests, const ProviderAccess& access) {
    net::HttpRequest request;
    request.method = net::HttpMethod::post;
    request.url = url;
    request.headers.push_back({"Content-Type", "application/json"});
    // The nested braces become an object because each inner list is a pair starting with a string:
    // {"algorithm":"sha512","hashes":[...]}.
    request.body = json{{"algorithm", "sha512"}, {"hashes", digests}}.dump();
    request.cancel = access.cancel;
    // Shared by the body reader and the status test below, so both agree on which answers count as
    // good.
    const auto success = [](const net::ResponseHead& head) {
        return head.status >= 200 && head.status <= 299;
    };
    const net::Response response =
        PELLIX_TRY(net::read_body_limited(clients.public_client, request, net::kJsonBodyLimit, success));
    if (response.head.status == 429)
        return std::unexpected(BackendError(core::codes::kHttp429, "Hash lookup failed"));
    if (!success(response.head)) return std::unexpected(lookup_failed());
    // A good answer without a body is parsed as empty text.
    return net::parse_json_body(response.body.value_or(std::string()));
}

// Project and version id are emptied when the answer lacks them, so no id from an earlier
// identification remains beside the new provider. The version number is different: the old one
// stays unless the answer has a text to replace it.
void record_version(content::Item& item, const json& version) {
    item.provider = "modrinth";
    const std::string* project = json_text_member(version, "project_id");
    item.project = project ? std::optional<std::string>(*project) : std::nullopt;
    const std::string* id = json_text_member(version, "id");
    item.provider_version = id ? std::optional<std::string>(*id) : std::nullopt;
    if (const std::string* number = json_text_member(version, "version_number")) item.version = *number;
    // Cleared before the early return below, so that a version without a dependency list leaves no
    // old entries behind.
    item.dependencies.clear();
    const json* records = json_member(version, "dependencies");
    if (records == nullptr || !records->is_array()) return;
    for (const json& record : *records) {
        const std::string* type = json_text_member(record, "dependency_type");
        const std::string* dependency = json_text_member(record, "project_id");
        // A required dependency given only by version id is not recorded, as the list holds
        // project ids.
        if (type != nullptr && *type == "required" && dependency != nullptr)
            item.dependencies.push_back(*dependency);
    }
}

}  // namespace

Result<content::State> record_modrinth_hashes(core::Backend& backend, const ProviderAccess& access,
                                              const std::filesystem::path& instance_folder,
                                              content::State state) {
    std::vector<std::string> digests;
    for (const content::Item& item : state.items)
        if (is_candidate(item) && !item.missing) digests.push_back(item.hash);

    const net::HttpClients& clients = net::http_clients_of(backend);
    const net::Url url = modrinth_api_url(*access.endpoints, {"version_files"});
    // Checked once for all batches, and also when there is no digest to send.
    PELLIX_TRY(net::check_public_https_url(url));
    for (std::size_t start = 0; start < digests.size(); start += kHashLookupBatch) {
        // The last batch takes what is left: 250 digests go out as 100, 100 and 50.
        const std::span<const std::string> batch =
            std::span(digests).subspan(start, std::min(kHashLookupBatch, digests.size() - start));
        auto answer =
            with_rate_limit_retry(backend, access, [&] { return post_lookup(clients, url, batch, access); });
        // The 429 code is only a signal for the retry. Once the attempts are used up it is turned
        // into the general lookup error, so callers do not see it.
        if (!answer && answer.error().code == core::codes::kHttp429) return std::unexpected(lookup_failed());
        if (!answer) return std::unexpected(std::move(answer).error());
        // An answer of another JSON type identifies nothing, and the remaining batches still go
        // out.
        if (!answer->is_object()) continue;
        // Goes over the whole state and not just the batch, so that several files with one digest
        // are all recorded.
        for (content::Item& item : state.items) {
            if (!is_candidate(item)) continue;
            const auto found = answer->find(item.hash);
            if (found != answer->end()) record_version(item, *found);
        }
    }
    PELLIX_TRY(content::write_content_state(instance_folder, state));
    return state;
}

}  // namespace pellix::providers::modrinth
