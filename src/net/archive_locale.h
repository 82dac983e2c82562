#pragma once

#include <locale.h>

namespace pellix::net {

// libarchive converts entry names through the calling thread's locale; under the C locale every
// non-ASCII name would be lost. While this lives, the calling thread runs under C.UTF-8.
class Utf8LocaleScope {
  public:
    Utf8LocaleScope() {
        static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8LocaleScope() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

  private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace pellix::net
