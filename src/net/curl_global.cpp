/*
 * Runs curl_global_init on the first call and remembers whether it succeeded.
 */
#include "net/curl_global.h"

#include <curl/curl.h>

namespace pellix::net {

bool ensure_curl_global() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace pellix::net
