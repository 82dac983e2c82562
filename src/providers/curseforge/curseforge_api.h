#pragma once

// Every conversation with the CurseForge API v1 goes through curseforge_request. The API is reached
// through a proxy that holds the credentials itself, or directly with the user's API key; which one
// is chosen anew for every request from the environment:
//
//   PELLIX_CURSEFORGE_DIRECT_API  exactly "true": the direct API, whatever else is set
//   PELLIX_CURSEFORGE_PROXY_URL   replaces the built-in proxy origin (trimmed)
//   PELLIX_CURSEFORGE_API_KEY     the key for the direct API (trimmed)
//
// The key is read only on the direct path, sent only in the sensitive "x-api-key" header, never
// written into a message, an event, a log line or a file, and every copy of it is overwritten with
// zeros once the request is done.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.h"
#include "core/error.h"
#include "net/download_engine.h"
#include "net/endpoints.h"
#include "net/url.h"
#include "providers/provider_access.h"

namespace pellix::providers::curseforge {

inline constexpr std::string_view kDirectApiVariable = "PELLIX_CURSEFORGE_DIRECT_API";
inline constexpr std::string_view kProxyUrlVariable = "PELLIX_CURSEFORGE_PROXY_URL";

// The game's CurseForge id.
inline constexpr std::string_view kGameId = "432";

// Query pairs in the order they are sent; values are already formatted (numbers in decimal).
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The proxy every request goes to, or none for the direct API: none when the direct API is forced;
// else the trimmed PELLIX_CURSEFORGE_PROXY_URL when it is set and not blank, otherwise the built-in
// proxy of `endpoints`. The candidate must be a public https origin (port 443, no credentials, no
// query, no fragment, path "/"); anything else silently yields none. Never fails.
std::optional<net::Url> curseforge_proxy_endpoint(const core::Backend& backend,
                                                  const net::Endpoints& endpoints);

// `base` with "v1" and the pieces of `path` (split at "/", "." and ".." skipped, each
// percent-encoded as one path segment) appended, then the pairs form-encoded as the query.
net::Url curseforge_request_url(const net::Url& base, std::string_view path, const QueryPairs& query);

// One GET of <proxy or API>/v1/<path>?<query> on the backend's API client; the answer parsed as
// JSON (16 MiB at most). A transport failure is "network" "Could not reach the CurseForge service"; a
// status outside 200-299 is mapped by the status table (it differs for 401 and 403 between the proxy
// and the direct API), retryable exactly for 429 and 5xx. Without a proxy and without a key:
// "provider_not_configured". A set cancel flag of `access` ends the request with "cancelled".
core::Result<nlohmann::json> curseforge_request(core::Backend& backend, const ProviderAccess& access,
                                                std::string_view path, const QueryPairs& query = {});

// The download entry of a CurseForge file record: its downloadUrl (never a guessed address), its
// first SHA-1 (algo 1) and its fileLength when that is a non-negative integer. Pure.
core::Result<net::DownloadArtifact> curseforge_file_download(const nlohmann::json& file,
                                                             std::filesystem::path target);

// How long a health answer of the proxy is reused, and how long the probe may take.
inline constexpr std::chrono::seconds kHealthReuse{30};
inline constexpr std::chrono::seconds kHealthTimeout{5};

// Whether CurseForge can be used right now: through a proxy, when the proxy's health answer says so
// (asked at most every 30 seconds per proxy; concurrent callers share one probe); directly, when a
// non-blank API key is set. Never fails; every failure counts as not usable.
bool curseforge_usable(core::Backend& backend, const net::Endpoints& endpoints);

}  // namespace pellix::providers::curseforge
