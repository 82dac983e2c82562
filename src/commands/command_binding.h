#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_args.h"
#include "commands/command_context.h"
#include "commands/command_reply.h"
#include "core/dialogs.h"
#include "core/error.h"
#include "core/shell_services.h"

// How a command's row reaches its body. A body is a plain function whose parameters say what it
// needs: first the services, taken from the call (below), then, for a command with arguments, its
// argument struct (const reference or value). It answers through its result:
//
//     core::Result<void> stop_instance(core::Backend& backend, const StopInstanceArgs& args);
//
// The call's arguments are decoded before anything else; a body whose result is void takes the
// Reply& and answers the call itself.
//
// The services a body may ask for:
//   CommandServices& / const CommandServices&    the backend, the pools and the command options
//   core::Backend&, const std::shared_ptr<core::Backend>&, core::Runtime&
//   core::FileDialogs&, core::AssetScope&, core::PathOpener&
//                                                the shell's dialogs, asset scope and opener; when the
//                                                program runs without them the call is refused with
//                                                "shell" "This command needs the Pellix window"
//   core::AssetScope*                            the asset scope, null without the shell
//   ProgramWindow&, const CommandContext&        the program's window; the whole call
//   Reply&                                       the call's answer, for a body that gives it itself
namespace pellix::commands {

// Decodes the call's arguments, runs the body and answers the call once. `payload` is null for
// arguments that arrived as raw bytes.
using CommandRunner = void (*)(std::string_view command, const nlohmann::json* payload,
                               CommandContext& context, Reply& reply);

// What a body's success answers, as far as its C++ type says: null, a boolean, a number, a string,
// a string or null, a list of strings, or JSON the type does not describe.
enum class ReplyType { null, boolean, number, text, optional_text, text_list, json };

std::string_view reply_type_name(ReplyType type);

namespace binding {

// One call as the services are taken from it.
struct Call {
    CommandContext& context;
    Reply& reply;
};

// How a body parameter of type P is taken from the call: `present` is false when the program runs
// without it.
template <class P>
struct Service {
    static_assert(sizeof(P) == 0, "a command body asks for a parameter no call can supply");
};

// A service every call has.
struct Always {
    static bool present(const Call&) { return true; }
};

template <>
struct Service<CommandServices&> : Always {
    static CommandServices& take(Call& call) { return call.context.services; }
};
template <>
struct Service<const CommandServices&> : Always {
    static const CommandServices& take(Call& call) { return call.context.services; }
};
template <>
struct Service<core::Backend&> : Always {
    static core::Backend& take(Call& call) { return *call.context.services.backend; }
};
template <>
struct Service<const std::shared_ptr<core::Backend>&> : Always {
    static const std::shared_ptr<core::Backend>& take(Call& call) { return call.context.services.backend; }
};
template <>
struct Service<core::Runtime&> : Always {
    static core::Runtime& take(Call& call) { return call.context.services.runtime; }
};
template <>
struct Service<core::FileDialogs&> {
    static bool present(const Call& call) { return call.context.services.options.file_dialogs != nullptr; }
    static core::FileDialogs& take(Call& call) { return *call.context.services.options.file_dialogs; }
};
template <>
struct Service<core::AssetScope&> {
    static bool present(const Call& call) { return call.context.services.options.asset_scope != nullptr; }
    static core::AssetScope& take(Call& call) { return *call.context.services.options.asset_scope; }
};
template <>
struct Service<core::AssetScope*> : Always {
    static core::AssetScope* take(Call& call) { return call.context.services.options.asset_scope; }
};
template <>
struct Service<core::PathOpener&> {
    static bool present(const Call& call) { return call.context.services.options.opener != nullptr; }
    static core::PathOpener& take(Call& call) { return *call.context.services.options.opener; }
};
template <>
struct Service<ProgramWindow&> : Always {
    static ProgramWindow& take(Call& call) { return call.context.window; }
};
template <>
struct Service<const CommandContext&> : Always {
    static const CommandContext& take(Call& call) { return call.context; }
};
template <>
struct Service<Reply&> : Always {
    static Reply& take(Call& call) { return call.reply; }
};

template <class T>
inline constexpr bool is_result = false;
template <class T>
inline constexpr bool is_result<core::Result<T>> = true;

// The reply type of a success value.
template <class T>
constexpr ReplyType reply_type_of() {
    if constexpr (std::is_void_v<T>)
        return ReplyType::null;
    else if constexpr (std::is_same_v<T, bool>)
        return ReplyType::boolean;
    else if constexpr (std::is_integral_v<T>)
        return ReplyType::number;
    else if constexpr (std::is_same_v<T, std::string>)
        return ReplyType::text;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return ReplyType::optional_text;
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
        return ReplyType::text_list;
    else
        return ReplyType::json;
}

// The argument struct of a body: its last parameter when that has an argument table, else none.
template <class Params, std::size_t N = std::tuple_size_v<Params>>
struct ArgsOf {
    using Last = std::remove_cvref_t<std::tuple_element_t<N - 1, Params>>;
    static constexpr bool present = CommandArguments<Last>;
    using type = std::conditional_t<present, Last, NoArgs>;
};
template <class Params>
struct ArgsOf<Params, 0> {
    static constexpr bool present = false;
    using type = NoArgs;
};

template <class F>
struct BodyTraits;

template <class R, class... Ps>
struct BodyTraits<R (*)(Ps...)> {
    using Result = R;
    using Params = std::tuple<Ps...>;
    static constexpr bool has_args = ArgsOf<Params>::present;
    using Args = typename ArgsOf<Params>::type;
    // The leading parameters that are services.
    static constexpr std::size_t services = has_args ? sizeof...(Ps) - 1 : sizeof...(Ps);
    static constexpr bool answers_itself = (std::is_same_v<Ps, Reply&> || ...);
    static_assert(std::is_void_v<R> == answers_itself,
                  "a body answers through its result, or returns void and takes the Reply&");
    static constexpr ReplyType reply = [] {
        if constexpr (std::is_void_v<R>)
            return ReplyType::json;
        else if constexpr (is_result<R>)
            return reply_type_of<typename R::value_type>();
        else
            return reply_type_of<R>();
    }();
};

template <class R>
void answer(Reply& reply, R&& result) {
    if constexpr (is_result<std::remove_cvref_t<R>>)
        respond(reply, std::forward<R>(result));
    else
        respond(reply, core::Result<std::remove_cvref_t<R>>(std::forward<R>(result)));
}

template <auto Body, std::size_t... I>
void run(std::string_view command, const nlohmann::json* payload, CommandContext& context, Reply& reply,
         std::index_sequence<I...>) {
    using Traits = BodyTraits<decltype(Body)>;
    using Params = typename Traits::Params;
    auto args = decode_args<typename Traits::Args>(command, payload);
    if (!args) {
        reply.reject(nlohmann::json(std::move(args).error()));
        return;
    }
    Call call{context, reply};
    if (!(Service<std::tuple_element_t<I, Params>>::present(call) && ...)) {
        reply.reject(
            to_invoke_error(core::BackendError(core::codes::kShell, "This command needs the Pellix window")));
        return;
    }
    const auto invoke = [&] {
        if constexpr (Traits::has_args)
            return Body(Service<std::tuple_element_t<I, Params>>::take(call)..., std::move(*args));
        else
            return Body(Service<std::tuple_element_t<I, Params>>::take(call)...);
    };
    if constexpr (Traits::answers_itself)
        invoke();
    else
        answer(reply, invoke());
}

}  // namespace binding

// A body bound to the call: its argument table, its reply type and its runner.
template <auto Body>
struct Bound {
    using Traits = binding::BodyTraits<decltype(Body)>;
    using Args = typename Traits::Args;

    static constexpr std::span<const ArgSpec> args() { return kArgSpecs<Args>; }
    static constexpr ReplyType reply = Traits::reply;
    static void run(std::string_view command, const nlohmann::json* payload, CommandContext& context,
                    Reply& reply) {
        binding::run<Body>(command, payload, context, reply, std::make_index_sequence<Traits::services>{});
    }
};

}  // namespace pellix::commands
