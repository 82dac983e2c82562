#pragma once

#include <string_view>

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "net/endpoints.h"
#include "net/http_client.h"
#include "net/http_clients.h"
#include "net/url.h"

namespace pellix::net {

// The environment variable that holds the program's CurseForge API key. It is read anew for every
// request and never stored.
inline constexpr std::string_view kCurseForgeKeyVariable = "PELLIX_CURSEFORGE_API_KEY";

// True for "https" on port 443, without user name or password, to one of the CDN hosts of
// `endpoints` (host compared without regard to ASCII case, otherwise exactly).
bool is_trusted_curseforge_cdn(const Url& url, const Endpoints& endpoints = production_endpoints());

// GET of a CDN file on transfer_client with the API key in the sensitive header "x-api-key".
// Redirects are followed here, at most three and only between trusted CDN URLs; the first answer
// that is not a redirect is streamed into `sink` and its head returned (its status is the caller's
// to judge). Redirect answers never reach `sink`.
core::Result<ResponseHead> curseforge_cdn_request(const HttpClients& clients, const Url& url,
                                                  ResponseSink& sink, const core::CancelFlag& cancel,
                                                  const Endpoints& endpoints = production_endpoints());

// The same request with the key read through the backend's environment, on its clients; the download
// engine's road to the CDN.
core::Result<ResponseHead> curseforge_cdn_request(const core::Backend& backend, const Url& url,
                                                  ResponseSink& sink, const core::CancelFlag& cancel,
                                                  const Endpoints& endpoints = production_endpoints());

}  // namespace pellix::net
