#include "platform/secret_text.h"

#include <string.h>

namespace pellix::platform {

void SecretText::wipe(std::string& text) noexcept {
    // Short texts live inside the string object itself; the full capacity covers both cases.
    text.resize(text.capacity());
    if (!text.empty()) explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace pellix::platform
