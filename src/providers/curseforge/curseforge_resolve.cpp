/*
 * Supplies the CurseForge side of an install plan: which project and file to take, what it depends
 * on or conflicts with, and a fingerprint of the result. Choosing a version fetches the project
 * record, checks its kind and download permission, picks a file and tests it against the instance.
 * The fetched record travels along in the chosen version, so the later project facts need no
 * further request. Required dependencies are turned into new entries with their own kind, to go
 * through the same steps. The fingerprint ignores proxy download tickets.
 */
#include "providers/curseforge/curseforge_resolve.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/url.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/curseforge/curseforge_project.h"
#include "providers/provider_versions.h"

namespace pellix::providers::curseforge {

namespace {

using core::BackendError;
using core::json_text_member;
using core::Result;
using nlohmann::json;

BackendError error(std::string_view code, std::string_view message) {
    return BackendError(code, message);
}

constexpr TargetRefusals kTargetRefusals{"Select an existing world",
                                         "Install a compatible shader loader first"};

Result<core::ProjectKind> project_kind(const json& record) {
    const auto kind = curseforge_class_kind(member(record, "classId"));
    if (!kind)
        return std::unexpected(error(core::codes::kContentType, "Unsupported CurseForge project class"));
    return *kind;
}

// Answers the questions PlanSource puts about one resolve request. Apart from the scope it keeps
// no state, so results of one step reach another only through the arguments.
class CurseForgeSource final : public PlanSource {
  public:
    explicit CurseForgeSource(const ResolveScope& scope)
        : PlanSource(core::Provider::curseforge, kTargetRefusals), scope_(scope) {}

    // The request's project text exactly as given; nothing is asked before the walk.
    Result<PendingProject> requested() override {
        // The request must carry a kind: value() throws on an empty optional instead of returning
        // an error.
        return PendingProject{scope_.request.project, scope_.request.kind.value(), scope_.request.version,
                              false};
    }

    // The project is read first: its class must be the entry's kind and it must allow downloads by
    // other programs; then the named file or the best listed one, which must fit the instance.
    Result<ChosenVersion> version(const PendingProject& entry) override {
        // Parsing comes before the first request, so a malformed id fails without touching the
        // network.
        const std::uint32_t id = PELLIX_TRY(parse_curseforge_id(entry.project));
        json project = PELLIX_TRY(fetch_project(id));
        const std::string* title = json_text_member(project, "name");
        // The name serves the error messages below as well as the result; a project without a text
        // name goes by its id as given.
        std::string name = title ? *title : entry.project;

        const core::ProjectKind kind = PELLIX_TRY(project_kind(project));
        if (kind != entry.kind) return std::unexpected(project_kind_mismatch());
        // Refused before a file is looked up, which spares the listing requests. Only an explicit
        // false refuses; a missing or null field passes.
        const json& distribution = member(project, "allowModDistribution");
        const json& available = member(project, "isAvailable");
        if ((distribution.is_boolean() && !distribution.get<bool>()) ||
            (available.is_boolean() && !available.get<bool>()))
            return std::unexpected(
                error(core::codes::kManualDownloadRequired, "The author disabled third-party downloads"));

        json version = PELLIX_TRY(choose_version(entry, id, name));
        // This matters most for a named file, which choose_version takes without filtering it by
        // game version, loader or release type.
        if (!version_matches_instance(version, scope_.instance, core::content_kind(entry.kind)))
            return std::unexpected(incompatible_version_error(name, version, scope_.instance));
        const std::string* version_text = json_text_member(version, "id");
        // Copied out before version is moved below, since version_text points into that object.
        std::string version_id = version_text ? *version_text : std::string();
        // planned_as is the id in plain decimal while project keeps the given text: "+0123" is
        // planned as "123".
        return ChosenVersion{.name = std::move(name),
                             .planned_as = std::to_string(id),
                             .project = entry.project,
                             .id = std::move(version_id),
                             .version = std::move(version),
                             .project_record = std::move(project)};
    }

    // Reads the record that version() already fetched. Unlike there, a missing title stays empty
    // and is not replaced by the id.
    Result<ProjectFacts> project(const PendingProject&, const ChosenVersion& chosen) override {
        const std::string* title = json_text_member(chosen.project_record, "name");
        const std::string* icon = json_text_member(member(chosen.project_record, "logo"), "url");
        return ProjectFacts{title ? std::optional<std::string>(*title) : std::nullopt,
                            icon ? std::optional<std::string>(*icon) : std::nullopt};
    }

    // Disabled and missing items do not conflict. Ids are compared as text, so an installed item
    // stored as "0123" would not match a record's "123". The returned pointer refers to an element
    // of the scope's installed list and is not owned by the caller.
    const content::Item* installed_conflict(const json& record) const override {
        const std::string project = record_project(record);
        for (const content::Item& item : scope_.installed)
            if (item.enabled && !item.missing &&
                core::parse_provider(item.provider) == core::Provider::curseforge && item.project == project)
                return &item;
        return nullptr;
    }

    // The dependency's project is fetched for its class only; it is fetched again in its turn.
    Result<RequiredDependency> required(const PendingProject&, const json& record) override {
        // A record without a text id gives an empty string, which the parse below turns into an
        // error.
        std::string project = record_project(record);
        const std::uint32_t id = PELLIX_TRY(parse_curseforge_id(project));
        const json record_of_project = PELLIX_TRY(fetch_project(id));
        const core::ProjectKind kind = PELLIX_TRY(project_kind(record_of_project));
        // No version is named, so the dependency's file is picked from its listing.
        return RequiredDependency{project, {project, kind, std::nullopt, true}};
    }

    std::string optional(const json& record) const override { return record_project(record); }

    // The first file; it must have a download link and a SHA-1 hash.
    Result<json> file(const json& version) const override {
        const json& files = member(version, "files");
        // The conditional yields a copy, whose lifetime the reference extends, so the empty
        // fallback does not dangle. With no files, the link test below then fails.
        const json& file = files.is_array() && !files.empty() ? files.front() : json();
        const std::string* url = json_text_member(file, "url");
        if (url == nullptr || url->empty())
            return std::unexpected(
                error(core::codes::kManualDownloadRequired,
                      "The author does not permit API downloads for this file. Download it "
                      "from the author's official page and import it manually."));
        // The conversion leaves sha1 null when the record has no usable hash, and such a file is
        // refused here.
        if (json_text_member(member(file, "hashes"), "sha1") == nullptr)
            return std::unexpected(error(core::codes::kChecksum, "Publisher SHA-1 missing"));
        return file;
    }

    Result<std::string> fingerprint(std::span<const ContentPlanItem> items) const override {
        return curseforge_plan_fingerprint(items, scope_.instance, scope_.request.world);
    }

  private:
    // A dependency record's project id; empty when it is not a string.
    static std::string record_project(const json& record) {
        const std::string* text = json_text_member(record, "project_id");
        return text ? *text : std::string();
    }

    Result<json> fetch_project(std::uint32_t id) {
        const json answer =
            PELLIX_TRY(curseforge_request(scope_.backend, scope_.access, "mods/" + std::to_string(id)));
        // The data is copied out before answer is destroyed. An answer without data gives null,
        // which the callers refuse as an unsupported class.
        return member(answer, "data");
    }

    // Without a named version the first entry of the sorted listing wins, that is the newest
    // release that fits, or a beta or alpha when the request allows them and no release fits. A
    // named version is fetched directly by its file number.
    Result<json> choose_version(const PendingProject& entry, std::uint32_t id, const std::string& name) {
        if (!entry.version) {
            auto versions = PELLIX_TRY(list_curseforge_files(scope_.backend, scope_.access, entry.kind,
                                                             entry.project, scope_.instance.minecraft,
                                                             scope_.instance.loader, scope_.request.beta));
            if (versions.empty())
                return std::unexpected(no_release_error(name, scope_.instance, scope_.request.beta));
            return std::move(versions.front());
        }
        const std::uint32_t file_id = PELLIX_TRY(parse_curseforge_id(*entry.version));
        const json answer = PELLIX_TRY(
            curseforge_request(scope_.backend, scope_.access,
                               "mods/" + std::to_string(id) + "/files/" + std::to_string(file_id)));
        const json& file = member(answer, "data");
        // The returned file must name the requested project as its owner. An answer without data
        // or modId has no owner and fails the same way.
        const auto owner = non_negative_integer(member(file, "modId"));
        if (!owner || *owner != id)
            return std::unexpected(error(core::codes::kMetadata, "CurseForge project/file mismatch"));
        return curseforge_file_to_version(file, entry.kind);
    }

    // The backend is used through a reference held in the scope, so it must outlive this source.
    const ResolveScope scope_;
};

// The link without its query when it is a proxy download link of this item whose query holds only
// "ticket" parameters; none otherwise.
std::optional<std::string> without_ticket(std::string_view link, const ContentPlanItem& item) {
    // The path must match exactly: for project "7" and version "9" it is "/v1/download/7/9". Links
    // to other places keep their query, which may be part of what identifies the file.
    const auto url = net::Url::parse(link);
    if (!url || url->path() != "/v1/download/" + item.project + "/" + item.version) return std::nullopt;
    if (url->query()) {
        std::string_view rest = *url->query();
        while (true) {
            const auto amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            // Empty pairs, as in "ticket=a&&ticket=b", are skipped. One foreign parameter, as in
            // "ticket=a&x=1", leaves the whole link unchanged.
            if (!pair.empty() && pair.substr(0, pair.find('=')) != "ticket") return std::nullopt;
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    std::string text = url->text();
    // The fragment is located first so that a "?" inside it is not taken for the query.
    // "/v1/download/7/9?ticket=a#x" becomes "/v1/download/7/9#x".
    const auto fragment = text.find('#');
    const auto mark = text.substr(0, fragment).find('?');
    if (mark != std::string::npos)
        text.erase(mark, (fragment == std::string::npos ? text.size() : fragment) - mark);
    return text;
}

}  // namespace

Result<std::string> curseforge_plan_fingerprint(std::span<const ContentPlanItem> items,
                                                const core::Instance& instance,
                                                const std::optional<std::string>& world) {
    // Works on copies, so the caller's items keep their tickets for the download. Two plans that
    // differ only in the tickets of such links get the same fingerprint.
    std::vector<ContentPlanItem> stripped(items.begin(), items.end());
    for (ContentPlanItem& item : stripped) {
        const std::string* link = json_text_member(item.file, "url");
        if (link == nullptr) continue;
        if (auto plain = without_ticket(*link, item)) item.file["url"] = std::move(*plain);
    }
    return plan_fingerprint(stripped, instance, world);
}

std::unique_ptr<PlanSource> curseforge_plan_source(const ResolveScope& scope) {
    return std::make_unique<CurseForgeSource>(scope);
}

}  // namespace pellix::providers::curseforge
