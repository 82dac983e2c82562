#pragma once

// The one walk that turns a content request into an install plan, and what it asks of the provider
// behind it. The walk owns the pending stack, the 64-project limit, the repeat and conflict test of a
// project planned twice, the dependency records' types and the plan items; a provider answers for
// its projects, versions, dependency records and file records (modrinth/ and curseforge/ each hold
// one source).

#include <memory>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "content/state.h"
#include "core/backend.h"
#include "core/content_kind.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/provider.h"
#include "providers/content_plan.h"
#include "providers/provider_access.h"

namespace pellix::providers {

// What one resolution reads; it outlives the source and the walk.
struct ResolveScope {
    core::Backend& backend;
    const ProviderAccess& access;
    const core::Instance& instance;
    const ContentRequest& request;
    std::span<const content::Item> installed;
};

// One project waiting on the walk's stack.
struct PendingProject {
    std::string project;                    // as the provider names it to itself
    std::optional<core::ProjectKind> kind;  // none: the request named no kind
    std::optional<std::string> version;
    bool required = false;
};

// The version a provider chose for a pending project, before the walk sets it against the plan.
struct ChosenVersion {
    std::string name;        // names the project in refusals
    std::string planned_as;  // the project's key in the plan: one version per key
    std::string project;     // the plan item's project
    std::string id;          // the plan item's version
    nlohmann::json version;
    nlohmann::json project_record;  // the project, when the provider read it on the way (else null)
};

// What a plan item shows of its project.
struct ProjectFacts {
    std::optional<std::string> title;
    std::optional<std::string> icon;
};

// A required dependency record, as the walk plans it.
struct RequiredDependency {
    std::string id;  // listed in the item's dependencies
    PendingProject pending;
};

class PlanSource {
  public:
    // `refusals` is the provider's wording of the request target's refusals (check_request_target).
    PlanSource(core::Provider provider, const TargetRefusals& refusals)
        : provider_(provider), refusals_(refusals) {}
    virtual ~PlanSource() = default;

    core::Provider provider() const { return provider_; }
    const TargetRefusals& target_refusals() const { return refusals_; }
    // The first entry of the stack, for the request.
    virtual core::Result<PendingProject> requested() = 0;
    // The version of the entry's project, checked against the instance.
    virtual core::Result<ChosenVersion> version(const PendingProject& entry) = 0;
    // The entry's project, checked against the entry's kind; asked only for a version not yet planned.
    virtual core::Result<ProjectFacts> project(const PendingProject& entry, const ChosenVersion& chosen) = 0;
    // The enabled, present installed item of this provider that an "incompatible" record names.
    virtual const content::Item* installed_conflict(const nlohmann::json& record) const = 0;
    // A "required" record, for the entry that the version belongs to.
    virtual core::Result<RequiredDependency> required(const PendingProject& entry,
                                                      const nlohmann::json& record) = 0;
    // What the plan lists for an "optional" record.
    virtual std::string optional(const nlohmann::json& record) const = 0;
    // The version's file record that the plan item installs.
    virtual core::Result<nlohmann::json> file(const nlohmann::json& version) const = 0;
    virtual core::Result<std::string> fingerprint(std::span<const ContentPlanItem> items) const = 0;

  private:
    core::Provider provider_;
    const TargetRefusals& refusals_;
};

// Checks the request's target, then works the stack from `source.requested()` until it is empty.
// Each request goes out in turn, in the order the walk needs it; any failure ends the resolution
// and no partial plan is returned. Nothing is written.
core::Result<ContentPlan> resolve_plan(const ResolveScope& scope, PlanSource& source);

}  // namespace pellix::providers
