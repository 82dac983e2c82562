/*
 * Answers a browser's HTTP requests in place of a desktop window. Request threads pass gate first
 * and then one route handler; invoke hands its work to a single UI thread through post_to_ui and
 * blocks on a future until the responder is answered or dropped. Events flow the other way:
 * emit_event appends a finished frame to each subscriber's queue, and that stream's provider
 * drains it. UI work, event streams, dialog answers and window state each have their own mutex.
 * bind must come before serve, because it draws the token, registers the routes and sets the host
 * and origin that gate compares.
 */
#include "webview/loopback/loopback_host.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "core/error.h"
#include "webview/bridge.h"
#include "webview/call_route.h"
#include "webview/manifest.h"
#include "webview/permissions.h"
#include "webview/security_policy.h"
#include "webview/window_command.h"

namespace pellix::webview::loopback {

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kTokenCookie = "pellix-token";

// Turns 32 random bytes into 64 hex digits, which need no escaping in a header, a query or a
// cookie. The width in "{:02x}" keeps leading zeros, so byte 10 becomes "0a" and the length stays
// fixed. RAND_bytes returns 1 only on success; after a failure the buffer must not become a token.
std::string random_token() {
    unsigned char bytes[32];
    PELLIX_CHECK(RAND_bytes(bytes, sizeof bytes) == 1);
    std::string out;
    for (const unsigned char b : bytes)
        out += fmt::format("{:02x}", b);
    return out;
}

// CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match first. Its
// running time does not depend on where the two texts differ.
bool same_secret(std::string_view given, std::string_view token) {
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// Returns the value of the first cookie with this name, or an empty string if there is none. For
// "a=1; pellix-token=ab12" the first round sees "a=1", the second sees " pellix-token=ab12",
// strips the space and returns "ab12".
std::string cookie_value(const httplib::Request& req, std::string_view name) {
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        // The last pair has no ';', so find gives npos and min turns that into the rest's length.
        const std::size_t end = std::min(rest.find(';'), rest.size());
        std::string_view pair = rest.substr(0, end);
        while (pair.starts_with(' '))
            pair.remove_prefix(1);
        // The '=' must follow the name directly, so a cookie called "pellix-token2" does not
        // match; the size test keeps the index in range.
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        // Skips the ';' too. After the last pair end + 1 would pass the end, so min leaves rest
        // empty and the loop stops.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return {};
}

// Answers one HTTP call through a promise the request thread waits on.
class HttpResponder final : public InvokeResponder {
  public:
    // A promise gives out its future only once. invoke takes it before it hands the responder on,
    // because it later drops its own reference.
    std::future<std::pair<bool, std::string>> future() { return promise_.get_future(); }

  protected:
    // May run on a different thread from the one that waits; the promise does the synchronising. A
    // second set_value would throw std::future_error.
    void deliver(bool ok, std::string json_text) override { promise_.set_value({ok, std::move(json_text)}); }

  private:
    // Destroying the promise without a value makes the waiting future throw, which invoke turns
    // into an error reply.
    std::promise<std::pair<bool, std::string>> promise_;
};

// Inserts the bridge's script element first in the page's head (or first in the page without one).
std::string with_bridge(std::string html) {
    const std::string tag = "<script src=\"" + std::string(kBridgePath) + "\"></script>";
    // The search runs on a copy with ASCII letters lowered, so "<HEAD>" is found as well. Lowering
    // keeps the length, so an offset in the copy is valid in the original.
    std::string folded = html;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Searching on to '>' steps over the tag's attributes. In "<html><head>" the tag starts at 6
    // and its '>' is at 11, so the script goes in at 12.
    std::size_t at = folded.find("<head");
    if (at != std::string::npos) at = folded.find('>', at);
    html.insert(at == std::string::npos ? 0 : at + 1, tag);
    return html;
}

// The local path of an asset address: "/.pellix/asset/" and the path percent-encoded once, as the
// page's convertFileSrc writes it. It is read from the request's own text and decoded exactly once,
// as the desktop window's asset protocol does (the server's copy of the path is decoded already).
std::optional<std::string> asset_path_of(std::string_view target) {
    // The query is cut before the prefix is tested: "/.pellix/asset/%2Ftmp%2Fa.png?v=1" passes on
    // "%2Ftmp%2Fa.png". A second decoding would change a file name that itself contains a percent
    // sign, such as "a%20b", sent as "a%2520b".
    target = target.substr(0, target.find('?'));
    if (!target.starts_with(kAssetPathPrefix)) return std::nullopt;
    return asset_path_from_url_path(target.substr(kAssetPathPrefix.size()));
}

// One open /events stream: the frames not yet written to it, oldest first, guarded by
// events_mutex. Both the subscriber list and the stream's callbacks own it.
struct Subscriber {
    std::deque<std::string> pending;
};

}  // namespace

// State shared by the request threads, the UI thread and the callers of LoopbackHost. No method
// here holds two of its mutexes at once.
struct LoopbackHost::Impl {
    LoopbackOptions options;
    httplib::Server server;
    // The token, port, host header and origin are written by bind before serving starts and only
    // read afterwards, so request threads use them without a lock.
    std::string token;
    std::uint16_t port = 0;
    std::string host_header;
    std::string origin;

    // The stand-in for the UI thread: inline and sync commands and posted work run here in order.
    std::mutex ui_mutex;
    std::condition_variable ui_cv;
    std::deque<std::function<void()>> ui_queue;
    // Guarded by ui_mutex. Once set, post_to_ui drops new work, while run_ui still finishes what
    // is queued.
    bool ui_closed = false;
    std::thread ui_thread;

    std::mutex events_mutex;
    std::condition_variable events_cv;
    // A stream is listed from events() until its release callback removes it.
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    // Guarded by events_mutex and not reset once stop has set it, so emit_event returns false from
    // then on.
    bool stopping = false;

    std::mutex dialogs_mutex;
    // Answers wait here in arrival order. dialog() admits only null, a string or a list of
    // strings, and paths_of relies on that.
    std::deque<json> dialog_answers;

    // The virtual window.
    std::mutex window_mutex;
    bool visible = false;
    bool fullscreen = false;
    bool maximized = false;
    bool minimized = false;
    // Final once true: show_main_window then fails and the state queries return nothing.
    bool closed = false;
    int width = app_manifest().window.width;
    int height = app_manifest().window.height;
    int x = 0;
    int y = 0;

    // Set by the constructor; handlers reach post_to_ui and emit_event through it.
    LoopbackHost* host = nullptr;

    // Runs posted functions one at a time in the order they were queued, until the queue is closed
    // and empty.
    void run_ui() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(ui_mutex);
                ui_cv.wait(lock, [&] { return ui_closed || !ui_queue.empty(); });
                // The wait ends with an empty queue only when ui_closed is set, so work queued
                // before closing still runs.
                if (ui_queue.empty()) return;
                next = std::move(ui_queue.front());
                ui_queue.pop_front();
            }
            // Runs after the lock is released, so a posted function can itself call post_to_ui
            // without deadlock.
            next();
        }
    }

    // No value means that nothing was queued; a JSON null is a queued cancellation. Each answer is
    // handed out once.
    std::optional<json> next_dialog_answer() {
        const std::lock_guard lock(dialogs_mutex);
        if (dialog_answers.empty()) return std::nullopt;
        json answer = std::move(dialog_answers.front());
        dialog_answers.pop_front();
        return answer;
    }

    bool token_in_header(const httplib::Request& req) const {
        return req.has_header(std::string(kTokenHeader).c_str()) &&
               same_secret(req.get_header_value(std::string(kTokenHeader).c_str()), token);
    }
    bool token_in_query(const httplib::Request& req) const {
        return req.has_param("token") && same_secret(req.get_param_value("token"), token);
    }

    // Runs before routing: Handled ends the request with the refusal already written, Unhandled
    // lets the routes see it. A wrong host or origin gives 403 before the token is looked at; a
    // wrong token gives 401.
    httplib::Server::HandlerResponse gate(const httplib::Request& req, httplib::Response& res) const {
        const auto refuse = [&](int status, std::string_view why) {
            res.status = status;
            res.set_content(std::string(why), "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        };
        if (req.get_header_value("Host") != host_header) return refuse(403, "Wrong host");
        // A missing Origin is accepted because browsers leave it out of ordinary page loads.
        if (req.has_header("Origin") && req.get_header_value("Origin") != origin)
            return refuse(403, "Foreign origin");
        bool allowed = token_in_header(req);
        if (req.path == "/invoke" || req.path.starts_with("/invoke/") || req.path == "/dialog" ||
            req.path == "/drop") {
            // Only the header: these reach the backend.
        } else if (req.path == "/events") {
            // A browser's EventSource cannot set request headers, so the query may carry the token
            // here. The cookie does not count for this path.
            allowed = allowed || token_in_query(req);
        } else {
            // Scripts, styles and images that a page loads carry neither the header nor the query,
            // so the cookie set by page() admits them.
            allowed = allowed || token_in_query(req) || same_secret(cookie_value(req, kTokenCookie), token);
        }
        if (!allowed) return refuse(401, "Missing or wrong token");
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // Runs on a request thread and blocks it until the command is answered, however long that
    // takes. The command itself is routed on the UI thread.
    void invoke(const httplib::Request& req, httplib::Response& res) {
        // The text captured by the route's (.+), so "/invoke/a/b" gives "a/b".
        const std::string command = req.matches[1];
        InvokePayload payload = json::object();
        if (req.get_header_value("Content-Type") == "application/octet-stream") {
            payload = RawBytes{req.body};
        } else if (!req.body.empty()) {
            // The false argument makes malformed text yield a discarded value instead of an
            // exception. An empty body does not get here and keeps the empty object as its
            // arguments.
            json args = json::parse(req.body, nullptr, false);
            if (args.is_discarded()) {
                res.status = 400;
                res.set_content("The body is not JSON", "text/plain");
                return;
            }
            payload = std::move(args);
        }
        auto responder = std::make_shared<HttpResponder>();
        auto answer = responder->future();
        const CallOrigin caller{app_manifest().window.label, true};
        // A refused call posts nothing, so its reply comes from what admit_call put into the
        // responder, or from the unanswered case below.
        if (admit_call(command, caller, options.program_commands, *responder)) {
            InvokeCall call{command, std::move(payload), std::string(app_manifest().window.label), responder};
            // The call is moved out of the closure when it runs, hence mutable. The closure holds
            // a reference to the responder through the call, which keeps the promise alive while
            // the work is queued.
            host->post_to_ui([this, call = std::move(call)]() mutable {
                const std::function<void(const WindowCommand&, InvokeResponder&)> run_window =
                    [this](const WindowCommand& command, InvokeResponder& reply) {
                        run_window_command(command, reply);
                    };
                route_admitted_call(std::move(call), CallTargets{options.program_commands,
                                                                 options.invoke_handler, run_window});
            });
        }
        // Gives up this thread's reference before waiting. If every other holder then lets go
        // without answering, the promise is destroyed and get() throws; with this reference kept,
        // it would wait forever.
        responder.reset();
        std::pair<bool, std::string> result;
        try {
            result = answer.get();
        } catch (const std::future_error&) {
            // Passing the message through json quotes and escapes it, as the command name comes
            // from the request.
            result = {false, json("Command " + command + " was not answered").dump()};
        }
        // The second part is already JSON text and is spliced in unchanged: an ok reply of 3
        // becomes {"ok":3}. A command's error also travels with status 200.
        res.set_content(std::string(result.first ? R"({"ok":)" : R"({"error":)") + result.second + "}",
                        "application/json");
    }

    void run_window_command(const WindowCommand& command, InvokeResponder& reply);

    void events(httplib::Response& res) {
        auto subscriber = std::make_shared<Subscriber>();
        {
            // Subscribes before the response starts, so an event emitted while the headers are
            // being sent is queued and not lost.
            const std::lock_guard lock(events_mutex);
            subscribers.push_back(subscriber);
            // The first chunk tells the client that it is subscribed.
            subscriber->pending.push_back(": subscribed\n\n");
        }
        res.set_header("Cache-Control", "no-store");
        // The server calls the first function again and again; each call writes one chunk or ends
        // the stream. The second runs when the response is over, whichever side ended it.
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, subscriber](std::size_t, httplib::DataSink& sink) {
                std::string chunk;
                {
                    std::unique_lock lock(events_mutex);
                    // Wakes for a frame, for stop, or after 10 seconds. The timeout writes a
                    // comment line, which EventSource ignores but which makes a vanished client
                    // show up as a failed write.
                    events_cv.wait_for(lock, 10s, [&] { return stopping || !subscriber->pending.empty(); });
                    if (stopping) {
                        lock.unlock();
                        sink.done();
                        return true;
                    }
                    if (subscriber->pending.empty()) chunk = ": keep-alive\n\n";
                    // Joins all waiting frames in order and clears them under the same lock, so a
                    // frame emitted meanwhile is neither lost nor sent twice.
                    for (std::string& event : subscriber->pending)
                        chunk += event;
                    subscriber->pending.clear();
                }
                // Writes without the lock, so a slow client does not hold up emit_event or other
                // streams. Returning false ends this stream.
                return sink.is_writable() && sink.write(chunk.data(), chunk.size());
            },
            [this, subscriber](bool) {
                const std::lock_guard lock(events_mutex);
                std::erase(subscribers, subscriber);
            });
    }

    void dialog(const httplib::Request& req, httplib::Response& res) {
        json answer = json::parse(req.body, nullptr, false);
        bool valid = answer.is_null() || answer.is_string();
        // An empty list passes as valid: the file pickers read it as cancelled, while confirm
        // counts it as OK because it is not null.
        if (answer.is_array()) {
            valid = true;
            for (const json& item : answer)
                valid = valid && item.is_string();
        }
        if (answer.is_discarded() || !valid) {
            res.status = 400;
            res.set_content("Expected a path, a list of paths or null", "text/plain");
            return;
        }
        {
            const std::lock_guard lock(dialogs_mutex);
            dialog_answers.push_back(std::move(answer));
        }
        res.set_content(R"({"ok":null})", "application/json");
    }

    // A file drag that enters the web view at one point and drops there, told to the page exactly as
    // the desktop window tells it: enter, over, then drop, each with the paths and the position.
    void drop(const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body, nullptr, false);
        // The order matters: operator[] on a const json object requires the key to exist, so each
        // contains() comes before the lookup.
        bool valid = body.is_object() && body.contains("paths") && body["paths"].is_array() &&
                     body.contains("position") && body["position"].is_object() &&
                     body["position"].contains("x") && body["position"]["x"].is_number() &&
                     body["position"].contains("y") && body["position"]["y"].is_number();
        if (valid)
            for (const json& path : body["paths"])
                valid = valid && path.is_string();
        if (!valid) {
            res.status = 400;
            res.set_content("Expected {paths: [text], position: {x, y}}", "text/plain");
            return;
        }
        // Rebuilt from the checked fields, so other members of the body are not passed on. dump()
        // without indentation gives one line, hence one data line per event.
        const std::string payload =
            json{{"paths", body["paths"]},
                 {"position", {{"x", body["position"]["x"]}, {"y", body["position"]["y"]}}}}
                .dump();
        for (const char* name : {"pellix://drag-enter", "pellix://drag-over", "pellix://drag-drop"})
            host->emit_event(name, payload);
        res.set_content(R"({"ok":null})", "application/json");
    }

    // Serves the bridge script, then files under the asset prefix, then the embedded table. The
    // first two return early, so a table entry cannot replace them.
    void page(const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        if (req.path == kBridgePath) {
            // The script contains the token, so the no-store header set above matters here too.
            res.set_content(loopback_bridge_script(token), "text/javascript");
            return;
        }
        if (req.path.starts_with(kAssetPathPrefix)) {
            const auto path = asset_path_of(req.target);
            // A missing scope and an address that yields no path become the same error, which ends
            // as 403. Only not_found gives 404.
            auto bytes = path && options.scope ? options.scope->read(*path)
                                               : std::unexpected(platform::IoError::unsafe_path());
            if (!bytes) {
                res.status = bytes.error().kind == platform::IoKind::not_found ? 404 : 403;
                res.set_content(res.status == 404 ? "Not found" : "Forbidden", "text/plain");
                return;
            }
            res.set_content(*bytes, content_type_for(*path, *bytes));
            return;
        }
        std::optional<ServedAsset> asset;
        if (options.assets != nullptr) asset = resolve_asset(*options.assets, req.path);
        if (!asset) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        // A page opened with "?token=" leaves the token in a cookie for the loads that follow it.
        // This is reached only when the asset exists.
        if (token_in_query(req))
            res.set_header("Set-Cookie",
                           std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
        if (asset->content_type == "text/html") {
            // The policy header and the HTML must come from the same deliver_page call. The bridge
            // tag is added afterwards, so deliver_page works on the page without it. The asset's
            // bytes are moved away here; only its content type is used later.
            DeliveredPage delivered = deliver_page(asset->key, std::move(asset->bytes), *options.assets);
            res.set_header("Content-Security-Policy", policy_header(delivered.policy));
            res.set_content(with_bridge(std::move(delivered.html)), asset->content_type);
            return;
        }
        res.set_content(std::move(asset->bytes), asset->content_type);
    }
};

// The virtual window follows every command at once; a resize is reported as the desktop window
// reports one, after the window's lock is released.
void LoopbackHost::Impl::run_window_command(const WindowCommand& command, InvokeResponder& reply) {
    // Filled in by SetSize under the lock and sent after it is released.
    std::optional<json> resize;
    // Stores the value and returns JSON null, the reply of operations that have no result.
    const auto change = [](auto& field, auto value) -> json {
        field = value;
        return nullptr;
    };
    // A unique_lock, because Close has to release it midway.
    std::unique_lock lock(window_mutex);
    const json answer = visit_window_command(
        command, [&](const window::Minimize&) { return change(minimized, true); },
        [&](const window::Maximize&) { return change(maximized, true); },
        [&](const window::Unmaximize&) { return change(maximized, false); },
        [&](const window::ToggleMaximize&) { return change(maximized, !maximized); },
        [&](const window::Close&) -> json {
            // close_requested is the program's own code. If it asked for the window's state while
            // this thread held the non-recursive mutex, it would deadlock.
            lock.unlock();
            // The guard may refuse (and say why through an event); a window that may close hides.
            const bool allowed = !options.close_requested || options.close_requested();
            lock.lock();
            // A refusal changes nothing, and the page still gets a null reply.
            if (allowed) {
                closed = true;
                visible = false;
            }
            return nullptr;
        },
        [&](const window::StartDragging&) -> json { return nullptr; },
        [&](const window::SetFullscreen& set) { return change(fullscreen, set.fullscreen); },
        [&](const window::SetSize& set) -> json {
            // Raises the size to the manifest's minimum: with a minimum width of 400, a request
            // for 300 gives 400. The event and InnerSize report this adjusted size.
            width = std::max(set.width, app_manifest().window.min_width);
            height = std::max(set.height, app_manifest().window.min_height);
            resize = json{{"width", width}, {"height", height}};
            return nullptr;
        },
        [&](const window::SetPosition& set) -> json {
            x = set.x;
            y = set.y;
            return nullptr;
        },
        [&](const window::InnerSize&) -> json {
            return {{"width", width}, {"height", height}};
        },
        [&](const window::OuterPosition&) -> json {
            return {{"x", x}, {"y", y}};
        },
        [&](const window::IsMaximized&) -> json { return maximized; },
        [&](const window::IsFullscreen&) -> json { return fullscreen; },
        [&](const window::IsVisible&) -> json { return visible; },
        [&](const window::IsMinimized&) -> json { return minimized; },
        [&](const window::OpenUrl& open) -> json {
            // Nothing opens from the test host; the request is only reported.
            std::fprintf(stderr, "[testhost] open url %s\n", open.url.c_str());
            return nullptr;
        });
    lock.unlock();
    // The reply goes out before the resize event, both without the window's lock.
    reply.resolve(answer);
    if (resize) host->emit_event("pellix://resize", resize->dump());
}

// The thread starts last, since the work it runs reads options and host. It holds a plain pointer
// to Impl, which stays valid because the destructor joins the thread before Impl is freed.
LoopbackHost::LoopbackHost(LoopbackOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->host = this;
    impl_->ui_thread = std::thread([impl = impl_.get()] { impl->run_ui(); });
}

// Ends the streams and the server first, then closes the UI queue; joining waits for the work
// still queued. It must not run on the UI thread, which cannot join itself.
LoopbackHost::~LoopbackHost() {
    stop();
    {
        // Setting the flag under the mutex keeps the UI thread from missing the wake-up between
        // testing its condition and going to sleep.
        const std::lock_guard lock(impl_->ui_mutex);
        impl_->ui_closed = true;
    }
    impl_->ui_cv.notify_all();
    if (impl_->ui_thread.joinable()) impl_->ui_thread.join();
}

std::expected<std::uint16_t, std::string> LoopbackHost::bind() {
    Impl* impl = impl_.get();
    impl->token = random_token();
    impl->server.set_tcp_nodelay(true);
    impl->server.set_pre_routing_handler(
        [impl](const httplib::Request& req, httplib::Response& res) { return impl->gate(req, res); });
    impl->server.Post(R"(/invoke/(.+))", [impl](const httplib::Request& req, httplib::Response& res) {
        impl->invoke(req, res);
    });
    impl->server.Get("/events",
                     [impl](const httplib::Request&, httplib::Response& res) { impl->events(res); });
    impl->server.Post(
        "/dialog", [impl](const httplib::Request& req, httplib::Response& res) { impl->dialog(req, res); });
    impl->server.Post("/drop",
                      [impl](const httplib::Request& req, httplib::Response& res) { impl->drop(req, res); });
    // Registered last because the server tries patterns in the order they were added; placed
    // earlier, ".*" would also take "/events".
    impl->server.Get(".*",
                     [impl](const httplib::Request& req, httplib::Response& res) { impl->page(req, res); });
    // Both ways give the real port or a value that is not positive. bind_to_port returns only
    // success, so the requested port is put in its place.
    const int bound =
        impl->options.port == 0
            ? impl->server.bind_to_any_port("127.0.0.1")
            : (impl->server.bind_to_port("127.0.0.1", impl->options.port) ? impl->options.port : -1);
    if (bound <= 0) return std::unexpected(fmt::format("cannot bind 127.0.0.1:{}", impl->options.port));
    impl->port = static_cast<std::uint16_t>(bound);
    impl->host_header = fmt::format("127.0.0.1:{}", impl->port);
    impl->origin = "http://" + impl->host_header;
    return impl->port;
}

void LoopbackHost::serve() {
    // Blocks the calling thread until the server stops.
    impl_->server.listen_after_bind();
}

void LoopbackHost::stop() {
    {
        // Wakes the streams before stopping the server; otherwise one could sit in its wait for up
        // to 10 seconds.
        const std::lock_guard lock(impl_->events_mutex);
        impl_->stopping = true;
    }
    impl_->events_cv.notify_all();
    impl_->server.stop();
}

const std::string& LoopbackHost::token() const {
    // Empty until bind has run; the reference is valid as long as the host.
    return impl_->token;
}

std::uint16_t LoopbackHost::port() const {
    return impl_->port;
}

std::expected<void, std::string> LoopbackHost::show_main_window() {
    const std::lock_guard lock(impl_->window_mutex);
    if (impl_->closed) return std::unexpected(std::string("Main window unavailable"));
    impl_->visible = true;
    return {};
}

std::optional<bool> LoopbackHost::main_window_visible() {
    const std::lock_guard lock(impl_->window_mutex);
    // No value means the window is closed, while false means it exists but is hidden.
    if (impl_->closed) return std::nullopt;
    return impl_->visible;
}

std::optional<bool> LoopbackHost::main_window_fullscreen() {
    const std::lock_guard lock(impl_->window_mutex);
    if (impl_->closed) return std::nullopt;
    return impl_->fullscreen;
}

bool LoopbackHost::set_main_window_background(Rgba) {
    return true;
}

bool LoopbackHost::compositing() {
    return false;
}

std::expected<void, std::string> LoopbackHost::set_main_window_icon(std::string_view) {
    return {};
}

// Writes one Server-Sent Event with a data line for each line of the payload: name "n" and payload
// "a\nb" give "event: n\ndata: a\ndata: b\n\n". The loop runs at least once, because a browser
// drops an event that has no data line.
bool LoopbackHost::emit_event(std::string_view name, std::string payload_json) {
    std::string frame = "event: " + std::string(name) + "\n";
    std::string_view rest = payload_json;
    do {
        const std::size_t nl = std::min(rest.find('\n'), rest.size());
        frame += "data: " + std::string(rest.substr(0, nl)) + "\n";
        // A line break at the very end leaves nothing over, so it adds no further data line.
        rest.remove_prefix(std::min(nl + 1, rest.size()));
    } while (!rest.empty());
    frame += "\n";
    {
        const std::lock_guard lock(impl_->events_mutex);
        if (impl_->stopping) return false;
        // Each stream gets its own copy. With no subscribers the event is gone and the result is
        // still true.
        for (const auto& subscriber : impl_->subscribers)
            subscriber->pending.push_back(frame);
    }
    impl_->events_cv.notify_all();
    return true;
}

bool LoopbackHost::allow_asset_directory(const std::filesystem::path& folder) {
    return impl_->options.scope && impl_->options.scope->allow_directory(folder);
}

bool LoopbackHost::open_path(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
    std::fprintf(stderr, "[testhost] open path %s\n", path.c_str());
    return true;
}

void LoopbackHost::post_to_ui(std::function<void()> function) {
    {
        const std::lock_guard lock(impl_->ui_mutex);
        // Dropping the function also releases what it captured, such as a call's responder.
        if (impl_->ui_closed) return;
        impl_->ui_queue.push_back(std::move(function));
    }
    // One wake-up is enough, as only the UI thread waits on this variable.
    impl_->ui_cv.notify_one();
}

namespace {

// Nothing queued and null both give an empty list, a string gives one path, and a list keeps its
// order.
std::vector<std::filesystem::path> paths_of(const std::optional<json>& answer) {
    std::vector<std::filesystem::path> out;
    if (!answer) return out;
    if (answer->is_string()) out.emplace_back(answer->get<std::string>());
    if (answer->is_array())
        for (const json& item : *answer)
            out.emplace_back(item.get<std::string>());
    return out;
}

std::optional<std::filesystem::path> first_path(const std::optional<json>& answer) {
    auto paths = paths_of(answer);
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

}  // namespace

std::optional<std::filesystem::path> LoopbackHost::pick_file(const FileDialogOptions&) {
    // Uses up one whole answer: from a list of two paths the first is returned and the second is
    // discarded, not kept for the next dialog.
    return first_path(impl_->next_dialog_answer());
}

std::vector<std::filesystem::path> LoopbackHost::pick_files(const FileDialogOptions&) {
    return paths_of(impl_->next_dialog_answer());
}

std::optional<std::filesystem::path> LoopbackHost::pick_folder(const FileDialogOptions&) {
    return first_path(impl_->next_dialog_answer());
}

std::optional<std::filesystem::path> LoopbackHost::save_file(const FileDialogOptions&) {
    return first_path(impl_->next_dialog_answer());
}

void LoopbackHost::message(std::string_view title, std::string_view text) {
    // The views need not end in a zero byte, so their lengths are passed, as the int that "%.*s"
    // expects. No queued answer is used.
    std::fprintf(stderr, "[testhost] message %.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
}

bool LoopbackHost::confirm(std::string_view, std::string_view) {
    const auto answer = impl_->next_dialog_answer();
    return answer.has_value() && !answer->is_null();
}

}  // namespace pellix::webview::loopback
