#include "net/image_cache.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

#include <fmt/format.h>

#include "core/files.h"
#include "core/hash.h"
#include "core/paths.h"
#include "core/uuid.h"
#include "net/shared_clients.h"
#include "net/url_policy.h"
#include "platform/fs.h"

namespace pellix::net {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kImageExtensions = {"png", "jpg", "jpeg", "svg", "webp"};

core::BackendError artwork_error(std::string_view message) {
    return core::BackendError(core::codes::kArtwork, message);
}

// The path of a parsed URL: what follows the authority, up to the query or fragment.
std::string_view url_path(const Url& url) {
    std::string_view text = url.text();
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return {};
    text.remove_prefix(scheme_end + 3);
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return {};
    text.remove_prefix(slash);
    return text.substr(0, text.find_first_of("?#"));
}

// A regular file (not a link to one) already at the cache path.
bool cached_copy_exists(const fs::path& path) {
    auto checked = core::check_safe_path(path, false);
    if (!checked) return false;
    auto kind = platform::entry_kind_at(checked->folder, checked->name);
    return kind && *kind == platform::EntryKind::regular;
}

// Keeps the body in memory within the image limit.
class ImageBodySink final : public ResponseSink {
  public:
    core::Result<bool> on_head(const ResponseHead& head) override {
        if (head.status < 200 || head.status > 299)
            return std::unexpected(map_http_error(HttpFailure{
                .description = fmt::format("HTTP status {} for {}", head.status, head.url.display()),
                .causes = {}}));
        if (head.url.scheme() != "https" || (head.content_length && *head.content_length > kImageSizeLimit))
            return std::unexpected(artwork_error("Invalid image source or size"));
        return true;
    }

    core::Result<void> on_chunk(std::span<const char> chunk) override {
        if (chunk.size() > kImageSizeLimit - bytes_.size())
            return std::unexpected(artwork_error("Image too large"));
        bytes_.append(chunk.data(), chunk.size());
        return {};
    }

    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

core::Result<std::string> fetch_image(const HttpClients& clients, const Url& url,
                                      const std::optional<core::CancelFlag>& cancel) {
    HttpRequest request;
    request.url = url;
    request.timeout = kImageTimeLimit;
    request.cancel = cancel;
    ImageBodySink sink;
    PELLIX_TRY(clients.public_client.send(request, sink));
    if (sink.bytes().empty()) return std::unexpected(artwork_error("Image is empty"));
    return sink.bytes();
}

// Writes the image under a "<uuid>.tmp" name in the cache folder and renames it onto the cache
// path; the temporary file does not outlive a failed rename.
core::Result<void> store_image(const fs::path& cache_path, std::string_view bytes) {
    const fs::path folder = cache_path.parent_path();
    PELLIX_TRY(core::open_dir_no_follow(folder, true));
    const fs::path temporary = folder / (core::new_uuid_v4() + ".tmp");
    PELLIX_TRY(core::write_file_atomic(temporary, bytes));
    if (auto renamed = core::rename_checked(temporary, cache_path); !renamed) {
        (void)core::remove_file_nofollow(temporary);
        return std::unexpected(core::io_error_to_backend(renamed.error()));
    }
    return {};
}

}  // namespace

std::string image_extension(const Url& url) {
    const std::string_view path = url_path(url);
    const auto dot = path.rfind('.');
    std::string extension(dot == std::string_view::npos ? path : path.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::ranges::find(kImageExtensions, extension) == kImageExtensions.end()) return "png";
    return extension;
}

fs::path image_cache_path(const fs::path& data_dir, std::string_view reference, const Url& url) {
    return data_dir / "cache" / "icons" / (core::sha256_hex(reference) + "." + image_extension(url));
}

core::Result<std::string> localize_remote_image(const HttpClients& clients, const fs::path& data_dir,
                                                std::string_view reference,
                                                const std::optional<core::CancelFlag>& cancel) {
    if (!reference.starts_with("https://")) return std::string(reference);
    const auto url = Url::parse(reference);
    if (!url) return std::unexpected(core::BackendError(core::codes::kUnsafeUrl, "Invalid image URL"));
    PELLIX_TRY(check_public_https_url(*url));

    const fs::path cache_path = image_cache_path(data_dir, reference, *url);
    if (cached_copy_exists(cache_path)) return cache_path.string();

    const std::string bytes = PELLIX_TRY(fetch_image(clients, *url, cancel));
    PELLIX_TRY(store_image(cache_path, bytes));
    return cache_path.string();
}

core::Result<void> cache_remote_image(const core::Backend& backend, std::optional<std::string>& image,
                                      const std::optional<core::CancelFlag>& cancel) {
    if (!image || !image->starts_with("https://")) return {};
    image = PELLIX_TRY(localize_remote_image(http_clients_of(backend), backend.data_dir, *image, cancel));
    return {};
}

}  // namespace pellix::net
