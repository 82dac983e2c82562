#include "app/dispatcher.h"

#include <memory>
#include <utility>
#include <variant>

#include "commands/command_reply.h"

namespace pellix::app {

namespace {

// The shell's answer handle in the shape the handlers answer through.
class ResponderReply final : public commands::Reply {
  public:
    explicit ResponderReply(webview::InvokeResponder& responder) : responder_(responder) {}
    void resolve_json_text(std::string json_text) override {
        responder_.resolve_json_text(std::move(json_text));
    }
    void reject(const nlohmann::json& error) override { responder_.reject(error); }

  private:
    webview::InvokeResponder& responder_;
};

}  // namespace

Dispatcher::Dispatcher(AppServices services)
    : services_(std::move(services)), window_(services_.shell, services_.material) {
    PELLIX_CHECK(services_.backend != nullptr);
}

const commands::CommandOptions& Dispatcher::command_options() const {
    static const commands::CommandOptions defaults;
    return services_.command_options ? *services_.command_options : defaults;
}

bool Dispatcher::invoke_handler(webview::InvokeCall call) {
    const CommandSpec* spec = find_command(call.command);
    if (spec == nullptr) return false;
    if (spec->kind == CommandKind::async_call) {
        // The worker owns the call from here on; nothing keeps a handle to the task.
        auto owned = std::make_shared<webview::InvokeCall>(std::move(call));
        services_.runtime.workers.post([this, spec, owned] { run(*spec, *owned); });
    } else {
        run(*spec, call);
    }
    return true;
}

void Dispatcher::run(const CommandSpec& spec, webview::InvokeCall& call) {
    ResponderReply reply(*call.responder);
    PELLIX_CHECK(spec.run != nullptr);
    commands::CommandContext context{
        commands::CommandServices{services_.backend, services_.runtime, command_options()}, window_,
        call.window_label};
    // Arguments that arrived as raw bytes have no members to decode.
    spec.run(spec.name, std::get_if<nlohmann::json>(&call.payload), context, reply);
}

}  // namespace pellix::app
