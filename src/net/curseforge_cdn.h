#pragma once

#include "core/backend.h"
#include "core/error.h"
#include "core/runtime.h"
#include "net/endpoints.h"
#include "net/http_client.h"
#include "net/shared_clients.h"
#include "net/url.h"

namespace pellix::net {

// True for "https" on port 443, without user name or password, to one of the CDN hosts of
// `endpoints` (host compared without regard to ASCII case, otherwise exactly).
bool is_trusted_curseforge_cdn(const Url& url, const Endpoints& endpoints = production_endpoints());

// GET of a CDN file on the backend's transfer_client with the API key (read through the backend's
// environment) in the sensitive header "x-api-key". The key is sent only to the origin of `url`:
// a redirect that leaves that origin drops it for the rest of the chain. Redirects are followed
// here, at most three and only between trusted CDN URLs; the first answer that is not a redirect
// is streamed into `sink` and its head returned (its status is the caller's to judge). Redirect
// answers never reach `sink`. The download engine's road to the CDN.
core::Result<ResponseHead> curseforge_cdn_request(const core::Backend& backend, const Url& url,
                                                  ResponseSink& sink, const core::CancelFlag& cancel,
                                                  const Endpoints& endpoints = production_endpoints());

}  // namespace pellix::net
