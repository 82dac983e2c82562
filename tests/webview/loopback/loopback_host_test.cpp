/*
 * Runs a real loopback host on its own thread and talks to it over HTTP, as a page in a browser
 * would. Each test gets a new host, client and scope; requests carry the host's token in a header.
 * Some tests act through HTTP and check the host object, others go the opposite way, since queued
 * dialog answers, window state and the asset scope are shared by both sides.
 */
#include "webview/loopback/loopback_host.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/temp_dir.h"
#include "webview/bridge.h"

namespace {

using pellix::webview::FileDialogOptions;
using pellix::webview::loopback::LoopbackHost;
using pellix::webview::loopback::LoopbackOptions;

class LoopbackHostTest : public ::testing::Test {
  protected:
    // Static, because it runs while the fixture's members are still being initialized.
    static LoopbackOptions with_scope(std::shared_ptr<pellix::webview::AssetScope> scope) {
        LoopbackOptions options;
        options.scope = std::move(scope);
        return options;
    }
    void SetUp() override {
        // Binding comes first and yields the port, so the client can be built without waiting for
        // the serving thread.
        auto port = host.bind();
        ASSERT_TRUE(port.has_value()) << port.error();
        serving = std::thread([this] { host.serve(); });
        client = std::make_unique<httplib::Client>("127.0.0.1", *port);
        client->set_default_headers({{"X-Pellix-Token", host.token()}});
        // The thread may not be serving yet. Up to 200 tries with pauses of 10 ms allow about two
        // seconds; if none succeeds, the loop just ends and the test's own requests fail.
        for (int i = 0; i < 200 && !client->Get("/.pellix/bridge.js"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void TearDown() override {
        // stop has to come before join, or serve would never return. The join is needed because
        // destroying a running std::thread ends the process; it is skipped when binding failed and
        // no thread was started.
        host.stop();
        if (serving.joinable()) serving.join();
    }
    int queue(const std::string& body) {
        auto res = client->Post("/dialog", body, "application/json");
        // A result of -1 means that no response came at all, which no HTTP status can be confused
        // with.
        return res ? res->status : -1;
    }

    pellix::testing::TempDir dir;
    // Must stay above `host`: members are initialized in the order of declaration, and the host's
    // options take this pointer. Tests widen the scope through it while the host is running.
    std::shared_ptr<pellix::webview::AssetScope> scope = std::make_shared<pellix::webview::AssetScope>();
    LoopbackHost host{with_scope(scope)};
    std::thread serving;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(LoopbackHostTest, DialogsTakeTheQueuedAnswersInOrder) {
    // Five answers for five dialogs, taken first in, first out. For a confirmation the content of
    // the path does not matter: /data/out.json counts as yes and null as no.
    ASSERT_EQ(queue(R"("/data/pack.mrpack")"), 200);
    ASSERT_EQ(queue(R"(["/data/a.jar", "/data/b.jar"])"), 200);
    ASSERT_EQ(queue("null"), 200);
    ASSERT_EQ(queue(R"("/data/out.json")"), 200);
    ASSERT_EQ(queue("null"), 200);
    const FileDialogOptions options;
    EXPECT_EQ(host.pick_file(options), std::filesystem::path("/data/pack.mrpack"));
    EXPECT_EQ(host.pick_files(options), (std::vector<std::filesystem::path>{"/data/a.jar", "/data/b.jar"}));
    EXPECT_EQ(host.pick_folder(options), std::nullopt);
    EXPECT_TRUE(host.confirm("Pellix", "Go on?"));
    EXPECT_FALSE(host.confirm("Pellix", "Go on?"));
    // Nothing queued: the dialog counts as cancelled.
    EXPECT_EQ(host.save_file(options), std::nullopt);
    // Each kind of dialog has its own form of cancelled: an empty list here, no value for a single
    // path and false for a confirmation.
    EXPECT_TRUE(host.pick_files(options).empty());
    EXPECT_FALSE(host.confirm("Pellix", "Go on?"));
}

TEST_F(LoopbackHostTest, RefusesDialogAnswersOfAnyOtherShape) {
    // Accepted are a string, a list of strings or null. The list with a number fails on its
    // element, the last two bodies because they are not JSON.
    for (const char* body : {"{}", "[1]", "true", "nope", ""})
        EXPECT_EQ(queue(body), 400) << body;
    EXPECT_EQ(host.pick_file({}), std::nullopt);
}

// A posted drop reaches the event stream as the desktop window reports a file drag dropped at one
// point; malformed bodies are refused and send nothing.
TEST_F(LoopbackHostTest, DeliversAPostedDropAsEnterOverAndDrop) {
    for (const char* body :
         {"{}", R"({"paths": ["/a.jar"]})", R"({"paths": [1], "position": {"x": 1, "y": 2}})",
          R"({"paths": ["/a.jar"], "position": {"x": "1", "y": 2}})"})
        EXPECT_EQ(client->Post("/drop", body, "application/json")->status, 400) << body;
    // This client sends no token. The same body gets 400 with one, so the token is checked before
    // the content.
    EXPECT_EQ(httplib::Client("127.0.0.1", host.port()).Post("/drop", "{}", "application/json")->status, 401);

    std::string stream;
    // Set on the first data received, which tells the main thread that the stream is open. The
    // string itself has no lock, so only the reader touches it until the join.
    std::atomic<bool> subscribed = false;
    std::thread reader([&] {
        httplib::Client events("127.0.0.1", host.port());
        events.set_default_headers({{"X-Pellix-Token", host.token()}});
        events.Get("/events", [&](const char* data, std::size_t size) {
            stream.append(data, size);
            subscribed = true;
            // Returning false makes the client end the request; otherwise the reader would wait on
            // an open stream and the join would hang.
            return stream.find("pellix://drag-drop") == std::string::npos;
        });
    });
    // The drop must not be posted before the reader is connected, or its events could be missed.
    // The wait ends after about five seconds at most.
    for (int i = 0; i < 500 && !subscribed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto res = client->Post(
        "/drop", R"({"paths": ["/data/a.jar", "/data/b b.zip"], "position": {"x": 300, "y": 450}})",
        "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    reader.join();
    const std::string payload =
        R"(data: {"paths":["/data/a.jar","/data/b b.zip"],"position":{"x":300,"y":450}})";
    // Whatever the host sent on connecting is skipped by starting at the first event. All three
    // events carry the same payload, and a blank line closes each.
    EXPECT_EQ(stream.substr(stream.find("event:")), "event: pellix://drag-enter\n" + payload + "\n\n" +
                                                        "event: pellix://drag-over\n" + payload + "\n\n" +
                                                        "event: pellix://drag-drop\n" + payload + "\n\n");
}

TEST_F(LoopbackHostTest, WindowStateFollowsShowAndClose) {
    // Three states: false for a hidden window, true for a shown one and no value once it is
    // closed. Closing is final, so showing it again gives an error.
    EXPECT_EQ(host.main_window_visible(), false);
    EXPECT_TRUE(host.show_main_window().has_value());
    EXPECT_EQ(host.main_window_visible(), true);
    auto res = client->Post("/invoke/window:close", "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"ok":null})");
    EXPECT_EQ(host.main_window_visible(), std::nullopt);
    EXPECT_EQ(host.show_main_window().error(), "Main window unavailable");
}

// The page asks for a local file by the address its convertFileSrc writes: the path encoded once.
TEST_F(LoopbackHostTest, ServesAnAdmittedFileByItsOnceEncodedAddress) {
    // The name contains a literal %41, which is the escape for A. Decoded once, the address leads
    // to this file; decoded twice, it would lead to aA b.png and return "second".
    const std::filesystem::path shown = dir.write("shots/a%41 b.png", "first");
    dir.write("shots/aA b.png", "second");
    dir.write("elsewhere/c.png", "third");
    ASSERT_TRUE(scope->allow_directory(dir / "shots"));
    const auto address = [](const std::filesystem::path& path) {
        constexpr std::string_view kScheme = "asset://localhost/";
        return "/.pellix/asset/" + pellix::webview::asset_url(path.string()).substr(kScheme.size());
    };
    auto res = client->Get(address(shown));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "first");
    res = client->Get(address(dir / "elsewhere/c.png"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    // Inside an admitted folder a missing file gives 404, whereas the existing file outside gave
    // 403.
    res = client->Get(address(dir / "shots/missing.png"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    // A file whose name no managed path may hold is not served, though its folder is admitted.
    for (const char* odd : {"aux.png", "a?.png", "CON.jpg"}) {
        // Each file is really written first, so the 403 comes from its name and not from its
        // absence.
        res = client->Get(address(dir.write(std::string("shots/") + odd, "odd")));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403) << odd;
    }
}

TEST_F(LoopbackHostTest, ServesItsOwnTransportThenTheBridgeScriptOfTheDesktopWindow) {
    auto res = client->Get("/.pellix/bridge.js");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript");
    const std::string bridge(pellix::webview::bridge_script());
    ASSERT_NE(bridge.find("__PELLIX__"), std::string::npos);
    ASSERT_GT(res->body.size(), bridge.size());
    const std::string_view body = res->body;
    EXPECT_TRUE(body.ends_with(bridge));
    // The script has three parts in a fixed order: the transport code, this call offering it with
    // the token, and the bridge script. The offer must end exactly where the bridge begins, so the
    // transport is in place before the bridge runs.
    const std::string offer = "\npellixLoopback.offerTransport(window, \"" + host.token() + "\");\n";
    const std::size_t at = body.find(offer);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at + offer.size(), body.size() - bridge.size());
    EXPECT_NE(body.substr(0, at).find("var pellixLoopback"), std::string::npos);
}

}  // namespace
