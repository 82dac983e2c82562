/*
 * Previews and installs provider content, with one shared path for both kinds of install. The
 * previews mark the instance busy, refresh its inventory through the hash lookup and resolve plans
 * against that, without a task. The installs go through run_install, which takes the busy marks,
 * starts the task and hands over to install_reviewed; that resolves each request afresh on the
 * worker pool, compares fingerprints and applies the plans together. The fingerprint is what ties
 * an install to its preview, since no plan is kept here in between.
 */
#include "commands/content_install_commands.h"

#include <memory>
#include <utility>

#include "commands/tracked_operation.h"
#include "content/inventory.h"
#include "content/state.h"
#include "core/activity.h"
#include "core/busy.h"
#include "core/instance_registry.h"
#include "core/provider.h"
#include "core/tasks.h"
#include "net/cancellable.h"
#include "net/download_engine.h"
#include "providers/content_apply.h"
#include "providers/content_resolve.h"
#include "providers/dependency_agreement.h"
#include "providers/modrinth/modrinth_content.h"

namespace pellix::commands {

namespace {

using nlohmann::json;

// The most projects one bulk command takes.
constexpr std::size_t kBulkLimit = 100;

// Leaves the cancel flag at its default: the previews that use this have no task to cancel, while
// resolve_watched fills in its own flag.
providers::ProviderAccess provider_access(const CommandServices& services) {
    providers::ProviderAccess access;
    access.endpoints = services.options.endpoints;
    return access;
}

// The hash lookup every preview starts with, then the instance as it is now.
core::Result<core::Instance> refresh_for_preview(CommandServices& services, const std::string& id,
                                                 content::State& state) {
    state = PELLIX_TRY(
        providers::modrinth::lookup_content_hashes(*services.backend, provider_access(services), id));
    return core::load_instance(*services.backend, id);
}

// Resolves one request on the worker pool while watching the task's cancel flag; an abandoned
// resolution stops its provider requests.
core::Result<providers::ContentPlan> resolve_watched(CommandServices& services,
                                                     const std::shared_ptr<core::OperationContext>& context,
                                                     const core::Instance& instance,
                                                     const providers::ContentRequest& request,
                                                     const std::vector<content::Item>& installed) {
    // The lambda owns copies of the backend pointer, instance, request and inventory, so a
    // resolution still running after the wait was given up never touches the caller's references.
    // endpoints is copied as a bare pointer, so its target has to outlive that work.
    return net::run_cancellable(context->cancel_flag, services.runtime.workers,
                                [backend = services.backend, endpoints = services.options.endpoints, instance,
                                 request, installed](const core::CancelFlag& abandoned) {
                                    providers::ProviderAccess access;
                                    access.endpoints = endpoints;
                                    access.cancel = abandoned;
                                    return providers::resolve_content(*backend, access, instance, request,
                                                                      installed);
                                });
}

// Resolves every request again, refuses the list when one plan is not the reviewed one, and
// installs the plans together. The one inventory scan of the install: the plans are resolved against
// it and applied to it, since the busy mark keeps every other change of the content away meanwhile.
core::Result<content::State> install_reviewed(CommandServices& services, const InstallContentRequest& install,
                                              const core::Instance& instance,
                                              const std::shared_ptr<core::OperationContext>& context,
                                              bool single) {
    core::Backend& backend = *services.backend;
    // Errors from here on become the outcome in run_install, so even a refusal for too many
    // projects still finishes the task that was started.
    if (install.requests.size() > kBulkLimit)
        return std::unexpected(core::BackendError(core::codes::kDependency, "Too many projects"));
    content::State installed = PELLIX_TRY(content::scan_content_inventory(backend, instance));

    std::vector<providers::ContentPlan> plans;
    plans.reserve(install.requests.size());
    for (const ReviewedRequest& reviewed : install.requests) {
        PELLIX_TRY(context->cancel_flag.check());
        core::emit_progress(*context, "content_resolve", "running", reviewed.request.project);
        providers::ContentPlan plan =
            PELLIX_TRY(resolve_watched(services, context, instance, reviewed.request, installed.items));
        // Nothing is applied until the loop is through: with three requests and a changed second
        // plan, the first plan is dropped and the third is never resolved.
        if (plan.fingerprint != reviewed.fingerprint)
            return std::unexpected(core::BackendError(
                core::codes::kContentPlanChanged,
                single ? "Install plan changed; review it again" : "Install plan changed"));
        plans.push_back(std::move(plan));
    }

    if (single) {
        // front() relies on install_content passing exactly one request, which after the loop
        // means exactly one plan. Items marked required are skipped so the task names the project
        // asked for, not a dependency; without a match the targets are not updated.
        const auto asked =
            std::ranges::find_if(plans.front().items, [&](const providers::ContentPlanItem& item) {
                return item.project == install.requests.front().request.project && !item.required;
            });
        if (asked != plans.front().items.end())
            core::update_task_targets(*context, core::provider_name(asked->provider), asked->project,
                                      asked->version);
    }
    const net::DownloadServices downloads = services.downloads();
    return providers::apply_content_plan(std::move(plans), backend, downloads, instance, std::move(installed),
                                         context);
}

core::Result<nlohmann::ordered_json> run_install(CommandServices& services,
                                                 const InstallContentRequest& install, bool single) {
    // Until start_instance_task succeeds, a failure returns straight away: there is no task to
    // finish and no event to send.
    BusyMarks marks = PELLIX_TRY(mark_operation_busy(services.backend, std::nullopt, install.id));
    const core::Instance instance = PELLIX_TRY(core::load_instance(*services.backend, install.id));
    const auto context = PELLIX_TRY(
        start_instance_task(services, marks, install.id, "install", instance.name, install.task_id));
    context->quiet_success = true;
    // The outcome is kept instead of being returned on error, because finish_task, the event and
    // the release of the marks have to follow a failure as well as a success.
    const core::Result<content::State> outcome =
        install_reviewed(services, install, instance, context, single);
    core::finish_task(*context, outcome);
    services.app()->emit("content-changed", json{{"id", install.id}}.dump());
    marks.release();
    if (!outcome) return std::unexpected(outcome.error());
    return content::content_state_to_json(*outcome);
}

}  // namespace

core::Result<nlohmann::ordered_json> content_preview(CommandServices& services,
                                                     const ContentPreviewArgs& args) {
    // Held until the function returns, so the inventory from the lookup still matches the instance
    // while the plan is resolved.
    const core::InstanceBusyGuard busy = PELLIX_TRY(core::mark_instance_busy(services.backend, args.id));
    content::State state;
    const core::Instance instance = PELLIX_TRY(refresh_for_preview(services, args.id, state));
    const providers::ContentPlan plan = PELLIX_TRY(providers::resolve_content(
        *services.backend, provider_access(services), instance, args, state.items));
    return providers::content_plan_to_json(plan);
}

core::Result<nlohmann::ordered_json> bulk_content_preview(CommandServices& services,
                                                          const BulkContentPreviewArgs& args) {
    const std::string& id = args.id;
    const std::vector<ReviewedRequest>& requests = args.requests;
    // Refused before the busy mark is taken: 0 and 101 requests fail, 1 and 100 pass.
    if (requests.empty() || requests.size() > kBulkLimit)
        return std::unexpected(
            core::BackendError(core::codes::kDependency, "Select between 1 and 100 projects"));
    const core::InstanceBusyGuard busy = PELLIX_TRY(core::mark_instance_busy(services.backend, id));
    content::State state;
    const core::Instance instance = PELLIX_TRY(refresh_for_preview(services, id, state));
    std::vector<providers::ContentPlan> plans;
    plans.reserve(requests.size());
    // Each plan is resolved against the same installed items without seeing the others, hence the
    // joint check after the loop. The fingerprint in an entry is not read here.
    for (const ReviewedRequest& reviewed : requests)
        plans.push_back(PELLIX_TRY(providers::resolve_content(*services.backend, provider_access(services),
                                                              instance, reviewed.request, state.items)));
    // The inventory the hash lookup took and saved: the busy mark has kept every change away since.
    PELLIX_TRY(providers::check_dependency_versions(plans, state.items));
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    for (const providers::ContentPlan& plan : plans)
        reply.push_back(providers::content_plan_to_json(plan));
    return reply;
}

core::Result<nlohmann::ordered_json> install_content(CommandServices& services,
                                                     const InstallContentArgs& args) {
    // The cast copies just the ContentRequest base of args; id, fingerprint and task id travel
    // beside it. Having exactly one entry is what allows single to be true below.
    const InstallContentRequest install{
        .id = args.id,
        .requests = {ReviewedRequest{static_cast<const providers::ContentRequest&>(args), args.fingerprint}},
        .task_id = args.task_id,
    };
    return run_install(services, install, true);
}

core::Result<nlohmann::ordered_json> bulk_install_content(CommandServices& services,
                                                          const InstallContentRequest& install) {
    // With single false, install_reviewed leaves the task's targets alone and answers a changed
    // plan with the shorter message.
    return run_install(services, install, false);
}

}  // namespace pellix::commands
