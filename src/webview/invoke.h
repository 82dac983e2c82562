#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

// One command call from the page, as the shell hands it to the dispatcher.
namespace pellix::webview {

// Arguments that arrived as raw bytes instead of a JSON object.
struct RawBytes {
    std::string bytes;
};

using InvokePayload = std::variant<nlohmann::json, RawBytes>;

// The one-shot answer of a call: exactly one value or error value. Safe to use from any thread;
// the shell marshals the answer back to the page.
class InvokeResponder {
  public:
    virtual ~InvokeResponder() = default;

    // A success: the value travels as its JSON text (a command without a result answers null).
    void resolve(const nlohmann::json& value) { answer(true, to_text(value)); }
    // A success whose JSON text is already written (records whose members keep their order).
    void resolve_json_text(std::string json_text) { answer(true, std::move(json_text)); }
    // An error value: a plain JSON string or an error object.
    void reject(const nlohmann::json& error) { answer(false, to_text(error)); }

    bool answered() const { return answered_.load(std::memory_order_acquire); }

  protected:
    virtual void deliver(bool ok, std::string json_text) = 0;

  private:
    // Text that is not UTF-8 is sent with U+FFFD in its place rather than failing the answer.
    static std::string to_text(const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    void answer(bool ok, std::string json_text);

    std::atomic<bool> answered_{false};
};

struct InvokeCall {
    std::string command;
    InvokePayload payload = nlohmann::json::object();
    std::string window_label;
    std::shared_ptr<InvokeResponder> responder;
};

}  // namespace pellix::webview
