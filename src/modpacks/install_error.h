#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/record_fields.h"
#include "core/runtime.h"
#include "platform/io_error.h"

// The failure record of the Modrinth pack installer: the stage that failed and, where they apply,
// the file, the address, both checksums of a mismatch, the OS error code and the chain of causes.
// Every text it holds has passed sanitize_error_message (no secrets, "<home>" for the home folder).
namespace pellix::modpacks {

struct InstallErrorDetails {
    std::string stage;
    std::string message;
    std::optional<std::string> path;
    std::optional<std::string> url;
    std::optional<std::string> expected_hash;
    std::optional<std::string> actual_hash;
    std::optional<std::int32_t> os_error;
    std::vector<std::string> causes;

    bool operator==(const InstallErrorDetails&) const = default;
};

}  // namespace pellix::modpacks

namespace pellix::core {

template <>
struct RecordFields<modpacks::InstallErrorDetails> {
    using Details = modpacks::InstallErrorDetails;
    static constexpr std::string_view name = "struct InstallErrorDetails";
    static constexpr auto fields = std::tuple{
        field("stage", &Details::stage),
        field("message", &Details::message),
        field("path", &Details::path, Absent::left_out),
        field("url", &Details::url, Absent::left_out),
        field("expected_hash", &Details::expected_hash, Absent::left_out),
        field("actual_hash", &Details::actual_hash, Absent::left_out),
        field("os_error", &Details::os_error, Absent::left_out),
        field("causes", &Details::causes),
    };
};

}  // namespace pellix::core

namespace pellix::modpacks {

template <class T>
using InstallResult = std::expected<T, InstallErrorDetails>;

inline constexpr std::string_view kCancelledStage = "cancelled";
inline constexpr std::string_view kVerifyHashesStage = "verify_hashes";

// A failure the installer raises itself: no causes, nothing optional set.
InstallErrorDetails new_install_error(std::string_view stage, std::string_view message);

// An I/O failure: its text as message and only cause, and its OS error code when the OS raised it.
InstallErrorDetails install_error_from_io_error(std::string_view stage, const platform::IoError& error);

// A failure of a lower layer (the HTTP client, the JSON reader, the ZIP reader, a URL refusal): its
// message as message and only cause. A "cancelled" error becomes the cancellation record.
InstallErrorDetails install_error_from_error(std::string_view stage, const core::BackendError& error);

// A backend failure inside a step (hashing, say): "[<code>] <message>", with stage "cancelled" for
// code "cancelled".
InstallErrorDetails install_error_from_backend(std::string_view stage, const core::BackendError& error);

// Stage "cancelled", "Operation cancelled".
InstallErrorDetails cancelled_install_error();

// The record with `path` set to the path as text (unrepresentable characters replaced), sanitized.
InstallErrorDetails with_error_path(InstallErrorDetails error, const std::filesystem::path& path);
InstallErrorDetails with_error_url(InstallErrorDetails error, std::string_view url);

// The cancellation record when the flag is set; nothing without a flag.
InstallResult<void> check_install_cancelled(const core::CancelFlag* cancel);

// The compact JSON form: "stage", "message", then "path", "url", "expected_hash", "actual_hash" and
// "os_error" where present, and "causes" last.
std::string serialize_install_error(const InstallErrorDetails& error);

}  // namespace pellix::modpacks
