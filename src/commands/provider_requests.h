#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/command_args.h"
#include "commands/command_services.h"
#include "core/error.h"
#include "core/locked.h"
#include "core/operation_context.h"
#include "core/runtime.h"
#include "net/cancellable.h"

// Catalogue and project queries that the interface may abandon: each may carry a request id
// ("provider-" + a UUID); while it runs, cancel_operation with that id stops it.
namespace pellix::commands {

// "provider-" followed by a UUID in one of its standard text forms.
bool is_provider_request_id(std::string_view id);

// The requests of one backend that run under an id: request id -> its cancel flag.
struct ProviderRequests {
    core::Locked<std::map<std::string, core::CancelFlag>> running;
};

// The backend's provider requests, made on first use.
ProviderRequests& provider_requests(core::Backend& backend);

// Holds a request id in the backend's provider requests; dropping it frees the id. Move-only.
class ProviderRequestGuard {
  public:
    ProviderRequestGuard(std::shared_ptr<core::Backend> backend, std::string id, core::CancelFlag flag);
    ~ProviderRequestGuard();
    ProviderRequestGuard(ProviderRequestGuard&& other) noexcept;
    ProviderRequestGuard& operator=(ProviderRequestGuard&&) = delete;
    ProviderRequestGuard(const ProviderRequestGuard&) = delete;
    ProviderRequestGuard& operator=(const ProviderRequestGuard&) = delete;

    const std::string& id() const { return id_; }
    const core::CancelFlag& cancel_flag() const { return flag_; }

  private:
    std::shared_ptr<core::Backend> backend_;
    std::string id_;
    core::CancelFlag flag_;
};

// Checks the id ("provider_request" "Invalid provider request ID") and registers it with a new
// cancel flag ("busy" "Provider request already active" while the id runs; that request keeps it).
core::Result<ProviderRequestGuard> register_provider_request(const std::shared_ptr<core::Backend>& backend,
                                                             std::string_view request_id);

// The context of a registered request: its id, the application handle and its flag; no task.
std::shared_ptr<core::OperationContext> new_provider_request(std::string request_id, core::EventSink* app,
                                                             core::CancelFlag cancel_flag);

// Runs a query that may carry a request id. Without one the query runs directly and cannot be
// cancelled. With one, it runs under the cancel watch: a cancel answers "cancelled" "Operation
// cancelled" within 150 ms and the query's own result is dropped. The id is free again when this
// returns. `query` is called as query(std::shared_ptr<core::OperationContext> context_or_null,
// const core::CancelFlag& abandoned) and returns a core::Result; it must own what it uses.
template <class Query>
auto run_provider_request(CommandServices& services, const std::optional<std::string>& request_id,
                          Query query)
    -> std::invoke_result_t<Query&, std::shared_ptr<core::OperationContext>, const core::CancelFlag&> {
    if (!request_id) return query(nullptr, core::CancelFlag());
    auto guard = register_provider_request(services.backend, *request_id);
    if (!guard) return std::unexpected(std::move(guard).error());
    auto outcome = [&] {
        auto context = new_provider_request(*request_id, services.app(), guard->cancel_flag());
        return net::run_cancellable(
            guard->cancel_flag(), services.runtime.workers,
            [context, query = std::move(query)](const core::CancelFlag& abandoned) mutable {
                return query(context, abandoned);
            });
    }();
    return outcome;
}

// Stops what runs under `id`, looked for in this order: a task with this id; an unfinished task
// working on this operation id; a held busy key; a registered provider request. Never waits. A task
// past its last cancel point is "finalizing" "The operation is finishing safely"; nothing found is
// "operation" "Operation not found".
core::Result<void> cancel_operation(const CommandServices& services, const IdArgs& args);

}  // namespace pellix::commands
