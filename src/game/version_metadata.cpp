/*
 * Gets version metadata and turns it into what a download needs: a target path, a normalized URL
 * and a checksum. The manifest comes from the network and is stored, and the stored copy stands in
 * when a fetch fails for a reason other than a cancel. merge_version_json lays a profile over its
 * parent version, and maven_path turns a library coordinate into a relative path.
 * parse_download_entry joins the checksum lookup with normalize_publisher_url, which uses
 * libcurl's URL parser to move old hosts to their present ones.
 */
#include "game/version_metadata.h"

#include <curl/curl.h>

#include <memory>
#include <system_error>

#include "core/ascii.h"
#include "core/files.h"
#include "core/json.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "net/curl_global.h"
#include "net/shared_clients.h"

namespace pellix::game {

namespace {

using core::json_member;
using core::json_text_member;
using nlohmann::json;

// A non-negative number parsed from text is stored as unsigned, but one set from a signed C++
// integer is not, so both kinds are accepted. `-1`, `5.0` and `"5"` all give nullopt.
std::optional<std::uint64_t> unsigned_member(const json& object, std::string_view key) {
    const json* value = json_member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

bool is_utf8(std::string_view bytes) {
    // The lossy conversion replaces invalid bytes, so the text comes back unchanged only if it was
    // valid.
    return core::utf8_lossy(bytes) == bytes;
}

core::BackendError invalid_publisher_url() {
    return core::BackendError(core::codes::kMetadata, "Invalid publisher URL");
}

core::BackendError invalid_maven_coordinate() {
    return core::BackendError(core::codes::kLibrary, "Invalid Maven coordinate");
}

struct UrlFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

// nullopt also stands for a part the URL does not have, such as the host of a `file:` URL. The
// text belongs to libcurl, so it is copied and then released with curl_free.
std::optional<std::string> url_part(CURLU* handle, CURLUPart part, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(handle, part, &out, flags) != CURLUE_OK) return std::nullopt;
    std::string value(out);
    curl_free(out);
    return value;
}

// Removes every leading "/maven" segment: "/maven/x/y" becomes "/x/y".
std::string strip_maven_prefix(std::string path) {
    // The test after the prefix keeps `/mavenx/y` whole, and the size is compared first so that
    // index 6 is read only when there is more text. `/maven/maven/x` loses both segments, and
    // `/maven` alone ends up as `/`.
    while (path.starts_with("/maven") && (path.size() == 6 || path[6] == '/'))
        path.erase(0, 6);
    return path.empty() ? "/" : path;
}

}  // namespace

core::Result<nlohmann::json> fetch_version_manifest(const net::HttpClients& clients,
                                                    const std::filesystem::path& data_folder,
                                                    const GameEndpoints& endpoints,
                                                    const std::optional<core::CancelFlag>& cancel) {
    const std::filesystem::path cache_path = data_folder / "cache" / "manifest.json";
    auto fetched = net::fetch_metadata_json(clients, endpoints.manifest_url(), cancel);
    if (fetched) {
        // The manifest is stored before it is returned, and a failed write fails the call although
        // the fetch went through.
        PELLIX_TRY(core::write_json_pretty(cache_path, *fetched));
        return std::move(*fetched);
    }
    // A cancel is no reason to fall back to the stored copy.
    if (fetched.error().code == core::codes::kCancelled) return std::unexpected(std::move(fetched).error());

    std::error_code ec;
    // `ec` only keeps status from throwing: a missing or unreachable file is not a regular file
    // either way. The caller then gets the fetch error, which tells more than a missing cache
    // would.
    if (!std::filesystem::is_regular_file(std::filesystem::status(cache_path, ec)))
        return std::unexpected(std::move(fetched).error());
    // From here on the fetch error is dropped; if the stored copy cannot be read or parsed, that
    // failure is what the caller sees.
    const std::string bytes = PELLIX_TRY(core::read_json_limited(cache_path));
    return parse_metadata_json(bytes);
}

core::Result<nlohmann::json> fetch_version_manifest(const core::Backend& backend,
                                                    const GameEndpoints& endpoints,
                                                    const std::optional<core::CancelFlag>& cancel) {
    return fetch_version_manifest(net::http_clients_of(backend), backend.data_dir, endpoints, cancel);
}

// The result points into `versions` and is valid only while that value lives unchanged. The first
// entry with the id wins, and entries without a text `id` are passed over.
const nlohmann::json* find_manifest_version(const nlohmann::json* versions, std::string_view id) {
    if (!versions || !versions->is_array()) return nullptr;
    for (const json& entry : *versions) {
        const std::string* entry_id = json_text_member(entry, "id");
        if (entry_id && *entry_id == id) return &entry;
    }
    return nullptr;
}

core::Result<nlohmann::json> parse_metadata_json(std::string_view text) {
    core::JsonParseOptions options;
    // Of repeated members the later counts: `{"a":1,"a":2}` reads as 2. Positions are not
    // recorded, as only the plain value leaves this function.
    options.duplicates = core::DuplicateKeys::keep_last;
    options.record_positions = false;
    auto document = PELLIX_TRY(core::parse_json_strict(text, options));
    return std::move(document).take_value();
}

std::filesystem::path checksum_side_path(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    const auto dot = name.rfind('.');
    // Only the last extension is cut: `lib-1.2.jar` gives `lib-1.2.sha256`. A name without a dot,
    // or with its only dot in front, is kept whole, so `.lib` gives `.lib.sha256` and not a bare
    // extension.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return target.parent_path() / (stem + ".sha256");
}

std::optional<core::Checksum> side_file_checksum(const std::filesystem::path& target) {
    // The side file is optional, so every read failure, a missing file and invalid UTF-8 included,
    // simply means that there is no checksum.
    auto text = read_text_file_limited(checksum_side_path(target));
    if (!text) return std::nullopt;
    return core::Checksum{std::move(*text), "sha256"};
}

core::Result<DownloadArtifact> parse_download_entry(const nlohmann::json& entry, std::filesystem::path target,
                                                    const GameEndpoints& endpoints) {
    std::optional<core::Checksum> checksum;
    // A SHA-1 in hexadecimal has 40 characters. A `sha1` of another length is passed over, and the
    // side file is tried as if the member were absent.
    if (const std::string* sha1 = json_text_member(entry, "sha1"); sha1 && sha1->size() == 40) {
        checksum = core::Checksum{*sha1, "sha1"};
    } else {
        checksum = side_file_checksum(target);
    }
    const std::string* url = json_text_member(entry, "url");
    // Forge and NeoForge profiles list the files their installer generated with an empty URL: such
    // a file is taken from disk when it verifies and can never be fetched.
    if (url && url->empty())
        return DownloadArtifact{unsigned_member(entry, "size"), std::string(), std::move(target),
                                std::move(checksum)};
    // A missing `url` differs from an empty one: it arrives here as empty text, which
    // normalize_publisher_url refuses, so the entry fails.
    std::string normalized = PELLIX_TRY(normalize_publisher_url(url ? *url : std::string(), endpoints));
    return DownloadArtifact{unsigned_member(entry, "size"), std::move(normalized), std::move(target),
                            std::move(checksum)};
}

nlohmann::json merge_version_json(const nlohmann::json& parent, const nlohmann::json& profile) {
    // The result starts as a copy of the parent, so members that the profile does not name
    // survive.
    json result = parent.is_object() ? parent : json::object();
    if (!profile.is_object()) return parent;
    for (const auto& [key, value] : profile.items()) {
        if (key == "libraries") {
            // The parent's libraries come first: `[a]` and `[b]` give `[a, b]`. Nothing is removed
            // as a duplicate, and a value that is not an array adds nothing.
            json merged = json::array();
            if (const json* own = json_member(parent, "libraries"); own && own->is_array())
                merged.insert(merged.end(), own->begin(), own->end());
            if (value.is_array()) merged.insert(merged.end(), value.begin(), value.end());
            result["libraries"] = std::move(merged);
        } else if (key == "arguments") {
            // A parent `arguments` that is not an object is replaced by one holding the merged lists.
            if (!result["arguments"].is_object()) result["arguments"] = json::object();
            const json* parent_arguments = json_member(parent, "arguments");
            // Only these two lists are taken from the profile's `arguments`; other members of the
            // parent's object stay as copied. Both lists are written even when they end up empty.
            for (const char* list : {"jvm", "game"}) {
                json merged = json::array();
                if (const json* own = parent_arguments ? json_member(*parent_arguments, list) : nullptr;
                    own && own->is_array())
                    merged.insert(merged.end(), own->begin(), own->end());
                if (const json* added = json_member(value, list); added && added->is_array())
                    merged.insert(merged.end(), added->begin(), added->end());
                result["arguments"][list] = std::move(merged);
            }
        } else {
            // Every other member is replaced whole, so a nested object of the parent is not merged
            // with the profile's.
            result[key] = value;
        }
    }
    return result;
}

// `a.b:c:1` gives `a/b/c/1/c-1.jar`, and `a.b:c:1:natives@zip` gives `a/b/c/1/c-1-natives.zip`.
core::Result<std::string> maven_path(std::string_view coordinate,
                                     std::optional<std::string_view> classifier) {
    std::string_view extension = "jar";
    if (const auto at = coordinate.find('@'); at != std::string_view::npos) {
        extension = coordinate.substr(at + 1);
        coordinate = coordinate.substr(0, at);
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto colon = coordinate.find(':', start);
        // Without a further colon the length is npos, which takes the rest of the text. Two colons
        // in a row yield an empty part, which the check below refuses.
        parts.push_back(coordinate.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 3 || parts.size() > 4) return std::unexpected(invalid_maven_coordinate());
    // The parts become path segments, so an empty part, a parent step or a separator inside one
    // would change the folder levels of the result.
    for (std::string_view part : parts)
        if (part.empty() || part == ".." || part.find_first_of("/\\") != std::string_view::npos)
            return std::unexpected(invalid_maven_coordinate());
    if (extension.empty()) return std::unexpected(invalid_maven_coordinate());
    // Only letters and digits may follow the `@`, so `tar.gz` is refused because of its dot.
    for (char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::unexpected(invalid_maven_coordinate());

    std::string suffix;
    // A classifier passed by the caller takes precedence over the fourth part of the coordinate.
    if (classifier)
        suffix = "-" + std::string(*classifier);
    else if (parts.size() == 4)
        suffix = "-" + std::string(parts[3]);
    std::string group(parts[0]);
    // Only the dots of the group become folders; in artifact and version they belong to the name,
    // as in `1.20.1`.
    for (char& c : group)
        if (c == '.') c = '/';
    const std::string artifact(parts[1]);
    const std::string version(parts[2]);
    return group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + suffix + "." +
           std::string(extension);
}

core::Result<std::string> normalize_publisher_url(std::string_view url, const GameEndpoints& endpoints) {
    // libcurl takes a C string and would stop at a NUL, so a URL holding one is refused, not cut
    // short.
    if (!net::ensure_curl_global() || url.empty() || url.find('\0') != std::string_view::npos)
        return std::unexpected(invalid_publisher_url());
    UrlHandle handle(curl_url());
    const std::string text(url);
    // The flag lets schemes through that this libcurl cannot transfer; the parser alone does not
    // reject them.
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::unexpected(invalid_publisher_url());
    auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
    if (!scheme) return std::unexpected(invalid_publisher_url());
    auto host = url_part(handle.get(), CURLUPART_HOST);
    // A URL without a host has nothing to map and is only written back in libcurl's form.
    if (host) {
        // Host names do not depend on case, so the comparison uses lower case, which the endpoint
        // names must therefore be written in to match.
        std::string lowered = core::ascii_lower(*host);
        std::string path = url_part(handle.get(), CURLUPART_PATH).value_or("/");
        if (lowered == endpoints.legacy_data_host) {
            lowered = endpoints.data_host;
        } else if (lowered == endpoints.legacy_metadata_host) {
            lowered = endpoints.metadata_host;
        } else if (lowered == endpoints.forge_legacy_files_host && path.starts_with("/maven/")) {
            // The new host serves the files without the prefix, so host and path change together:
            // `/maven/net/x.jar` becomes `/net/x.jar`. On the old host, a path that does not start
            // with `/maven/` keeps both.
            lowered = endpoints.forge_maven_host;
            path = strip_maven_prefix(std::move(path));
            if (curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK)
                return std::unexpected(invalid_publisher_url());
        }
        // `lowered` also differs from `*host` when only the case does, so a host in capitals is
        // written back in lower case.
        if (lowered != *host && curl_url_set(handle.get(), CURLUPART_HOST, lowered.c_str(), 0) != CURLUE_OK)
            return std::unexpected(invalid_publisher_url());
        // This tests the host after mapping, so a URL that named an old host is upgraded as well.
        // Hosts outside this list keep plain http.
        const bool upgraded = lowered == endpoints.data_host || lowered == endpoints.metadata_host ||
                              lowered == endpoints.library_host || lowered == endpoints.resource_host ||
                              lowered == endpoints.forge_maven_host;
        if (*scheme == "http" && upgraded &&
            curl_url_set(handle.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK)
            return std::unexpected(invalid_publisher_url());
    }
    // The flag drops a port that is the default of the scheme: `:443` disappears from an https
    // URL, while `:8443` stays.
    auto written = url_part(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!written) return std::unexpected(invalid_publisher_url());
    return std::move(*written);
}

platform::IoResult<std::string> read_text_file_limited(const std::filesystem::path& path) {
    // The JSON reader is used for its size limit only; the bytes are not parsed. Text that is not
    // UTF-8 is an error here, not repaired.
    std::string bytes = PELLIX_TRY(core::read_json_limited(path));
    if (!is_utf8(bytes))
        return std::unexpected(
            platform::IoError::custom(platform::IoKind::invalid_data, "Invalid text file"));
    return bytes;
}

platform::IoResult<void> write_file_checked(const std::filesystem::path& path, std::string_view bytes) {
    return core::write_file_atomic(path, bytes);
}

}  // namespace pellix::game
