#include "net/verify_files.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download_test_support.h"
#include "support/temp_dir.h"

using pellix::core::CancelFlag;
using pellix::net::kMaxReceipts;
using pellix::net::Receipt;
using pellix::net::verify_file_list;
using pellix::testing::sha256_hex;
using pellix::testing::TempDir;

namespace {

class VerifyFilesTest : public ::testing::Test {
  protected:
    // A real file under `relative` in the folder and its receipt.
    Receipt file(const std::string& relative, const std::string& content) {
        return {dir.write(relative, content).string(), content.size(), sha256_hex(content)};
    }

    bool verify(const std::vector<Receipt>& receipts, const std::vector<std::filesystem::path>& roots) {
        auto answer = verify_file_list(receipts, roots, cancel);
        EXPECT_TRUE(answer.has_value()) << answer.error().message;
        return answer.value_or(false);
    }

    TempDir dir;
    std::filesystem::path cache = dir / "cache";
    std::filesystem::path instance = dir / "instance";
    CancelFlag cancel;
};

TEST_F(VerifyFilesTest, MatchingFilesInEitherRootVerify) {
    const auto library = file("cache/libraries/a.jar", "library bytes");
    const auto native = file("instance/natives/b.so", "native bytes");
    EXPECT_TRUE(verify({library, native}, {cache, instance}));

    auto upper = library;
    for (auto& c : upper.sha256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify({upper}, {cache})) << "the stored digest is compared without regard to case";

    auto trailing_root = cache.string() + "/";
    EXPECT_TRUE(verify({library}, {trailing_root}));
}

TEST_F(VerifyFilesTest, AnyMismatchAnswersFalse) {
    const auto good = file("cache/good.jar", "good");
    const auto replaced = file("cache/replaced.jar", "same content");
    std::filesystem::remove(replaced.path);
    std::filesystem::create_symlink(good.path, replaced.path);
    auto link_receipt = replaced;
    link_receipt.size = good.size;
    link_receipt.sha256 = good.sha256;

    auto shorter = file("cache/short.jar", "twelve bytes");
    shorter.size += 1;
    auto different = file("cache/diff.jar", "abcd");
    different.sha256 = sha256_hex("abce");
    auto malformed = good;
    malformed.sha256 = good.sha256.substr(1);
    auto not_hex = good;
    not_hex.sha256[0] = 'g';
    const Receipt missing{(cache / "missing.jar").string(), 1, sha256_hex("x")};
    const Receipt root_itself{cache.string(), 0, sha256_hex("")};
    const Receipt outside{file("elsewhere/x.jar", "x").path, 1, sha256_hex("x")};
    const Receipt climbing{(cache / "../elsewhere/x.jar").string(), 1, sha256_hex("x")};

    struct Case {
        std::string name;
        Receipt receipt;
    };
    for (const auto& [name, receipt] : std::vector<Case>{{"link to an identical file", link_receipt},
                                                         {"one byte shorter than recorded", shorter},
                                                         {"different digest", different},
                                                         {"digest of the wrong length", malformed},
                                                         {"digest that is not hex", not_hex},
                                                         {"missing file", missing},
                                                         {"the root itself", root_itself},
                                                         {"outside every root", outside},
                                                         {"climbing out of the root", climbing}}) {
        EXPECT_FALSE(verify({good, receipt}, {cache, instance})) << name;
    }
    EXPECT_TRUE(verify({good}, {cache, instance}));
}

TEST_F(VerifyFilesTest, ListsOutsideTheBoundsAnswerFalseWithoutTouchingTheDisk) {
    const auto good = file("cache/good.jar", "good");
    EXPECT_FALSE(verify({}, {cache}));
    EXPECT_FALSE(verify({good}, {}));
    EXPECT_FALSE(verify(std::vector<Receipt>(kMaxReceipts + 1, good), {cache}));
}

TEST_F(VerifyFilesTest, CancelWhileHashingIsAnError) {
    const auto good = file("cache/good.jar", "good");
    cancel.set();
    auto answer = verify_file_list({good}, {cache}, cancel);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "cancelled");

    // A size mismatch is found before any hashing, so it still answers.
    auto wrong_size = good;
    wrong_size.size = 99;
    auto quick = verify_file_list({wrong_size}, {cache}, cancel);
    ASSERT_TRUE(quick.has_value());
    EXPECT_FALSE(*quick);
}

}  // namespace
