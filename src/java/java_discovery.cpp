#include "java/java_discovery.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "java/java_trust.h"
#include "platform/environment.h"
#include "platform/fs.h"

namespace pellix::java {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJavaExecutable = "java";

// Whether the path is absolute, then its names, with empty and "." components dropped.
std::pair<bool, std::vector<std::string_view>> path_components(const fs::path& path) {
    const std::string_view text = path.native();
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view name = text.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = end + 1;
    }
    return {text.starts_with('/'), std::move(names)};
}

int compare_paths(const fs::path& a, const fs::path& b) {
    const auto [a_root, a_names] = path_components(a);
    const auto [b_root, b_names] = path_components(b);
    if (a_root != b_root) return a_root ? 1 : -1;
    const auto order = std::lexicographical_compare_three_way(a_names.begin(), a_names.end(), b_names.begin(),
                                                              b_names.end());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool is_regular_following_links(const fs::path& path) {
    const auto info = platform::path_info(path, platform::FollowLinks::yes);
    return info && info->kind == platform::EntryKind::regular;
}

}  // namespace

JavaSearchEnvironment JavaSearchEnvironment::from_environment(const platform::EnvironmentReader& read) {
    JavaSearchEnvironment environment;
    environment.java_home = read("JAVA_HOME");
    environment.path = read("PATH");
    for (const char* folder : {"/usr/lib/jvm", "/usr/lib64/jvm", "/usr/java", "/opt"})
        environment.roots.push_back(JavaSearchRoot{.folder = folder, .depth = kSystemSearchDepth});
    if (const auto home = read("HOME"); home && !home->empty())
        environment.roots.push_back(
            JavaSearchRoot{.folder = fs::path(*home) / ".jdks", .depth = kSystemSearchDepth});
    return environment;
}

JavaSearchEnvironment JavaSearchEnvironment::from_process() {
    return from_environment(platform::environment_variable);
}

void find_java_executables(const fs::path& folder, unsigned depth, std::vector<fs::path>& candidates) {
    if (candidates.size() >= kCandidateThreshold || depth == 0) return;
    const fs::path executable = folder / "bin" / kJavaExecutable;
    if (is_regular_following_links(executable)) {
        candidates.push_back(executable);
        return;
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    for (const fs::directory_entry& entry : entries) {
        // symlink_status: a link to a folder is never entered.
        const auto status = entry.symlink_status(error);
        if (error || status.type() != fs::file_type::directory) continue;
        find_java_executables(entry.path(), depth - 1, candidates);
    }
}

std::vector<fs::path> java_candidates(const fs::path& data_dir, const JavaSearchEnvironment& environment) {
    std::vector<fs::path> candidates;
    if (environment.java_home)
        candidates.push_back(fs::path(*environment.java_home) / "bin" / kJavaExecutable);
    if (environment.path) {
        const std::string_view list = *environment.path;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            // An empty entry gives the relative "java", which the path rules refuse.
            candidates.push_back(fs::path(std::string(list.substr(start, end - start))) / kJavaExecutable);
            start = end + 1;
        }
    }
    find_java_executables(data_dir / "java", kManagedSearchDepth, candidates);
    for (const JavaSearchRoot& root : environment.roots)
        find_java_executables(root.folder, root.depth, candidates);

    std::ranges::stable_sort(candidates,
                             [](const fs::path& a, const fs::path& b) { return compare_paths(a, b) < 0; });
    const auto repeats = std::ranges::unique(
        candidates, [](const fs::path& a, const fs::path& b) { return compare_paths(a, b) == 0; });
    candidates.erase(repeats.begin(), repeats.end());
    return candidates;
}

std::vector<JavaInstallation> detect_java_installations(const fs::path& data_dir,
                                                        const JavaSearchEnvironment& environment,
                                                        const ProbeOptions& options) {
    const fs::path managed_folder = data_dir / "java";
    std::vector<JavaInstallation> found;
    for (const fs::path& candidate : java_candidates(data_dir, environment)) {
        if (options.cancel && options.cancel->is_set()) break;
        auto installation = probe_java(candidate, path_is_within(candidate, managed_folder), options);
        if (!installation) continue;
        // Linux paths are case-sensitive: two spellings are two runtimes.
        const bool seen = std::ranges::any_of(
            found, [&](const JavaInstallation& kept) { return kept.path == installation->path; });
        if (!seen) found.push_back(std::move(*installation));
    }
    return found;
}

std::optional<JavaInstallation> find_java_installation(
    const fs::path& data_dir, const JavaSearchEnvironment& environment, const ProbeOptions& options,
    const std::function<bool(const JavaInstallation&)>& accept) {
    const fs::path managed_folder = data_dir / "java";
    for (const fs::path& candidate : java_candidates(data_dir, environment)) {
        if (options.cancel && options.cancel->is_set()) break;
        auto installation = probe_java(candidate, path_is_within(candidate, managed_folder), options);
        if (installation && accept(*installation)) return std::move(*installation);
    }
    return std::nullopt;
}

}  // namespace pellix::java
