/*
 * Checks which URLs count as the CurseForge CDN and how downloads from it treat redirects and the
 * API key. One local HTTPS server answers for the three CDN hosts and a second for an unrelated
 * host; both note the host and key of each request in one shared list. Most tests set the key, run
 * artifacts through the harness, then compare the outcome with what the servers saw. The last test
 * calls the CDN request function directly, to watch what reaches the sink.
 */
#include "net/curseforge_cdn.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download_test_support.h"
#include "net/curseforge_key.h"
#include "net/download_engine.h"
#include "net/shared_clients.h"

using pellix::core::Checksum;
using pellix::net::DownloadArtifact;
using pellix::net::is_trusted_curseforge_cdn;
using pellix::net::kCurseForgeKeyVariable;
using pellix::net::Url;
using pellix::testing::DownloadHarness;
using pellix::testing::RequestLog;
using pellix::testing::sha256_hex;
using pellix::testing::TestHttpsServer;

namespace {

// The order matters: the /hop route walks this list and wraps round, so the host sequences
// expected by the tests follow from it.
const std::vector<std::string> kCdnHosts = {"edge.forgecdn.net", "mediafilez.forgecdn.net",
                                            "media.forgecdn.net"};

// The backend's environment table of one test: only the key variable, unset until a test sets it.
class KeyVariable {
  public:
    // The lock lets a lookup from another thread overlap with a test that changes the value.
    void set(const std::string& value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }
    void unset() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }
    // Returns a copy made under the lock; a name other than the key variable reads as unset.
    std::optional<std::string> get(std::string_view name) const {
        std::lock_guard lock(mutex_);
        return name == kCurseForgeKeyVariable ? value_ : std::nullopt;
    }

  private:
    // Mutable so that the const lookup can lock it.
    mutable std::mutex mutex_;
    std::optional<std::string> value_;
};

// One request as a server saw it: the host it was sent to and its "x-api-key" ("<none>" without).
struct SeenRequest {
    std::string host;
    std::string key;
    // Lets EXPECT_EQ compare whole vectors of requests, order included.
    bool operator==(const SeenRequest&) const = default;
};

TEST(CurseForgeCdn, TrustsOnlyHttpsOnPort443ToTheCdnHosts) {
    struct Case {
        std::string_view url;
        bool trusted;
    };
    // Host case is ignored and an explicit 443 equals the default port. Another port, plain http,
    // user info, the bare parent domain and a longer name that merely begins with a CDN host are
    // all refused.
    for (const auto [url, trusted] : std::vector<Case>{
             {"https://edge.forgecdn.net/files/1/2/a.jar", true},
             {"https://mediafilez.forgecdn.net/files/a.jar", true},
             {"https://media.forgecdn.net/files/a.jar", true},
             {"https://EDGE.ForgeCDN.net/files/a.jar", true},
             {"https://edge.forgecdn.net:443/files/a.jar", true},
             {"https://edge.forgecdn.net:8443/files/a.jar", false},
             {"http://edge.forgecdn.net/files/a.jar", false},
             {"https://user@edge.forgecdn.net/files/a.jar", false},
             {"https://user:pw@edge.forgecdn.net/files/a.jar", false},
             {"https://forgecdn.net/files/a.jar", false},
             {"https://edge.forgecdn.net.example.com/a.jar", false},
             {"https://cdn.modrinth.com/data/a.jar", false},
         }) {
        EXPECT_EQ(is_trusted_curseforge_cdn(Url::parse(url).value()), trusted) << url;
    }
}

class CurseForgeCdnTest : public ::testing::Test {
  protected:
    CurseForgeCdnTest() {
        auto& http = cdn.server();
        // An idle kept-alive connection is dropped after one second, so it does not occupy the
        // server for long.
        http.set_keep_alive_timeout(1);
        // The handlers run after this constructor has returned, so they hold copies of this lambda
        // rather than references to a local.
        auto record = [this](const httplib::Request& req) {
            log.record(req.path);
            seen(req);
        };
        http.Get(R"(/files/(.+))", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The capture is the part of the path after /files/, so /files/missing gives a 404 and
            // other names give the body.
            if (req.matches[1] == "missing") {
                res.status = 404;
                return;
            }
            res.set_content(body, "application/java-archive");
        });
        // /hop/<n> redirects n more times, to the next CDN host each time, then serves the file.
        http.Get(R"(/hop/(\d+))", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            const int left = std::stoi(req.matches[1]);
            // The Host header tells which of the three names the client used, since one server
            // answers for all of them.
            const std::string host = req.get_header_value("Host");
            std::size_t index = 0;
            while (index < kCdnHosts.size() && kCdnHosts[index] != host)
                ++index;
            // From edge (index 0) the next host is index 1, mediafilez; from media (index 2) it is
            // (2 + 1) % 3 = 0, edge again.
            const std::string next = kCdnHosts[(index + 1) % kCdnHosts.size()];
            if (left == 0)
                res.set_content(body, "application/java-archive");
            else
                res.set_redirect("https://" + next + "/hop/" + std::to_string(left - 1), 302);
        });
        // An empty target yields a 302 without a Location header; otherwise the answer is a 301,
        // so both status codes occur in the tests.
        auto redirect = [this, record](std::string path, std::string target) {
            cdn.server().Get(path, [record, target](const httplib::Request& req, httplib::Response& res) {
                record(req);
                if (target.empty())
                    res.status = 302;
                else
                    res.set_redirect(target, 301);
            });
        };
        redirect("/away", "https://files.example.com/file");
        redirect("/port", "https://edge.forgecdn.net:8443/files/a.jar");
        redirect("/plain", "http://edge.forgecdn.net/files/a.jar");
        redirect("/nolocation", "");
        redirect("/relative", "/files/a.jar");
        cdn.start();

        other.server().Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
            other_log.record(req.path);
            seen(req);
            res.set_content(body, "application/java-archive");
        });
        other.start();
    }

    // Size and checksum come from the same body the servers send, so a complete download matches
    // the artifact. The target name lets one test fetch several files.
    DownloadArtifact cdn_artifact(const std::string& path, const std::string& target = "mod.jar") {
        return {body.size(), "https://edge.forgecdn.net" + path, harness.downloads / target,
                Checksum{sha256_hex(body), "sha256"}};
    }

    // Handlers can run on several server threads at once, hence the lock around the shared list.
    void seen(const httplib::Request& req) {
        std::lock_guard lock(keys_lock);
        keys.push_back({req.get_header_value("Host"),
                        req.has_header("x-api-key") ? req.get_header_value("x-api-key") : "<none>"});
    }
    // Hands out a copy taken under the lock, which a test can sort or compare while the servers
    // are still running.
    std::vector<SeenRequest> sent() {
        std::lock_guard lock(keys_lock);
        return keys;
    }

    // Gives the harness a fresh cancel flag, so the state left by one run does not reach the next
    // run in the same test.
    void reset() { harness.operation.cancel = pellix::core::CancelFlag(); }

    // Members are destroyed in reverse order: first the harness, which holds pointers to the
    // servers, then the servers, and last the key, body and logs that their handlers use. Keep
    // this declaration order.
    KeyVariable key;
    std::string body = pellix::testing::pattern_bytes(20'000, 11);
    RequestLog log;
    RequestLog other_log;
    std::mutex keys_lock;
    std::vector<SeenRequest> keys;
    TestHttpsServer cdn{kCdnHosts};
    TestHttpsServer other{{"files.example.com"}};
    // The lambda reads the key at each lookup, so a test may set it after the harness has been
    // built.
    DownloadHarness harness{{&cdn, &other}, [this](std::string_view name) { return key.get(name); }};
};

TEST_F(CurseForgeCdnTest, MissingOrBlankKeyEndsTheManifestWithoutARequest) {
    // The cases are an unset variable, one with only spaces and a tab, and two bytes that cannot
    // occur in valid UTF-8. All three end with the same error.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("   \t "),
          std::optional<std::string>("\xff\xfe")}) {
        reset();
        if (value)
            key.set(*value);
        else
            key.unset();
        auto result = harness.run({cdn_artifact("/files/a.jar")});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "provider_not_configured");
        EXPECT_EQ(result.error().message, "CurseForge download service is not configured");
    }
    // The total covers all three runs, so none of them sent the CDN a request.
    EXPECT_EQ(log.total(), 0);

    // Without the key, files from elsewhere still download.
    reset();
    key.unset();
    ASSERT_TRUE(
        harness
            .run({DownloadArtifact{body.size(), "https://files.example.com/file",
                                   harness.downloads / "other.jar", Checksum{sha256_hex(body), "sha256"}}})
            .has_value());
    EXPECT_EQ(other_log.count("/file"), 1);
}

TEST_F(CurseForgeCdnTest, KeyWithAControlCharacterIsRefused) {
    // These values hold a line feed, a DEL and a carriage return. They get a different error from
    // a missing key, and again no request goes out.
    for (const std::string value : {"abc\ndef", "abc\x7f", "a\rb"}) {
        reset();
        key.set(value);
        auto result = harness.run({cdn_artifact("/files/a.jar")});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "provider_credentials");
        EXPECT_EQ(result.error().message, "Invalid CurseForge credential");
    }
    EXPECT_EQ(log.total(), 0);
}

TEST_F(CurseForgeCdnTest, ThreeRedirectsBetweenCdnHostsCarryTheTrimmedKeyOnlyToTheFirstOrigin) {
    // The outer spaces are trimmed but the tab inside stays, so a tab within the key is accepted,
    // unlike the control characters above.
    key.set("  cf-key\twith-tab  ");
    ASSERT_TRUE(harness.run({cdn_artifact("/hop/3")}).has_value());
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "mod.jar"), body);
    // The four requests are /hop/3, /hop/2, /hop/1 and /hop/0, the last of which serves the file.
    EXPECT_EQ(log.total(), 4);
    // Once the chain has left the first origin, the key stays behind, also when it comes back.
    EXPECT_EQ(sent(), (std::vector<SeenRequest>{{"edge.forgecdn.net", "cf-key\twith-tab"},
                                                {"mediafilez.forgecdn.net", "<none>"},
                                                {"media.forgecdn.net", "<none>"},
                                                {"edge.forgecdn.net", "<none>"}}));
}

TEST_F(CurseForgeCdnTest, TheKeyNeverReachesAnotherHost) {
    key.set("k");
    const DownloadArtifact elsewhere{body.size(), "https://files.example.com/file",
                                     harness.downloads / "b.jar", Checksum{sha256_hex(body), "sha256"}};
    ASSERT_TRUE(harness.run({cdn_artifact("/hop/1"), elsewhere}).has_value());
    std::vector<SeenRequest> requests = sent();
    // The two downloads may overlap, so the order of arrival is not fixed. The three hosts differ,
    // and sorting by host gives one definite sequence.
    std::ranges::sort(requests, {}, &SeenRequest::host);
    EXPECT_EQ(requests, (std::vector<SeenRequest>{{"edge.forgecdn.net", "k"},
                                                  {"files.example.com", "<none>"},
                                                  {"mediafilez.forgecdn.net", "<none>"}}));
}

TEST_F(CurseForgeCdnTest, FourthRedirectIsTooManyAndIsRetried) {
    key.set("k");
    auto result = harness.run({cdn_artifact("/hop/4")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "download");
    EXPECT_EQ(result.error().message, "Too many publisher redirects");
    // Each attempt asks for /hop/4, /hop/3, /hop/2 and /hop/1. The answer to /hop/1 is the fourth
    // redirect, so /hop/0 is never requested and the total is 12.
    EXPECT_EQ(log.total(), 3 * 4) << "three attempts of four requests each";
    EXPECT_FALSE(std::filesystem::exists(harness.downloads / "mod.jar"));
}

TEST_F(CurseForgeCdnTest, RedirectsOutsideTheCdnAreRefusedAndRetried) {
    key.set("k");
    struct Case {
        std::string path;
        std::string message;
    };
    // The first three targets differ from the CDN in host, port and scheme. The last answer has no
    // target at all and gets its own message.
    for (const auto& [path, message] : std::vector<Case>{{"/away", "Untrusted publisher redirect rejected"},
                                                         {"/port", "Untrusted publisher redirect rejected"},
                                                         {"/plain", "Untrusted publisher redirect rejected"},
                                                         {"/nolocation", "Publisher redirect missing"}}) {
        reset();
        auto result = harness.run({cdn_artifact(path)});
        ASSERT_FALSE(result.has_value()) << path;
        EXPECT_EQ(result.error().code, "download") << path;
        EXPECT_EQ(result.error().message, message) << path;
        // A refused redirect counts as a failed attempt, and the starting path is requested three
        // times in all.
        EXPECT_EQ(log.count(path), 3) << path;
    }
    EXPECT_EQ(other_log.total(), 0) << "the key never left the CDN";
    // /port and /plain both point to this path, so a followed redirect that reached the CDN server
    // would be counted here.
    EXPECT_EQ(log.count("/files/a.jar"), 0);
    EXPECT_TRUE(harness.partial_files().empty());
}

TEST_F(CurseForgeCdnTest, RelativeLocationIsResolvedAgainstTheCurrentUrlAndKeepsTheKey) {
    key.set("k");
    ASSERT_TRUE(harness.run({cdn_artifact("/relative")}).has_value());
    // The target /files/a.jar has no scheme or host, so it is fetched from edge, the host that
    // sent the redirect.
    EXPECT_EQ(log.count("/files/a.jar"), 1);
    // The same origin: the key goes with the redirect.
    EXPECT_EQ(sent(), (std::vector<SeenRequest>{{"edge.forgecdn.net", "k"}, {"edge.forgecdn.net", "k"}}));
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "mod.jar"), body);
}

TEST_F(CurseForgeCdnTest, FinalStatusIsJudgedByTheEngine) {
    key.set("k");
    auto result = harness.run({cdn_artifact("/files/missing")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "http_404");
    // A 404 ends the download after one request, whereas the refused redirects above are tried
    // three times.
    EXPECT_EQ(log.count("/files/missing"), 1);
}

TEST_F(CurseForgeCdnTest, RedirectAnswersNeverReachTheSink) {
    key.set("k");
    // Records each status and all the bytes it is given. It accepts any head, so a redirect passed
    // on by mistake would show up in heads.
    struct Sink final : pellix::net::ResponseSink {
        std::vector<int> heads;
        std::string bytes;
        pellix::core::Result<bool> on_head(const pellix::net::ResponseHead& head) override {
            heads.push_back(head.status);
            return true;
        }
        pellix::core::Result<void> on_chunk(std::span<const char> chunk) override {
            bytes.append(chunk.data(), chunk.size());
            return {};
        }
    } sink;
    // The chain starts at media with /hop/2, goes on to edge with /hop/1 and ends at mediafilez
    // with /hop/0. The returned head therefore carries the final URL, not the requested one.
    auto head = pellix::net::curseforge_cdn_request(*harness.backend,
                                                    Url::parse("https://media.forgecdn.net/hop/2").value(),
                                                    sink, pellix::core::CancelFlag());
    ASSERT_TRUE(head.has_value()) << head.error().message;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->url.host(), "mediafilez.forgecdn.net");
    // Two 302 answers came before this 200, and neither may appear in the list.
    EXPECT_EQ(sink.heads, std::vector<int>{200});
    EXPECT_EQ(sink.bytes, body);
}

}  // namespace
