#pragma once

// The network code names the one secret text type of the program by its own namespace.

#include "platform/secret_text.h"

namespace pellix::net {

using platform::SecretText;

}  // namespace pellix::net
