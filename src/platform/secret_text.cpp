#include "platform/secret_text.h"

#include <string.h>

namespace pellix::platform {

void SecretText::wipe() noexcept {
    // Short texts live inside the string object itself; the full capacity covers both cases.
    text_.resize(text_.capacity());
    if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
    text_.clear();
}

}  // namespace pellix::platform
