#pragma once

#include <string_view>

namespace pellix::core {

// The shell's native message dialogs. confirm shows a warning with the buttons OK and Cancel and
// blocks the calling thread (never the interface's thread) until the user answers; true when OK was
// chosen, false for Cancel or a closed dialog. Tests hand in scripted answers.
class DialogService {
  public:
    virtual ~DialogService() = default;
    virtual bool confirm(std::string_view title, std::string_view message) = 0;
};

}  // namespace pellix::core
