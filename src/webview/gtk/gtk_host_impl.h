#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "webview/bridge.h"
#include "webview/gtk/g_owned.h"
#include "webview/gtk/gtk_host.h"
#include "webview/window_command.h"

// The GTK host's state, shared by its window and web view (gtk_host.cpp) and its native dialogs
// (gtk_dialogs.cpp). UI thread only, except where a comment says otherwise.
namespace pellix::webview::gtk {

// Work for the UI thread, run in the order it was posted from any thread. Answers and events go
// through here, so events reach the page in the order they were emitted. Closed when the host
// goes away; later posts are dropped.
class UiQueue : public std::enable_shared_from_this<UiQueue> {
  public:
    bool post(std::function<void()> function) {
        {
            const std::lock_guard lock(mutex_);
            if (closed_) return false;
            queue_.push_back(std::move(function));
            if (scheduled_) return true;
            scheduled_ = true;
        }
        auto* self = new std::shared_ptr<UiQueue>(shared_from_this());
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::shared_ptr<UiQueue>*>(data))->drain();
                return G_SOURCE_REMOVE;
            },
            self, [](gpointer data) { delete static_cast<std::shared_ptr<UiQueue>*>(data); });
        return true;
    }

    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }

  private:
    void drain() {
        for (;;) {
            std::function<void()> next;
            {
                const std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    scheduled_ = false;
                    return;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
    bool closed_ = false;
};

struct GtkHost::Impl {
    HostOptions options;
    std::shared_ptr<UiQueue> queue = std::make_shared<UiQueue>();
    std::thread::id ui_thread = std::this_thread::get_id();

    // The toolkit owns both: the window holds the view, and destroying the window (a close) takes
    // the view with it, after which both are null.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool fullscreen = false;
    bool maximized = false;
    bool minimized = false;
    bool closing = false;
    Rgba background{0, 0, 0, 255};

    // File drag state.
    std::vector<std::string> drag_paths;
    bool drag_inside = false;
    bool leave_pending = false;
    int last_x = 0;
    int last_y = 0;

    GtkHost* host = nullptr;

    // The parent of the native dialogs; none once the window has gone.
    GtkWindow* parent_window() const { return window != nullptr ? GTK_WINDOW(window) : nullptr; }
    int scale() const { return window != nullptr ? gtk_widget_get_scale_factor(window) : 1; }
    void evaluate(const std::string& script) {
        if (view != nullptr)
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
    }
    bool local_page() const {
        if (view == nullptr) return false;
        const char* uri = webkit_web_view_get_uri(view);
        const std::string prefix = std::string(kAppOrigin) + "/";
        return uri != nullptr && std::string_view(uri).starts_with(prefix);
    }
    void request_close();
    void handle_message(const std::string& text);
    void run_window_command(const WindowCommand& command, InvokeResponder& reply);
    void start_dragging(InvokeResponder& reply);
    void serve_app(WebKitURISchemeRequest* request);
    void serve_asset(WebKitURISchemeRequest* request);

    // The steps of GtkHost::run, in order.
    GObjectOwned<WebKitWebContext> make_web_context();
    void make_web_view(WebKitWebContext* context);
    void make_window();
    void connect_window_signals();
    void connect_drag_signals();
};

}  // namespace pellix::webview::gtk
