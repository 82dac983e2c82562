/*
 * Keeps the ids of running provider queries with their cancel flags, and finds what a cancel
 * request refers to. Registering puts a flag into the backend's map and returns a guard holding
 * the same flag; cancel_operation sets it through the map, and the guard's destructor takes the
 * entry out. The map is touched only under its lock, as queries and cancels may come from
 * different threads.
 */
#include "commands/provider_requests.h"

#include "core/backend.h"
#include "core/busy.h"
#include "core/tasks.h"

namespace pellix::commands {

namespace {

constexpr std::string_view kProviderPrefix = "provider-";

}  // namespace

ProviderRequests& provider_requests(core::Backend& backend) {
    return *backend.extension<ProviderRequests>();
}

bool is_provider_request_id(std::string_view id) {
    // The prefix test must come first: substr throws when its start lies past the end, as it would
    // for a text shorter than the nine characters of "provider-". The bare prefix passes an empty
    // text on to the UUID check.
    return id.starts_with(kProviderPrefix) && core::is_uuid_text(id.substr(kProviderPrefix.size()));
}

ProviderRequestGuard::ProviderRequestGuard(std::shared_ptr<core::Backend> backend, std::string id,
                                           core::CancelFlag flag)
    : backend_(std::move(backend)), id_(std::move(id)), flag_(std::move(flag)) {}

ProviderRequestGuard::~ProviderRequestGuard() {
    // A guard that was moved from has no backend and frees nothing. Otherwise the id can be
    // registered again from here on.
    if (backend_) provider_requests(*backend_).running.lock()->erase(id_);
}

ProviderRequestGuard::ProviderRequestGuard(ProviderRequestGuard&& other) noexcept
    : backend_(std::move(other.backend_)), id_(std::move(other.id_)), flag_(other.flag_) {
    // The empty backend marks this guard as no longer the owner. If it kept one, its destructor
    // would free the id while the new guard's query is still running.
    other.backend_.reset();
}

core::Result<ProviderRequestGuard> register_provider_request(const std::shared_ptr<core::Backend>& backend,
                                                             std::string_view request_id) {
    if (!is_provider_request_id(request_id))
        return std::unexpected(
            core::BackendError(core::codes::kProviderRequest, "Invalid provider request ID"));
    core::CancelFlag flag;
    {
        auto requests = provider_requests(*backend).running.lock();
        // try_emplace leaves an existing entry untouched, so a second request with the same id
        // fails without replacing the flag of the one that runs.
        if (!requests->try_emplace(std::string(request_id), flag).second)
            return std::unexpected(core::BackendError(core::codes::kBusy, "Provider request already active"));
    }
    return ProviderRequestGuard(backend, std::string(request_id), std::move(flag));
}

std::shared_ptr<core::OperationContext> new_provider_request(std::string request_id, core::EventSink* app,
                                                             core::CancelFlag cancel_flag) {
    return core::make_untracked_context(std::move(request_id), std::move(cancel_flag), app);
}

core::Result<void> cancel_operation(const CommandServices& services, const IdArgs& args) {
    core::Backend& backend = *services.backend;
    core::EventSink* app = services.app();
    const std::string& id = args.id;
    // True ends the search, false lets it go on, and an error, such as a task that is already
    // finishing, is returned at once without trying the other places.
    if (PELLIX_TRY(core::request_task_cancel(backend, id, app))) return {};

    std::optional<std::string> task_id;
    {
        auto tasks = backend.tasks.lock();
        for (const auto& [key, entry] : *tasks) {
            if (!core::is_finished(entry.task.status) && entry.task.operation_id == id) {
                // Copies the key out so that the lock is released before the second cancel call,
                // which works on the same backend. Finished tasks are passed over because an old
                // one may carry the same operation id.
                task_id = key;
                break;
            }
        }
    }
    if (task_id && PELLIX_TRY(core::request_task_cancel(backend, *task_id, app))) return {};

    if (auto flag = core::busy_cancel_flag(backend, id)) {
        flag->set();
        return {};
    }
    {
        auto requests = provider_requests(backend).running.lock();
        if (auto found = requests->find(std::string(id)); found != requests->end()) {
            // Only sets the flag. The entry stays until the request's guard is dropped, so the id
            // remains taken while the query winds down.
            found->second.set();
            return {};
        }
    }
    return std::unexpected(core::BackendError(core::codes::kOperation, "Operation not found"));
}

}  // namespace pellix::commands
