#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/window_material.h"
#include "webview/invoke.h"
#include "webview/shell.h"

namespace pellix::testing {

// Keeps the one answer of a call and the thread that gave it.
class RecordingResponder final : public webview::InvokeResponder {
  public:
    struct Answer {
        bool ok;
        std::string text;
        std::thread::id thread;
        // Throws if the answer is not valid JSON, which fails the test that asked.
        nlohmann::json json() const { return nlohmann::json::parse(text); }
    };

    // Waits at most ten seconds. If no answer came, value() throws std::bad_optional_access, so
    // the test fails and does not hang.
    Answer wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [&] { return answer_.has_value(); });
        return answer_.value();
    }
    // Does not wait, which lets a test show that nothing has been answered so far.
    std::optional<Answer> now() {
        std::lock_guard lock(mutex_);
        return answer_;
    }

  protected:
    void deliver(bool ok, std::string text) override {
        std::lock_guard lock(mutex_);
        // Runs on the thread that answers, so its id tells a test whether the body ran inline or
        // on a worker.
        answer_ = Answer{ok, std::move(text), std::this_thread::get_id()};
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<Answer> answer_;
};

class FakeShell final : public webview::Shell {
  public:
    bool has_window = true;
    bool visible = false;
    bool composited = false;
    std::vector<std::filesystem::path> opened;
    bool open_ok = true;
    std::vector<webview::Rgba> backgrounds;

    std::expected<void, std::string> show_main_window() override {
        if (!has_window) return std::unexpected(std::string("Main window unavailable"));
        visible = true;
        return {};
    }
    // No window gives an empty optional, which is different from false for a window that is
    // hidden.
    std::optional<bool> main_window_visible() override {
        if (!has_window) return std::nullopt;
        return visible;
    }
    std::optional<bool> main_window_fullscreen() override { return false; }
    bool set_main_window_background(webview::Rgba colour) override {
        backgrounds.push_back(colour);
        return true;
    }
    bool compositing() override { return composited; }
    std::expected<void, std::string> set_main_window_icon(std::string_view) override { return {}; }
    bool emit_event(std::string_view, std::string) override { return true; }
    bool allow_asset_directory(const std::filesystem::path&) override { return true; }
    bool open_path(const std::filesystem::path& path) override {
        // The path is recorded even when open_ok makes the call report a failure.
        opened.push_back(path);
        return open_ok;
    }
    // Runs the function at once on the calling thread, so its effects are there when the call
    // returns.
    void post_to_ui(std::function<void()> function) override { function(); }
};

}  // namespace pellix::testing
