#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs.h"

namespace pellix::testing {

// Answers confirm() from a script and remembers what was shown. Running out of answers is Cancel.
class ScriptedDialogs final : public core::DialogService {
  public:
    struct Shown {
        std::string title;
        std::string message;
    };

    void answer(bool ok) { answers_.push_back(ok); }
    bool confirm(std::string_view title, std::string_view message) override {
        shown.push_back(Shown{std::string(title), std::string(message)});
        if (answers_.empty()) return false;
        const bool ok = answers_.front();
        answers_.pop_front();
        return ok;
    }

    std::vector<Shown> shown;

  private:
    std::deque<bool> answers_;
};

}  // namespace pellix::testing
