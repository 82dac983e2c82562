#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.h"
#include "core/dialogs.h"
#include "core/error.h"
#include "core/runtime.h"
#include "platform/io_error.h"
#include "platform/unique_fd.h"

// Which Java executables the user has approved, and the rules a custom Java path must pass.
namespace pellix::java {

// The approvals the user has given: executable path -> SHA-256 at approval, and the fingerprints of
// approved JVM argument lists. Lookups are cheap; an approval is recorded in memory and then written
// to disk, and a failed write is reported while the approval stays in memory.
class JavaTrustStore {
  public:
    virtual ~JavaTrustStore() = default;
    virtual std::optional<std::string> trusted_java_digest(const std::string& path) = 0;
    virtual core::Result<void> trust_java(const std::string& path, const std::string& sha256) = 0;
    virtual bool jvm_fingerprint_trusted(const std::string& fingerprint) = 0;
    virtual core::Result<void> trust_jvm_fingerprint(const std::string& fingerprint) = 0;
};

// The approvals held in the backend's Store (`trusted_java`, `trusted_jvm`), saved to settings.json.
// The state lock is held only for the look-up or the insertion.
class BackendTrustStore final : public JavaTrustStore {
  public:
    explicit BackendTrustStore(core::Backend& backend) : backend_(backend) {}
    std::optional<std::string> trusted_java_digest(const std::string& path) override;
    core::Result<void> trust_java(const std::string& path, const std::string& sha256) override;
    bool jvm_fingerprint_trusted(const std::string& fingerprint) override;
    core::Result<void> trust_jvm_fingerprint(const std::string& fingerprint) override;

  private:
    core::Backend& backend_;
};

inline constexpr std::string_view kCustomJavaTitle = "Pellix — Custom Java / Своя Java";

// A custom Java executable that passed the trust check, with the descriptor that was hashed. Start
// the runtime from `file` (SpawnOptions::program_fd): a file put at the path after the check cannot
// run in its place.
struct TrustedJava {
    std::filesystem::path path;  // canonical
    std::string sha256;
    platform::UniqueFd file;
};

// Opens an executable (or any file a Java child is handed) without following a link anywhere on its
// path; anything but a regular file is "Unsafe filesystem path or link".
platform::IoResult<platform::UniqueFd> open_java_executable(const std::filesystem::path& path);

// The rules of a user-chosen Java path: absolute and free of control characters ("Choose an absolute
// path to a Java executable"); not in /dev, /proc or /sys and, once resolved, an ELF executable
// rather than a script ("Choose a local Java .exe, not a network, device or shell-script path"); a
// regular file ("Java executable is not a regular file"). Returns the canonical path.
core::Result<std::filesystem::path> validate_java_path(const std::filesystem::path& path);

// A Java executable that passed validate_java_path, with the descriptor its checks read.
struct ValidatedJava {
    std::filesystem::path path;  // canonical
    platform::UniqueFd file;
};

// validate_java_path keeping the checked file open, so that what is hashed or started is the very
// file that passed.
core::Result<ValidatedJava> open_validated_java(const std::filesystem::path& path);

// The canonical path as the text stored in `trusted_java` (invalid UTF-8 replaced).
std::string java_path_text(const std::filesystem::path& path);

// Accepts the executable only when its canonical path is approved with the digest of its current
// content; never asks. Refusal: "java_consent" "Test and approve this custom Java executable in
// Minecraft settings before use".
core::Result<TrustedJava> check_custom_java_trusted(JavaTrustStore& store, const std::filesystem::path& path);

// The trust check, and when the file is not trusted yet, the warning dialog with its path and
// SHA-256; OK records the approval (replacing an older digest of that path). Cancel:
// "java_consent" "Custom Java execution was not approved". Blocks while the dialog is open.
core::Result<TrustedJava> approve_custom_java(JavaTrustStore& store, core::DialogService& dialogs,
                                              const std::filesystem::path& path);

// approve_custom_java run on the blocking pool, for the settings commands. A task that delivers no
// result gives "java_path" "Could not verify custom Java".
core::Result<std::filesystem::path> check_java_path_setting(core::ThreadPool& blocking, JavaTrustStore& store,
                                                            core::DialogService& dialogs,
                                                            const std::filesystem::path& path);

// True when `path`, compared component by component, lies inside `folder` (or is it).
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace pellix::java
