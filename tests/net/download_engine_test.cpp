/*
 * Runs the download engine against a local HTTPS server and checks what it returns, leaves on
 * disk, counts and reports. The fixture registers routes that serve good files, error statuses,
 * redirects, stalls and broken bodies, and the handlers record requests in one log, so tests can
 * tell a retry from a refusal made before any traffic. A test describes its files with artifact()
 * or served(), runs them through the harness, then compares the error code, the folder, the
 * counters and the log. Handlers run on server threads, so state that changes while they run is
 * atomic or guarded by a lock. A failed run can leave the cancel flag set, so tests that run again
 * after a failed transfer put a fresh flag in first.
 */
#include "net/download_engine.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/operation_context.h"
#include "download_test_support.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

using namespace std::chrono_literals;
using pellix::core::Checksum;
using pellix::net::DownloadArtifact;
using pellix::net::kFreeSpaceReserve;
using pellix::net::kMaxManifestArtifacts;
using pellix::net::kPerFileBudget;
using pellix::net::transfers_in_flight;
using pellix::testing::DownloadHarness;
using pellix::testing::pattern_bytes;
using pellix::testing::RequestLog;
using pellix::testing::sha256_hex;
using pellix::testing::TestHttpsServer;
using SteadyClock = std::chrono::steady_clock;

namespace {

// artifact() puts this in front of a path, so its host must stay the name given to the test server
// below.
constexpr std::string_view kHost = "https://files.example.com";

// Changes ASCII letters only, whatever the locale, which is enough for hex digests. The argument
// is a copy, so the caller's string keeps its case.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Member order matters here. The route handlers capture this, so the log, files and bodies are
// declared before the server and are destroyed after it. The harness takes a pointer to the
// server, so it comes last and goes first.
class DownloadEngineTest : public ::testing::Test {
  protected:
    // Registers the routes before the server starts. Handlers read flaky_failures, chunk_gap and
    // the bodies when a request arrives, so a test may still change them after construction, as
    // long as it does so before its run.
    DownloadEngineTest() {
        auto& http = server.server();
        // The server gives up an idle kept-alive connection after one second, so a worker thread
        // does not wait long on a client that has finished.
        http.set_keep_alive_timeout(1);
        // The path is recorded before the lookup, so requests for unknown names are counted too.
        http.Get(R"(/file/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            // serve() may change the map from the test thread while a server thread looks a name
            // up. The lock is held until the body has been copied into the response.
            std::lock_guard lock(files_lock);
            auto it = files.find(req.matches[1]);
            if (it == files.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        http.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            res.status = std::stoi(req.matches[1]);
            res.set_content("no", "text/plain");
        });
        // A 404 that waits (at most 2 s) until six stalled transfers are under way, so a test can
        // fail one transfer while the others are surely in flight.
        http.Get("/404-after-stalls", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            for (int i = 0; i < 200; ++i) {
                // Adds up the requests for /stall/0 to /stall/5. The test that uses this route
                // asks for each of them once, so a sum of six means that all six have reached the
                // server.
                int stalled = 0;
                for (int k = 0; k < 6; ++k)
                    stalled += log.count("/stall/" + std::to_string(k));
                if (stalled >= 6) break;
                std::this_thread::sleep_for(10ms);
            }
            res.status = 404;
            res.set_content("no", "text/plain");
        });
        // Answers 503 to the first `flaky_failures` requests, then the file "flaky".
        http.Get("/flaky", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            // The current request is already in the log, so the count starts at 1. With
            // flaky_failures at 2, requests 1 and 2 get 503 and request 3 gets the file.
            if (log.count(req.path) <= flaky_failures) {
                res.status = 503;
                return;
            }
            res.set_content(flaky_body, "application/octet-stream");
        });
        // The file "retried", after a first answer that streams most of it and then goes wrong: other
        // bytes of the full length ("corrupt") or a body cut off short of its Content-Length ("cut").
        http.Get(R"(/retry/(corrupt|cut))", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            // As above, the count includes this request: the first one goes wrong and later ones
            // get the intact file.
            if (log.count(req.path) > 1) {
                res.set_content(retried_body, "application/octet-stream");
                return;
            }
            if (req.matches[1] == "corrupt") {
                std::string corrupt = retried_body;
                // XOR with a nonzero value is sure to change the last byte, while the length stays
                // right. Only the checksum can expose this body, and only after all of it has been
                // received.
                corrupt.back() ^= 0x5a;
                res.set_content(corrupt, "application/octet-stream");
                return;
            }
            // Announces the full 300,000 bytes, writes 150,000 and returns false, which makes the
            // server drop the connection in the middle of the body.
            res.set_content_provider(retried_body.size(), "application/octet-stream",
                                     [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write(retried_body.data(), retried_body.size() / 2);
                                         return false;
                                     });
        });
        // A chunked body of `chunks` pieces of 1 KiB, `chunk_gap` apart.
        http.Get(R"(/slow/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            const std::size_t chunks = std::stoul(req.matches[1]);
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, chunks](std::size_t offset, httplib::DataSink& sink) {
                                                 // The offset is the number of body bytes sent so
                                                 // far. For /slow/40 the body is closed properly at
                                                 // 40,960 bytes, after 40 pieces.
                                                 if (offset >= chunks * 1024) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 // The pause comes before every piece, the first
                                                 // included, so /slow/40 takes about 40 times 20 ms,
                                                 // or 800 ms.
                                                 std::this_thread::sleep_for(chunk_gap);
                                                 const std::string piece = slow_body.substr(offset, 1024);
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        // One KiB, then nothing until the test ends.
        http.Get(R"(/stall/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The first piece goes out at once, so the client
                                                 // has its headers and some bytes before the silence
                                                 // starts. Cancelling then hits a transfer that is
                                                 // waiting in the middle of its body.
                                                 if (offset == 0) {
                                                     const std::string piece(1024, 's');
                                                     return sink.write(piece.data(), piece.size());
                                                 }
                                                 // Polls for the end of the test, but for no more
                                                 // than 250 times 20 ms, about 5 s, so a handler
                                                 // cannot hold its thread for good.
                                                 for (int i = 0; i < 250 && !stopping.load(); ++i)
                                                     std::this_thread::sleep_for(20ms);
                                                 // Ends the connection without the closing chunk, so
                                                 // the client cannot take the single KiB for a
                                                 // complete body.
                                                 return false;
                                             });
        });
        // Bodies that disagree with what they announce.
        http.Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t offset, httplib::DataSink& sink) {
                                                 // The second call ends the body cleanly after one
                                                 // piece of 3000 bytes. Being chunked, it carries no
                                                 // Content-Length, and the test that fetches it
                                                 // builds the same 3000 bytes to get the checksum.
                                                 if (offset > 0) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string piece(3000, 'c');
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        http.Get("/endless", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t offset, httplib::DataSink& sink) {
                                                 // Past 64 MiB the server gives up by itself, so the
                                                 // test ends even if the client keeps reading.
                                                 if (offset > (64u << 20)) return false;
                                                 const std::string piece(16 * 1024, 'e');
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        http.Get("/short-of-length", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            // Announces 1000 bytes and breaks off after 500.
            res.set_content_provider(1000, "application/octet-stream",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         const std::string piece(500, 'l');
                                         sink.write(piece.data(), piece.size());
                                         return false;
                                     });
        });
        http.Get("/huge-length", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            // Announces one byte over the budget but sends only 100, so a refusal for size has to
            // come from the announced length and not from counting bytes.
            res.set_content_provider(kPerFileBudget + 1, "application/octet-stream",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         const std::string piece(100, 'h');
                                         sink.write(piece.data(), piece.size());
                                         return false;
                                     });
        });
        // Counts the requests it is serving at once.
        http.Get(R"(/gate/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            log.record(req.path);
            // Counts this request in and then raises the maximum to at least that number.
            const int now = ++in_flight;
            int seen = max_in_flight.load();
            // A failed exchange loads the current maximum into seen, so the loop ends once this
            // thread has stored its value or another has stored one at least as large. If threads
            // holding 2 and 3 race, 3 remains.
            while (now > seen && !max_in_flight.compare_exchange_weak(seen, now)) {
            }
            // Holds the request open long enough for transfers running side by side to overlap
            // here. Without the wait they could pass one after another and the maximum would come
            // out too low.
            std::this_thread::sleep_for(40ms);
            --in_flight;
            res.set_content("gate", "application/octet-stream");
        });
        auto redirect = [this](std::string pattern, std::string target) {
            // The handler outlives this constructor call, so it holds its own copy of the target
            // and does not refer to the lambda's parameter.
            server.server().Get(pattern, [this, target](const httplib::Request& req, httplib::Response& res) {
                log.record(req.path);
                res.set_redirect(target, 302);
            });
        };
        redirect("/loop", "/loop");
        // Same host and an existing path, but plain http, so the scheme is the only reason to
        // refuse it.
        redirect("/to-http", "http://files.example.com/file/a");
        redirect("/to-private", "https://10.1.2.3/file/a");
        redirect("/to-private-name", "https://internal.example.net/file/a");
        redirect("/to-file", "/file/a");
        server.start();
        harness.network->answer("internal.example.net", {{pellix::net::IpAddress::v4(10, 0, 0, 7), 443}});
    }

    // Runs before the members are destroyed and releases the stall handlers at their next 20 ms
    // poll, which would otherwise sleep on for up to 5 s.
    void TearDown() override { stopping = true; }

    // Serving a name again replaces its body for later requests.
    void serve(const std::string& name, std::string body) {
        std::lock_guard lock(files_lock);
        files[name] = std::move(body);
    }

    // The path must begin with a slash, since it is appended to the host as it is. Without a size
    // or checksum the artifact declares nothing that its body could be compared with.
    DownloadArtifact artifact(std::string path, std::string target, std::optional<std::uint64_t> size = {},
                              std::optional<Checksum> checksum = {}) {
        return {size, std::string(kHost) + path, harness.downloads / target, std::move(checksum)};
    }

    // An artifact of a served file with its size and SHA-256 declared.
    DownloadArtifact served(const std::string& name, const std::string& body) {
        // serve() takes its own copy, so body can still be measured and hashed on the next line.
        // The name serves as both the last part of the URL and the target file name.
        serve(name, body);
        return artifact("/file/" + name, name, body.size(), Checksum{sha256_hex(body), "sha256"});
    }

    // Sets the cancel flag once `ready` holds, `delay` later; returns when it was set.
    std::thread cancel_when(std::function<bool()> ready, std::chrono::milliseconds delay,
                            std::optional<SteadyClock::time_point>& set_at) {
        // The thread writes set_at through a reference and uses the harness, so the caller must
        // join it before reading set_at or leaving the test.
        return std::thread([this, ready = std::move(ready), delay, &set_at] {
            // If ready never holds, the flag is set after 10 s anyway, so a run that would wait
            // for the cancel still ends and the test fails instead of hanging.
            const auto give_up = SteadyClock::now() + 10s;
            while (!ready() && SteadyClock::now() < give_up)
                std::this_thread::sleep_for(2ms);
            std::this_thread::sleep_for(delay);
            // The time is taken just before the flag is set, so a measured delay can come out
            // slightly too long but not too short.
            set_at = SteadyClock::now();
            harness.operation.cancel.set();
        });
    }

    std::atomic<bool> stopping{false};
    RequestLog log;
    std::mutex files_lock;
    std::map<std::string, std::string> files;
    // Not atomic, so it must be set before the run that reads it on a server thread.
    int flaky_failures = 0;
    std::string flaky_body = pattern_bytes(5000, 9);
    std::string retried_body = pattern_bytes(300'000, 13);
    // Holds 256 pieces of 1 KiB, so a /slow path must not ask for more than 256.
    std::string slow_body = pattern_bytes(256 * 1024, 7);
    // Time between two pieces of a /slow body. The number of progress reports expected by the
    // throttling test depends on it.
    std::chrono::milliseconds chunk_gap{20};
    std::atomic<int> in_flight{0};
    std::atomic<int> max_in_flight{0};
    // The name must match the host part of kHost.
    TestHttpsServer server{{"files.example.com"}};
    DownloadHarness harness{{&server}};
};

// One manifest mixes three checksum algorithms, a target in folders that do not exist yet and a
// file of a single byte.
TEST_F(DownloadEngineTest, DownloadsAndVerifiesEveryFileOfTheManifest) {
    // c is held and written in more than two pieces on its way to the file.
    const std::string a = pattern_bytes(70'000, 1), b = pattern_bytes(1, 2), c = pattern_bytes(2'500'011, 3);
    serve("a", a);
    serve("b", b);
    serve("c", c);
    std::vector<DownloadArtifact> manifest = {
        artifact("/file/a", "a.jar", a.size(), Checksum{pellix::testing::digest_hex(a, EVP_sha1()), "sha1"}),
        artifact("/file/b", "nested/deeper/b.bin", b.size(), Checksum{sha256_hex(b), "sha256"}),
        artifact("/file/c", "c.zip", c.size(),
                 Checksum{pellix::testing::digest_hex(c, EVP_sha512()), "sha512"}),
    };
    ASSERT_TRUE(harness.run(manifest).has_value());

    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "a.jar"), a);
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "nested/deeper/b.bin"), b);
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "c.zip"), c);
    EXPECT_TRUE(harness.partial_files().empty());

    const auto& counters = *harness.operation.counters;
    // 70,000 + 1 + 2,500,011 = 2,570,012 bytes. Nothing was on disk beforehand, so the bytes taken
    // over the network equal the bytes of finished files.
    const std::uint64_t sum = a.size() + b.size() + c.size();
    EXPECT_EQ(counters.total, 3u);
    EXPECT_EQ(counters.completed, 3u);
    EXPECT_EQ(counters.bytes_total, sum);
    EXPECT_EQ(counters.downloaded, sum);
    EXPECT_EQ(counters.transferred, sum);
    EXPECT_FALSE(harness.operation.cancel.is_set());

    // Collected as a set, because transfers finish in any order and a file can be reported several
    // times while it is being received.
    std::set<std::string> reported;
    for (const auto& report : harness.progress.reports()) {
        EXPECT_EQ(report.stage, "libraries");
        EXPECT_EQ(report.status, "running");
        reported.insert(report.file);
    }
    // A report carries the last part of the target path: nested/deeper/b.bin appears as b.bin.
    EXPECT_EQ(reported, (std::set<std::string>{"a.jar", "b.bin", "c.zip"}));
}

TEST_F(DownloadEngineTest, ReportsReachTheOperationContext) {
    pellix::testing::RecordingEventSink sink;
    const auto context = pellix::core::make_untracked_context("op-7", pellix::core::CancelFlag(), &sink);
    // Replaces the harness's own operation, so the counters and reports of this run end up in the
    // context and the recording sink.
    harness.operation = pellix::core::progress_of(context);
    ASSERT_TRUE(harness.run({served("one", "first file"), served("two", "second")}).has_value());

    EXPECT_EQ(context->completed, 2u);
    EXPECT_EQ(context->total, 2u);
    // "first file" has 10 bytes and "second" has 6.
    EXPECT_EQ(context->downloaded, 16u);
    const auto events = sink.named("backend-progress");
    // Bodies this small arrive too quickly for a report while receiving, which leaves one report
    // for each finished file.
    ASSERT_EQ(events.size(), 2u);
    std::set<std::string> files;
    for (const auto& event : events) {
        const auto payload = event.json();
        EXPECT_EQ(payload["id"], "op-7");
        EXPECT_EQ(payload["stage"], "libraries");
        EXPECT_EQ(payload["status"], "running");
        files.insert(payload["file"].get<std::string>());
    }
    EXPECT_EQ(files, (std::set<std::string>{"one", "two"}));
    EXPECT_EQ(events.back().json()["completed"], 2);
}

TEST_F(DownloadEngineTest, EmptyManifestSucceedsWithoutReports) {
    // Starts from values left by an imagined earlier run, so the zeros below prove that the engine
    // resets the totals even when there is nothing to do.
    harness.operation.counters->total = 9;
    harness.operation.counters->bytes_total = 9;
    ASSERT_TRUE(harness.run({}).has_value());
    EXPECT_EQ(harness.operation.counters->total, 0u);
    EXPECT_EQ(harness.operation.counters->bytes_total, 0u);
    EXPECT_TRUE(harness.progress.reports().empty());
}

TEST_F(DownloadEngineTest, BytesTotalIsZeroWhenAnArtifactDeclaresNoSize) {
    const auto known = served("known", "12345");
    serve("unknown", "678");
    ASSERT_TRUE(harness.run({known, artifact("/file/unknown", "unknown")}).has_value());
    // One unknown size makes the whole total unknown. It is given as 0 and not as the partial sum
    // of 5, while downloaded still reaches 5 + 3 = 8.
    EXPECT_EQ(harness.operation.counters->bytes_total, 0u);
    EXPECT_EQ(harness.operation.counters->downloaded, 8u);
}

TEST_F(DownloadEngineTest, ManifestLimitsAreCheckedBeforeAnythingIsTouched) {
    // One artifact too many: refused before a folder is made or a request sent.
    std::vector<DownloadArtifact> too_many(kMaxManifestArtifacts + 1, artifact("/file/x", "x"));
    // The cancel flag is not renewed between the three runs of this test, so each refusal must
    // come out with its own error and not as a cancel.
    auto refused = harness.run(std::move(too_many));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "download_limit");
    EXPECT_EQ(refused.error().message, "Manifest has too many files");

    // Exactly the limit is taken: the first artifact's malformed checksum is what ends this one.
    std::vector<DownloadArtifact> at_limit(kMaxManifestArtifacts,
                                           artifact("/file/x", "x", std::nullopt, Checksum{"abc", "sha1"}));
    auto accepted = harness.run(std::move(at_limit));
    ASSERT_FALSE(accepted.has_value());
    EXPECT_EQ(accepted.error().code, "checksum");
    EXPECT_EQ(accepted.error().message, "Publisher checksum has an invalid format");

    // 2^63 + 2^63 is 2^64, which wraps to 0 in 64 bits and would pass for an empty manifest. Each
    // size is also over the per-file budget, so the message shows that the overflow is the error
    // reported.
    auto overflow =
        harness.run({artifact("/file/x", "x", (1ull << 63)), artifact("/file/y", "y", (1ull << 63))});
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().message, "Manifest size overflow");

    EXPECT_EQ(log.total(), 0);
    // The folder is made by a run and not by the harness, so its absence shows that all three were
    // refused before touching the disk.
    EXPECT_FALSE(std::filesystem::exists(harness.downloads));
}

TEST_F(DownloadEngineTest, DeclaredSizeBudgetIsSixteenGibibytes) {
    // The limit itself is allowed. The 404 can only come from the server, so it proves that the
    // request was sent.
    auto at_budget = harness.run({artifact("/status/404", "big", kPerFileBudget)});
    ASSERT_FALSE(at_budget.has_value());
    EXPECT_EQ(at_budget.error().code, "http_404") << "a declared 16 GiB is requested";

    // The failed run may have set the flag, and with it set the next run would end as cancelled
    // instead of reaching the size check.
    harness.operation.cancel = pellix::core::CancelFlag();
    auto over = harness.run({artifact("/status/404", "big", kPerFileBudget + 1)});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().code, "download_limit");
    EXPECT_EQ(over.error().message, "Artifact exceeds the 16 GiB per-file download budget");
    // The one request belongs to the first run; the artifact over the budget sent none.
    EXPECT_EQ(log.count("/status/404"), 1);
}

TEST_F(DownloadEngineTest, TransfersInFlightFollowTheSetting) {
    struct Case {
        std::uint64_t setting;
        int expected;
    };
    // The setting is held between 1 and 8: 0 becomes 1, 3 stays 3 and 20 becomes 8.
    for (const auto [setting, expected] : std::array<Case, 3>{{{0, 1}, {3, 3}, {20, 8}}}) {
        EXPECT_EQ(transfers_in_flight(setting), static_cast<std::size_t>(expected));
        max_in_flight = 0;
        harness.set_concurrency(setting);
        std::vector<DownloadArtifact> manifest;
        // Gives 5, 11 and 26 files, more than the transfers allowed at once, so the limit is
        // reached and held for a while.
        for (int i = 0; i < 3 * expected + 2; ++i)
            manifest.push_back(artifact("/gate/" + std::to_string(i),
                                        "gate/" + std::to_string(setting) + "-" + std::to_string(i)));
        ASSERT_TRUE(harness.run(manifest).has_value()) << setting;
        // Equality checks both sides: no more transfers than allowed, and as many as allowed
        // really running together.
        EXPECT_EQ(max_in_flight.load(), expected) << "setting " << setting;
    }
}

TEST_F(DownloadEngineTest, FileThatAlreadyVerifiesIsTakenWithoutARequest) {
    const std::string body = pattern_bytes(4096, 4);
    auto kept = served("kept", body);
    // The digest is given in upper case, so the file is accepted only if hex digits are compared
    // without regard to case.
    for (auto& c : kept.checksum->hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto path = harness.dir.write("downloads/kept", body);
    // An unchanged modification time shows that the file was left alone and not rewritten with the
    // same bytes.
    const auto before = std::filesystem::last_write_time(path);

    ASSERT_TRUE(harness.run({kept}).has_value());
    EXPECT_EQ(log.total(), 0);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    // A file that is kept counts in full as downloaded but adds nothing to transferred, so
    // progress still reaches its total while the network figure stays true.
    EXPECT_EQ(harness.operation.counters->downloaded, body.size());
    EXPECT_EQ(harness.operation.counters->transferred, 0u);
    EXPECT_EQ(harness.operation.counters->completed, 1u);
    ASSERT_EQ(harness.progress.reports().size(), 1u);
    EXPECT_EQ(harness.progress.reports()[0].file, "kept");
}

TEST_F(DownloadEngineTest, FileOnDiskIsFetchedAgainWithoutChecksumOrWhenItDiffers) {
    serve("plain", "fresh");
    // Without a checksum nothing can vouch for the file on disk, so it is fetched again.
    harness.dir.write("downloads/plain", "stale");
    auto stale = served("checked", "right content");
    // Both contents are 13 bytes long, so the size alone cannot tell them apart and the checksum
    // has to.
    harness.dir.write("downloads/checked", "wrong content");

    ASSERT_TRUE(harness.run({artifact("/file/plain", "plain"), stale}).has_value());
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "plain"), "fresh");
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "checked"), "right content");
    EXPECT_EQ(log.count("/file/plain"), 1);
    EXPECT_EQ(log.count("/file/checked"), 1);
}

TEST_F(DownloadEngineTest, TargetThatIsNoRegularFileIsNeverReplaced) {
    const auto folder_target = served("folder", "content");
    std::filesystem::create_directories(harness.downloads / "folder" / "inside");
    // The link leads to a file outside the download folder. If the engine wrote through the link,
    // the change would show in this file.
    const auto elsewhere = harness.dir.write("elsewhere", "keep me");
    const auto link_target = served("link", "content");
    std::filesystem::create_symlink(elsewhere, harness.downloads / "link");

    for (const auto& target : {folder_target, link_target}) {
        harness.operation.cancel = pellix::core::CancelFlag();
        auto result = harness.run({target});
        ASSERT_FALSE(result.has_value()) << target.target;
        EXPECT_EQ(result.error().code, "permission") << result.error().message;
        EXPECT_EQ(result.error().message, "Unsafe filesystem path or link");
        EXPECT_EQ(harness.operation.counters->downloaded, 0u);
    }
    EXPECT_EQ(log.count("/file/folder"), 1) << "a file-system refusal is not retried";
    EXPECT_TRUE(std::filesystem::is_directory(harness.downloads / "folder" / "inside"));
    EXPECT_EQ(pellix::testing::read_file(elsewhere), "keep me");
    EXPECT_TRUE(harness.partial_files().empty());
}

TEST_F(DownloadEngineTest, BodiesThatBreakTheirLengthAreRefused) {
    struct Case {
        std::string name;
        std::string path;
        std::optional<std::uint64_t> size;
        std::string code;
        std::string message;  // empty: only the code is checked
        // How many requests one run sends: 3 when the failure is retried until the attempts run
        // out, 1 when it is final.
        int requests;
    };
    // The body "four" has 4 bytes, so declaring 3 makes it one too long and declaring 5 one too
    // short. The budget case is final at once, since its announced length is refused without a
    // retry.
    const std::vector<Case> cases = {
        {"one byte more", "/file/four", 3, "checksum",
         "Download exceeds the declared file size or download budget", 3},
        {"one byte less", "/file/four", 5, "checksum", "Downloaded length does not match metadata", 3},
        {"endless body", "/endless", 4096, "checksum",
         "Download exceeds the declared file size or download budget", 3},
        {"body short of its Content-Length", "/short-of-length", std::nullopt, "network", "", 3},
        {"announced length over budget", "/huge-length", std::nullopt, "download_limit",
         "Artifact exceeds the 16 GiB per-file download budget", 1},
    };
    serve("four", "four");
    for (const auto& c : cases) {
        harness.operation.cancel = pellix::core::CancelFlag();
        // The first two cases share a path, so requests are counted from here and not from the
        // start of the test.
        const int before = log.count(c.path);
        auto result = harness.run({artifact(c.path, "target", c.size)});
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(result.error().message, c.message) << c.name;
        }
        EXPECT_EQ(log.count(c.path) - before, c.requests) << c.name;
        EXPECT_EQ(harness.operation.counters->downloaded, 0u) << c.name << ": failed attempts are taken back";
        EXPECT_FALSE(std::filesystem::exists(harness.downloads / "target")) << c.name;
        EXPECT_TRUE(harness.partial_files().empty()) << c.name;
    }
}

TEST_F(DownloadEngineTest, BodyWithoutAnyAnnouncedLengthIsCheckedByItsChecksumOnly) {
    // Must equal the body that the /chunked handler sends.
    const std::string body(3000, 'c');
    ASSERT_TRUE(
        harness.run({artifact("/chunked", "chunked", std::nullopt, Checksum{sha256_hex(body), "sha256"})})
            .has_value());
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "chunked"), body);
}

TEST_F(DownloadEngineTest, StatusOutsideTwoHundredsIsRetriedOnlyWhenRetryable) {
    struct Case {
        int status;
        int requests;
    };
    // Not every 5xx is retried: 500, 503 and 504 get three attempts like 429, while 501 is final
    // like 403 and 404.
    for (const auto [status, requests] :
         std::array<Case, 7>{{{404, 1}, {403, 1}, {501, 1}, {429, 3}, {500, 3}, {503, 3}, {504, 3}}}) {
        harness.operation.cancel = pellix::core::CancelFlag();
        const std::string path = "/status/" + std::to_string(status);
        auto result = harness.run({artifact(path, "status")});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "http_" + std::to_string(status));
        EXPECT_EQ(result.error().message, "Artifact download failed");
        EXPECT_EQ(log.count(path), requests) << status;
    }
    EXPECT_TRUE(harness.partial_files().empty());
}

TEST_F(DownloadEngineTest, AttemptsArePausedByTheSchedule) {
    // Two pauses separate three attempts.
    harness.services.retry_pauses = {60ms, 150ms};
    auto result = harness.run({artifact("/status/503", "target")});
    ASSERT_FALSE(result.has_value());
    const auto times = log.times("/status/503");
    ASSERT_EQ(times.size(), 3u);
    // Only lower bounds are checked, since a busy machine can stretch a pause but must not shorten
    // it.
    EXPECT_GE(times[1] - times[0], 60ms);
    EXPECT_GE(times[2] - times[1], 150ms);
}

TEST_F(DownloadEngineTest, FlakyServerIsRetriedUntilTheFileVerifies) {
    // Two failures use up all but the last of the three attempts, so success also shows that the
    // final attempt counts in full.
    flaky_failures = 2;
    ASSERT_TRUE(
        harness
            .run({artifact("/flaky", "flaky", flaky_body.size(), Checksum{sha256_hex(flaky_body), "sha256"})})
            .has_value());
    EXPECT_EQ(log.count("/flaky"), 3);
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "flaky"), flaky_body);
    // Counted once, without anything from the two refused answers.
    EXPECT_EQ(harness.operation.counters->downloaded, flaky_body.size());
}

TEST_F(DownloadEngineTest, StreamedSha256IsOfTheFileRenamedIntoPlace) {
    const std::string a = pattern_bytes(70'000, 1), b = pattern_bytes(40'000, 2), c = pattern_bytes(9000, 3);
    serve("a", a);
    serve("b", b);
    serve("c", c);
    // Shared by both /retry artifacts, which must end up with the same intact body after their
    // first answer goes wrong.
    const std::string sha1 = pellix::testing::sha1_hex(retried_body);
    harness.dir.write("downloads/kept", "already here");
    std::vector<DownloadArtifact> manifest = {
        artifact("/file/a", "a.jar", a.size(), Checksum{pellix::testing::sha1_hex(a), "sha1"}),
        // Upper case: the SHA-256 handed back is still lower case.
        artifact("/file/b", "b.bin", b.size(), Checksum{upper(sha256_hex(b)), "sha256"}),
        artifact("/file/c", "c.txt"),
        artifact("/retry/corrupt", "corrupt.jar", retried_body.size(), Checksum{sha1, "sha1"}),
        artifact("/retry/cut", "cut.jar", std::nullopt, Checksum{sha1, "sha1"}),
        artifact("/file/kept", "kept", 12, Checksum{sha256_hex("already here"), "sha256"}),
    };
    // Called directly, because this variant also hands back a SHA-256 for each artifact, in
    // manifest order.
    auto digests = pellix::net::run_download_manifest_sha256(*harness.backend, harness.services,
                                                             harness.operation, "libraries", manifest);
    ASSERT_TRUE(digests.has_value()) << digests.error().code << ": " << digests.error().message;
    ASSERT_EQ(digests->size(), manifest.size());
    // The first answer fails and the second is good. The digest must start afresh for the second
    // attempt, or bytes of the failed body would be mixed into it.
    EXPECT_EQ(log.count("/retry/corrupt"), 2);
    EXPECT_EQ(log.count("/retry/cut"), 2);
    EXPECT_EQ(log.count("/file/kept"), 0);
    // Stops before the last entry, the kept file, which has no digest. The others have one even if
    // they declared SHA-1 or no checksum at all.
    for (std::size_t i = 0; i + 1 < manifest.size(); ++i) {
        ASSERT_TRUE((*digests)[i].has_value()) << manifest[i].url;
        EXPECT_EQ(*(*digests)[i], sha256_hex(pellix::testing::read_file(manifest[i].target)))
            << manifest[i].url;
    }
    EXPECT_EQ(*(*digests)[3], sha256_hex(retried_body));
    EXPECT_FALSE(digests->back().has_value()) << "a file taken as it was has no streamed digest";
}

TEST_F(DownloadEngineTest, ManyFilesAllLandVerifiedWithTheirDigests) {
    // More files than wait at once to be written back before their commit.
    std::vector<DownloadArtifact> manifest;
    // Sizes run from 1000 to 1000 + 37 * 299 = 12,063 bytes, all different, so a file or digest
    // that ended up at another's index would be noticed.
    for (std::size_t i = 0; i < 300; ++i)
        manifest.push_back(
            served("many-" + std::to_string(i), pattern_bytes(1000 + 37 * i, static_cast<unsigned>(i))));
    auto digests = pellix::net::run_download_manifest_sha256(*harness.backend, harness.services,
                                                             harness.operation, "assets", manifest);
    ASSERT_TRUE(digests.has_value()) << digests.error().code << ": " << digests.error().message;
    ASSERT_EQ(digests->size(), manifest.size());
    for (std::size_t i = 0; i < manifest.size(); ++i) {
        // Built again from the same length and seed, so the 300 bodies need not be kept.
        const std::string body = pattern_bytes(1000 + 37 * i, static_cast<unsigned>(i));
        EXPECT_EQ(pellix::testing::read_file(manifest[i].target), body) << i;
        EXPECT_EQ((*digests)[i], std::optional<std::string>(sha256_hex(body))) << i;
    }
    EXPECT_TRUE(harness.partial_files().empty());
    EXPECT_EQ(harness.operation.counters->completed, manifest.size());
}

TEST_F(DownloadEngineTest, ChecksumMismatchOnEveryAttemptKeepsTheOldFile) {
    serve("changed", "what the server has");
    harness.dir.write("downloads/changed", "old file");
    auto result = harness.run({artifact("/file/changed", "changed", std::nullopt,
                                        Checksum{sha256_hex("what was published"), "sha256"})});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "checksum");
    EXPECT_EQ(result.error().message, "Artifact checksum mismatch");
    EXPECT_EQ(log.count("/file/changed"), 3);
    // The old file may be replaced only by a body that has been verified, so three failed attempts
    // leave it as it was.
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "changed"), "old file");
    EXPECT_TRUE(harness.partial_files().empty());
}

TEST_F(DownloadEngineTest, RedirectsAreFollowedOnlyWithinThePublicHttpsPolicy) {
    serve("a", "redirected");
    struct Case {
        std::string path;
        std::string message_part;
        int requests;  // at the first hop
    };
    const std::vector<Case> refused = {
        {"/loop", "Too many download redirects", 3},
        {"/to-http", "Unsafe download redirect", 3},
        {"/to-private", "Unsafe download redirect", 3},
        {"/to-private-name", "DNS destination is outside the public network", 3},
    };
    for (const auto& c : refused) {
        harness.operation.cancel = pellix::core::CancelFlag();
        auto result = harness.run({artifact(c.path, "redirected")});
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error().code, "network") << c.path;
        EXPECT_NE(result.error().message.find(c.message_part), std::string::npos) << result.error().message;
        // An attempt at /loop asks for the same path five times, the first request and four
        // followed redirects. Three attempts make 15.
        EXPECT_EQ(log.count(c.path), c.path == "/loop" ? 15 : c.requests) << c.path;
    }
    // /to-http points to this very path, so a zero count shows that its redirect was not followed,
    // over https either.
    EXPECT_EQ(log.count("/file/a"), 0);
    EXPECT_TRUE(harness.network->refused().empty()) << "no private address was ever connected to";

    // The counterpart to the refusals: a redirect to a path on the same host is followed, and the
    // file is stored under the artifact's target name.
    harness.operation.cancel = pellix::core::CancelFlag();
    ASSERT_TRUE(harness.run({artifact("/to-file", "redirected")}).has_value());
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "redirected"), "redirected");
}

TEST_F(DownloadEngineTest, UnusableUrlsFailBeforeAnyAttempt) {
    struct Case {
        std::string url;
        std::string code;
    };
    for (const auto& [url, code] :
         std::vector<Case>{{"not a url", "download"},
                           {"http://files.example.com/file/a", "unsafe_url"},
                           {"https://127.0.0.1/file/a", "unsafe_url"},
                           {"https://user:pw@files.example.com/file/a", "unsafe_url"}}) {
        harness.operation.cancel = pellix::core::CancelFlag();
        // Built by hand, since artifact() would put the host in front of these URLs. Only the text
        // that does not parse gives "download"; plain http, a loopback address and credentials in
        // the URL give "unsafe_url".
        auto result =
            harness.run({DownloadArtifact{std::nullopt, url, harness.downloads / "u", std::nullopt}});
        ASSERT_FALSE(result.has_value()) << url;
        EXPECT_EQ(result.error().code, code) << url;
        if (code == "download") {
            EXPECT_EQ(result.error().message, "Invalid download URL");
        }
    }
    EXPECT_EQ(log.total(), 0);
}

TEST_F(DownloadEngineTest, CancelBeforeTheStartSendsNothing) {
    harness.operation.cancel.set();
    auto result = harness.run({served("a", "a")});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "cancelled");
    EXPECT_EQ(result.error().message, "Operation cancelled");
    EXPECT_EQ(log.total(), 0);
}

TEST_F(DownloadEngineTest, CancelDuringAStalledBodyEndsWithinAQuarterSecond) {
    std::optional<SteadyClock::time_point> set_at;
    // The request is logged before its first KiB is sent. The extra 200 ms let that piece arrive,
    // so the cancel finds the transfer waiting for more.
    auto canceller = cancel_when([&] { return log.count("/stall/1") > 0; }, 200ms, set_at);
    auto result = harness.run({artifact("/stall/1", "stalled")});
    // Taken before the join, so the time spent joining the helper thread is not counted. set_at is
    // read only after the join, once the thread has finished writing it.
    const auto ended = SteadyClock::now();
    canceller.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "cancelled");
    ASSERT_TRUE(set_at.has_value());
    EXPECT_LE(ended - *set_at, 250ms);
    EXPECT_EQ(log.count("/stall/1"), 1) << "a cancelled attempt is not retried";
    EXPECT_TRUE(harness.partial_files().empty());
    // The KiB received before the cancel is taken off the counter again.
    EXPECT_EQ(harness.operation.counters->downloaded, 0u);
}

TEST_F(DownloadEngineTest, CancelDuringThePauseEndsWithinItsPoll) {
    // The pauses are far longer than the 150 ms allowed below, so the run can pass only by
    // watching the flag during the pause and not by sleeping through it.
    harness.services.retry_pauses = {5s, 5s};
    std::optional<SteadyClock::time_point> set_at;
    // Gives the 503 another 100 ms to arrive and the pause time to begin before the flag is set.
    auto canceller = cancel_when([&] { return log.count("/status/503") > 0; }, 100ms, set_at);
    auto result = harness.run({artifact("/status/503", "paused")});
    const auto ended = SteadyClock::now();
    canceller.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "cancelled");
    EXPECT_LE(ended - *set_at, 150ms);
    EXPECT_EQ(log.count("/status/503"), 1);
}

TEST_F(DownloadEngineTest, FirstFailureCancelsAndDrainsTheOtherTransfers) {
    // Seven workers: the six stalled transfers and the failing one take them all.
    harness.set_concurrency(7);
    std::vector<DownloadArtifact> manifest;
    for (int i = 0; i < 6; ++i)
        manifest.push_back(artifact("/stall/" + std::to_string(i), "stalled-" + std::to_string(i)));
    // Seventh in the list, so it gets the last free worker while the six stalls hold the others.
    // Its handler answers only once those are under way, or after 2 s.
    manifest.push_back(artifact("/404-after-stalls", "missing"));
    for (int i = 0; i < 5; ++i)
        manifest.push_back(served("later" + std::to_string(i), "never started"));

    const auto started = SteadyClock::now();
    auto result = harness.run(manifest);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "http_404") << "the first failure, not the cancels it caused";
    // A stalled body would go on for about 5 s, so ending within 2 s shows that the failure cut
    // the others short.
    EXPECT_LT(SteadyClock::now() - started, 2s);
    EXPECT_TRUE(harness.operation.cancel.is_set());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(log.count("/stall/" + std::to_string(i)), 1);
        EXPECT_FALSE(std::filesystem::exists(harness.downloads / ("stalled-" + std::to_string(i))));
    }
    // These five were waiting for a worker when the failure came, and must not be started when
    // workers become free.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(log.count("/file/later" + std::to_string(i)), 0) << "nothing starts after the failure";
    EXPECT_TRUE(harness.partial_files().empty());
}

TEST_F(DownloadEngineTest, FreeSpaceIsCheckedBeforeTheBody) {
    const std::string body = pattern_bytes(1000, 5);
    struct Case {
        std::string name;
        pellix::platform::IoResult<std::uint64_t> free;
        bool ok;
    };
    // The space needed is the declared size plus the reserve. For the 1000-byte body, 1000 +
    // reserve is enough and one byte less is refused.
    const std::vector<Case> cases = {
        {"one byte short of the reserve", body.size() + kFreeSpaceReserve - 1, false},
        {"exactly the reserve", body.size() + kFreeSpaceReserve, true},
        {"a failed query skips the check",
         std::unexpected(pellix::platform::IoError::custom(pellix::platform::IoKind::other, "no statvfs")),
         true},
    };
    for (const auto& c : cases) {
        harness.operation.cancel = pellix::core::CancelFlag();
        // Removes the file left by an earlier successful case. It would otherwise verify on disk
        // and be taken without a request, and the count below would be 0.
        std::filesystem::remove_all(harness.downloads);
        harness.services.free_space = [&](const pellix::platform::UniqueFd& folder) {
            EXPECT_TRUE(static_cast<bool>(folder));
            return c.free;
        };
        const int before = log.count("/file/space");
        auto result = harness.run({served("space", body)});
        EXPECT_EQ(result.has_value(), c.ok) << c.name;
        // One request even when space is short: the check comes after the request is sent, and its
        // refusal is final.
        EXPECT_EQ(log.count("/file/space") - before, 1) << c.name << ": never retried";
        if (!c.ok) {
            EXPECT_EQ(result.error().code, "disk_space");
            EXPECT_EQ(result.error().message, "Insufficient free space for this download");
            EXPECT_FALSE(std::filesystem::exists(harness.downloads / "space"));
        }
    }
}

TEST_F(DownloadEngineTest, ShrinkingFreeSpaceStopsTheBody) {
    // Atomic because the engine may ask from a thread other than the test's.
    std::atomic<int> queries{0};
    harness.services.free_space =
        [&](const pellix::platform::UniqueFd&) -> pellix::platform::IoResult<std::uint64_t> {
        // The first query sees 1 TiB and lets the body start; later ones see 1 MiB. The run can
        // fail only if the engine asks again while receiving.
        return queries++ == 0 ? (1ull << 40) : (1ull << 20);
    };
    // The body takes about 800 ms to arrive, which leaves time for a second query before it is
    // complete.
    auto result = harness.run({artifact("/slow/40", "slow", 40 * 1024)});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "disk_space");
    EXPECT_EQ(result.error().message, "Download stopped before exhausting disk space");
    EXPECT_EQ(log.count("/slow/40"), 1);
    EXPECT_TRUE(harness.partial_files().empty());
}

TEST_F(DownloadEngineTest, ProgressWhileReceivingIsThrottledPerTransfer) {
    // The same 40 KiB that /slow/40 sends, cut from the start of slow_body.
    const std::string body = slow_body.substr(0, 40 * 1024);
    ASSERT_TRUE(harness.run({artifact("/slow/40", "slow", body.size(), Checksum{sha256_hex(body), "sha256"})})
                    .has_value());
    EXPECT_EQ(pellix::testing::read_file(harness.downloads / "slow"), body);
    const auto reports = harness.progress.reports();
    // About 800 ms of body: several reports while receiving, never two within 120 ms, then the
    // report of the completed file.
    ASSERT_GE(reports.size(), 3u);
    // 800 ms divided by 120 ms gives six or seven reports while receiving, plus the one for the
    // completed file; 9 leaves a little room for a slower run.
    ASSERT_LE(reports.size(), 9u);
    // Leaves out the last report, which marks the completed file and may follow the one before it
    // at once. With five reports, the gaps before the second, third and fourth are checked.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i)
        EXPECT_GE(reports[i].at - reports[i - 1].at, 120ms);
}

}  // namespace
