#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace pellix::platform {

// Text that holds a secret (a token, a stored session). Its bytes are overwritten with zeros when it
// is dropped or replaced, so the secret does not linger in freed memory. It has no stream or format
// support on purpose: reading it takes an explicit view().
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

    // Overwrites the bytes (the whole capacity) with zeros and empties the text.
    void wipe() noexcept;

  private:
    std::string text_;
};

}  // namespace pellix::platform
