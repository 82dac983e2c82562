/*
 * Computes SHA-1, SHA-256 and SHA-512 digests through OpenSSL and compares files on disk with a
 * publisher's checksum. StreamHash holds the digest context and one success flag, so a failure at
 * any step surfaces only in finish(). hash_file feeds it from a descriptor and hash_file_safe
 * opens a path first. file_matches_checksum and hash_partial_download run that work on the
 * runtime's blocking pool, the first waiting for the result and the second handing back a future.
 */
#include "core/hash.h"

#include <array>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>

#include <openssl/evp.h>

#include "core/ascii.h"
#include "core/files.h"
#include "platform/fs.h"

namespace pellix::core {

namespace {

constexpr std::size_t kReadSize = 128 * 1024;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kChecksumFormatText = "Publisher checksum has an invalid format";

struct DigestCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using DigestCtx = std::unique_ptr<EVP_MD_CTX, DigestCtxDeleter>;

// The three algorithms publishers use, by their exact lower-case names.
const EVP_MD* digest_for(std::string_view algorithm) {
    if (algorithm == "sha1") return EVP_sha1();
    if (algorithm == "sha256") return EVP_sha256();
    if (algorithm == "sha512") return EVP_sha512();
    return nullptr;
}

// Two digits per digest byte, so SHA-1's 20 bytes give 40. Zero marks an unknown name. The names
// must stay in step with digest_for, or parse_checksum would refuse an algorithm that can be
// hashed.
std::size_t hex_length_for(std::string_view algorithm) {
    if (algorithm == "sha1") return 40;
    if (algorithm == "sha256") return 64;
    if (algorithm == "sha512") return 128;
    return 0;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xa7 gives index 10, 'a', then index 7, '7'.
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0x0f]);
    }
    return text;
}

// Plain range tests, so the answer depends on neither the locale nor the signedness of char.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

BackendError digest_failure() {
    return BackendError(core::codes::kHash, "Hash computation failed");
}

// The text of whatever a blocking task threw, for the error reported in its place.
std::string task_failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Blocking task failed";
    }
}

}  // namespace

// Kept out of the header so that its users need no OpenSSL include. The context is null when its
// allocation fails, which the StreamHash constructor tests.
struct DigestState {
    DigestCtx ctx{EVP_MD_CTX_new()};
};

StreamHash::StreamHash(std::string_view algorithm) : state_(std::make_unique<DigestState>()) {
    const EVP_MD* md = digest_for(algorithm);
    // The order matters: a null context or an unknown algorithm stops the chain before OpenSSL is
    // called with it.
    ok_ = state_->ctx && md != nullptr && EVP_DigestInit_ex(state_->ctx.get(), md, nullptr) == 1;
}

// Defaulted here because destroying the unique_ptr needs the complete DigestState, which the
// header only declares.
StreamHash::StreamHash(StreamHash&&) noexcept = default;
StreamHash& StreamHash::operator=(StreamHash&&) noexcept = default;
StreamHash::~StreamHash() = default;

void StreamHash::update(std::span<const char> bytes) {
    // Once the flag is false, after a failure or after finish(), further bytes are ignored and
    // OpenSSL is not called again.
    ok_ = ok_ && EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) == 1;
}

Result<std::string> StreamHash::finish() {
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool done = ok_ && EVP_DigestFinal_ex(state_->ctx.get(), digest, &length) == 1;
    // Cleared after the final step has run, so a second finish() returns the error instead of
    // finalising a spent context.
    ok_ = false;
    if (!done) return std::unexpected(digest_failure());
    return hex_encode(std::span<const std::uint8_t>(digest, length));
}

Result<std::string> hash_file(int fd, std::string_view algorithm, const CancelFlag* cancel) {
    // Tested before the descriptor is duplicated or read, so an unknown name gets its own message
    // rather than the general one from finish().
    if (digest_for(algorithm) == nullptr)
        return std::unexpected(BackendError(core::codes::kHash, "Unsupported hash algorithm"));
    StreamHash hash(algorithm);
    // A second descriptor of the caller's open file: it reads from, and moves, the same position.
    const platform::UniqueFd file = PELLIX_TRY(platform::duplicate_descriptor(fd));
    platform::advise_sequential_read(file);

    auto buffer = std::make_unique<char[]>(kReadSize);  // value-initialised: zero-filled
    for (;;) {
        // A null flag means the hash cannot be cancelled. Stopping here leaves the caller's file
        // position after the last chunk read.
        if (cancel != nullptr) PELLIX_TRY(cancel->check());
        const std::size_t got =
            PELLIX_TRY(platform::read_some(file, std::span<char>(buffer.get(), kReadSize)));
        // Zero bytes means the end of the file. Short reads are fine, since only the bytes
        // received are hashed; an empty file yields the digest of empty input.
        if (got == 0) break;
        hash.update(std::span<const char>(buffer.get(), got));
    }
    return hash.finish();
}

Result<std::string> hash_file_safe(const std::filesystem::path& path, std::string_view algorithm,
                                   const CancelFlag* cancel) {
    platform::UniqueFd file = PELLIX_TRY(open_file_checked(path));
    return hash_file(file.get(), algorithm, cancel);
}

// The fixed extent rejects arrays of another length at compile time; 32 bytes give 64 digits.
std::string hex_encode_digest(std::span<const std::uint8_t, 32> digest) {
    return hex_encode(digest);
}

std::string sha256_hex(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    // The function has no error result to return, so a library failure or a length other than 32
    // goes to PELLIX_CHECK.
    PELLIX_CHECK(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
                 length == digest.size());
    return hex_encode(digest);
}

Result<void> parse_checksum(std::string_view hex, std::string_view algorithm) {
    const std::size_t expected = hex_length_for(algorithm);
    // The test for zero is needed on its own: an unknown algorithm with empty text would otherwise
    // pass, both lengths being 0.
    if (expected == 0 || hex.size() != expected)
        return std::unexpected(BackendError(core::codes::kChecksum, kChecksumFormatText));
    for (const char c : hex)
        if (!is_hex_digit(c))
            return std::unexpected(BackendError(core::codes::kChecksum, kChecksumFormatText));
    return {};
}

// Runs up to two pool tasks and holds the calling thread until each is done: a cheap length query,
// then the digest if nothing has ruled the file out. A malformed checksum or a failed hash is an
// error, while a file that cannot be queried or has another size is false.
Result<bool> file_matches_checksum(Runtime& runtime, const std::filesystem::path& path,
                                   std::optional<std::uint64_t> size, const std::optional<Checksum>& checksum,
                                   const CancelFlag& cancel) {
    // Comes before any disk access, so a malformed checksum is reported even when the file is
    // missing.
    if (checksum) PELLIX_TRY(parse_checksum(checksum->hex, checksum->algorithm));

    // The length, following a final link as a plain metadata query does; any failure means the
    // file is simply not taken from disk.
    std::optional<std::uint64_t> length;
    try {
        length = runtime.blocking
                     .spawn([path]() -> std::optional<std::uint64_t> {
                         const auto info = platform::path_info(path, platform::FollowLinks::yes);
                         if (!info) return std::nullopt;
                         return info->size;
                     })
                     .get();
    } catch (...) {
        return false;
    }
    if (!length) return false;

    // A file without a publisher checksum is never taken from disk.
    if (!checksum) return false;
    // Saves reading the whole file: with 1000 bytes declared and 900 on disk, the answer is false
    // without hashing.
    if (size && *size != *length) return false;

    Result<std::string> digest;
    try {
        digest = runtime.blocking
                     .spawn([path, algorithm = checksum->algorithm, cancel] {
                         return hash_file_safe(path, algorithm, &cancel);
                     })
                     .get();
    } catch (...) {
        // Unlike the length query, an exception here becomes an error, because the file was found
        // but its content could not be judged.
        return std::unexpected(BackendError(core::codes::kHash, task_failure_text(std::current_exception())));
    }
    // A file removed since the length query also ends here, as an error and not as false.
    if (!digest) return std::unexpected(std::move(digest).error());
    return core::equal_ignoring_ascii_case(*digest, checksum->hex);
}

std::future<Result<std::string>> hash_partial_download(Runtime& runtime, platform::UniqueFd file,
                                                       std::string algorithm, CancelFlag cancel) {
    return runtime.blocking.spawn(
        [file = std::move(file), algorithm = std::move(algorithm), cancel]() mutable -> Result<std::string> {
            Result<std::string> digest;
            // After writing, the position is normally at the end; hashing from there would cover
            // no bytes and give the digest of empty input.
            if (auto rewound = platform::seek_file(file, 0); !rewound)
                digest = std::unexpected(io_error_to_backend(rewound.error()));
            else
                digest = hash_file(file.get(), algorithm, &cancel);
            // hash_file has already closed its duplicate, so this closes the file before the
            // future delivers the result, not whenever the closure is destroyed.
            file.reset();
            return digest;
        });
}

}  // namespace pellix::core
