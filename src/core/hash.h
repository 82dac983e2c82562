#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/runtime.h"
#include "platform/unique_fd.h"

namespace pellix::core {

struct DigestState;

// An incremental digest over bytes as they arrive, with "sha1", "sha256" or "sha512". Any other
// algorithm, or a failure of the digest library, makes finish() fail with "Hash computation failed".
class StreamHash {
  public:
    explicit StreamHash(std::string_view algorithm);
    StreamHash(StreamHash&&) noexcept;
    StreamHash& operator=(StreamHash&&) noexcept;
    ~StreamHash();

    void update(std::span<const char> bytes);
    // The digest as lower-case hex; the hash is spent afterwards.
    Result<std::string> finish();

  private:
    std::unique_ptr<DigestState> state_;
    bool ok_ = false;
};

// A publisher checksum: the digest as hexadecimal text (either case) and its algorithm name.
struct Checksum {
    std::string hex;
    std::string algorithm;
};

// Digest of an open file from its current position to its end, as lower-case hex. Algorithms:
// "sha1", "sha256", "sha512" exactly. The cancel flag is looked at before every 128 KiB read.
Result<std::string> hash_file(int fd, std::string_view algorithm, const CancelFlag* cancel = nullptr);

// hash_file on a path opened through the confined file operations.
Result<std::string> hash_file_safe(const std::filesystem::path& path, std::string_view algorithm,
                                   const CancelFlag* cancel = nullptr);

std::string hex_encode_digest(std::span<const std::uint8_t, 32> digest);

// The SHA-256 of `bytes` as lower-case hex.
std::string sha256_hex(std::string_view bytes);

// Refuses a checksum of the wrong length for its algorithm or with a non-hex character
// (code "checksum").
Result<void> parse_checksum(std::string_view hex, std::string_view algorithm);

// True when the file at `path` is known to be the expected one: a checksum is given, the declared
// size (when given) matches, and the digest matches ignoring case. A missing file is just false.
Result<bool> file_matches_checksum(Runtime& runtime, const std::filesystem::path& path,
                                   std::optional<std::uint64_t> size, const std::optional<Checksum>& checksum,
                                   const CancelFlag& cancel);

// Hashes a just-written file from its start on the blocking pool; the handle is consumed.
std::future<Result<std::string>> hash_partial_download(Runtime& runtime, platform::UniqueFd file,
                                                       std::string algorithm, CancelFlag cancel);

}  // namespace pellix::core
