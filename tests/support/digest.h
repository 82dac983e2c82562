/*
 * Gives tests the digest of a byte string as hexadecimal text. SHA-1 and SHA-256 come straight
 * from OpenSSL, while SHA-512 runs through the backend's StreamHash and so is no independent check
 * of that class.
 */
#pragma once

#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "core/hash.h"

namespace pellix::testing {

// The digest of `bytes` as lower-case hexadecimal text.
inline std::string digest_hex(std::string_view bytes, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: byte 0xaf gives index 10, then 15, hence "af".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

inline std::string sha1_hex(std::string_view bytes) {
    return digest_hex(bytes, EVP_sha1());
}

inline std::string sha256_hex(std::string_view bytes) {
    return digest_hex(bytes, EVP_sha256());
}

// The SHA-512 of `bytes` as the backend writes it.
inline std::string sha512_of(std::string_view bytes) {
    core::StreamHash hash("sha512");
    hash.update(bytes);
    return *hash.finish();
}

}  // namespace pellix::testing
