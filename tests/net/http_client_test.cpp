/*
 * Runs the HTTP clients against a loopback HTTPS server reached through a test network that
 * decides what each host name resolves to. The fixture registers the routes, starts the server,
 * maps its names and builds the clients; each test then sends requests, mostly through
 * fetch_metadata_json, and checks the error code, the message and sometimes what the server saw.
 * Refusals are told apart by where they happen: in the URL check, the name lookup, the connection
 * check, the TLS handshake or while the body is read. The last two tests need no server and cover
 * error mapping and header validation.
 */
#include "net/http_client.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/version.h"
#include "net/http_body.h"
#include "net/shared_clients.h"
#include "support/test_network.h"

using namespace std::chrono_literals;
using pellix::core::BackendError;
using pellix::core::CancelFlag;
using pellix::net::build_http_clients;
using pellix::net::fetch_metadata_json;
using pellix::net::http_client_builder;
using pellix::net::HttpCause;
using pellix::net::HttpCauseKind;
using pellix::net::HttpClients;
using pellix::net::HttpFailure;
using pellix::net::HttpHeader;
using pellix::net::HttpRequest;
using pellix::net::kJsonBodyLimit;
using pellix::net::kNonPublicConnectMessage;
using pellix::net::kNonPublicDnsMessage;
using pellix::net::map_http_error;
using pellix::net::read_body_limited;
using pellix::net::Url;
using pellix::testing::loopback;
using pellix::testing::TestCertificateAuthority;
using pellix::testing::TestHttpsServer;
using pellix::testing::TestNetwork;

namespace {

// Sets only the URL; a test that needs headers adds them to the returned request.
HttpRequest get(std::string_view url) {
    HttpRequest request;
    request.url = Url::parse(url).value();
    return request;
}

// Formats an error as "code: message" for assertion output; it searches for nothing.
std::string contains_text(const BackendError& error) {
    return error.code + ": " + error.message;
}

// A JSON string body of exactly `size` bytes.
void stream_json_string(httplib::Response& res, std::size_t size,
                        std::shared_ptr<std::atomic<std::size_t>> sent) {
    // Chunked transfer announces no length, so the client can notice an oversized body only by
    // counting the bytes as they arrive.
    res.set_chunked_content_provider(
        "application/json", [size, sent](std::size_t offset, httplib::DataSink& sink) {
            // httplib calls the provider again with the offset advanced by what was written, until
            // done() ends the body.
            if (offset >= size) {
                sink.done();
                return true;
            }
            // Pieces are at most 64 KiB: a size of 100000 goes out as 65536 bytes and then 34464.
            const std::size_t n = std::min<std::size_t>(64 * 1024, size - offset);
            std::string piece(n, 'a');
            // The quotes replace the first and last byte, so they count towards the size and the
            // decoded string is two characters shorter. The size must be at least 2 for the body
            // to be valid JSON.
            if (offset == 0) piece.front() = '"';
            if (offset + n == size) piece.back() = '"';
            // A failed write means the client has hung up. Returning false ends the response, and
            // only written pieces are added to the counter, so it shows how far the server got.
            if (!sink.write(piece.data(), piece.size())) return false;
            sent->fetch_add(n);
            return true;
        });
}

// Gives each test its own server, network and clients, so connection counts and refused addresses
// start from nothing. Member order matters because destruction runs in reverse.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& http = server.server();
        // Idle connections are dropped after one second, which keeps a server thread from waiting
        // long for a next request that never comes.
        http.set_keep_alive_timeout(1);
        http.Get("/meta.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ok":true})", "application/json");
        });
        http.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::json seen = {{"user_agent", req.get_header_value("User-Agent")},
                                   {"accept", req.get_header_value("Accept")},
                                   {"authorization", req.get_header_value("Authorization")},
                                   {"host", req.get_header_value("Host")}};
            res.set_content(seen.dump(), "application/json");
        });
        // /hop/N redirects N times, alternating between two mapped names, then answers.
        http.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // For /hop/4 the chain is api /hop/3, cdn /hop/2, api /hop/1, cdn /hop/0: four
            // redirects, then the answer.
            const int left = std::stoi(req.matches[1]);
            if (left == 0) return res.set_content(R"({"arrived":true})", "application/json");
            const char* host = left % 2 == 0 ? "api.example.test" : "cdn.example.test";
            res.set_redirect("https://" + std::string(host) + "/hop/" + std::to_string(left - 1), 302);
        });
        // Redirects to whatever the target parameter holds, so a test picks the destination in its
        // own URL.
        http.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.get_param_value("target"), 302);
        });
        http.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content(R"({"error":"nope"})", "application/json");
        });
        http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the response until TearDown sets the flag, or for ten seconds at most. The
            // wait gives up the mutex, which is what lets TearDown take it.
            std::unique_lock lock(slow_mutex);
            slow_cv.wait_for(lock, 10s, [this] { return released; });
            res.set_content("{}", "application/json");
        });
        http.Get(R"(/stream/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            stream_json_string(res, std::stoull(req.matches[1]), sent);
        });
        http.Get(R"(/declared/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // Unlike /stream, this route announces its length up front, so an oversized body can
            // be refused from the headers alone. The counter shows how much was sent anyway.
            res.set_content_provider(std::stoull(req.matches[1]), "application/json",
                                     [sent = sent](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                         const std::string piece(std::min<std::size_t>(length, 64 * 1024),
                                                                 ' ');
                                         if (!sink.write(piece.data(), piece.size())) return false;
                                         sent->fetch_add(piece.size());
                                         return true;
                                     });
        });
        // The routes are registered before the server runs, because httplib does not lock its
        // handler lists against requests being served.
        server.start();
        network->map(server);
        auto built = build_http_clients(network);
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // clients without checking it.
        ASSERT_TRUE(built.has_value()) << built.error().message;
        clients.emplace(std::move(*built));
    }

    // Runs before the members are destroyed and wakes any handler still held in /slow; otherwise
    // stopping the server could wait for the rest of its ten seconds.
    void TearDown() override {
        {
            // The flag changes under the mutex so that a handler cannot test it, miss the
            // notification and then go to sleep.
            std::lock_guard lock(slow_mutex);
            released = true;
        }
        slow_cv.notify_all();
    }

    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    // Shared ownership lets the response providers hold the counter for as long as they run.
    std::shared_ptr<std::atomic<std::size_t>> sent = std::make_shared<std::atomic<std::size_t>>(0);
    std::mutex slow_mutex;
    std::condition_variable slow_cv;
    bool released = false;
    // Declared after the mutex, the condition variable and the flag, so it is destroyed before
    // them and its /slow handler never outlives what it waits on.
    TestHttpsServer server{{"api.example.test", "cdn.example.test"}};
    std::optional<HttpClients> clients;  // declared last: its connections close before the server stops
};

TEST_F(HttpClientTest, FetchesMetadataFromAMappedNameOverVerifiedTls) {
    auto value = fetch_metadata_json(*clients, "https://api.example.test/meta.json");
    ASSERT_TRUE(value.has_value()) << contains_text(value.error());
    EXPECT_EQ(*value, nlohmann::json({{"ok", true}}));
    EXPECT_TRUE(network->refused().empty());
}

TEST_F(HttpClientTest, ProxyVariablesInTheEnvironmentAreIgnored) {
    // A proxy on a loopback port where nothing listens: used, it would fail every request.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::setenv(name, "http://127.0.0.1:9", 1);
    // The clients were built in SetUp, before these variables were set, so this covers a lookup
    // made at request time.
    auto value = fetch_metadata_json(*clients, "https://api.example.test/meta.json");
    // Cleared before the assertions: a failing ASSERT returns at once and would leave the
    // variables set for later tests in the same process.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    ASSERT_TRUE(value.has_value()) << contains_text(value.error());
    EXPECT_TRUE(network->refused().empty());
}

TEST_F(HttpClientTest, EachClientSendsItsUserAgentAndAcceptsAnything) {
    auto seen = fetch_metadata_json(*clients, "https://api.example.test/echo");
    ASSERT_TRUE(seen.has_value()) << contains_text(seen.error());
    const std::string agent = "Pellix/" + std::string(pellix::core::kVersion);
    EXPECT_EQ(seen->at("user_agent"), agent + " (https://github.com/pellix-launcher/pellix)");
    EXPECT_EQ(seen->at("accept"), "*/*");
    EXPECT_EQ(seen->at("host"), "api.example.test");

    // These two clients send the bare agent, while the request through fetch_metadata_json above
    // also carries the project address.
    for (const auto* client : {&clients->api_client, &clients->transfer_client}) {
        auto response = pellix::net::read_json_response(*client, get("https://api.example.test/echo"));
        ASSERT_TRUE(response.has_value()) << contains_text(response.error());
        EXPECT_EQ(response->value.at("user_agent"), agent);
    }
}

TEST_F(HttpClientTest, RefusesAServerWhoseCertificateNamesAnotherHost) {
    TestHttpsServer other({"other.example.test"});
    other.server().Get("/meta.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    other.start();
    // The name leads to a server whose certificate covers only other.example.test. It is issued
    // the same way as the fixture's accepted one, so the host name is the only thing left to fail.
    network->map("mirror.example.test", other.port());
    auto result = fetch_metadata_json(*clients, "https://mirror.example.test/meta.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "network") << result.error().message;
}

TEST_F(HttpClientTest, RefusesAServerSignedByAnUntrustedAuthority) {
    const auto stranger = TestCertificateAuthority::make_untrusted();
    // The reverse of the previous test: the certificate names the right host, but its issuer is
    // not one the clients trust.
    TestHttpsServer other({"mirror.example.test"}, stranger);
    other.server().Get("/meta.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    other.start();
    network->map(other);
    auto result = fetch_metadata_json(*clients, "https://mirror.example.test/meta.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "network") << result.error().message;
}

TEST_F(HttpClientTest, FollowsFourRedirectsAcrossHostsAndRefusesTheFifth) {
    auto four = fetch_metadata_json(*clients, "https://api.example.test/hop/4");
    ASSERT_TRUE(four.has_value()) << contains_text(four.error());
    EXPECT_EQ(four->at("arrived"), true);

    // One redirect more than the chain that just succeeded, which pins the limit at exactly four.
    auto five = fetch_metadata_json(*clients, "https://api.example.test/hop/5");
    ASSERT_FALSE(five.has_value());
    EXPECT_EQ(five.error().code, "network");
    EXPECT_NE(five.error().message.find("Too many download redirects"), std::string::npos)
        << five.error().message;
}

TEST_F(HttpClientTest, RefusesRedirectsToPlainHttpAndToPrivateAddresses) {
    // The targets cover a downgrade to HTTP, a private IPv4 literal, IPv4 loopback written as a
    // mapped IPv6 address, and a local host name.
    for (const char* target : {"http://api.example.test/meta.json", "https://10.0.0.1/meta.json",
                               "https://[::ffff:127.0.0.1]/meta.json", "https://localhost/meta.json"}) {
        auto result =
            fetch_metadata_json(*clients, std::string("https://api.example.test/to?target=") + target);
        ASSERT_FALSE(result.has_value()) << target;
        EXPECT_EQ(result.error().code, "network") << target;
        EXPECT_NE(result.error().message.find("Unsafe download redirect"), std::string::npos)
            << result.error().message;
    }
    // Nothing reached the connection check, so the redirects were refused on their URLs alone.
    EXPECT_TRUE(network->refused().empty());
}

TEST_F(HttpClientTest, RefusesARedirectToANameThatResolvesToAPrivateAddress) {
    // The URL itself looks public and passes the redirect check; only the lookup reveals the
    // loopback address. It points at the running server, so a missed refusal would show up as a
    // second connection.
    network->answer("intranet.example.test", {loopback(server.port())});
    auto result = fetch_metadata_json(
        *clients, "https://api.example.test/to?target=https://intranet.example.test/meta.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "network");
    EXPECT_NE(result.error().message.find(kNonPublicDnsMessage), std::string::npos) << result.error().message;
    EXPECT_EQ(server.connections(), 1);  // only the first request reached a server
}

TEST_F(HttpClientTest, RefusesANameWithAPrivateAnswerBeforeConnecting) {
    network->answer("intranet.example.test", {loopback(server.port())});
    auto result = fetch_metadata_json(*clients, "https://intranet.example.test/meta.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "network");
    EXPECT_NE(result.error().message.find(kNonPublicDnsMessage), std::string::npos) << result.error().message;
    // Zero connections shows that the refusal came from the lookup and not from a failed request.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpClientTest, TheConnectionCheckRefusesAPrivateAddressTheResolverLetThrough) {
    // A server no name is mapped to, so its loopback address is no mapped answer.
    TestHttpsServer hidden({"sneaky.example.test"});
    hidden.start();
    // Hands the address over without the lookup's own check, leaving the check at connect time as
    // the only barrier.
    network->answer_unjudged("sneaky.example.test", {loopback(hidden.port())});
    auto result = fetch_metadata_json(*clients, "https://sneaky.example.test/meta.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "network");
    EXPECT_NE(result.error().message.find(kNonPublicConnectMessage), std::string::npos)
        << result.error().message;
    EXPECT_EQ(hidden.connections(), 0);
    // The ASSERT guards front(), which is undefined on an empty vector.
    ASSERT_FALSE(network->refused().empty());
    EXPECT_EQ(network->refused().front(), loopback(hidden.port()));
}

TEST_F(HttpClientTest, OneClientServesManyThreadsAtOnce) {
    std::atomic<int> fetched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                // Half of the 32 requests follow two redirects and half are answered directly, so
                // the threads mix hosts and chain lengths on the one shared client.
                const char* path =
                    (t + i) % 2 ? "https://api.example.test/hop/2" : "https://cdn.example.test/meta.json";
                if (fetch_metadata_json(*clients, path).has_value()) fetched.fetch_add(1);
            }
        });
    }
    // Joining comes first because the threads use fetched by reference and the total is final only
    // once they have ended.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(fetched.load(), 32);
}

TEST_F(HttpClientTest, ClientsWithoutRedirectsHandTheRedirectToTheCaller) {
    auto response =
        read_body_limited(clients->api_client,
                          get("https://api.example.test/to?target=https://cdn.example.test/meta.json"), 4096);
    ASSERT_TRUE(response.has_value()) << contains_text(response.error());
    // The 302 comes back as a successful result with its location header intact, and the reported
    // URL is still the one requested.
    EXPECT_EQ(response->head.status, 302);
    EXPECT_EQ(response->head.header("location"), "https://cdn.example.test/meta.json");
    EXPECT_EQ(response->head.url.text(),
              "https://api.example.test/to?target=https://cdn.example.test/meta.json");
}

TEST_F(HttpClientTest, CredentialsAreKeptOnTheSameOriginAndDroppedForAnother) {
    // Sends a credential to a redirecting URL and returns the Authorization value the final server
    // received. httplib gives an empty string for a header that is absent, so "" means it was
    // dropped.
    auto echo_after_redirect = [&](const char* target) {
        auto request = get(std::string("https://api.example.test/to?target=") + target);
        request.headers.push_back({"Authorization", "Bearer abc.def", true});
        auto response = pellix::net::read_json_response(clients->public_client, request);
        EXPECT_TRUE(response.has_value());
        // "?" differs from both expected values, so a failed request cannot pass for a dropped
        // credential.
        return response ? response->value.at("authorization").get<std::string>() : std::string("?");
    };
    EXPECT_EQ(echo_after_redirect("https://api.example.test/echo"), "Bearer abc.def");
    // Both names lead to the same server and port, so the differing host name alone makes this
    // another origin.
    EXPECT_EQ(echo_after_redirect("https://cdn.example.test/echo"), "");
}

TEST_F(HttpClientTest, ErrorStatusesBecomeHttpCodesAndOnlyServerTroubleIsRetryable) {
    struct Case {
        int status;
        bool retryable;
    };
    // Two statuses from each class: the 5xx ones may be retried, the 4xx ones may not.
    for (auto [status, retryable] : {Case{503, true}, Case{404, false}, Case{500, true}, Case{403, false}}) {
        auto result =
            fetch_metadata_json(*clients, "https://api.example.test/status/" + std::to_string(status));
        ASSERT_FALSE(result.has_value()) << status;
        EXPECT_EQ(result.error().code, "http_" + std::to_string(status));
        EXPECT_EQ(result.error().message, "Metadata request failed");
        EXPECT_EQ(result.error().retryable, retryable) << status;
    }
}

TEST_F(HttpClientTest, ARequestThatOutlastsItsTimeLimitIsATimeout) {
    // The fixture's clients are not used here; this one gets a 300 ms limit against a handler that
    // would hold the response for ten seconds.
    auto client = http_client_builder(network).user_agent("t").timeout(300ms).build();
    ASSERT_TRUE(client.has_value());
    const auto started = std::chrono::steady_clock::now();
    auto result = read_body_limited(*client, get("https://api.example.test/slow"), 1024);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "timeout") << result.error().message;
    EXPECT_TRUE(result.error().retryable);
    // Staying under five seconds shows that the time limit ended the request, not the handler's
    // own ten-second wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpClientTest, ASetCancelFlagEndsARunningRequest) {
    CancelFlag cancel;
    // The thread captures a copy of the flag, so this also depends on copies sharing one state:
    // setting the copy must stop the request that was given the original.
    std::thread setter([cancel] {
        std::this_thread::sleep_for(100ms);
        cancel.set();
    });
    const auto started = std::chrono::steady_clock::now();
    auto result = fetch_metadata_json(*clients, "https://api.example.test/slow", cancel);
    // Joined before any ASSERT, since returning early with a joinable std::thread would terminate
    // the process.
    setter.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpClientTest, AcceptsAStreamedBodyOfExactlySixteenMebibytes) {
    auto value =
        fetch_metadata_json(*clients, "https://api.example.test/stream/" + std::to_string(kJsonBodyLimit));
    ASSERT_TRUE(value.has_value()) << contains_text(value.error());
    // The two quotes count towards the limit but not towards the string: 16777216 bytes on the
    // wire give 16777214 characters.
    EXPECT_EQ(value->get_ref<const std::string&>().size(), kJsonBodyLimit - 2);
}

TEST_F(HttpClientTest, StopsReadingAStreamedBodyOnceItPassesTheLimit) {
    auto over = fetch_metadata_json(*clients,
                                    "https://api.example.test/stream/" + std::to_string(kJsonBodyLimit + 1));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().code, "metadata_limit");

    // A body four times the limit is cut off near the limit, not read to its end.
    sent->store(0);
    auto huge = fetch_metadata_json(*clients,
                                    "https://api.example.test/stream/" + std::to_string(4 * kJsonBodyLimit));
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().code, "metadata_limit");
    // The server may still be writing when the client gives up, so it gets a moment to notice
    // before the counter is read.
    std::this_thread::sleep_for(200ms);
    // The counter holds bytes the server wrote, including those still in socket buffers, so the
    // bound is 32 MiB and not the 16 MiB limit itself. Reading to the end would have given 64 MiB.
    EXPECT_LT(sent->load(), 2 * kJsonBodyLimit);
}

TEST_F(HttpClientTest, RefusesADeclaredLengthOverTheLimitBeforeReadingTheBody) {
    auto result = fetch_metadata_json(
        *clients, "https://api.example.test/declared/" + std::to_string(kJsonBodyLimit + 1));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "metadata_limit");
    EXPECT_EQ(result.error().message, "Response exceeds the supported metadata size");
    std::this_thread::sleep_for(200ms);
    // The body is one byte over the limit, so a count below the limit shows that it was not sent
    // in full.
    EXPECT_LT(sent->load(), kJsonBodyLimit);
}

TEST_F(HttpClientTest, MetadataUrlsAreCheckedBeforeAnyRequest) {
    EXPECT_EQ(fetch_metadata_json(*clients, "not a url").error().message, "Invalid metadata URL");
    EXPECT_EQ(fetch_metadata_json(*clients, "http://api.example.test/meta.json").error().code, "unsafe_url");
    EXPECT_EQ(fetch_metadata_json(*clients, "https://127.0.0.1/meta.json").error().message,
              "Local and internal network destinations are not allowed");
    // All three URLs were rejected before a connection was opened, including the loopback literal.
    EXPECT_EQ(server.connections(), 0);
}

TEST(MapHttpError, ATimeoutAnywhereInTheChainIsATimeout) {
    HttpFailure failure{
        "error sending request for https://a.example/: boom",
        {HttpCause{HttpCauseKind::other, "outer"}, HttpCause{HttpCauseKind::timeout, "inner"}}};
    EXPECT_EQ(map_http_error(failure).code, "timeout");
    // With the inner timeout gone the same failure maps to the general network code, so the
    // timeout above came from the cause and not from the description.
    failure.causes.back().kind = HttpCauseKind::other;
    const auto error = map_http_error(failure);
    EXPECT_EQ(error.code, "network");
    EXPECT_EQ(error.stage, "network");
    EXPECT_EQ(error.message, failure.description);
    EXPECT_TRUE(error.retryable);
}

TEST(HttpClientBuilder, RefusesHeadersThatCouldSmuggleLines) {
    // The line break in the value would end the header and begin a second one. default_header
    // returns the builder, so the error appears only from build().
    auto bad = http_client_builder(std::make_shared<TestNetwork>())
                   .default_header(HttpHeader{"X-Test", "a\r\nInjected: yes"})
                   .build();
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(map_http_error(bad.error()).code, "network");
}

}  // namespace
