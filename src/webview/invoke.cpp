#include "webview/invoke.h"

#include "core/error.h"

namespace pellix::webview {

void InvokeResponder::answer(bool ok, std::string json_text) {
    // A call is answered once; a second answer is a fault in the handler that gave it.
    const bool first = !answered_.exchange(true, std::memory_order_acq_rel);
    PELLIX_CHECK(first);
    deliver(ok, std::move(json_text));
}

}  // namespace pellix::webview
