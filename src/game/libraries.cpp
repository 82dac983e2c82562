/*
 * Fills a library plan from a version document, deciding for each library which files to download,
 * which go on the class path and which are native archives to unpack. Every permitted library
 * passes through the class path step and then the native step, since one entry may supply both.
 * The two steps share the plan's set of taken targets, which keeps a file from being queued twice.
 * The logging functions at the end can be called separately and derive the same configuration path
 * that resolution queues for download.
 */
#include "game/libraries.h"

#include "core/files.h"
#include "core/json_members.h"
#include "core/paths.h"
#include "core/replace_all.h"
#include "core/utf8.h"
#include "game/path_text.h"
#include "game/rules.h"
#include "game/version_metadata.h"

namespace pellix::game {

namespace {

using core::json_member;
using core::json_text_member;
using nlohmann::json;

core::Result<void> metadata_error(std::string_view message) {
    return std::unexpected(core::BackendError(core::codes::kMetadata, message));
}

// A library known only by its Maven name: fetched from its own repository (`url`) or the game's.
// A loader library that publishes `sha1` and `size` beside its name is held to them; a native
// archive (with a classifier) is not, since those describe the main jar.
core::Result<DownloadArtifact> maven_fallback(const json& library, const std::string& name,
                                              std::optional<std::string_view> classifier,
                                              const std::filesystem::path& library_folder,
                                              const GameEndpoints& endpoints) {
    // The one relative path serves both the URL and the place on disk, so the local folder mirrors
    // the repository's layout.
    const std::string relative = PELLIX_TRY(maven_path(name, classifier));
    const std::string* repository = json_text_member(library, "url");
    std::string base =
        PELLIX_TRY(normalize_publisher_url(repository ? *repository : endpoints.library_base(), endpoints));
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    std::filesystem::path target = PELLIX_TRY(core::validate_relative_path(library_folder, relative));

    DownloadArtifact artifact;
    artifact.url = base + "/" + relative;
    // A `sha1` of any length but 40 counts as absent: the checksum then comes from
    // side_file_checksum, and the published `size` is not read either.
    if (const std::string* sha1 = json_text_member(library, "sha1");
        !classifier && sha1 && sha1->size() == 40) {
        artifact.checksum = core::Checksum{*sha1, "sha1"};
        if (const json* size = json_member(library, "size"); size && size->is_number_unsigned())
            artifact.size = size->get<std::uint64_t>();
    } else {
        // Needs the target path, so it has to run before target is moved into the artifact.
        artifact.checksum = side_file_checksum(target);
    }
    artifact.target = std::move(target);
    return artifact;
}

// A missing or wrongly typed list means that nothing is excluded, and items that are not strings
// are passed over.
std::vector<std::string> extract_exclusions(const json& library) {
    std::vector<std::string> exclude;
    const json* extract = json_member(library, "extract");
    const json* list = extract ? json_member(*extract, "exclude") : nullptr;
    if (!list || !list->is_array()) return exclude;
    for (const json& item : *list)
        if (item.is_string()) exclude.push_back(item.get<std::string>());
    return exclude;
}

core::Result<void> add_classpath_file(const json& library, const std::filesystem::path& library_folder,
                                      LibraryPlan& plan, const GameEndpoints& endpoints) {
    const json* downloads = json_member(library, "downloads");
    if (const json* artifact = downloads ? json_member(*downloads, "artifact") : nullptr) {
        const std::string* path = json_text_member(*artifact, "path");
        if (!path) return metadata_error("Library path missing");
        std::filesystem::path target = PELLIX_TRY(core::validate_relative_path(library_folder, *path));
        // A repeated target leaves both lists untouched, which keeps the first occurrence's place
        // in the class path.
        if (!plan.taken.insert(target).second) return {};
        // The text is taken before the next line moves target away.
        plan.classpath.push_back(path_text(target));
        plan.downloads.push_back(PELLIX_TRY(parse_download_entry(*artifact, std::move(target), endpoints)));
        return {};
    }
    // A library that has `downloads` without an `artifact`, or that lists `natives`, has no main
    // jar to guess from its name. It still succeeds here, and the native step deals with its
    // archive.
    if (downloads || json_member(library, "natives")) return {};
    const std::string* name = json_text_member(library, "name");
    if (!name) return {};
    DownloadArtifact artifact =
        PELLIX_TRY(maven_fallback(library, *name, std::nullopt, library_folder, endpoints));
    if (!plan.taken.insert(artifact.target).second) return {};
    plan.classpath.push_back(path_text(artifact.target));
    plan.downloads.push_back(std::move(artifact));
    return {};
}

core::Result<void> add_native_archive(const json& library, const std::filesystem::path& library_folder,
                                      LibraryPlan& plan, const platform::OsFacts& facts,
                                      const GameEndpoints& endpoints) {
    const json* natives = json_member(library, "natives");
    const std::string* pattern = natives ? json_text_member(*natives, facts.name) : nullptr;
    // No entry for this system is normal and not an error, as a library may carry natives for
    // other systems only.
    if (!pattern) return {};
    std::string classifier = *pattern;
    // With "64" as the architecture word, "natives-windows-${arch}" becomes "natives-windows-64",
    // which is then the key into `classifiers` or the classifier of the Maven path.
    core::replace_all(classifier, "${arch}", facts.natives_arch);

    const json* downloads = json_member(library, "downloads");
    const json* classifiers = downloads ? json_member(*downloads, "classifiers") : nullptr;
    if (const json* entry = classifiers ? json_member(*classifiers, classifier) : nullptr) {
        const std::string* path = json_text_member(*entry, "path");
        if (!path) return metadata_error("Native path missing");
        std::filesystem::path target = PELLIX_TRY(core::validate_relative_path(library_folder, *path));
        if (plan.taken.insert(target).second)
            plan.downloads.push_back(PELLIX_TRY(parse_download_entry(*entry, target, endpoints)));
        // Recorded even when the target was already taken: the download is shared, but each
        // library brings its own exclusions. This is also why target is copied, not moved, into
        // the download entry above.
        plan.natives.push_back(NativeArchive{std::move(target), extract_exclusions(library)});
        return {};
    }
    // Falling back to the Maven name is only for libraries without any `downloads`. Where that
    // member exists but lacks the classifier, the metadata contradicts itself and resolution
    // fails.
    if (downloads) return metadata_error("Native classifier download missing");
    const std::string* name = json_text_member(library, "name");
    if (!name) return metadata_error("Native library name missing");
    DownloadArtifact artifact =
        PELLIX_TRY(maven_fallback(library, *name, classifier, library_folder, endpoints));
    // Copied out first, because the artifact may be moved into the plan on the next line while the
    // native entry still needs the path.
    std::filesystem::path target = artifact.target;
    if (plan.taken.insert(target).second) plan.downloads.push_back(std::move(artifact));
    plan.natives.push_back(NativeArchive{std::move(target), extract_exclusions(library)});
    return {};
}

}  // namespace

core::Result<void> resolve_libraries(const nlohmann::json& version, const std::filesystem::path& cache_folder,
                                     LibraryPlan& plan, const platform::OsFacts& facts,
                                     const GameEndpoints& endpoints) {
    const json* libraries = json_member(version, "libraries");
    if (!libraries || !libraries->is_array()) return metadata_error("Minecraft libraries missing");
    const std::filesystem::path library_folder = cache_folder / "libraries";
    for (const json& library : *libraries) {
        // Rules come first, so a library denied on this system cannot fail the whole resolution
        // through a missing path or name.
        if (!evaluate_rules(library, facts)) continue;
        PELLIX_TRY(add_classpath_file(library, library_folder, plan, endpoints));
        PELLIX_TRY(add_native_archive(library, library_folder, plan, facts, endpoints));
    }

    const json* logging = json_member(version, "logging");
    const json* client = logging ? json_member(*logging, "client") : nullptr;
    // Logging is optional, but a `file` without a text `id` is an error here, whereas
    // logging_config_path reports the same case as no configuration.
    if (const json* file = client ? json_member(*client, "file") : nullptr) {
        const std::string* id = json_text_member(*file, "id");
        if (!id) return metadata_error("Log configuration ID missing");
        std::filesystem::path target =
            PELLIX_TRY(core::validate_relative_path(cache_folder / "logging", *id));
        plan.downloads.push_back(PELLIX_TRY(parse_download_entry(*file, std::move(target), endpoints)));
    }
    return {};
}

core::Result<std::optional<std::filesystem::path>> logging_config_path(
    const nlohmann::json& version, const std::filesystem::path& cache_folder) {
    const json* logging = json_member(version, "logging");
    const json* client = logging ? json_member(*logging, "client") : nullptr;
    const json* file = client ? json_member(*client, "file") : nullptr;
    const std::string* id = file ? json_text_member(*file, "id") : nullptr;
    if (!id) return std::nullopt;
    // Must build the same path as resolve_libraries does; otherwise the JVM argument would name a
    // file that was never queued.
    return PELLIX_TRY(core::validate_relative_path(cache_folder / "logging", *id));
}

core::Result<std::optional<std::string>> logging_argument(const nlohmann::json& version,
                                                          const std::filesystem::path& cache_folder) {
    const json* logging = json_member(version, "logging");
    const json* client = logging ? json_member(*logging, "client") : nullptr;
    const std::string* argument = client ? json_text_member(*client, "argument") : nullptr;
    if (!argument) return std::nullopt;
    const auto path = PELLIX_TRY(logging_config_path(version, cache_folder));
    if (!path) return std::nullopt;
    std::string expanded = *argument;
    // With the path /c/logging/a.xml, "-Dx=${path}" becomes "-Dx=/c/logging/a.xml". The result
    // stays one string, even if the path contains spaces.
    core::replace_all(expanded, "${path}", path_text(*path));
    return expanded;
}

}  // namespace pellix::game
