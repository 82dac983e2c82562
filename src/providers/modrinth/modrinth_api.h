#pragma once

// Requests to the Modrinth API v2. Every URL is built by modrinth_api_url; every GET goes through
// the backend's metadata client (public HTTPS only, the program's user agent, 16 MiB bodies) and is
// asked again when the service answers 429.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "net/endpoints.h"
#include "net/url.h"
#include "providers/provider_access.h"
#include "providers/provider_versions.h"

namespace pellix::providers::modrinth {

// The API base with `segments` appended to its path. A segment that is exactly "." or ".." is
// skipped; in the others, control bytes, non-ASCII bytes, space and " # % / < > ? \ ` { } are
// percent-encoded, so a segment never splits or ends the path. No query is added.
net::Url modrinth_api_url(const net::Endpoints& endpoints, std::initializer_list<std::string_view> segments);

// One query pair in application/x-www-form-urlencoded form: letters, digits and * - . _ stay, a
// space becomes "+", every other byte %XX (upper-case hex).
std::string form_urlencode(std::string_view text);

// The URL of a project's versions for one game version:
// <base>project/<id>/version?game_versions=["<minecraft>"] with the value form-encoded.
net::Url modrinth_versions_url(const net::Endpoints& endpoints, std::string_view project,
                               std::string_view minecraft);

// A GET of a JSON document at `url` through fetch_metadata_json, asked up to three times while the
// service answers 429. Its errors come back unchanged (the last "http_429" among them).
core::Result<nlohmann::json> modrinth_get(core::Backend& backend, const ProviderAccess& access,
                                          const net::Url& url);

// project/<id or slug>, the answer as it came.
core::Result<nlohmann::json> fetch_modrinth_project(core::Backend& backend, const ProviderAccess& access,
                                                    std::string_view project);

// version/<id>, the answer as it came.
core::Result<nlohmann::json> fetch_modrinth_version(core::Backend& backend, const ProviderAccess& access,
                                                    std::string_view version);

// The versions of a project that fit the instance for `kind`, releases first and newest first (see
// select_compatible_versions). `installed` is the instance's content inventory; only a shader
// request reads it, to keep the versions whose shader loader the instance has. An answer that is not
// an array is "metadata" "Missing project versions"; no fitting version is an empty list.
core::Result<std::vector<nlohmann::json>> fetch_modrinth_versions(
    core::Backend& backend, const ProviderAccess& access, std::string_view project,
    const core::Instance& instance, std::optional<core::ContentKind> kind, bool beta,
    std::span<const content::Item> installed);

}  // namespace pellix::providers::modrinth
