#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/image_cache.h"
#include "support/test_images.h"

#include "download_test_support.h"

namespace pellix::net {
namespace {

namespace fs = std::filesystem;
using testing::DownloadHarness;
using testing::kTinyPng;
using testing::RequestLog;
using testing::TestHttpsServer;

template <class T>
std::string error_of(const core::Result<T>& result) {
    return result ? "ok" : result.error().code + ": " + result.error().message;
}

// Serves `bytes` without announcing a length, in pieces of 64 KiB.
void serve_chunked(httplib::Response& res, std::string bytes) {
    auto body = std::make_shared<std::string>(std::move(bytes));
    res.set_chunked_content_provider("image/png", [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
            sink.done();
            return true;
        }
        const std::size_t piece = std::min<std::size_t>(64 * 1024, body->size() - offset);
        return sink.write(body->data() + offset, piece);
    });
}

class ImageCache : public ::testing::Test {
  protected:
    ImageCache() {
        server.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            if (req.path == "/missing.png") {
                res.status = 404;
                res.set_content("not here", "text/plain");
            } else if (req.path == "/empty.png") {
                res.set_content("", "image/png");
            } else if (req.path == "/moved.png") {
                res.status = 302;
                res.set_header("Location", "https://cdn.images.test/skin.png");
            } else if (req.path == "/plain.png") {
                res.status = 302;
                res.set_header("Location", "http://cdn.images.test/skin.png");
            } else if (req.path == "/exact.png") {
                serve_chunked(res, std::string(kImageSizeLimit, 'x'));
            } else if (req.path == "/over.png") {
                serve_chunked(res, std::string(kImageSizeLimit + 1, 'x'));
            } else if (req.path == "/declared.png") {
                // Announces 5 MiB: refused on the head, so the error is not "Image too large".
                res.set_content_provider(5 * 1024 * 1024, "image/png",
                                         [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                             const std::string piece(std::min<std::size_t>(length, 64 * 1024),
                                                                     'x');
                                             return sink.write(piece.data(), piece.size());
                                         });
            } else {
                res.set_content(std::string(kTinyPng), "image/png");
            }
        });
        server.start();
        harness.emplace(std::vector<TestHttpsServer*>{&server});
    }

    core::Result<std::optional<std::string>> cache(std::optional<std::string> field,
                                                   const std::optional<core::CancelFlag>& cancel = {}) {
        PELLIX_TRY(cache_remote_image(*harness->backend, field, cancel));
        return field;
    }

    fs::path icons() const { return harness->dir / "data/cache/icons"; }

    std::vector<std::string> icon_files() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(icons(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path expected_path(const std::string& reference, std::string_view extension) const {
        return icons() / (testing::sha256_hex(reference) + "." + std::string(extension));
    }

    TestHttpsServer server{{"images.test", "cdn.images.test"}};
    RequestLog log;
    std::optional<DownloadHarness> harness;
};

TEST_F(ImageCache, LeavesFieldsWithoutAnHttpsReferenceAlone) {
    const std::array<std::optional<std::string>, 6> fields = {
        std::nullopt,
        std::string(),
        std::string("http://images.test/skin.png"),
        std::string("HTTPS://images.test/skin.png"),
        std::string("/home/player/.local/share/pellix/cache/icons/a.png"),
        std::string("data:image/png;base64,AAAA"),
    };
    for (const auto& field : fields) {
        const auto result = cache(field);
        ASSERT_TRUE(result.has_value()) << error_of(result);
        EXPECT_EQ(*result, field) << field.value_or("<none>");
    }
    EXPECT_EQ(log.total(), 0);
    EXPECT_FALSE(fs::exists(icons()));
}

TEST_F(ImageCache, StoresTheImageOnceAndReusesTheCopy) {
    const std::string reference = "https://images.test/textures/skin.png?v=2";
    const auto first = cache(reference);
    ASSERT_TRUE(first.has_value()) << error_of(first);
    const fs::path stored = expected_path(reference, "png");
    EXPECT_EQ(*first, stored.string());
    EXPECT_EQ(testing::read_file(stored), kTinyPng);
    EXPECT_EQ(icon_files().size(), 1u) << "no temporary file is left";

    const auto second = cache(reference);
    ASSERT_TRUE(second.has_value()) << error_of(second);
    EXPECT_EQ(*second, stored.string());
    EXPECT_EQ(log.count("/textures/skin.png"), 1) << "a cached address is not asked again";
}

TEST_F(ImageCache, NamesTheCopyByTheUrlsExtension) {
    struct Case {
        std::string_view url;
        std::string_view extension;
    };
    for (auto [url, extension] : std::array<Case, 8>{{{"https://images.test/a.JPEG", "jpeg"},
                                                      {"https://images.test/a.jpg", "jpg"},
                                                      {"https://images.test/a.Svg", "svg"},
                                                      {"https://images.test/a.webp?x=b.svg", "webp"},
                                                      {"https://images.test/a.gif", "png"},
                                                      {"https://images.test/texture", "png"},
                                                      {"https://images.test/dir.svg/texture", "png"},
                                                      {"https://images.test", "png"}}}) {
        const auto parsed = Url::parse(url);
        ASSERT_TRUE(parsed.has_value()) << url;
        EXPECT_EQ(image_extension(*parsed), extension) << url;
    }
    const std::string reference = "https://images.test/face.JPEG";
    const auto stored = cache(reference);
    ASSERT_TRUE(stored.has_value()) << error_of(stored);
    EXPECT_EQ(*stored, expected_path(reference, "jpeg").string());
}

TEST_F(ImageCache, FollowsPublicRedirectsAndKeysTheCopyByTheReference) {
    const std::string reference = "https://images.test/moved.png";
    const auto stored = cache(reference);
    ASSERT_TRUE(stored.has_value()) << error_of(stored);
    EXPECT_EQ(*stored, expected_path(reference, "png").string());
    EXPECT_EQ(log.count("/skin.png"), 1);
}

TEST_F(ImageCache, AcceptsExactlyTheSizeLimit) {
    const std::string reference = "https://images.test/exact.png";
    const auto stored = cache(reference);
    ASSERT_TRUE(stored.has_value()) << error_of(stored);
    EXPECT_EQ(fs::file_size(expected_path(reference, "png")), kImageSizeLimit);
}

TEST_F(ImageCache, RefusesBadSourcesAndKeepsTheField) {
    struct Case {
        std::string reference;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"https://[::1", "unsafe_url: Invalid image URL"},
        {"https://images.test:8443/a.png", "unsafe_url: " + std::string(kUnsafeUrlMessage)},
        {"https://user:secret@images.test/a.png", "unsafe_url: " + std::string(kUnsafeUrlMessage)},
        {"https://127.0.0.1/a.png", "unsafe_url: " + std::string(kLocalDestinationMessage)},
        {"https://images.test/over.png", "artwork: Image too large"},
        {"https://images.test/declared.png", "artwork: Invalid image source or size"},
        {"https://images.test/empty.png", "artwork: Image is empty"},
    };
    for (const Case& c : cases) {
        const auto result = cache(c.reference);
        EXPECT_EQ(error_of(result), c.error) << c.reference;
    }
    // Failures from the client carry its own text; the class of failure is what counts here.
    for (const std::string reference : {"https://images.test/missing.png", "https://images.test/plain.png"}) {
        const auto result = cache(reference);
        ASSERT_FALSE(result.has_value()) << reference;
        EXPECT_EQ(result.error().code, "network") << reference << ": " << result.error().message;
    }
    EXPECT_EQ(log.count("/skin.png"), 0) << "the hop to plain http is never taken";
    EXPECT_TRUE(icon_files().empty());

    std::optional<std::string> field = "https://images.test/over.png";
    EXPECT_FALSE(cache_remote_image(*harness->backend, field).has_value());
    EXPECT_EQ(field, "https://images.test/over.png") << "a failure leaves the field as it was";
}

TEST_F(ImageCache, AFailedRenameLeavesNoTemporaryFile) {
    const std::string reference = "https://images.test/skin.png";
    const fs::path target = expected_path(reference, "png");
    fs::create_directories(target);  // a folder in the way of the rename
    const auto result = cache(reference);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(log.count("/skin.png"), 1);
    EXPECT_EQ(icon_files(), std::vector<std::string>{target.filename().string()});
}

TEST_F(ImageCache, ALinkAtTheCachePathIsNotTakenForTheCopy) {
    const std::string reference = "https://images.test/skin.png";
    const fs::path target = expected_path(reference, "png");
    fs::create_directories(icons());
    const fs::path elsewhere = harness->dir.write("elsewhere.png", "not the image");
    fs::create_symlink(elsewhere, target);
    const auto result = cache(reference);
    EXPECT_FALSE(result.has_value()) << "the link is neither used nor replaced";
    EXPECT_EQ(log.count("/skin.png"), 1);
    EXPECT_EQ(testing::read_file(elsewhere), "not the image");
    EXPECT_EQ(icon_files(), std::vector<std::string>{target.filename().string()});
}

TEST_F(ImageCache, ASetCancelFlagEndsTheRequest) {
    core::CancelFlag cancel;
    cancel.set();
    EXPECT_EQ(error_of(cache(std::string("https://images.test/skin.png"), cancel)),
              "cancelled: Operation cancelled");
    EXPECT_TRUE(icon_files().empty());
}

}  // namespace
}  // namespace pellix::net
