#pragma once

#include <string>
#include <utility>

#include <openssl/crypto.h>

namespace pellix::net {

// A text that holds a secret, such as an API key; its whole buffer is overwritten with zeros when
// it goes away.
class SecretText {
  public:
    explicit SecretText(std::string text = {}) : text_(std::move(text)) {}
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { wipe(text_); }

    // Overwrites every byte the string owns, not only its length, then empties it.
    static void wipe(std::string& text) {
        if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
        text.clear();
    }

    std::string& text() { return text_; }

  private:
    std::string text_;
};

}  // namespace pellix::net
