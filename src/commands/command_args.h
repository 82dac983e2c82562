#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/instance.h"
#include "core/json.h"
#include "core/provider.h"
#include "core/settings.h"
#include "presence/presence_state.h"
#include "providers/content_plan.h"

// The arguments of a command: one struct per command (or per shape several commands share) whose
// members the call fills, and one table beside it that gives each member its key. The decoder walks
// the table in its order, so a key is written once and the body reads typed members:
//
//     struct StopInstanceArgs {
//         std::string id;
//         bool force = false;
//     };
//     template <>
//     struct ArgFields<StopInstanceArgs> {
//         static constexpr auto fields = std::tuple{
//             arg("id", &StopInstanceArgs::id),
//             arg("force", &StopInstanceArgs::force),
//         };
//     };
//
// A member's C++ type says how its value is decoded (std::string: a JSON string, std::uint32_t: an
// integer 0..4,294,967,295, …); an std::optional member is an optional argument, which may be absent
// or null. The first argument that fails, in table order, ends the call with a plain string:
//   "invalid args `<key>` for command `<name>`: <reason>"
// Members the command does not take are ignored.
namespace pellix::commands {

enum class ArgType {
    text,              // a JSON string (std::string; as core::Named<E>, any text, the value it names)
    provider,          // a content provider's name, a JSON string (std::optional<core::Provider>): any
                       // text decodes, Modrinth when absent, none for a name that is neither provider;
                       // the command that needs a provider refuses none
    boolean,           // true or false (bool)
    integer,           // a JSON integer 0..4,294,967,295 (std::uint32_t)
    small_integer,     // a JSON integer 0..255 (std::uint8_t)
    text_list,         // an array of strings (std::vector<std::string>)
    content_requests,  // an array of ContentRequest objects, or arrays of their seven values
                       // (std::vector<ReviewedRequest>): provider ("modrinth" when absent), project,
                       // version (none when absent or null), kind, world (none when absent or null),
                       // beta and fingerprint ("" when absent)
    settings,          // a Settings object, read with the record's own reader (core::Settings)
    instance,          // an Instance object, read with the record's own reader (core::Instance)
    window_material,   // "solid", "transparent", "acrylic", "mica", "mica-alt" (string or {name: null}),
                       // held as its name (std::string, marked kWindowMaterial in the table)
    view,              // the presence View record (presence::View)
    preferences,       // the presence Preferences record (presence::Preferences)
};

// The name of a type in the written-out command table.
std::string_view arg_type_name(ArgType type);

// One argument as the table describes it to the dispatcher and to the page.
struct ArgSpec {
    std::string_view key;
    ArgType type;
    // Absent and null both mean "not given".
    bool optional = false;
    // Never echoed in a decoding failure.
    bool secret = false;
};

// One project as the page asks for it, with the fingerprint of the plan it reviewed (empty when it
// has none): an element of a content_requests argument.
struct ReviewedRequest {
    providers::ContentRequest request;
    std::string fingerprint;
};

// The names accepted for each enumerated value; the view kinds and locales in the order of
// presence::ViewKind and presence::PresenceLocale.
inline constexpr std::string_view kWindowMaterialNames[] = {"solid", "transparent", "acrylic", "mica",
                                                            "mica-alt"};
inline constexpr std::string_view kViewKindNames[] = {"idle",    "home",     "discover", "project",
                                                      "library", "settings", "error"};
inline constexpr std::string_view kLocaleNames[] = {"ru", "en"};

namespace arg_detail {

using core::json_detail::is_optional;

// The type a member of type T decodes as; a member type without one cannot be an argument.
template <class T>
struct TypeOf;
template <>
struct TypeOf<std::string> : std::integral_constant<ArgType, ArgType::text> {};
template <>
struct TypeOf<bool> : std::integral_constant<ArgType, ArgType::boolean> {};
template <>
struct TypeOf<std::uint32_t> : std::integral_constant<ArgType, ArgType::integer> {};
template <>
struct TypeOf<std::uint8_t> : std::integral_constant<ArgType, ArgType::small_integer> {};
template <>
struct TypeOf<std::vector<std::string>> : std::integral_constant<ArgType, ArgType::text_list> {};
template <>
struct TypeOf<std::vector<ReviewedRequest>> : std::integral_constant<ArgType, ArgType::content_requests> {};
template <>
struct TypeOf<core::Settings> : std::integral_constant<ArgType, ArgType::settings> {};
template <>
struct TypeOf<core::Instance> : std::integral_constant<ArgType, ArgType::instance> {};
template <>
struct TypeOf<presence::View> : std::integral_constant<ArgType, ArgType::view> {};
template <>
struct TypeOf<presence::Preferences> : std::integral_constant<ArgType, ArgType::preferences> {};
template <>
struct TypeOf<std::optional<core::Provider>> : std::integral_constant<ArgType, ArgType::provider> {};
template <core::NamedEnum E>
struct TypeOf<core::Named<E>> : std::integral_constant<ArgType, ArgType::text> {};
template <class T>
struct TypeOf<std::optional<T>> : TypeOf<T> {};

}  // namespace arg_detail

// Whether a decoding failure may show the value.
enum class Echo { shown, secret };

// One entry of an argument table: the key, the member it fills (of the struct or of a base of it)
// and how it is decoded.
template <class Owner, class T>
struct ArgField {
    std::string_view key;
    T Owner::*member;
    ArgType type;
    Echo echo = Echo::shown;

    constexpr ArgSpec spec() const { return {key, type, arg_detail::is_optional<T>, echo == Echo::secret}; }
};

// A member decoded as its type says; `echo` secret keeps its value out of every failure text.
template <class Owner, class T>
constexpr ArgField<Owner, T> arg(std::string_view key, T Owner::*member, Echo echo = Echo::shown) {
    return {key, member, arg_detail::TypeOf<T>::value, echo};
}

// Marks a text member that takes only the name of a window material (kWindowMaterialNames).
struct WindowMaterialName {};
inline constexpr WindowMaterialName kWindowMaterial{};

template <class Owner>
constexpr ArgField<Owner, std::string> arg(std::string_view key, std::string Owner::*member,
                                           WindowMaterialName) {
    return {key, member, ArgType::window_material, Echo::shown};
}

// Specialised beside each argument struct: `fields` holds its ArgField entries in decoding order.
template <class Args>
struct ArgFields;

template <class T>
concept CommandArguments = requires {
    ArgFields<T>::fields;
};

// The arguments of a command that takes none.
struct NoArgs {};
template <>
struct ArgFields<NoArgs> {
    static constexpr std::tuple<> fields{};
};

// The arguments of the commands that take one id (of an instance, account, task, wallpaper, …).
struct IdArgs {
    std::string id;
};
template <>
struct ArgFields<IdArgs> {
    static constexpr auto fields = std::tuple{arg("id", &IdArgs::id)};
};

// The table of an argument struct as ArgSpec rows, in decoding order.
template <CommandArguments Args>
inline constexpr auto kArgSpecs =
    std::apply([](const auto&... field) { return std::array<ArgSpec, sizeof...(field)>{field.spec()...}; },
               ArgFields<Args>::fields);

template <CommandArguments Args>
constexpr bool arg_keys_are_unique() {
    for (std::size_t i = 0; i < kArgSpecs<Args>.size(); ++i)
        for (std::size_t j = i + 1; j < kArgSpecs<Args>.size(); ++j)
            if (kArgSpecs<Args>[i].key == kArgSpecs<Args>[j].key) return false;
    return true;
}

// "invalid args `<key>` for command `<name>`: <reason>".
std::string decode_failure(std::string_view command, std::string_view key, std::string_view reason);

namespace arg_detail {

using Failure = std::unexpected<std::string>;

// The value of an argument in the call's JSON `payload` (null: arguments that arrived as raw
// bytes); null for an optional argument that is absent or null. The full failure text otherwise.
std::expected<const nlohmann::json*, std::string> find(std::string_view command, const ArgSpec& spec,
                                                       const nlohmann::json* payload);

// One present, non-null value into a member of its type; the reason of a failure otherwise.
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value, std::string& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value, bool& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value, std::uint32_t& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value, std::uint8_t& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        std::vector<std::string>& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        std::vector<ReviewedRequest>& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        core::Settings& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        core::Instance& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        presence::View& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        presence::Preferences& out);
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        std::optional<core::Provider>& out);

// A named value is decoded as text; a name that stands for none is kept for the command to refuse.
template <core::NamedEnum E>
std::expected<void, std::string> decode(const ArgSpec& spec, const nlohmann::json& value,
                                        core::Named<E>& out) {
    std::string name;
    auto decoded = decode(spec, value, name);
    if (decoded) out = core::Named<E>::from_name(name);
    return decoded;
}

template <class Args, class Owner, class T>
std::expected<void, std::string> decode_field(std::string_view command, const ArgField<Owner, T>& field,
                                              const nlohmann::json* payload, Args& args) {
    const ArgSpec spec = field.spec();
    const auto found = find(command, spec, payload);
    if (!found) return Failure(found.error());
    T& member = args.*field.member;
    std::expected<void, std::string> decoded;
    if constexpr (std::is_same_v<T, std::optional<core::Provider>>) {
        if (*found == nullptr) {
            member = core::Provider::modrinth;
            return {};
        }
        decoded = decode(spec, **found, member);
    } else if constexpr (is_optional<T>) {
        if (*found == nullptr) {
            member.reset();
            return {};
        }
        typename T::value_type value{};
        decoded = decode(spec, **found, value);
        if (decoded) member = std::move(value);
    } else {
        decoded = decode(spec, **found, member);
    }
    if (!decoded) return Failure(decode_failure(command, spec.key, decoded.error()));
    return {};
}

}  // namespace arg_detail

// Decodes the arguments of `command` in the order of its table from the call's JSON `payload`; a
// null `payload` stands for arguments that arrived as raw bytes.
template <CommandArguments Args>
std::expected<Args, std::string> decode_args(std::string_view command, const nlohmann::json* payload) {
    static_assert(arg_keys_are_unique<Args>(), "a key is given to two members");
    Args args{};
    std::expected<void, std::string> outcome;
    std::apply(
        [&](const auto&... field) {
            (void)((outcome = arg_detail::decode_field(command, field, payload, args), outcome.has_value()) &&
                   ...);
        },
        ArgFields<Args>::fields);
    if (!outcome) return std::unexpected(std::move(outcome).error());
    return args;
}

}  // namespace pellix::commands
