/*
 * Decides whether a Java executable given by path may be run, and keeps the approvals for it.
 * open_validated_java turns a path into its canonical form plus an open descriptor, and
 * open_and_hash adds the SHA-256 of that descriptor. check_custom_java_trusted compares the digest
 * with the stored one, while approve_custom_java asks the user when they differ and stores the
 * answer. The descriptor travels with the result, so a caller can run the very file that was
 * hashed. BackendTrustStore keeps approvals in the backend's locked state and saves them after
 * each change.
 */
#include "java/java_trust.h"

#include <algorithm>
#include <array>
#include <exception>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/files.h"
#include "core/hash.h"
#include "core/store.h"
#include "core/utf8.h"
#include "platform/fs.h"

namespace pellix::java {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAbsolutePathText = "Choose an absolute path to a Java executable";
// Given for paths in the kernel's folders and also for files that are not ELF.
constexpr std::string_view kLocalExecutableText =
    "Choose a local Java .exe, not a network, device or shell-script path";
constexpr std::string_view kNotRegularText = "Java executable is not a regular file";
constexpr std::string_view kNotTrustedText =
    "Test and approve this custom Java executable in Minecraft settings before use";
constexpr std::string_view kNotApprovedText = "Custom Java execution was not approved";
constexpr std::string_view kCouldNotVerifyText = "Could not verify custom Java";

constexpr std::string_view kCustomJavaWarningRu =
    "Выбранный executable будет запущен с вашими правами. Pellix не подтверждает его издателя. Продолжайте "
    "только если доверяете источнику Java.";
constexpr std::string_view kCustomJavaWarningEn =
    "This executable will run with your OS permissions. Pellix has not verified its publisher. Continue only "
    "if "
    "you trust its Java source.";

// Folders of the kernel's own objects: devices, processes (including /proc/self/fd links) and the
// system tree. Nothing there is a Java installation.
constexpr std::array<std::string_view, 3> kPseudoFolders = {"dev", "proc", "sys"};

// Code points 0-31 and 127-159; the latter (C1) appear in UTF-8 as C2 80 to C2 9F.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 32 || byte == 127) return true;
        // C2 also begins ordinary characters, so the next byte decides: C2 85 is the control
        // character U+0085, while C2 A0 is a no-break space and passes.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

bool in_pseudo_folder(const fs::path& path) {
    auto it = path.begin();
    // Only absolute paths can match; a relative "proc/x" is not in a pseudo folder.
    if (it == path.end() || *it != "/") return false;
    ++it;
    // Skips what does not change the folder: "/./proc/1" iterates as "/", ".", "proc", "1" and is
    // still recognised by "proc".
    while (it != path.end() && (*it == "." || it->empty()))
        ++it;
    if (it == path.end()) return false;
    return std::ranges::find(kPseudoFolders, it->string()) != kPseudoFolders.end();
}

platform::IoResult<bool> is_elf_file(const platform::UniqueFd& file) {
    std::array<char, 4> magic{};
    const std::size_t got = PELLIX_TRY(platform::read_at(file, magic, 0));
    // A file shorter than four bytes is simply not ELF, not an error. The literal is split because
    // E is a hex digit and would otherwise be read as part of the \x7f escape.
    return got == 4 && std::string_view(magic.data(), 4) ==
                           "\x7f"
                           "ELF";
}

core::Result<std::string> hash_opened(const platform::UniqueFd& file) {
    // Starts the digest at the first byte, wherever earlier use left the descriptor's offset.
    PELLIX_TRY(platform::seek_file(file, 0));
    return core::hash_file(file.get(), "sha256");
}

// Steps shared by the check and the approval: the path rules, then the digest of the opened file.
core::Result<TrustedJava> open_and_hash(const fs::path& path) {
    // Path and descriptor both come from one validation; the digest is taken from that descriptor,
    // not by opening the path again.
    ValidatedJava opened = PELLIX_TRY(open_validated_java(path));
    TrustedJava java{.path = std::move(opened.path), .sha256 = {}, .file = std::move(opened.file)};
    java.sha256 = PELLIX_TRY(hash_opened(java.file));
    return java;
}

std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path) {
        const std::string text = part.string();
        // A trailing slash gives an empty last part, so "/a/b/" and "/a/./b" both come out as "/",
        // "a", "b".
        if (text.empty() || text == ".") continue;
        parts.push_back(text);
    }
    return parts;
}

}  // namespace

std::optional<std::string> BackendTrustStore::trusted_java_digest(const std::string& path) {
    auto state = backend_.state.lock();
    const auto found = state->trusted_java.find(path);
    if (found == state->trusted_java.end()) return std::nullopt;
    // The digest is copied out while the state is still locked.
    return found->second;
}

core::Result<void> BackendTrustStore::trust_java(const std::string& path, const std::string& sha256) {
    // The lock lasts only for this statement, so it is no longer held when save_store runs.
    backend_.state.lock()->trusted_java[path] = sha256;
    return core::save_store(backend_);
}

bool BackendTrustStore::jvm_fingerprint_trusted(const std::string& fingerprint) {
    auto state = backend_.state.lock();
    return std::ranges::find(state->trusted_jvm, fingerprint) != state->trusted_jvm.end();
}

core::Result<void> BackendTrustStore::trust_jvm_fingerprint(const std::string& fingerprint) {
    backend_.state.lock()->trusted_jvm.push_back(fingerprint);
    return core::save_store(backend_);
}

platform::IoResult<platform::UniqueFd> open_java_executable(const fs::path& path) {
    return core::open_file_checked(path);
}

core::Result<fs::path> validate_java_path(const fs::path& path) {
    return PELLIX_TRY(open_validated_java(path)).path;
}

core::Result<ValidatedJava> open_validated_java(const fs::path& path) {
    // A relative path would mean a different file in each working directory.
    if (!path.is_absolute() || has_control_character(path.native()))
        return std::unexpected(core::BackendError(core::codes::kJavaPath, kAbsolutePathText));
    // Checked before links are resolved, because a path like /proc/self/exe resolves to an
    // ordinary file elsewhere and would pass the second check.
    if (in_pseudo_folder(path))
        return std::unexpected(core::BackendError(core::codes::kJavaPath, kLocalExecutableText));

    std::error_code error;
    // Needs an existing file; a missing one fails here with the system's error, not with the path
    // error.
    const fs::path canonical = fs::canonical(path, error);
    if (error)
        return std::unexpected(core::io_error_to_backend(platform::IoError::from_errno(error.value())));
    // Catches the other direction: a link in an ordinary folder that leads into /dev, /proc or
    // /sys.
    if (in_pseudo_folder(canonical))
        return std::unexpected(core::BackendError(core::codes::kJavaPath, kLocalExecutableText));

    // The look and the open go through one opened folder, so the file looked at is the file opened.
    const core::CheckedPath checked = PELLIX_TRY(core::check_safe_path(canonical, false));
    // The type is looked at before the open, so a FIFO or device is refused without being opened.
    const platform::FileInfo info = PELLIX_TRY(platform::entry_info_at(checked.folder, checked.name));
    if (info.kind != platform::EntryKind::regular)
        return std::unexpected(core::BackendError(core::codes::kJavaPath, kNotRegularText));

    // A script would run under an interpreter its digest does not cover.
    auto file = PELLIX_TRY(core::open_regular_file(checked));
    if (!PELLIX_TRY(is_elf_file(file)))
        return std::unexpected(core::BackendError(core::codes::kJavaPath, kLocalExecutableText));
    return ValidatedJava{.path = canonical, .file = std::move(file)};
}

std::string java_path_text(const fs::path& path) {
    return core::utf8_lossy(path.native());
}

core::Result<TrustedJava> check_custom_java_trusted(JavaTrustStore& store, const fs::path& path) {
    TrustedJava java = PELLIX_TRY(open_and_hash(path));
    // Approvals are keyed by the text of the canonical path, so a link and its target share one.
    // approve_custom_java must build the key in the same way, or its entries would not be found
    // here.
    const auto approved = store.trusted_java_digest(java_path_text(java.path));
    // A file replaced under an approved path has another digest and counts as not approved until
    // the user confirms it.
    if (!approved || *approved != java.sha256)
        return std::unexpected(core::BackendError(core::codes::kJavaConsent, kNotTrustedText));
    return java;
}

core::Result<TrustedJava> approve_custom_java(JavaTrustStore& store, core::DialogService& dialogs,
                                              const fs::path& path) {
    TrustedJava java = PELLIX_TRY(open_and_hash(path));
    const std::string key = java_path_text(java.path);
    const auto approved = store.trusted_java_digest(key);
    // An unchanged, approved file does not bring up the dialog again.
    if (approved && *approved == java.sha256) return java;

    const std::string message = fmt::format("{}\n\n{}\n\n{}\nSHA-256: {}", kCustomJavaWarningRu,
                                            kCustomJavaWarningEn, key, java.sha256);
    // The user sees the canonical path and the digest, the same two values that are stored on a
    // yes. A no stores nothing.
    if (!dialogs.confirm(kCustomJavaTitle, message))
        return std::unexpected(core::BackendError(core::codes::kJavaConsent, kNotApprovedText));
    // If saving fails, the caller gets that error instead of the approved Java.
    PELLIX_TRY(store.trust_java(key, java.sha256));
    return java;
}

core::Result<fs::path> check_java_path_setting(core::ThreadPool& blocking, JavaTrustStore& store,
                                               core::DialogService& dialogs, const fs::path& path) {
    try {
        // store and dialogs are captured by reference, which holds because get() below keeps this
        // call waiting until the task is done.
        auto task = blocking.spawn([&store, &dialogs, path]() -> core::Result<fs::path> {
            auto java = PELLIX_TRY(approve_custom_java(store, dialogs, path));
            // Only the path is passed on; the descriptor closes here, so a later use has to go
            // through the trust check again.
            return java.path;
        });
        return task.get();
    } catch (const std::exception&) {
        // Covers exceptions only; errors the approval returns reach the caller unchanged.
        return std::unexpected(core::BackendError(core::codes::kJavaPath, kCouldNotVerifyText));
    }
}

bool path_is_within(const fs::path& path, const fs::path& folder) {
    if (path.is_absolute() != folder.is_absolute()) return false;
    const auto inner = components(path);
    const auto outer = components(folder);
    // Compares whole names, not characters: /a/b/c is within /a/b, but /a/bc is not. A folder is
    // within itself. Links and ".." are not resolved, so callers pass paths in matching form.
    return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

}  // namespace pellix::java
