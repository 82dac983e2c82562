/*
 * Exercises hashing of an open descriptor, of a path and of a partial download handed over with
 * its ownership, plus checksum parsing and the comparison of a file with an expected size and
 * digest. Expected digests come from fixed vectors for empty input and "abc", or from OpenSSL's
 * one-shot functions run over the same bytes. Files live in a TempDir local to the test, while
 * pipes serve where a read has to wait or a seek has to fail. Results hold either a value or an
 * error, and the tests pin down the error's code and, in places, its text.
 */
#include "core/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "support/temp_dir.h"

using namespace std::chrono_literals;
using pellix::core::CancelFlag;
using pellix::core::Checksum;
using pellix::core::file_matches_checksum;
using pellix::core::hash_file;
using pellix::core::hash_file_safe;
using pellix::core::hash_partial_download;
using pellix::core::hex_encode_digest;
using pellix::core::parse_checksum;
using pellix::core::Runtime;
using pellix::platform::UniqueFd;
using pellix::testing::TempDir;

namespace {

// The boundary the test sizes are built around, 128 KiB. It is also twice the default capacity of
// a Linux pipe, which the mid-file cancellation test depends on.
constexpr std::size_t kBlock = 131072;

// Uses EXPECT because ASSERT needs a function that returns void. A failed open is therefore
// recorded, but the caller still gets the empty handle and carries on.
UniqueFd open_read(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd) << path;
    return fd;
}

std::string lower_hex(const unsigned char* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        // High nibble first: 0xAB gives index 10, 'a', then index 11, 'b'.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

// The digest of `bytes` from OpenSSL's one-shot functions, independent of the streaming code.
std::string one_shot(std::string_view algorithm, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Sized for the longest of the three digests, so the 20 bytes of SHA-1 and the 32 of SHA-256
    // fit as well.
    unsigned char digest[SHA512_DIGEST_LENGTH];
    if (algorithm == "sha1") return lower_hex(SHA1(data, bytes.size(), digest), SHA_DIGEST_LENGTH);
    if (algorithm == "sha256") return lower_hex(SHA256(data, bytes.size(), digest), SHA256_DIGEST_LENGTH);
    // Any name other than the two above ends up here, so callers must pass one of the three
    // supported names; a typing error would yield a SHA-512 digest, not a failure.
    return lower_hex(SHA512(data, bytes.size(), digest), SHA512_DIGEST_LENGTH);
}

// Fills the buffer so that blocks differ from one another. The factor 131 alone would repeat every
// 256 bytes; the i / 251 term shifts the pattern. Byte 0 is 7, while byte 131072 is (0 + 522 + 7)
// & 0xff = 17, so hashing the first block twice or skipping one changes the digest.
std::string patterned_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251 + 7) & 0xff);
    return bytes;
}

void write_all(int fd, std::string_view bytes) {
    // A write may take fewer bytes than offered, above all on a pipe, so the loop drops what was
    // taken and offers the rest. Empty input writes nothing.
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        // Ends this function alone; the caller keeps running after the recorded failure.
        ASSERT_GT(put, 0);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Seeking by 0 from the current place reports the offset without moving it. A result of 0 on a
// freshly opened file shows that nothing was consumed through that descriptor.
off_t position(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

}  // namespace

TEST(HashFile, GivesTheStandardDigestsOfEmptyInputAndAbc) {
    struct Case {
        std::string_view algorithm;
        std::string_view input;
        std::string_view digest;
    };
    const std::array<Case, 6> cases{{
        {"sha1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"sha256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha512", "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"sha512", "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    }};
    TempDir dir;
    for (const auto& c : cases) {
        // The same file name serves all cases, so a write has to replace the content of the one
        // before it.
        const auto fd = open_read(dir.write("input", c.input));
        const auto digest = hash_file(fd.get(), c.algorithm);
        ASSERT_TRUE(digest) << c.algorithm << " " << digest.error().message;
        EXPECT_EQ(*digest, c.digest) << c.algorithm << " of '" << c.input << "'";
    }
}

TEST(HashFile, FilesAtTheBlockBoundaryMatchOneShotDigests) {
    TempDir dir;
    // Covers one byte short of a block, an exact block, one byte over, and several blocks with a
    // tail: 131071, 131072, 131073 and 393233 bytes. Mistakes with short or final reads show up at
    // these sizes.
    for (const std::size_t size : {kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 17}) {
        const std::string bytes = patterned_bytes(size);
        const auto path = dir.write("block.bin", bytes);
        for (const std::string_view algorithm : {"sha1", "sha256", "sha512"}) {
            // Opened anew for each algorithm because hashing starts at the current position and
            // leaves it moved; a second pass over the same descriptor would see an empty rest.
            const auto fd = open_read(path);
            const auto digest = hash_file(fd.get(), algorithm);
            ASSERT_TRUE(digest) << digest.error().message;
            EXPECT_EQ(*digest, one_shot(algorithm, bytes)) << algorithm << " of " << size << " bytes";
        }
    }
}

TEST(HashFile, ReadsFromTheCurrentPositionAndLeavesTheFileOpen) {
    TempDir dir;
    const auto fd = open_read(dir.write("offset.bin", "xyabc"));
    // Skips "xy", so the bytes left are "abc" and the expected digest is the known one for that
    // text.
    ASSERT_EQ(::lseek(fd.get(), 2, SEEK_SET), 2);
    const auto digest = hash_file(fd.get(), "sha1");
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, "a9993e364706816aba3e25717850c26c9cd0d89d");
    // F_GETFD fails on a closed descriptor, so any other result shows that the caller still owns
    // an open one.
    EXPECT_NE(::fcntl(fd.get(), F_GETFD), -1);
}

TEST(HashFile, RefusesOtherAlgorithmNamesBeforeReading) {
    TempDir dir;
    const auto fd = open_read(dir.write("data.bin", "some bytes"));
    // Names must match exactly: other letter case, a hyphen, a trailing space and the empty name
    // are refused, as are real algorithms outside the supported three.
    for (const std::string_view name : {"SHA1", "Sha256", "md5", "sha384", "sha-256", "sha1 ", ""}) {
        const auto digest = hash_file(fd.get(), name);
        ASSERT_FALSE(digest) << name;
        EXPECT_EQ(digest.error().code, "hash") << name;
        EXPECT_EQ(digest.error().message, "Unsupported hash algorithm") << name;
        // Sharing one descriptor between the names works because a refusal leaves the position at
        // 0.
        EXPECT_EQ(position(fd.get()), 0) << name << " read from the file";
    }
}

TEST(HashFile, SetFlagStopsBeforeTheFirstReadEvenForAnEmptyFile) {
    TempDir dir;
    CancelFlag cancel;
    cancel.set();
    // The empty file catches a check made after a read: such code would meet the end of the file
    // first and return a digest. The position proves something for the second content alone, since
    // reading an empty file leaves it at 0 anyway.
    for (const std::string_view content : {std::string_view{}, std::string_view{"not empty"}}) {
        const auto fd = open_read(dir.write("cancelled.bin", content));
        const auto digest = hash_file(fd.get(), "sha256", &cancel);
        ASSERT_FALSE(digest) << content.size();
        EXPECT_EQ(digest.error().code, "cancelled");
        EXPECT_EQ(digest.error().message, "Operation cancelled");
        EXPECT_EQ(position(fd.get()), 0);
    }
}

// The feeder sets the flag only once the hasher has taken data from the pipe, then offers one more
// byte so that a hasher waiting in read wakes up. It closes the pipe (which would let a hasher that
// ignores the flag finish with a digest) only after hash_file returned or a long time-out.
TEST(HashFile, FlagSetAfterTheFirstBlockStopsMidFile) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    CancelFlag cancel;
    std::promise<void> returned;
    // Taken before the thread starts, because the feeder uses it by reference.
    auto returned_future = returned.get_future();

    std::thread feeder([&] {
        // A default Linux pipe holds 65536 bytes, so these 131072 cannot all be written until the
        // hasher has drained at least half of them.
        write_all(write_end.get(), std::string(kBlock, 'x'));  // completes only as the hasher reads
        cancel.set();
        // Wakes a hasher waiting in read. When the pipe is full, the hasher has data to read and
        // needs no wake-up, so the byte may be dropped rather than block the feeder.
        ::fcntl(write_end.get(), F_SETFL, O_NONBLOCK);
        [[maybe_unused]] const ssize_t woke = ::write(write_end.get(), "y", 1);
        // The limit keeps a hasher that ignores the flag from hanging the test: after ten seconds
        // the pipe closes, the hasher reaches the end of input, and the assertion on the digest
        // fails.
        returned_future.wait_for(10s);
        write_end.reset();
    });
    const auto digest = hash_file(read_end.get(), "sha1", &cancel);
    // Has to come before the join, or the feeder would sit out its whole time-out.
    returned.set_value();
    // The feeder refers to locals of this test, so it must end before any assertion can return
    // from here.
    feeder.join();

    ASSERT_FALSE(digest) << "hashed to the end: " << *digest;
    EXPECT_EQ(digest.error().code, "cancelled");
    EXPECT_EQ(digest.error().message, "Operation cancelled");
}

TEST(HashFile, ReadFailureIsAFilesystemError) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    // Linux lets a folder be opened for reading, but read on it then fails with EISDIR, error 21.
    // That gives a read failure without special devices or permissions.
    const auto fd = open_read(dir / "folder");
    const auto digest = hash_file(fd.get(), "sha256");
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().code, "filesystem");
    EXPECT_NE(digest.error().message.find("(os error 21)"), std::string::npos) << digest.error().message;
}

TEST(HexEncodeDigest, WritesLowerCaseHighNibbleFirst) {
    // Zero bytes must still give two digits each, so 32 of them make 64 characters.
    std::array<std::uint8_t, 32> bytes{};
    EXPECT_EQ(hex_encode_digest(bytes), std::string(64, '0'));

    // The two nibbles differ, so swapped digits would show up as "ba".
    bytes.fill(0xAB);
    std::string ab;
    for (int i = 0; i < 32; ++i)
        ab += "ab";
    EXPECT_EQ(hex_encode_digest(bytes), ab);

    // Runs from 0x01 through 0x09 and 0x11 up to 31 * 8 + 1 = 249, 0xf9. The distinct values
    // expose bytes written in the wrong order, and the first ones a lost leading zero.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 8 + 1);
    EXPECT_EQ(hex_encode_digest(bytes), "0109111921293139414951596169717981899199a1a9b1b9c1c9d1d9e1e9f1f9");
}

TEST(ParseChecksum, AcceptsExactLengthsOfHexInEitherCase) {
    struct Case {
        std::string hex;
        std::string_view algorithm;
        bool ok;
    };
    const std::string sha1_lower = "a9993e364706816aba3e25717850c26c9cd0d89d";
    // Accepted lengths are 40, 64 and 128 digits for sha1, sha256 and sha512. The entries with a
    // 'g' or a space keep the right length, so it is the character that gets them refused, at the
    // start, middle or end. The 96 digits would fit sha384, which fails by its name.
    const std::vector<Case> cases{
        {sha1_lower, "sha1", true},
        {"A9993E364706816ABA3E25717850C26C9CD0D89D", "sha1", true},
        {"0123456789abcdefABCDEF0123456789abcdefAB", "sha1", true},
        {std::string(64, 'F'), "sha256", true},
        {std::string(128, '0'), "sha512", true},
        {sha1_lower + "0", "sha1", false},
        {sha1_lower.substr(1), "sha1", false},
        {"g9993e364706816aba3e25717850c26c9cd0d89d", "sha1", false},
        {"a9993e364706816aba3e25717850c26c9cd0d89g", "sha1", false},
        {"a9993e364706816aba3e2571 850c26c9cd0d89d", "sha1", false},
        {std::string(96, 'a'), "sha384", false},
        {sha1_lower, "SHA1", false},
        {sha1_lower, "sha256", false},
        {std::string(64, 'a'), "sha512", false},
        {"", "sha1", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_checksum(c.hex, c.algorithm);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.algorithm << " " << c.hex;
        // Wrong length, wrong character and unknown algorithm share one error, unlike hash_file,
        // which reports an unknown name under the code "hash".
        if (!parsed) {
            EXPECT_EQ(parsed.error().code, "checksum");
            EXPECT_EQ(parsed.error().message, "Publisher checksum has an invalid format");
        }
    }
}

TEST(HashFileSafe, HashesARegularFile) {
    TempDir dir;
    // One byte over the block size, so the path-based variant is also tested on input beyond a
    // single block.
    const std::string bytes = patterned_bytes(kBlock + 1);
    const auto path = dir.write("lib.jar", bytes);
    const auto digest = hash_file_safe(path, "sha512");
    ASSERT_TRUE(digest) << digest.error().message;
    EXPECT_EQ(*digest, one_shot("sha512", bytes));

    CancelFlag cancel;
    cancel.set();
    const auto cancelled = hash_file_safe(path, "sha1", &cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, "cancelled");
}

TEST(HashFileSafe, RefusesLinksFoldersAndFifosAndReportsMissingFiles) {
    TempDir dir;
    const auto target = dir.write("real.jar", "abc");
    // The link leads to a readable regular file, so following it would succeed; the refusal must
    // come from the link itself.
    std::filesystem::create_symlink(target, dir / "link.jar");
    std::filesystem::create_directory(dir / "folder.jar");
    ASSERT_EQ(::mkfifo((dir / "pipe.jar").c_str(), 0600), 0);

    struct Case {
        std::string_view name;
        std::string_view algorithm;
        std::string_view code;
    };
    const std::array<Case, 6> cases{{
        {"link.jar", "sha1", "permission"},
        {"folder.jar", "sha1", "permission"},
        {"pipe.jar", "sha1", "permission"},  // must not block waiting for a writer
        {"missing.jar", "sha1", "filesystem"},
        {"real.jar", "md5", "hash"},
        {"real.jar", "SHA256", "hash"},
    }};
    // The last two cases name a valid file, which leaves the algorithm as the sole reason to fail.
    for (const auto& c : cases) {
        const auto digest = hash_file_safe(dir / c.name, c.algorithm);
        ASSERT_FALSE(digest) << c.name;
        EXPECT_EQ(digest.error().code, c.code) << c.name << ": " << digest.error().message;
    }
    EXPECT_EQ(hash_file_safe(dir / "link.jar", "sha1").error().message, "Unsafe filesystem path or link");
    EXPECT_EQ(hash_file_safe(dir / "real.jar", "md5").error().message, "Unsupported hash algorithm");
}

TEST(FileMatchesChecksum, TakesOnlyAFileWithTheRightSizeAndDigest) {
    Runtime runtime;
    TempDir dir;
    const std::string bytes = "library bytes";
    const auto path = dir.write("lib.jar", bytes);
    const std::uint64_t size = bytes.size();
    const Checksum sha1{one_shot("sha1", bytes), "sha1"};
    std::string upper = sha1.hex;
    // The digests computed here are lower case, so this form matches only if the comparison
    // ignores case. The cast to unsigned char is needed because toupper is undefined for negative
    // values other than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        std::string_view label;
        std::filesystem::path path;
        std::optional<std::uint64_t> size;
        std::optional<Checksum> checksum;
        bool cancelled;  // a hash under a set flag fails, so `false` here proves no hashing took place
        bool expected;
    };
    // A missing file, a wrong size or an absent checksum is an ordinary "no", not an error. The
    // size mismatch declares 14 bytes for a file of 13, and a matching size without a checksum
    // still does not count as a match.
    const std::vector<Case> cases{
        {"right file", path, size, sha1, false, true},
        {"upper-case expected digest", path, size, Checksum{upper, "sha1"}, false, true},
        {"no declared size", path, std::nullopt, Checksum{one_shot("sha256", bytes), "sha256"}, false, true},
        {"sha512", path, size, Checksum{one_shot("sha512", bytes), "sha512"}, false, true},
        {"other digest", path, size, Checksum{one_shot("sha1", "other"), "sha1"}, false, false},
        {"missing file", dir / "missing.jar", size, sha1, false, false},
        {"missing folder", dir / "nowhere" / "lib.jar", std::nullopt, sha1, false, false},
        {"size mismatch", path, size + 1, sha1, true, false},
        {"no checksum", path, size, std::nullopt, true, false},
        {"no checksum, no size", path, std::nullopt, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        // A new flag per case keeps one that was set from reaching the next.
        CancelFlag cancel;
        if (c.cancelled) cancel.set();
        const auto matches = file_matches_checksum(runtime, c.path, c.size, c.checksum, cancel);
        // Separates "does not match" from "could not tell": the result must hold a value, even
        // where that value is false.
        ASSERT_TRUE(matches) << c.label << ": " << matches.error().code << " " << matches.error().message;
        EXPECT_EQ(*matches, c.expected) << c.label;
    }
}

TEST(FileMatchesChecksum, ReportsMalformedChecksumsLinksAndCancellation) {
    Runtime runtime;
    TempDir dir;
    const std::string bytes = "library bytes";
    const auto path = dir.write("lib.jar", bytes);
    std::filesystem::create_symlink(path, dir / "link.jar");
    const Checksum sha1{one_shot("sha1", bytes), "sha1"};
    CancelFlag idle;
    CancelFlag cancelled;
    cancelled.set();

    struct Case {
        std::string_view label;
        std::filesystem::path path;
        Checksum checksum;
        // A reference, so both flags must outlive the table; they are declared before it for that
        // reason.
        const CancelFlag& cancel;
        std::string_view code;
    };
    // The first case shows the order of checks: a missing file alone would give false, so the
    // "checksum" error means the format is examined before the file's absence is reported. The
    // link gives an error too, rather than counting as a mismatch.
    const std::vector<Case> cases{
        {"malformed checksum, missing file", dir / "missing.jar", Checksum{"abc", "sha1"}, idle, "checksum"},
        {"unknown algorithm", path, Checksum{std::string(96, 'a'), "sha384"}, idle, "checksum"},
        {"link at the target", dir / "link.jar", sha1, idle, "permission"},
        {"cancelled", path, sha1, cancelled, "cancelled"},
    };
    for (const auto& c : cases) {
        // Passes the true size, so that a size mismatch cannot end the call before the condition
        // under test is reached.
        const auto matches = file_matches_checksum(runtime, c.path, bytes.size(), c.checksum, c.cancel);
        ASSERT_FALSE(matches) << c.label << " gave " << *matches;
        EXPECT_EQ(matches.error().code, c.code) << c.label << ": " << matches.error().message;
    }
}

TEST(HashPartialDownload, HashesFromTheStartAndClosesTheHandle) {
    Runtime runtime;
    TempDir dir;
    const std::string bytes = patterned_bytes(kBlock + 5);
    const auto path = dir / "download.part";
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(file);
    // The offset is now 131077, so hashing without going back to the start would yield the digest
    // of empty input.
    write_all(file.get(), bytes);  // leaves the position at the end, as a download does
    // Noted before the move below, after which the handle no longer belongs to this test.
    const int number = file.get();

    // The temporary flag lives until the end of the full expression, which includes the wait in
    // get().
    const auto digest = hash_partial_download(runtime, std::move(file), "sha256", CancelFlag()).get();
    ASSERT_TRUE(digest) << digest.error().message;
    EXPECT_EQ(*digest, one_shot("sha256", bytes));
    // Must run before anything else opens a descriptor, since a new one could take the same number
    // and look like the old one left open.
    EXPECT_EQ(::fcntl(number, F_GETFD), -1) << "the handle was left open";
    // Follows directly because errno keeps its value only until another call changes it.
    EXPECT_EQ(errno, EBADF);
}

TEST(HashPartialDownload, ReportsCancellationAndSeekFailures) {
    Runtime runtime;
    TempDir dir;
    CancelFlag cancelled;
    cancelled.set();
    const auto digest =
        hash_partial_download(runtime, open_read(dir.write("download.part", "abc")), "sha1", cancelled).get();
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().code, "cancelled");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Held open so that the pipe has a writer: code that skipped the seek and read would wait here
    // instead of finding an end of input.
    UniqueFd write_end(fds[1]);
    // A pipe cannot seek, so lseek fails with ESPIPE, error 29 on Linux. Ownership of the read end
    // passes to the call, which is why no local handle keeps it.
    const auto unseekable = hash_partial_download(runtime, UniqueFd(fds[0]), "sha1", CancelFlag()).get();
    ASSERT_FALSE(unseekable);
    EXPECT_EQ(unseekable.error().code, "filesystem");
    EXPECT_NE(unseekable.error().message.find("(os error 29)"), std::string::npos)
        << unseekable.error().message;
}
