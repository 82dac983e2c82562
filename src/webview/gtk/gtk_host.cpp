/*
 * Runs the application's window on GTK and WebKitGTK. run builds the web context, the view, the
 * window and the signal handlers in that order, then stays in the main loop until the window is
 * destroyed. A page call enters through on_script_message and handle_message, passes the
 * permission check and is routed; its answer returns through PageResponder as a script posted to
 * the UI queue, the way events travel too. Pages and local files are served by serve_app and
 * serve_asset. The handlers share one Impl, whose window and view become null once the window is
 * gone.
 */
#include "webview/gtk/gtk_host.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "webview/call_route.h"
#include "webview/gtk/gtk_host_impl.h"
#include "webview/permissions.h"
#include "webview/security_policy.h"

namespace pellix::webview::gtk {

using nlohmann::json;

namespace {

// Answers one page call by running a script in the page on the UI thread.
class PageResponder final : public InvokeResponder {
  public:
    // Shares ownership of the queue, so an answer that comes late still has a queue to post to.
    // The impl pointer keeps nothing alive and is followed only inside the posted function.
    PageResponder(std::shared_ptr<UiQueue> queue, GtkHost::Impl* impl, std::uint64_t id)
        : queue_(std::move(queue)), impl_(impl), id_(id) {}

  protected:
    void deliver(bool ok, std::string json_text) override {
        // Copied to a local so that the lambda captures the pointer and not this responder, which
        // may be gone when the script runs.
        GtkHost::Impl* impl = impl_;
        const std::string script = reply_script(id_, ok, json_text);
        queue_->post([impl, script] { impl->evaluate(script); });
    }

  private:
    std::shared_ptr<UiQueue> queue_;
    GtkHost::Impl* impl_;
    std::uint64_t id_;
};

// Answers a scheme request from memory: the bytes become a GBytes, a stream over it and a response
// with headers. An empty policy sends no Content-Security-Policy header.
void finish_with(WebKitURISchemeRequest* request, int status, std::string bytes,
                 const std::string& content_type, bool allow_page_origin, const std::string& policy = {}) {
    // The stream reads the bytes after this function has returned, so they move into a heap string
    // that GBytes deletes with its last reference. The string object itself must stay in place,
    // because a short string keeps its characters inside the object.
    auto* owned = new std::string(std::move(bytes));
    const GBytesOwned gbytes(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
    const auto stream = adopt(g_memory_input_stream_new_from_bytes(gbytes.get()));
    const auto response = adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(gbytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // The response takes the headers over.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // Lets the interface, whose origin differs from that of the asset scheme, read the answer.
    if (allow_page_origin)
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
    if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Turns the dragged URIs into local paths, undoing percent escapes. URIs that name no local file
// are skipped, and a selection without URIs gives an empty list.
std::vector<std::string> uri_list_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    const GStrvOwned uris(gtk_selection_data_get_uris(data));
    if (uris == nullptr) return paths;
    for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
        const GCharsOwned file(g_filename_from_uri(*uri, nullptr, nullptr));
        if (file != nullptr) paths.emplace_back(file.get());
    }
    return paths;
}

// Starts a program by argument vector (never through a shell); GLib reaps it.
bool spawn_opener(const std::string& target) {
    // GLib wants a null-terminated array of non-const strings; the casts only satisfy that
    // signature.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
    GError* error = nullptr;
    const gboolean ok =
        g_spawn_async(nullptr, argv, nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, &error);
    const GErrorOwned failure(error);
    // True means that the program was started. Whether it managed to open the target is not known
    // here.
    return ok != FALSE;
}

// A signal handler as GLib takes it.
template <class F>
GCallback callback(F function) {
    // The cast hides the handler's signature from the compiler, so each handler's parameters and
    // return type must match its signal by hand.
    return reinterpret_cast<GCallback>(function);
}

GdkRGBA to_gdk(Rgba c) {
    // GDK wants channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. The divisor is a
    // floating-point number to keep the fraction.
    return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

GtkHost::Impl* impl_of(gpointer data) {
    return static_cast<GtkHost::Impl*>(data);
}

// The page's messages: each is one call as JSON text.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The bridge posts text; any other kind of value is dropped without an answer.
    if (!jsc_value_is_string(value)) return;
    const GCharsOwned text(jsc_value_to_string(value));
    impl_of(data)->handle_message(text != nullptr ? text.get() : "");
}

// Only the application's own pages load in the window; every other address is refused and nothing
// opens new windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    // TRUE tells WebKit that the decision has been made here, while FALSE leaves it to the default
    // handling, which lets the application's own pages load.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string prefix = std::string(kAppOrigin) + "/";
    if (uri == nullptr || !std::string_view(uri).starts_with(prefix)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    const Rgba c = impl_of(data)->background;
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    // SOURCE replaces the pixels, alpha included, where the default operator would blend over
    // them; this is what lets a background with alpha 0 show the desktop.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // FALSE lets the drawing go on, so the web view is painted on top of this background.
    return FALSE;
}

// A close from the window manager asks the close guard first.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    GtkHost::Impl* self = impl_of(data);
    // TRUE stops the close. FALSE below lets GTK destroy the window, which leads to on_destroy.
    if (self->options.close_requested && !self->options.close_requested()) return TRUE;
    self->closing = true;
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    GtkHost::Impl* self = impl_of(data);
    // The pointers are cleared so that later calls on the host find no window; quitting the main
    // loop then lets run return.
    self->window = nullptr;
    self->view = nullptr;
    gtk_main_quit();
}

// These flags are the window manager's word on the state. ToggleMaximize and the state queries
// read them, so a requested change counts only once its event has arrived.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    GtkHost::Impl* self = impl_of(data);
    self->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    self->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    GtkHost::Impl* self = impl_of(data);
    // GTK reports logical pixels and the page gets physical ones: 800 by 600 at scale 2 is sent as
    // 1600 by 1200. The signal also comes when the window only moves.
    const int s = self->scale();
    self->host->emit_event("pellix://resize",
                           json{{"width", event->width * s}, {"height", event->height * s}}.dump());
    return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    impl_of(data)->host->emit_event("pellix://focus", "null");
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    impl_of(data)->host->emit_event("pellix://blur", "null");
    return FALSE;
}

// The paths of a file drag come with the drag data WebKit asks for.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                           gpointer data) {
    auto paths = uri_list_paths(selection);
    // Data without file paths leaves the earlier paths in place.
    if (!paths.empty()) impl_of(data)->drag_paths = std::move(paths);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
    GtkHost::Impl* self = impl_of(data);
    // A new motion cancels a leave that still waits for its idle callback, so the drag goes on
    // without a second enter.
    self->leave_pending = false;
    const int s = self->scale();
    self->last_x = x * s;
    self->last_y = y * s;
    const json position{{"x", self->last_x}, {"y", self->last_y}};
    // The first motion of a drag is reported as enter and the later ones as over; drag_inside
    // remembers which it is.
    const char* name = self->drag_inside ? "pellix://drag-over" : "pellix://drag-enter";
    self->drag_inside = true;
    self->host->emit_event(name, json{{"paths", self->drag_paths}, {"position", position}}.dump());
    return FALSE;
}

// GTK sends a leave just before a drop; only a leave that no drop follows is one.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    impl_of(data)->leave_pending = true;
    // The decision waits until the main loop is idle. If on_drag_drop or another on_drag_motion
    // runs first, it clears leave_pending and the callback does nothing.
    g_idle_add(
        [](gpointer idle_data) -> gboolean {
            GtkHost::Impl* self = impl_of(idle_data);
            if (self->leave_pending && self->drag_inside) {
                self->leave_pending = false;
                self->drag_inside = false;
                self->drag_paths.clear();
                self->host->emit_event("pellix://drag-leave", "null");
            }
            return G_SOURCE_REMOVE;
        },
        data);
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
    GtkHost::Impl* self = impl_of(data);
    self->leave_pending = false;
    // Reset so that the next drag begins with an enter event again.
    self->drag_inside = false;
    const int s = self->scale();
    self->host->emit_event(
        "pellix://drag-drop",
        json{{"paths", self->drag_paths}, {"position", {{"x", x * s}, {"y", y * s}}}}.dump());
    // Cleared only after the event has copied the paths into its JSON.
    self->drag_paths.clear();
    return FALSE;
}

}  // namespace

void GtkHost::Impl::request_close() {
    // Destroying the window sends no delete-event, so the close guard is asked here as well. The
    // closing flag keeps a second request from asking it again.
    if (window == nullptr || closing) return;
    if (options.close_requested && !options.close_requested()) return;
    closing = true;
    gtk_widget_destroy(window);
}

// Carries out one window operation and answers it through reply. State changes are requests to the
// window manager, so their answer means that the request was made, not that the window has already
// changed.
void GtkHost::Impl::run_window_command(const WindowCommand& command, InvokeResponder& reply) {
    GtkWindow* win = GTK_WINDOW(window);
    const auto done = [&reply] { reply.resolve(nullptr); };
    // Sizes and positions arrive in physical pixels; GTK counts logical ones.
    const auto logical = [this](int physical) { return std::max(1, physical / scale()); };
    visit_window_command(
        command,
        [&](const window::Minimize&) {
            gtk_window_iconify(win);
            done();
        },
        [&](const window::Maximize&) {
            gtk_window_maximize(win);
            done();
        },
        [&](const window::Unmaximize&) {
            gtk_window_unmaximize(win);
            done();
        },
        [&](const window::ToggleMaximize&) {
            if (maximized)
                gtk_window_unmaximize(win);
            else
                gtk_window_maximize(win);
            done();
        },
        [&](const window::Close&) {
            // The answer goes out first, because request_close may destroy the window and end the
            // main loop. A close guard that refuses therefore still gives the page a plain null.
            done();
            request_close();
        },
        [&](const window::StartDragging&) { start_dragging(reply); },
        [&](const window::SetFullscreen& set) {
            if (set.fullscreen)
                gtk_window_fullscreen(win);
            else
                gtk_window_unfullscreen(win);
            done();
        },
        [&](const window::SetSize& set) {
            gtk_window_resize(win, logical(set.width), logical(set.height));
            done();
        },
        [&](const window::SetPosition& set) {
            // Positions skip the floor of 1, since zero and negative coordinates are valid: -200
            // at scale 2 becomes -100.
            gtk_window_move(win, set.x / scale(), set.y / scale());
            done();
        },
        [&](const window::InnerSize&) {
            // Converted back to physical pixels, so the page reads the unit it uses in SetSize.
            reply.resolve(json{{"width", gtk_widget_get_allocated_width(window) * scale()},
                               {"height", gtk_widget_get_allocated_height(window) * scale()}});
        },
        [&](const window::OuterPosition&) {
            gint x = 0, y = 0;
            gtk_window_get_position(win, &x, &y);
            reply.resolve(json{{"x", x * scale()}, {"y", y * scale()}});
        },
        [&](const window::IsMaximized&) { reply.resolve(maximized); },
        [&](const window::IsFullscreen&) { reply.resolve(fullscreen); },
        [&](const window::IsVisible&) { reply.resolve(gtk_widget_get_visible(window) != FALSE); },
        [&](const window::IsMinimized&) { reply.resolve(minimized); },
        [&](const window::OpenUrl& open) {
            if (spawn_opener(open.url))
                done();
            else
                reply.reject("Failed to open url " + open.url);
        });
}

// Hands the window to the window manager's own move operation, as if the title bar had been
// pressed at the current pointer position. The answer comes once the move has begun, not when it
// ends.
void GtkHost::Impl::start_dragging(InvokeResponder& reply) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
        reply.reject("No pointer to drag the window with");
        return;
    }
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The 1 is the primary mouse button. No input event is at hand in a script message, so the
    // current time stands in for the event's.
    gtk_window_begin_move_drag(GTK_WINDOW(window), 1, x, y, GDK_CURRENT_TIME);
    reply.resolve(nullptr);
}

void GtkHost::Impl::handle_message(const std::string& text) {
    auto message = parse_bridge_message(text);
    // Without a valid id there is no call to answer.
    if (!message) return;
    // Made before the permission check, which needs it to send a refusal. It is shared so that a
    // handler can keep it and answer after this function has returned.
    auto responder = std::make_shared<PageResponder>(queue, this, message->id);
    const CallOrigin origin{app_manifest().window.label, local_page()};
    if (!admit_call(message->command, origin, options.program_commands, *responder)) return;
    // CallTargets refers to the functions and does not copy them, so this one is a named local
    // that lives through the routing call.
    const std::function<void(const WindowCommand&, InvokeResponder&)> run_window =
        [this](const WindowCommand& command, InvokeResponder& reply) { run_window_command(command, reply); };
    route_admitted_call(InvokeCall{message->command, std::move(message->payload),
                                   std::string(app_manifest().window.label), responder},
                        CallTargets{options.program_commands, options.invoke_handler, run_window});
}

void GtkHost::Impl::serve_app(WebKitURISchemeRequest* request) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedAsset> asset;
    // A null path counts as empty and so leads to the entry page. The 404 below is reached only
    // without a table or when the table has no entry page.
    if (options.assets != nullptr) asset = resolve_asset(*options.assets, path != nullptr ? path : "");
    if (!asset) {
        finish_with(request, 404, "Not found", "text/plain", false);
        return;
    }
    // Every page gets fresh nonces and the build's script hashes in its policy.
    if (asset->content_type == "text/html") {
        // Dereferencing the table is valid here because an asset was found in it.
        DeliveredPage page = deliver_page(asset->key, std::move(asset->bytes), *options.assets);
        finish_with(request, 200, std::move(page.html), asset->content_type, false,
                    policy_header(page.policy));
        return;
    }
    finish_with(request, 200, std::move(asset->bytes), asset->content_type, false);
}

// Validates the address on the UI thread, reads the file in a work item and posts the answer back
// to the UI thread. Errors carry the page's origin as well, so the page can read their status.
void GtkHost::Impl::serve_asset(WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The flag keeps the path's percent escapes, so they are decoded exactly once, by
    // asset_path_from_url_path. Decoded twice, a file name containing "%20" and sent as "%2520"
    // would turn into one with a space.
    const GUriOwned parsed(uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_ENCODED_PATH, nullptr) : nullptr);
    std::optional<std::string> path;
    if (parsed != nullptr) {
        const char* host_name = g_uri_get_host(parsed.get());
        if (host_name != nullptr && std::string_view(host_name) == "localhost")
            path = asset_path_from_url_path(g_uri_get_path(parsed.get()));
    }
    if (!path) {
        finish_with(request, 400, "Bad request", "text/plain", true);
        return;
    }
    // The file is read off the UI thread; the request travels with its own reference, which the UI
    // thread takes back once it has answered (never released elsewhere: WebKit's objects belong to
    // the UI thread).
    g_object_ref(request);
    // The work captures copies of the shared scope and queue and not this object, because it may
    // finish after the host has gone.
    auto scope = options.scope;
    auto ui = queue;
    auto work = [request, scope, ui, file = std::move(*path)] {
        // Without a scope no file may be read, and the error used here ends in the 403 branch.
        auto bytes = scope ? scope->read(file) : std::unexpected(platform::IoError::unsafe_path());
        int status = 200;
        std::string type = "text/plain";
        std::string body;
        if (bytes) {
            body = std::move(*bytes);
            type = content_type_for(file, body);
        } else if (bytes.error().kind == platform::IoKind::not_found) {
            status = 404;
            body = "Not found";
        } else {
            status = 403;
            body = "Forbidden";
        }
        // The lambda is mutable so that it can move the body out instead of copying it.
        const bool posted = ui->post([request, status, body = std::move(body), type]() mutable {
            // Takes over the reference added before the work started and drops it when the answer
            // has been sent.
            const auto answered = adopt(request);
            finish_with(answered.get(), status, std::move(body), type, true);
        });
        // The host is gone; the request dies with the process.
        (void)posted;
    };
    // Without run_blocking the read happens right here and holds up the UI thread; the answer is
    // posted in both cases.
    if (options.run_blocking) {
        options.run_blocking(std::move(work));
    } else {
        work();
    }
}

// A context of its own, with storage that lasts between runs inside the application's data folder,
// serving the interface on "pellix://" and local files on "asset://".
GObjectOwned<WebKitWebContext> GtkHost::Impl::make_web_context() {
    const std::string data_dir = (options.web_data_folder / "data").string();
    const std::string cache_dir = (options.web_data_folder / "cache").string();
    const auto data = adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    auto context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    const std::string app_scheme(kAppScheme);
    const std::string asset_scheme(kAssetScheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    // Pages on a secure scheme count as a secure context, which some web features require.
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());
    // Pages have the "pellix" scheme, so a fetch of an "asset" address is cross-origin. The scheme
    // must accept such requests, and finish_with adds the header that allows this origin.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme.c_str());
    // The callbacks receive this object as a plain pointer, so it must outlive the context and its
    // requests.
    webkit_web_context_register_uri_scheme(
        context.get(), app_scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) { impl_of(self)->serve_app(request); }, this,
        nullptr);
    webkit_web_context_register_uri_scheme(
        context.get(), asset_scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) { impl_of(self)->serve_asset(request); }, this,
        nullptr);
    return context;
}

// The web view, with the bridge injected into the application's own pages and their messages
// delivered to handle_message.
void GtkHost::Impl::make_web_view(WebKitWebContext* context) {
    const auto content = adopt(webkit_user_content_manager_new());
    const gchar* allow[] = {"pellix://app/*", nullptr};
    std::string script(bridge_script());
    // The line break keeps the extra script apart from the bridge's last line, even if that line
    // ends in a comment.
    if (!options.extra_page_script.empty()) script += "\n" + options.extra_page_script;
    const GOwned<WebKitUserScript, webkit_user_script_unref> user_script(
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    webkit_user_content_manager_add_script(content.get(), user_script.get());
    // Connected before the handler is registered, so that no message can arrive while nobody
    // listens.
    g_signal_connect(content.get(), "script-message-received::pellix", callback(&on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content.get(), "pellix");

    // The context and the content manager can be given only at construction. The new view is held
    // by no one until make_window puts it into the window, which takes ownership.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout);
    g_signal_connect(view, "decide-policy", callback(&on_decide_policy), nullptr);
    const GdkRGBA black = to_gdk(app_manifest().window.background);
    webkit_web_view_set_background_color(view, &black);
}

// The window around the view: hidden, frameless, see-through where the display composites, opaque
// black until the interface picks a material.
void GtkHost::Impl::make_window() {
    const WindowSettings& settings = app_manifest().window;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(window);
    gtk_window_set_title(win, std::string(settings.title).c_str());
    gtk_window_set_default_size(win, settings.width, settings.height);
    GdkGeometry geometry{};
    geometry.min_width = settings.min_width;
    geometry.min_height = settings.min_height;
    // GTK enforces the minimum while the user resizes, so no handler has to check it.
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_decorated(win, settings.decorations ? TRUE : FALSE);
    gtk_window_set_resizable(win, settings.resizable ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(win, settings.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_keep_above(win, settings.always_on_top ? TRUE : FALSE);
    GdkScreen* screen = gtk_widget_get_screen(window);
    // The visual has to be chosen before the window is realized, which run does afterwards.
    // Without compositing or an RGBA visual the window keeps the default one and alpha has no
    // effect.
    if (settings.transparent && gdk_screen_is_composited(screen)) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
    }
    // Stops GTK from painting the theme's background, which leaves the window's surface to
    // on_draw.
    gtk_widget_set_app_paintable(window, TRUE);
    background = settings.background;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
}

// Painting, closing, state and size changes, focus.
void GtkHost::Impl::connect_window_signals() {
    g_signal_connect(window, "draw", callback(&on_draw), this);
    g_signal_connect(window, "delete-event", callback(&on_delete), this);
    g_signal_connect(window, "destroy", callback(&on_destroy), this);
    g_signal_connect(window, "window-state-event", callback(&on_window_state), this);
    g_signal_connect(window, "configure-event", callback(&on_configure), this);
    g_signal_connect(window, "focus-in-event", callback(&on_focus_in), this);
    g_signal_connect(window, "focus-out-event", callback(&on_focus_out), this);
}

// Files dragged onto the web view: the page learns their paths with the pointer position. WebKit
// still handles the drag itself.
void GtkHost::Impl::connect_drag_signals() {
    GtkWidget* target = GTK_WIDGET(view);
    g_signal_connect(target, "drag-data-received", callback(&on_drag_data_received), this);
    g_signal_connect(target, "drag-motion", callback(&on_drag_motion), this);
    g_signal_connect(target, "drag-leave", callback(&on_drag_leave), this);
    g_signal_connect(target, "drag-drop", callback(&on_drag_drop), this);
}

bool GtkHost::init_toolkit() {
    // Returns false when no display can be opened, where gtk_init would end the process. It has to
    // succeed before any window is made.
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

GtkHost::GtkHost(HostOptions options) : impl_(std::make_unique<Impl>()) {
    // No GTK object is created here; that waits for run, so the thread that calls run becomes the
    // UI thread.
    impl_->options = std::move(options);
    impl_->host = this;
}

GtkHost::~GtkHost() {
    // Responders and file reads share the queue and may outlive the host. Closing it makes their
    // later posts fail instead of reaching a destroyed Impl.
    impl_->queue->close();
}

int GtkHost::run() {
    Impl& impl = *impl_;
    // Recorded first, because the dialogs compare the calling thread with it to decide between
    // running directly and queueing.
    impl.ui_thread = std::this_thread::get_id();
    {
        // The view keeps its context.
        const auto context = impl.make_web_context();
        impl.make_web_view(context.get());
    }
    impl.make_window();
    impl.connect_window_signals();
    impl.connect_drag_signals();

    // Creates the native window without showing it, so setup can already work with it before the
    // page loads.
    gtk_widget_realize(impl.window);
    if (impl.options.setup) impl.options.setup();
    // Only the view is shown; the window around it stays hidden until show_main_window.
    gtk_widget_show(GTK_WIDGET(impl.view));
    const std::string start = std::string(kAppOrigin) + "/" + std::string(app_manifest().window.page);
    webkit_web_view_load_uri(impl.view, start.c_str());
    gtk_main();
    // Nothing runs queued work once the main loop has ended, so further posts must be refused.
    impl.queue->close();
    return 0;
}

std::expected<void, std::string> GtkHost::show_main_window() {
    if (impl_->window == nullptr) return std::unexpected(std::string("Main window unavailable"));
    gtk_widget_show(impl_->window);
    return {};
}

std::optional<bool> GtkHost::main_window_visible() {
    // An empty result means that there is no window, as opposed to one that is hidden.
    if (impl_->window == nullptr) return std::nullopt;
    return gtk_widget_get_visible(impl_->window) != FALSE;
}

std::optional<bool> GtkHost::main_window_fullscreen() {
    if (impl_->window == nullptr) return std::nullopt;
    return impl_->fullscreen;
}

// Both surfaces change together: on_draw paints the window from the stored colour, and the web
// view, which lies on top, gets the same colour for its own background.
bool GtkHost::set_main_window_background(Rgba colour) {
    if (impl_->window == nullptr || impl_->view == nullptr) return false;
    impl_->background = colour;
    const GdkRGBA rgba = to_gdk(colour);
    webkit_web_view_set_background_color(impl_->view, &rgba);
    gtk_widget_queue_draw(impl_->window);
    return true;
}

// Transparency needs a compositing screen, an RGBA visual and a window that actually uses that
// visual. Before the window exists, only the default screen can be asked.
bool GtkHost::compositing() {
    GdkScreen* screen =
        impl_->window != nullptr ? gtk_widget_get_screen(impl_->window) : gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen) &&
           gdk_screen_get_rgba_visual(screen) != nullptr &&
           (impl_->window == nullptr ||
            gtk_widget_get_visual(impl_->window) == gdk_screen_get_rgba_visual(screen));
}

std::expected<void, std::string> GtkHost::set_main_window_icon(std::string_view png_bytes) {
    if (impl_->window == nullptr) return std::unexpected(std::string("Main window unavailable"));
    const auto loader = adopt(gdk_pixbuf_loader_new());
    GError* error = nullptr;
    // The close finishes the decoding, so a picture that breaks off early is reported there. The
    // write can succeed on incomplete data.
    const bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png_bytes.data()),
                                            png_bytes.size(), &error) &&
                    gdk_pixbuf_loader_close(loader.get(), &error);
    // Holds null after success, in which case nothing is freed.
    const GErrorOwned failure(error);
    if (!ok)
        return std::unexpected(std::string(failure != nullptr ? failure->message : "cannot decode the icon"));
    // The loader owns the picture; the window takes its own reference.
    gtk_window_set_icon(GTK_WINDOW(impl_->window), gdk_pixbuf_loader_get_pixbuf(loader.get()));
    return {};
}

// Events are queued even when the caller is on the UI thread, so a signal handler never runs page
// script from within itself. True means that the event was queued, not that the page has seen it.
bool GtkHost::emit_event(std::string_view name, std::string payload_json) {
    Impl* impl = impl_.get();
    const std::string script = event_script(name, payload_json);
    return impl->queue->post([impl, script] { impl->evaluate(script); });
}

bool GtkHost::allow_asset_directory(const std::filesystem::path& folder) {
    return impl_->options.scope && impl_->options.scope->allow_directory(folder);
}

bool GtkHost::open_path(const std::filesystem::path& path) {
    // An absolute path starts with a slash, so the opener cannot mistake it for an option, and it
    // does not depend on the working directory.
    if (!path.is_absolute()) return false;
    return spawn_opener(path.string());
}

void GtkHost::post_to_ui(std::function<void()> function) {
    // The result of the post is dropped, so a function handed over after the queue has closed is
    // discarded silently.
    impl_->queue->post(std::move(function));
}

}  // namespace pellix::webview::gtk
