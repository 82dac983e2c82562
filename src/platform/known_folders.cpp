/*
 * Finds the user's folders from environment values, falling back to the account database for the
 * home folder, and passes the result through canonical_existing_prefix. The resolve functions take
 * the values as arguments and compute afresh on each call. The two cached functions read the
 * environment at their first call and keep that answer, a failure included, until the process
 * ends.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace pellix::platform {

namespace {

// An empty or relative value counts as unset, so the caller moves on to its next source.
bool usable_absolute(std::optional<std::string_view> value) {
    return value && !value->empty() && value->front() == '/';
}

// The home folder as the environment or the account database gives it, not yet canonical.
IoResult<std::filesystem::path> raw_home(std::optional<std::string_view> home) {
    if (usable_absolute(home)) return std::filesystem::path(*home);
    auto account = account_home_folder();
    if (account && !account->native().starts_with('/'))
        return std::unexpected(IoError::custom(IoKind::not_found, "No home directory"));
    return account;
}

// Empty pieces are dropped, so "/home//ann/" gives "home" and "ann". The names "." and ".." are
// kept for the caller to deal with.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string join_prefix(const std::vector<std::string>& names, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count; ++i)
        joined += "/" + names[i];
    return joined.empty() ? "/" : joined;
}

}  // namespace

IoResult<std::filesystem::path> account_home_folder() {
    long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when it has no fixed limit; the size is only a starting guess, since the
    // loop below grows it.
    std::size_t size = size_hint > 0 ? static_cast<std::size_t>(size_hint) : 16384;
    while (true) {
        std::vector<char> buffer(size);
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int err = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB, after
        // which ERANGE is returned like other errors.
        if (err == ERANGE && size < (1u << 20)) {
            size *= 2;
            continue;
        }
        if (err != 0) return std::unexpected(IoError::from_errno(err));
        if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
            return std::unexpected(IoError::custom(IoKind::not_found, "No home directory"));
        // pw_dir points into the buffer, so the path must copy the text before the buffer goes.
        return std::filesystem::path(found->pw_dir);
    }
}

IoResult<std::filesystem::path> canonical_existing_prefix(const std::filesystem::path& path) {
    const std::string text = path.native();
    if (text.empty() || text.front() != '/') return std::unexpected(IoError::unsafe_path());
    const auto names = split_names(text);
    // Tries the longest prefix first and drops one name per round. For "/home/ann/.local/share"
    // with ".local" missing, counts 4 and 3 fail, count 2 resolves "/home/ann", and the last two
    // names are appended. Count 0 stands for the root.
    for (std::size_t count = names.size() + 1; count-- > 0;) {
        const std::string prefix = join_prefix(names, count);
        std::unique_ptr<char, decltype(&::free)> resolved(::realpath(prefix.c_str(), nullptr), &::free);
        if (!resolved) {
            // Only a missing name shortens the prefix; failures such as denied access end the
            // search.
            if (errno == ENOENT && count > 0) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        std::filesystem::path result(resolved.get());
        for (std::size_t i = count; i < names.size(); ++i) {
            if (names[i] == "." || names[i] == "..") return std::unexpected(IoError::unsafe_path());
            result /= names[i];
        }
        return result;
    }
    return std::unexpected(IoError::from_errno(ENOENT));
}

IoResult<std::filesystem::path> resolve_profile_folder(std::optional<std::string_view> home) {
    auto raw = raw_home(home);
    if (!raw) return raw;
    return canonical_existing_prefix(*raw);
}

IoResult<std::filesystem::path> resolve_local_data_base(std::optional<std::string_view> xdg_data_home,
                                                        std::optional<std::string_view> home) {
    if (usable_absolute(xdg_data_home))
        return canonical_existing_prefix(std::filesystem::path(*xdg_data_home));
    auto raw = raw_home(home);
    if (!raw) return raw;
    return canonical_existing_prefix(*raw / ".local" / "share");
}

const IoResult<std::filesystem::path>& local_data_base() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the returned reference stays valid and unchanged.
    static const IoResult<std::filesystem::path> base =
        resolve_local_data_base(environment_variable("XDG_DATA_HOME"), environment_variable("HOME"));
    return base;
}

const IoResult<std::filesystem::path>& profile_folder() {
    static const IoResult<std::filesystem::path> profile =
        resolve_profile_folder(environment_variable("HOME"));
    return profile;
}

}  // namespace pellix::platform
