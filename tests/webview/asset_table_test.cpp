/*
 * Compares the embedded asset table with the folder of fixture files on disk, then tests how
 * requests are mapped to its entries. AssetTable finds exact keys only; resolve_asset puts the
 * fallbacks on top and adds the bytes and content type. The folder is read while the tests run, so
 * it must still be there and match what was embedded at build time.
 */
#include "webview/asset_table.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pellix::testing {
// The definition has to keep this namespace and signature; a mismatch shows up only when the
// program is linked.
const webview::AssetTable& fixture_assets();
}

namespace {

namespace fs = std::filesystem;
using pellix::testing::fixture_assets;
using pellix::testing::read_file;

const fs::path kFolder = PELLIX_FIXTURE_ASSETS;

TEST(AssetTable, EveryFileOfTheFolderIsEmbeddedByteForByte) {
    std::vector<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(kFolder)) {
        if (!entry.is_regular_file()) continue;
        // generic_string keeps forward slashes on every platform. A file assets/app-Hx1.js under
        // the folder gets the key /assets/app-Hx1.js.
        const std::string key = "/" + fs::relative(entry.path(), kFolder).generic_string();
        keys.push_back(key);
        const auto bytes = fixture_assets().load(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, read_file(entry.path())) << key;
    }
    // Directory iteration has no fixed order, so the expected keys are sorted. The embedded ones
    // are compared as they come, which means the table itself must list its entries in ascending
    // key order.
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> embedded;
    for (const auto& entry : fixture_assets().entries())
        embedded.emplace_back(entry.key);
    EXPECT_EQ(embedded, keys);
    // With an empty or wrong folder both lists could be empty and still agree; the minimum count
    // rules that out.
    EXPECT_GE(keys.size(), 8u);
}

TEST(AssetTable, KeysAreExactAndCaseSensitive) {
    const auto& table = fixture_assets();
    EXPECT_NE(table.find("/index.html"), nullptr);
    EXPECT_NE(table.find("/Logo.png"), nullptr);
    for (const char* key : {"/Index.html", "/logo.png", "index.html", "/index.html/", "/index.htm",
                            "//index.html", "/assets/APP-Hx1.js", ""})
        EXPECT_EQ(table.find(key), nullptr) << key;
}

TEST(AssetTable, RequestPathsFallBackToTheEntryPage) {
    struct Case {
        const char* request;
        const char* served;
    };
    // An exact key wins, then the path with .html added, then its index.html, and last the root
    // page. So /about gives /about.html and /docs gives /docs/index.html. /Index.html reaches
    // /index.html only through the last step, as keys are case sensitive.
    const std::array<Case, 10> cases{{
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/about", "/about.html"},
        {"/about.html", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/assets/app-Hx1.js", "/assets/app-Hx1.js"},
        {"/Index.html", "/index.html"},
        {"/no/such/file.js", "/index.html"},
        {"/nested/deep", "/index.html"},
    }};
    for (const auto& c : cases) {
        const auto served = pellix::webview::resolve_asset(fixture_assets(), c.request);
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->key, c.served) << c.request;
        // substr(1) drops the leading slash. Appending an absolute path with the / operator would
        // discard kFolder and read from the file system root.
        EXPECT_EQ(served->bytes, read_file(kFolder / std::string(c.served).substr(1))) << c.request;
    }
}

TEST(AssetTable, ContentTypeComesFromTheSignatureThenTheExtension) {
    struct Case {
        const char* request;
        const char* type;
    };
    // logo-misnamed.txt is reported as a PNG because its bytes are judged before its extension. A
    // file that neither one identifies gets application/octet-stream.
    for (const auto& c : std::array<Case, 5>{{{"/index.html", "text/html"},
                                              {"/assets/app-Hx1.js", "text/javascript"},
                                              {"/Logo.png", "image/png"},
                                              {"/assets/logo-misnamed.txt", "image/png"},
                                              {"/nested/deep/blob.bin", "application/octet-stream"}}}) {
        const auto served = pellix::webview::resolve_asset(fixture_assets(), c.request);
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->content_type, c.type) << c.request;
    }
    EXPECT_EQ(pellix::webview::content_type_for("/a/b.css", "body{}"), "text/css");
    EXPECT_EQ(pellix::webview::content_type_for("/f.woff2", "wOF2...."), "font/woff2");
}

TEST(AssetTable, AnEmptyTableFindsNothing) {
    const pellix::webview::AssetTable empty({}, {}, {}, nullptr);
    EXPECT_EQ(empty.find("/index.html"), nullptr);
    // The root page is missing too, so even the last fallback ends in an empty result.
    EXPECT_FALSE(pellix::webview::resolve_asset(empty, "/").has_value());
}

}  // namespace
