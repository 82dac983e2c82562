#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace pellix::platform {

// Text that holds a secret (a token, a stored session, an API key). Its bytes are overwritten with
// zeros when it is dropped or replaced, so the secret does not linger in freed memory. It has no
// stream or format support on purpose: reading it takes an explicit view() or text().
class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(std::string text) : text_(std::move(text)) {}
    explicit SecretText(std::string_view text) : text_(text) {}
    SecretText(const SecretText& other) : text_(other.text_) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            wipe();
            text_ = other.text_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe();
            text_ = std::move(other.text_);
            other.wipe();
        }
        return *this;
    }
    ~SecretText() { wipe(); }

    std::string_view view() const { return text_; }
    // The text with a terminating zero, for C interfaces.
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    // The text itself, to fill the secret in place without a copy that would not be wiped.
    std::string& text() { return text_; }

    // Overwrites the bytes (the whole capacity) with zeros and empties the text.
    void wipe() noexcept { wipe(text_); }
    // The same for a plain string that held a secret for a moment (a header value, a variable read).
    static void wipe(std::string& text) noexcept;

  private:
    std::string text_;
};

}  // namespace pellix::platform
