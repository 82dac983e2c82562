#pragma once

// The requests to stop the whole program that come from outside it (SIGTERM and SIGINT here: a
// service manager, a test harness, Ctrl+C), taken by one waiting thread instead of ending the
// program wherever it stands.
namespace pellix::platform {

// Holds the requests back from the calling thread and from every thread started after it, so that
// only wait_for_stop_request sees them. Call it first in main, before any thread starts.
void hold_stop_requests();

// Blocks the calling thread until a stop request arrives. Only valid after hold_stop_requests.
void wait_for_stop_request();

}  // namespace pellix::platform
