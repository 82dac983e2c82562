#pragma once

#include <string_view>

#include "platform/io_error.h"

namespace pellix::platform {

// Opens an address in the user's web browser. The shell provides the real one (xdg-open started
// with an argument vector, never through a shell); tests pass a fake.
class Opener {
  public:
    virtual ~Opener() = default;
    virtual IoResult<void> open_url(std::string_view url) = 0;
};

}  // namespace pellix::platform
