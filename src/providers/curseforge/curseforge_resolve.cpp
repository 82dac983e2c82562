#include "providers/curseforge/curseforge_resolve.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content/compatibility.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "net/url.h"
#include "providers/curseforge/curseforge_api.h"
#include "providers/curseforge/curseforge_files.h"
#include "providers/curseforge/curseforge_json.h"
#include "providers/curseforge/curseforge_project.h"
#include "providers/provider_versions.h"

namespace pellix::providers::curseforge {

namespace {

using core::BackendError;
using core::Result;
using nlohmann::json;

struct Pending {
    std::string project;  // as written by the request or the dependency record
    std::string kind;
    std::optional<std::string> version;
    bool required = false;
};

// What is planned for one project: its version id and the label shown for it.
struct Planned {
    std::string version;
    std::string number;
};

BackendError error(std::string_view code, std::string_view message) {
    return BackendError(code, message);
}

constexpr TargetRefusals kTargetRefusals{"Select an existing world",
                                         "Install a compatible shader loader first"};

Result<std::string> project_kind(const json& record) {
    const auto kind = curseforge_class_kind(member(record, "classId"));
    if (!kind)
        return std::unexpected(error(core::codes::kContentType, "Unsupported CurseForge project class"));
    return std::string(*kind);
}

class Resolution {
  public:
    Resolution(core::Backend& backend, const ProviderAccess& access, const core::Instance& instance,
               const ContentRequest& request, std::span<const content::Item> installed)
        : backend_(backend), access_(access), instance_(instance), request_(request), installed_(installed) {}

    Result<ContentPlan> run() {
        pending_.push_back({request_.project, request_.kind, request_.version, false});
        while (!pending_.empty()) {
            Pending entry = std::move(pending_.back());
            pending_.pop_back();
            PELLIX_TRY(resolve(entry));
        }
        ContentPlan plan;
        plan.fingerprint = PELLIX_TRY(curseforge_plan_fingerprint(items_, instance_, request_.world));
        plan.items = std::move(items_);
        plan.optional = std::move(optional_);
        plan.world = request_.world;
        return plan;
    }

  private:
    Result<json> fetch_project(std::uint32_t id) {
        const json answer = PELLIX_TRY(curseforge_request(backend_, access_, "mods/" + std::to_string(id)));
        return member(answer, "data");
    }

    Result<json> choose_version(const Pending& entry, std::uint32_t id, const std::string& name) {
        if (!entry.version) {
            auto versions =
                PELLIX_TRY(list_curseforge_files(backend_, access_, entry.kind, entry.project,
                                                 instance_.minecraft, instance_.loader, request_.beta));
            if (versions.empty()) return std::unexpected(no_release_error(name, instance_, request_.beta));
            return std::move(versions.front());
        }
        const std::uint32_t file_id = PELLIX_TRY(parse_curseforge_id(*entry.version));
        const json answer = PELLIX_TRY(curseforge_request(
            backend_, access_, "mods/" + std::to_string(id) + "/files/" + std::to_string(file_id)));
        const json& file = member(answer, "data");
        const auto owner = non_negative_integer(member(file, "modId"));
        if (!owner || *owner != id)
            return std::unexpected(error(core::codes::kMetadata, "CurseForge project/file mismatch"));
        return curseforge_file_to_version(file, entry.kind);
    }

    // True when the project is planned with this version already; another version is a conflict.
    Result<bool> is_repeat(std::uint32_t id, const std::string& version_id, const json& version,
                           const std::string& name) {
        const std::string* number = text_member(version, "version_number");
        const auto [planned, inserted] = planned_.try_emplace(id, Planned{version_id, number ? *number : ""});
        if (inserted) return false;
        if (planned->second.version == version_id) return true;
        const bool item_planned = std::ranges::any_of(items_, [&](const ContentPlanItem& item) {
            const auto item_id = parse_curseforge_id(item.project);
            return item_id && *item_id == id;
        });
        content::CompatibilityIssue issue =
            content::new_compatibility_issue("dependency_version", name, number ? *number : version_id,
                                             item_planned ? planned->second.number : planned->second.version);
        issue.dependency = name;
        issue.other = name;
        return std::unexpected(content::compatibility_error(core::codes::kDependency, issue));
    }

    const content::Item* installed_match(const std::string& project) const {
        for (const content::Item& item : installed_)
            if (item.enabled && !item.missing && item.provider == "curseforge" && item.project == project)
                return &item;
        return nullptr;
    }

    Result<std::vector<std::string>> walk_dependencies(const json& version, const std::string& name) {
        std::vector<std::string> required;
        const json& records = member(version, "dependencies");
        if (!records.is_array()) return required;
        for (const json& record : records) {
            const std::string* text = text_member(record, "project_id");
            const std::string project = text ? *text : std::string();
            const std::string* type = text_member(record, "dependency_type");
            const std::string_view dependency_type = type ? std::string_view(*type) : std::string_view();
            if (dependency_type == "incompatible") {
                if (const content::Item* found = installed_match(project))
                    return std::unexpected(dependency_conflict_error(name, found->name, found->version));
            } else if (dependency_type == "required") {
                const std::uint32_t id = PELLIX_TRY(parse_curseforge_id(project));
                const json record_of_project = PELLIX_TRY(fetch_project(id));
                std::string kind = PELLIX_TRY(project_kind(record_of_project));
                required.push_back(project);
                pending_.push_back({project, std::move(kind), std::nullopt, true});
            } else if (dependency_type == "optional") {
                optional_.push_back(project);
            }
        }
        return required;
    }

    Result<void> resolve(const Pending& entry) {
        if (items_.size() >= kPlanProjectLimit)
            return std::unexpected(error(core::codes::kDependency, "Dependency graph exceeds 64 projects"));
        const std::uint32_t id = PELLIX_TRY(parse_curseforge_id(entry.project));
        const json project = PELLIX_TRY(fetch_project(id));
        const std::string* title = text_member(project, "name");
        const std::string name = title ? *title : entry.project;

        const std::string kind = PELLIX_TRY(project_kind(project));
        if (kind != entry.kind)
            return std::unexpected(error(core::codes::kContentType, "Project content type does not match"));
        const json& distribution = member(project, "allowModDistribution");
        const json& available = member(project, "isAvailable");
        if ((distribution.is_boolean() && !distribution.get<bool>()) ||
            (available.is_boolean() && !available.get<bool>()))
            return std::unexpected(
                error(core::codes::kManualDownloadRequired, "The author disabled third-party downloads"));

        const json version = PELLIX_TRY(choose_version(entry, id, name));
        if (!version_matches_instance(version, instance_, entry.kind))
            return std::unexpected(incompatible_version_error(name, version, instance_));

        const std::string* version_text = text_member(version, "id");
        const std::string version_id = version_text ? *version_text : std::string();
        if (PELLIX_TRY(is_repeat(id, version_id, version, name))) return {};

        std::vector<std::string> dependencies = PELLIX_TRY(walk_dependencies(version, name));

        const json& files = member(version, "files");
        const json& file = files.is_array() && !files.empty() ? files.front() : json();
        const std::string* url = text_member(file, "url");
        if (url == nullptr || url->empty())
            return std::unexpected(
                error(core::codes::kManualDownloadRequired,
                      "The author does not permit API downloads for this file. Download it "
                      "from the author's official page and import it manually."));
        if (text_member(member(file, "hashes"), "sha1") == nullptr)
            return std::unexpected(error(core::codes::kChecksum, "Publisher SHA-1 missing"));

        const std::string* number = text_member(version, "version_number");
        const std::string* icon = text_member(member(project, "logo"), "url");
        items_.push_back(ContentPlanItem{
            .provider = "curseforge",
            .project = entry.project,
            .version = version_id,
            .name = title ? *title : "Project",
            .number = number ? *number : std::string(),
            .kind = entry.kind,
            .icon = icon ? std::optional<std::string>(*icon) : std::nullopt,
            .file = file,
            .required = entry.required,
            .dependencies = std::move(dependencies),
            .conflicts = incompatible_dependencies(version),
        });
        return {};
    }

    core::Backend& backend_;
    const ProviderAccess& access_;
    const core::Instance& instance_;
    const ContentRequest& request_;
    std::span<const content::Item> installed_;

    std::vector<Pending> pending_;
    std::map<std::uint32_t, Planned> planned_;
    std::vector<ContentPlanItem> items_;
    std::vector<std::string> optional_;
};

// The link without its query when it is a proxy download link of this item whose query holds only
// "ticket" parameters; none otherwise.
std::optional<std::string> without_ticket(std::string_view link, const ContentPlanItem& item) {
    const auto url = net::Url::parse(link);
    if (!url || url->path() != "/v1/download/" + item.project + "/" + item.version) return std::nullopt;
    if (url->query()) {
        std::string_view rest = *url->query();
        while (true) {
            const auto amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            if (!pair.empty() && pair.substr(0, pair.find('=')) != "ticket") return std::nullopt;
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    std::string text = url->text();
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
    std::vector<ContentPlanItem> stripped(items.begin(), items.end());
    for (ContentPlanItem& item : stripped) {
        const std::string* link = text_member(item.file, "url");
        if (link == nullptr) continue;
        if (auto plain = without_ticket(*link, item)) item.file["url"] = std::move(*plain);
    }
    return plan_fingerprint(stripped, instance, world);
}

Result<ContentPlan> resolve_curseforge_plan(core::Backend& backend, const ProviderAccess& access,
                                            const core::Instance& instance, const ContentRequest& request,
                                            std::span<const content::Item> installed) {
    PELLIX_TRY(check_request_target(backend, instance, request, installed, kTargetRefusals));
    return Resolution(backend, access, instance, request, installed).run();
}

}  // namespace pellix::providers::curseforge
