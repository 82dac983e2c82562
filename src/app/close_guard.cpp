#include "app/close_guard.h"

#include "core/busy.h"

namespace pellix::app {

CloseFacts read_close_facts(core::Backend& backend) {
    CloseFacts facts;
    facts.busy_marks = core::has_busy_marks(backend);
    facts.storage_maintenance = backend.storage_maintenance.load(std::memory_order_acquire);
    facts.games_running = core::has_running_games(backend);
    return facts;
}

std::vector<core::BackendError> close_refusals(const CloseFacts& facts) {
    std::vector<core::BackendError> refusals;
    if (facts.busy_marks || facts.storage_maintenance)
        refusals.emplace_back(core::codes::kTasksRunning,
                              "Cancel active operations or wait for them to finish before closing Pellix");
    if (facts.games_running)
        refusals.emplace_back(core::codes::kGameRunning, "Stop Minecraft before closing Pellix");
    return refusals;
}

bool judge_close_request(const CloseFacts& facts, core::EventSink& events) {
    const std::vector<core::BackendError> refusals = close_refusals(facts);
    for (const core::BackendError& refusal : refusals)
        events.emit("backend-error", core::serialize_backend_error(refusal));
    return refusals.empty();
}

}  // namespace pellix::app
