#include "java/java_provision.h"

#include <sys/stat.h>

#include <openssl/evp.h>

#include <exception>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/files.h"
#include "core/hash.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "core/uuid.h"
#include "net/archive.h"
#include "platform/fs.h"

namespace pellix::java {

namespace fs = std::filesystem;

namespace {

core::BackendError java_error(std::string_view message) {
    return core::BackendError("java", message);
}

core::Result<void> check_cancel(const core::CancelFlag& cancel) {
    if (cancel.is_set()) return std::unexpected(core::cancelled_error());
    return {};
}

// A JSON member that is an object, or nothing.
const nlohmann::json* member_object(const nlohmann::json* value, const char* key) {
    if (value == nullptr || !value->is_object()) return nullptr;
    const auto found = value->find(key);
    if (found == value->end() || !found->is_object()) return nullptr;
    return &*found;
}

const std::string* member_string(const nlohmann::json* object, const char* key) {
    if (object == nullptr) return nullptr;
    const auto found = object->find(key);
    if (found == object->end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// Removes the staging folder when provisioning leaves, whatever the outcome; errors are ignored
// (after the rename into place nothing is there any more).
class StagingFolder {
  public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder() {
        auto parent = core::check_safe_path(path_, false);
        if (parent) (void)core::remove_tree_at(parent->folder, parent->name);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

bool is_regular_file_following_links(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// <entry>/bin/java for the first top-level entry of the staging folder that has one.
core::Result<fs::path> locate_runtime_executable(const fs::path& staging) {
    std::error_code error;
    fs::directory_iterator entries(staging, error);
    if (error)
        return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(error.value())));
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const auto status = it->symlink_status(error);
        if (error) break;
        if (status.type() != fs::file_type::directory) continue;
        const fs::path executable = it->path() / "bin" / "java";
        if (fs::is_symlink(executable, error)) continue;
        if (is_regular_file_following_links(executable)) return executable;
    }
    if (error)
        return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(error.value())));
    return std::unexpected(java_error("Runtime archive has no Java executable"));
}

core::Result<JavaInstallation> use_custom_java(JavaProvisioning& provisioning, const std::string& custom,
                                               std::uint32_t major, const core::CancelFlag& cancel) {
    const TrustedJava trusted = PELLIX_TRY(check_custom_java_trusted(provisioning.trust, custom));
    const bool managed = path_is_within(trusted.path, provisioning.data_dir / "java");
    const auto probed = PELLIX_TRY(
        probe_java_file(trusted.path, trusted.file, managed,
                        ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = cancel}));
    if (probed.major == major && is_x64_architecture(probed.architecture)) return probed;
    return std::unexpected(core::BackendError(
        "java_incompatible",
        fmt::format(
            "Minecraft requires Java {} with matching system architecture; selected runtime is Java {} ({})",
            major, probed.major, probed.architecture)));
}

bool is_suitable(const JavaInstallation& installation, std::uint32_t major) {
    return installation.major == major && is_x64_architecture(installation.architecture);
}

void report(JavaProvisioning& provisioning, std::uint32_t major) {
    if (provisioning.services.progress) provisioning.services.progress(std::to_string(major));
}

core::Result<JavaInstallation> download_runtime(JavaProvisioning& provisioning,
                                                const core::Instance& instance, std::uint32_t major,
                                                const core::CancelFlag& cancel) {
    ProvisionServices& services = provisioning.services;
    report(provisioning, major);
    const nlohmann::json answer =
        PELLIX_TRY(services.fetch_json(adoptium_runtime_url(provisioning.endpoint, major), cancel));
    PELLIX_TRY(check_cancel(cancel));
    const RuntimePackage package = PELLIX_TRY(read_runtime_package(answer));

    const std::string name = fmt::format("{}-{}", major, package.checksum);
    const RuntimeArchive archive{.url = package.link,
                                 .target = provisioning.data_dir / "cache" / ("java-" + name + ".tar.gz"),
                                 .sha256 = package.checksum,
                                 .size = package.size};
    PELLIX_TRY(services.download(archive, cancel));

    const fs::path final_folder = provisioning.data_dir / "java" / name;
    PELLIX_TRY(core::from_io(core::create_dir_safe(provisioning.data_dir / "temp")));
    const StagingFolder staging(provisioning.data_dir / "temp" / ("java-" + core::new_uuid_v4()));
    PELLIX_TRY(core::from_io(core::create_dir_safe(staging.path())));
    PELLIX_TRY(services.expand(archive.target, staging.path(), cancel));

    const fs::path executable = PELLIX_TRY(locate_runtime_executable(staging.path()));
    const auto probed = PELLIX_TRY(probe_java(
        executable, true, ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = std::nullopt}));
    if (probed.major != major) return std::unexpected(java_error("Downloaded runtime version mismatch"));
    PELLIX_TRY(check_cancel(cancel));

    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(final_folder, error));
    if (!exists) {
        PELLIX_TRY(core::from_io(core::create_dir_safe(provisioning.data_dir / "java")));
        PELLIX_TRY(core::from_io(core::rename_checked(staging.path(), final_folder)));
    }

    const auto found = detect_java_installations(
        provisioning.data_dir, provisioning.search,
        ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = std::nullopt});
    if (services.record_activity)
        services.record_activity("java_installed", fmt::format("Java {}", major), instance.id);

    fs::path root = fs::canonical(final_folder, error);
    if (error) root = final_folder;
    for (const JavaInstallation& installation : found)
        if (path_is_within(installation.path, root)) return installation;
    return std::unexpected(java_error("Installed Java validation failed"));
}

// Streams the body into a part file beside the target while hashing it.
class HashingFileSink final : public net::ResponseSink {
  public:
    HashingFileSink(const platform::UniqueFd& file, std::optional<std::uint64_t> size)
        : file_(file), size_(size), digest_(EVP_MD_CTX_new()) {
        PELLIX_CHECK(digest_ && EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) == 1);
    }

    core::Result<bool> on_head(const net::ResponseHead& head) override {
        if (head.status < 200 || head.status > 299)
            return std::unexpected(
                core::BackendError(fmt::format("http_{}", head.status), "Download failed"));
        return true;
    }
    core::Result<void> on_chunk(std::span<const char> chunk) override {
        written_ += chunk.size();
        if (size_ && written_ > *size_)
            return std::unexpected(core::BackendError("download", "Downloaded file is larger than declared"));
        PELLIX_CHECK(EVP_DigestUpdate(digest_.get(), chunk.data(), chunk.size()) == 1);
        return core::from_io(platform::write_all(file_, std::string_view(chunk.data(), chunk.size())));
    }

    std::uint64_t written() const { return written_; }
    std::string hex_digest() {
        std::array<std::uint8_t, 32> digest{};
        unsigned int length = 0;
        PELLIX_CHECK(EVP_DigestFinal_ex(digest_.get(), digest.data(), &length) == 1 && length == 32);
        return core::hex_encode_digest(digest);
    }

  private:
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
    };
    const platform::UniqueFd& file_;
    std::optional<std::uint64_t> size_;
    std::unique_ptr<EVP_MD_CTX, Free> digest_;
    std::uint64_t written_ = 0;
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

core::Result<void> download_verified(const net::HttpClients& clients, const RuntimeArchive& archive,
                                     const core::CancelFlag& cancel) {
    if (auto existing = core::hash_file_safe(archive.target, "sha256", &cancel);
        existing && equal_ignoring_case(*existing, archive.sha256))
        return {};
    PELLIX_TRY(check_cancel(cancel));

    auto url = net::Url::parse(archive.url);
    if (!url) return std::unexpected(core::BackendError("unsafe_url", "Invalid download URL"));
    PELLIX_TRY(net::check_public_https_url(*url));

    auto target = PELLIX_TRY(core::from_io(core::check_safe_path(archive.target, true)));
    auto part = PELLIX_TRY(core::from_io(core::create_temp_file(target.folder)));
    auto drop_part = [&] { (void)platform::remove_file_at(target.folder, part.name); };

    net::HttpRequest request;
    request.url = std::move(*url);
    request.cancel = cancel;
    HashingFileSink sink(part.file, archive.size);
    auto sent = clients.public_client.send(request, sink);
    if (!sent) {
        drop_part();
        return std::unexpected(std::move(sent).error());
    }
    if ((archive.size && sink.written() != *archive.size) ||
        !equal_ignoring_case(sink.hex_digest(), archive.sha256)) {
        drop_part();
        return std::unexpected(core::BackendError("hash", "Downloaded file does not match its checksum"));
    }
    if (auto synced = platform::sync_file(part.file); !synced) {
        drop_part();
        return std::unexpected(core::io_error_to_backend(synced.error()));
    }
    if (auto renamed = core::rename_over_regular_file(target, part.name); !renamed) {
        drop_part();
        return std::unexpected(core::io_error_to_backend(renamed.error()));
    }
    return {};
}

}  // namespace

std::string adoptium_runtime_url(const AdoptiumEndpoint& endpoint, std::uint32_t major) {
    return fmt::format(
        "{}/v3/assets/latest/{}/hotspot?architecture=x64&image_type=jre&os=linux&vendor=eclipse",
        endpoint.api_base, major);
}

core::Result<RuntimePackage> read_runtime_package(const nlohmann::json& answer) {
    const nlohmann::json* first = (answer.is_array() && !answer.empty()) ? &answer.front() : nullptr;
    const nlohmann::json* package = member_object(member_object(first, "binary"), "package");
    const std::string* checksum = member_string(package, "checksum");
    if (checksum == nullptr) return std::unexpected(java_error("Runtime checksum missing"));
    PELLIX_TRY(core::parse_checksum(*checksum, "sha256"));
    const std::string* link = member_string(package, "link");
    if (link == nullptr) return std::unexpected(java_error("Runtime download URL missing"));

    RuntimePackage result{.checksum = *checksum, .link = *link, .size = std::nullopt};
    const auto size = package->find("size");
    if (size != package->end() && size->is_number_unsigned()) result.size = size->get<std::uint64_t>();
    return result;
}

ProvisionServices network_provision_services(const net::HttpClients& clients) {
    ProvisionServices services;
    services.fetch_json = [&clients](const std::string& url, const core::CancelFlag& cancel) {
        return net::fetch_metadata_json(clients, url, cancel);
    };
    services.download = [&clients](const RuntimeArchive& archive, const core::CancelFlag& cancel) {
        return download_verified(clients, archive, cancel);
    };
    services.expand = [](const fs::path& archive, const fs::path& folder,
                         const core::CancelFlag& cancel) -> core::Result<void> {
        try {
            return net::expand_tar_archive(archive, folder, cancel);
        } catch (const std::exception& failure) {
            return std::unexpected(java_error(failure.what()));
        }
    };
    return services;
}

core::Result<JavaInstallation> ensure_java_runtime(JavaProvisioning& provisioning,
                                                   const core::Settings& settings,
                                                   const core::Instance& instance, std::uint32_t major,
                                                   const core::CancelFlag& cancel) {
    report(provisioning, major);
    PELLIX_TRY(check_cancel(cancel));

    const std::optional<std::string>& custom =
        instance.overrides.java ? instance.overrides.java : settings.java_path;
    if (custom) return use_custom_java(provisioning, *custom, major, cancel);

    // Probing stops at the first suitable runtime: each probe starts a JVM, and the launch waits.
    auto suitable = find_java_installation(
        provisioning.data_dir, provisioning.search,
        ProbeOptions{.time_limit = provisioning.probe_time_limit, .cancel = cancel},
        [major](const JavaInstallation& installation) { return is_suitable(installation, major); });
    PELLIX_TRY(check_cancel(cancel));
    if (suitable) return *suitable;
    if (!settings.automatic_java)
        return std::unexpected(
            core::BackendError("java_missing", fmt::format("Install or select Java {}", major)));
    return download_runtime(provisioning, instance, major, cancel);
}

}  // namespace pellix::java
