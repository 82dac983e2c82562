#include "providers/curseforge/curseforge_api.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "curseforge_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CannedAnswer;
using pellix::testing::CurseForgeBackend;
using pellix::testing::kProxyOrigin;
namespace cf = pellix::providers::curseforge;
namespace core = pellix::core;

constexpr std::string_view kDirect = "PELLIX_CURSEFORGE_DIRECT_API";
constexpr std::string_view kProxyUrl = "PELLIX_CURSEFORGE_PROXY_URL";
constexpr std::string_view kKey = "PELLIX_CURSEFORGE_API_KEY";

TEST(CurseForgeEndpoint, FollowsTheEnvironmentTable) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> direct;
        std::optional<std::string_view> proxy_url;
        bool builtin;
        std::optional<std::string_view> chosen;
    };
    constexpr std::string_view kOther = "https://other.pellix.test/";
    const std::array<Case, 22> cases{{
        {"nothing set, no built-in proxy", {}, {}, false, {}},
        {"built-in proxy", {}, {}, true, kProxyOrigin},
        {"direct forced", "true", {}, true, {}},
        {"direct in capitals", "TRUE", {}, true, kProxyOrigin},
        {"direct with a leading space", " true", {}, true, kProxyOrigin},
        {"direct as 1", "1", {}, true, kProxyOrigin},
        {"direct beats a proxy url", "true", kOther, true, {}},
        {"blank proxy url keeps the built-in", {}, " \t ", true, kProxyOrigin},
        {"blank proxy url without built-in", {}, "  ", false, {}},
        {"proxy url replaces the built-in", {}, kOther, true, kOther},
        {"proxy url trimmed", {}, "  https://other.pellix.test/\n", false, kOther},
        {"proxy url without the final slash", {}, "https://other.pellix.test", false, kOther},
        {"proxy url not valid UTF-8 keeps the built-in",
         {},
         "https://other.pellix.test/\xff",
         true,
         kProxyOrigin},
        {"http", {}, "http://other.pellix.test/", true, {}},
        {"path below the root", {}, "https://other.pellix.test/api/", true, {}},
        {"query", {}, "https://other.pellix.test/?a=1", true, {}},
        {"fragment", {}, "https://other.pellix.test/#top", true, {}},
        {"credentials", {}, "https://user:pass@other.pellix.test/", true, {}},
        {"port 8443", {}, "https://other.pellix.test:8443/", true, {}},
        {"private address", {}, "https://10.1.2.3/", true, {}},
        {"local host", {}, "https://printer.local/", true, {}},
        {"not a URL", {}, "proxy please", true, {}},
    }};
    CurseForgeBackend fixture;
    for (const Case& c : cases) {
        fixture.environment.unset(std::string(kDirect));
        fixture.environment.unset(std::string(kProxyUrl));
        if (c.direct) fixture.environment.set(std::string(kDirect), std::string(*c.direct));
        if (c.proxy_url) fixture.environment.set(std::string(kProxyUrl), std::string(*c.proxy_url));
        fixture.endpoints.curseforge_proxy = c.builtin ? std::string(kProxyOrigin) : std::string();
        const auto chosen = cf::curseforge_proxy_endpoint(*fixture.backend, fixture.endpoints);
        ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.name;
        if (chosen) {
            EXPECT_EQ(chosen->text(), *c.chosen) << c.name;
        }
    }
}

TEST(CurseForgeEndpoint, AnUnusableProxyUrlFallsBackToTheDirectApiAndItsKey) {
    CurseForgeBackend fixture;
    fixture.endpoints.curseforge_proxy = std::string(kProxyOrigin);
    fixture.environment.set(std::string(kProxyUrl), "https://cf-proxy.pellix.test:8443/");
    fixture.api.set("/v1/mods/12", json{{"data", {{"id", 12}}}});

    const auto refused = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/12");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "provider_not_configured");
    EXPECT_EQ(refused.error().message, "CurseForge is not connected in this build of Pellix");
    EXPECT_EQ(fixture.api.count() + fixture.proxy.count(), 0u);

    fixture.environment.set(std::string(kKey), "key-1");
    const auto answered = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/12");
    ASSERT_TRUE(answered) << answered.error().message;
    EXPECT_EQ((*answered)["data"]["id"], 12);
    ASSERT_EQ(fixture.api.count(), 1u);
    EXPECT_EQ(fixture.api.requests()[0].api_key, "key-1");
    EXPECT_EQ(fixture.proxy.count(), 0u);
}

TEST(CurseForgeRequest, BuildsTheVersionedPathAndTheFormEncodedQuery) {
    const auto base = pellix::net::Url::parse("https://cf-proxy.pellix.test/").value();
    EXPECT_EQ(cf::curseforge_request_url(base, "mods/12/files", {{"index", "0"}, {"pageSize", "50"}}).text(),
              "https://cf-proxy.pellix.test/v1/mods/12/files?index=0&pageSize=50");
    EXPECT_EQ(cf::curseforge_request_url(base, "mods/search", {{"searchFilter", "iron chests & co"}}).text(),
              "https://cf-proxy.pellix.test/v1/mods/search?searchFilter=iron+chests+%26+co");
    EXPECT_EQ(cf::curseforge_request_url(base, "../mods/./a b?#/x", {}).text(),
              "https://cf-proxy.pellix.test/v1/mods/a%20b%3F%23/x");

    CurseForgeBackend fixture;
    fixture.endpoints.curseforge_proxy = std::string(kProxyOrigin);
    fixture.environment.set(std::string(kKey), "never-sent-to-a-proxy");
    fixture.proxy.set("/v1/mods/12/files", json{{"data", json::array()}});
    ASSERT_TRUE(cf::curseforge_request(*fixture.backend, fixture.access(), "mods/12/files",
                                       {{"index", "0"}, {"pageSize", "50"}}));
    ASSERT_EQ(fixture.proxy.count(), 1u);
    EXPECT_EQ(fixture.proxy.requests()[0].path, "/v1/mods/12/files");
    EXPECT_EQ(fixture.proxy.requests()[0].query, "index=0&pageSize=50");
    EXPECT_EQ(fixture.proxy.requests()[0].api_key, std::nullopt);
}

TEST(CurseForgeRequest, SendsTheTrimmedKeyAndRefusesControlBytes) {
    struct Case {
        std::string_view key;
        std::optional<std::string_view> sent;  // none: refused before any request
        std::string_view code;
    };
    const std::array<Case, 6> cases{{
        {"  abc-123 \n", "abc-123", ""},
        {"ab\tcd", "ab\tcd", ""},
        {"ab\ncd", {}, "provider_credentials"},
        {"ab\x7f", {}, "provider_credentials"},
        {" \t ", {}, "provider_not_configured"},
        {"ab\xff", {}, "provider_not_configured"},
    }};
    CurseForgeBackend fixture;
    fixture.api.set("/v1/mods/1", json{{"data", json::object()}});
    for (const Case& c : cases) {
        fixture.api.clear();
        fixture.environment.set(std::string(kKey), std::string(c.key));
        const auto answer = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/1");
        if (c.sent) {
            ASSERT_TRUE(answer) << c.key << ": " << answer.error().message;
            ASSERT_EQ(fixture.api.count(), 1u);
            EXPECT_EQ(fixture.api.requests()[0].api_key, *c.sent);
        } else {
            ASSERT_FALSE(answer) << c.key;
            EXPECT_EQ(answer.error().code, c.code) << c.key;
            EXPECT_EQ(fixture.api.count(), 0u) << c.key;
        }
    }
    fixture.environment.set(std::string(kKey), "ab\ncd");
    EXPECT_EQ(cf::curseforge_request(*fixture.backend, fixture.access(), "mods/1").error().message,
              "The CurseForge API key has an invalid format");
}

TEST(CurseForgeRequest, MapsStatusesDirectlyAndThroughTheProxy) {
    struct Case {
        int status;
        bool proxy;
        std::string_view code;
        std::string_view message;
        bool retryable;
    };
    constexpr std::string_view kGone = "This CurseForge project or file is no longer available.";
    constexpr std::string_view kLimit = "CurseForge request limit reached. Wait before trying again.";
    constexpr std::string_view kDown = "CurseForge is unavailable. Try again later.";
    constexpr std::string_view kProxyDown = "CurseForge service is temporarily unavailable";
    const std::array<Case, 14> cases{{
        {401, false, "provider_credentials",
         "CurseForge rejected the API key. Check your official API credential.", false},
        {403, false, "provider_unauthorized",
         "This API key is not authorized for the requested CurseForge resource.", false},
        {404, false, "provider_unavailable", kGone, false},
        {429, false, "provider_rate_limit", kLimit, true},
        {503, false, "provider_unavailable", kDown, true},
        {302, false, "provider_unavailable", kDown, false},
        {418, false, "provider_unavailable", kDown, false},
        {401, true, "provider_unavailable", kProxyDown, false},
        {403, true, "provider_unavailable", kProxyDown, false},
        {404, true, "provider_unavailable", kGone, false},
        {429, true, "provider_rate_limit", kLimit, true},
        {500, true, "provider_unavailable", kDown, true},
        {599, true, "provider_unavailable", kDown, true},
        {302, true, "provider_unavailable", kDown, false},
    }};
    CurseForgeBackend fixture;
    fixture.environment.set(std::string(kKey), "key");
    for (const Case& c : cases) {
        fixture.environment.unset(std::string(kProxyUrl));
        if (c.proxy) fixture.environment.set(std::string(kProxyUrl), std::string(kProxyOrigin));
        auto& service = c.proxy ? fixture.proxy : fixture.api;
        service.set_raw("/v1/mods/5", CannedAnswer{c.status, R"({"error":"no"})"});
        service.clear();
        const auto answer = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/5");
        const std::string label = std::to_string(c.status) + (c.proxy ? " proxy" : " direct");
        EXPECT_EQ(service.count(), 1u) << label;
        ASSERT_FALSE(answer) << label;
        EXPECT_EQ(answer.error().code, c.code) << label;
        EXPECT_EQ(answer.error().stage, c.code) << label;
        EXPECT_EQ(answer.error().message, c.message) << label;
        EXPECT_EQ(answer.error().retryable, c.retryable) << label;
    }
}

TEST(CurseForgeRequest, TransportFailuresAndBadBodiesHaveTheirOwnErrors) {
    CurseForgeBackend fixture;
    // A proxy whose name resolves to loopback is refused by the address check, as any unreachable
    // service would be; the client's own text is not passed on.
    fixture.network->answer("down.pellix.test", {pellix::testing::loopback(fixture.proxy.server().port())});
    fixture.environment.set(std::string(kProxyUrl), "https://down.pellix.test/");
    const auto unreachable = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/1");
    ASSERT_FALSE(unreachable);
    EXPECT_EQ(unreachable.error().code, "network");
    EXPECT_EQ(unreachable.error().message, "Could not reach the CurseForge service");
    EXPECT_TRUE(unreachable.error().retryable);

    fixture.environment.set(std::string(kProxyUrl), std::string(kProxyOrigin));
    fixture.proxy.set_raw("/v1/mods/1", CannedAnswer{200, "<html>not json</html>", "text/html"});
    const auto garbled = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/1");
    ASSERT_FALSE(garbled);
    EXPECT_EQ(garbled.error().code, "metadata");

    fixture.proxy.set_raw("/v1/mods/1", CannedAnswer{200, "[" + std::string(17 * 1024 * 1024, ' ') + "]"});
    const auto huge = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/1");
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code, "metadata_limit");

    pellix::providers::ProviderAccess cancelled = fixture.access();
    cancelled.cancel = core::CancelFlag();
    cancelled.cancel->set();
    EXPECT_EQ(cf::curseforge_request(*fixture.backend, cancelled, "mods/1").error().code, "cancelled");
}

TEST(CurseForgeFileDownload, TakesTheLinkTheFirstSha1AndTheLength) {
    const auto ok = cf::curseforge_file_download(
        json::parse(R"({"downloadUrl":"https://edge.forgecdn.net/files/1/2/a.jar","fileLength":1234,
            "hashes":[{"algo":2,"value":"md5"},{"algo":1,"value":"aa"},{"algo":1,"value":"bb"}]})"),
        "/tmp/target/a.jar");
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->url, "https://edge.forgecdn.net/files/1/2/a.jar");
    EXPECT_EQ(ok->size, 1234u);
    EXPECT_EQ(ok->target, std::filesystem::path("/tmp/target/a.jar"));
    ASSERT_TRUE(ok->checksum);
    EXPECT_EQ(ok->checksum->hex, "aa");
    EXPECT_EQ(ok->checksum->algorithm, "sha1");

    const auto unsized = cf::curseforge_file_download(
        json::parse(
            R"({"downloadUrl":"https://x.example/a","fileLength":-4,"hashes":[{"algo":1,"value":"aa"}]})"),
        "a");
    ASSERT_TRUE(unsized);
    EXPECT_EQ(unsized->size, std::nullopt);

    struct Case {
        std::string_view record;
        std::string_view code;
    };
    const std::array<Case, 7> refused{{
        {R"({"downloadUrl":null,"hashes":[{"algo":1,"value":"aa"}]})", "manual_download_required"},
        {R"({"downloadUrl":"","hashes":[{"algo":1,"value":"aa"}]})", "manual_download_required"},
        {R"({"hashes":[{"algo":1,"value":"aa"}]})", "manual_download_required"},
        {R"({"downloadUrl":"https://x.example/a","hashes":[{"algo":2,"value":"aa"}]})", "checksum"},
        {R"({"downloadUrl":"https://x.example/a","hashes":[{"algo":1,"value":7},{"algo":1,"value":"aa"}]})",
         "checksum"},
        {R"({"downloadUrl":"https://x.example/a","hashes":[{"algo":1.0,"value":"aa"}]})", "checksum"},
        {R"({"downloadUrl":"https://x.example/a","hashes":{"algo":1,"value":"aa"}})", "checksum"},
    }};
    for (const Case& c : refused) {
        const auto answer = cf::curseforge_file_download(json::parse(c.record), "a");
        ASSERT_FALSE(answer) << c.record;
        EXPECT_EQ(answer.error().code, c.code) << c.record;
    }
    EXPECT_EQ(
        cf::curseforge_file_download(json::parse(R"({"downloadUrl":null})"), "a").error().message,
        "The author does not allow API downloads for this file; no mirror or guessed CDN URL will be used");
    EXPECT_EQ(cf::curseforge_file_download(json::parse(R"({"downloadUrl":"https://x.example/a"})"), "a")
                  .error()
                  .message,
              "CurseForge file has no supported publisher SHA-1");
}

json healthy() {
    return json{{"service", "pellix-curseforge"}, {"protocol", 2}, {"ready", true}, {"api", "reachable"}};
}

TEST(CurseForgeHealth, AsksTheProxyAndReusesItsAnswerForThirtySeconds) {
    CurseForgeBackend fixture;
    fixture.endpoints.curseforge_proxy = std::string(kProxyOrigin);
    fixture.proxy.set("/health", healthy());

    EXPECT_TRUE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    ASSERT_EQ(fixture.proxy.count(), 1u);
    EXPECT_EQ(fixture.proxy.requests()[0].query, "check=api");
    EXPECT_EQ(fixture.proxy.requests()[0].api_key, std::nullopt);

    fixture.proxy.set("/health", healthy(), 503);
    fixture.clock.advance(std::chrono::seconds(29));
    EXPECT_TRUE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    EXPECT_EQ(fixture.proxy.count(), 1u);

    fixture.clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    EXPECT_EQ(fixture.proxy.count(), 2u);
    // A failed probe is reused as well.
    fixture.proxy.set("/health", healthy());
    fixture.clock.advance(std::chrono::seconds(10));
    EXPECT_FALSE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    EXPECT_EQ(fixture.proxy.count(), 2u);
}

TEST(CurseForgeHealth, OnlyTheExactAnswerCountsAsHealthy) {
    struct Case {
        std::string_view name;
        CannedAnswer answer;
    };
    json wrong_protocol = healthy();
    wrong_protocol["protocol"] = 2.0;
    json text_protocol = healthy();
    text_protocol["protocol"] = "2";
    json not_ready = healthy();
    not_ready["ready"] = "true";
    json other_service = healthy();
    other_service["service"] = "curseforge";
    json unreachable = healthy();
    unreachable["api"] = "down";
    json missing = healthy();
    missing.erase("api");
    const std::array<Case, 10> cases{{
        {"protocol 2.0", {200, wrong_protocol.dump()}},
        {"protocol as text", {200, text_protocol.dump()}},
        {"ready as text", {200, not_ready.dump()}},
        {"another service", {200, other_service.dump()}},
        {"api not reachable", {200, unreachable.dump()}},
        {"api missing", {200, missing.dump()}},
        {"an array", {200, "[]"}},
        {"text/plain", {200, healthy().dump(), "text/plain"}},
        {"status 500", {500, healthy().dump()}},
        {"not JSON", {200, "{"}},
    }};
    for (const Case& c : cases) {
        CurseForgeBackend fixture;
        fixture.endpoints.curseforge_proxy = std::string(kProxyOrigin);
        fixture.proxy.set_raw("/health", c.answer);
        EXPECT_FALSE(cf::curseforge_usable(*fixture.backend, fixture.endpoints)) << c.name;
    }
    CurseForgeBackend fixture;
    fixture.endpoints.curseforge_proxy = std::string(kProxyOrigin);
    fixture.proxy.set_raw("/health", CannedAnswer{200, healthy().dump(), "application/json; charset=utf-8"});
    EXPECT_TRUE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
}

TEST(CurseForgeHealth, WithoutAProxyAKeyMakesCurseForgeUsable) {
    CurseForgeBackend fixture;
    EXPECT_FALSE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    fixture.environment.set(std::string(kKey), "   ");
    EXPECT_FALSE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    fixture.environment.set(std::string(kKey), " key ");
    EXPECT_TRUE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    // Forcing the direct API skips the proxy even when one is built in.
    fixture.endpoints.curseforge_proxy = std::string(kProxyOrigin);
    fixture.environment.set(std::string(kDirect), "true");
    EXPECT_TRUE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    EXPECT_EQ(fixture.proxy.count(), 0u);
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CurseForgeKey, NeverAppearsInAnErrorAnEventALogLineOrAFile) {
    constexpr std::string_view kSecret = "cfk-SECRET-7f3a9c";
    CurseForgeBackend fixture;
    fixture.environment.set(std::string(kKey), "  " + std::string(kSecret) + "  ");
    fixture.api.set("/v1/mods/1", json{{"data", {{"id", 1}}}});
    for (const int status : {401, 403, 429, 500})
        fixture.api.set_raw("/v1/mods/" + std::to_string(status), CannedAnswer{status, "{}"});

    std::string seen;
    ::testing::internal::CaptureStderr();
    for (const std::string_view path : {"mods/1", "mods/401", "mods/403", "mods/429", "mods/500"}) {
        const auto answer = cf::curseforge_request(*fixture.backend, fixture.access(), path);
        if (!answer)
            seen += core::debug_backend_error(answer.error()) + core::serialize_backend_error(answer.error());
    }
    fixture.environment.set(std::string(kKey), std::string(kSecret) + "\r\n" + std::string(kSecret));
    const auto malformed = cf::curseforge_request(*fixture.backend, fixture.access(), "mods/1");
    ASSERT_FALSE(malformed);
    seen += core::debug_backend_error(malformed.error());
    EXPECT_TRUE(cf::curseforge_usable(*fixture.backend, fixture.endpoints));
    seen += ::testing::internal::GetCapturedStderr();

    for (const auto& event : fixture.events.events())
        seen += event.name + event.payload;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture.dir.path()))
        if (entry.is_regular_file()) seen += read_all(entry.path());

    // The key did reach the service, so the search below looks at output of real keyed requests.
    ASSERT_GE(fixture.api.count(), 5u);
    EXPECT_EQ(fixture.api.requests()[0].api_key, kSecret);
    EXPECT_EQ(seen.find(kSecret), std::string::npos) << seen;
}

}  // namespace
