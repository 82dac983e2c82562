#pragma once

namespace pellix::net {

// Initialises libcurl once for the process; safe to call from any thread, any number of times.
// False when libcurl could not be initialised.
bool ensure_curl_global();

}  // namespace pellix::net
