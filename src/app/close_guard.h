#pragma once

#include <vector>

#include "core/backend.h"
#include "core/error.h"
#include "core/events.h"

// Keeps the main window, and with it the process, open while work could be cut off: an operation
// holding a busy mark, storage maintenance (relocation or cache clearing, which hold no busy mark
// but must not be killed midway), or a game the launcher started.
namespace pellix::app {

// What the guard reads at a close request, each taken under its own lock, one after the other.
struct CloseFacts {
    bool busy_marks = false;
    bool storage_maintenance = false;
    bool games_running = false;
};

// Reads the facts from the backend: each map or flag on its own, never two locks together.
CloseFacts read_close_facts(core::Backend& backend);

// The refusals for these facts, in the order they are sent: "tasks_running" (busy marks or storage
// maintenance), then "game_running". Empty when the window may close.
std::vector<core::BackendError> close_refusals(const CloseFacts& facts);

// Sends each refusal as "backend-error" (failures to send are ignored) and answers whether the
// close may go ahead.
bool judge_close_request(const CloseFacts& facts, core::EventSink& events);

}  // namespace pellix::app
