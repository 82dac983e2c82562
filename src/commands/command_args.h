#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/provider.h"
#include "presence/presence_state.h"

// Decoding of one call's arguments against the arguments its command declares, before any work.
// The first argument that fails ends the call with a plain string:
//   "invalid args `<key>` for command `<name>`: <reason>"
// Members the command does not take are ignored; an optional argument may be absent or null.
namespace pellix::commands {

enum class ArgType {
    text,              // a JSON string
    provider,          // a content provider's name, a JSON string: any text decodes, the command that
                       // needs a provider refuses one that names neither
    boolean,           // true or false
    integer,           // a JSON integer 0..4,294,967,295
    small_integer,     // a JSON integer 0..255
    text_list,         // an array of strings
    content_requests,  // an array of ContentRequest objects (or arrays of their seven values), each
                       // handed on as an object with all seven members: provider ("modrinth" when
                       // absent), project, version (null when absent), kind, world (null when
                       // absent), beta and fingerprint ("" when absent)
    settings,          // a Settings object, read by the command's body
    instance,          // an Instance object, read by the command's body
    window_material,   // "solid", "transparent", "acrylic", "mica", "mica-alt" (string or {name: null})
    view,              // the presence View record
    preferences,       // the presence Preferences record
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
    // Absent and null both mean "not given".
    bool optional = false;
    // Never echoed in a decoding failure.
    bool secret = false;
};

// The decoded arguments of one call. Every required argument is present and of its type. The
// accessors check that they are asked for what the command declares: a key the command does not
// declare, or a declared key read as another type, is a fault of the handler and aborts, so a
// misspelt optional name cannot silently read nothing.
class CommandArgs {
  public:
    const std::string& text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optional_boolean(std::string_view key) const;
    // A provider argument: Modrinth when absent; none when its name is neither provider.
    std::optional<core::Provider> provider(std::string_view key) const;
    std::uint32_t integer(std::string_view key) const;
    std::uint8_t small_integer(std::string_view key) const;
    std::vector<std::string> text_list(std::string_view key) const;
    std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
    // A material, view kind or locale as its name.
    const std::string& enumerated(std::string_view key) const;
    // settings and instance arguments as the page sent them; content_requests in their full form.
    const nlohmann::json& value(std::string_view key) const;
    // The presence records the page reports.
    const presence::View& view(std::string_view key) const;
    const presence::Preferences& preferences(std::string_view key) const;

    bool has(std::string_view key) const;

    // One decoded argument; built only by decode_command_args.
    struct Decoded {
        std::string key;
        ArgType type;
        nlohmann::json value;
        presence::View view;
        presence::Preferences preferences;
    };

  private:
    friend std::expected<CommandArgs, std::string> decode_command_args(std::string_view,
                                                                       std::span<const ArgSpec>,
                                                                       const nlohmann::json*);
    const Decoded* find(std::string_view key, ArgType type) const;
    // The declared argument named `key`; aborts when the command declares none.
    const ArgSpec& declared(std::string_view key) const;
    std::span<const ArgSpec> spec_;
    std::vector<Decoded> decoded_;
};

// Decodes the arguments of `command` in the order of `args` from the call's JSON `payload`; a null
// `payload` stands for arguments that arrived as raw bytes.
std::expected<CommandArgs, std::string> decode_command_args(std::string_view command,
                                                            std::span<const ArgSpec> args,
                                                            const nlohmann::json* payload);

// "invalid args `<key>` for command `<name>`: <reason>".
std::string decode_failure(std::string_view command, std::string_view key, std::string_view reason);

// The names accepted for each enumerated value; the view kinds and locales in the order of
// presence::ViewKind and presence::PresenceLocale.
inline constexpr std::string_view kWindowMaterialNames[] = {"solid", "transparent", "acrylic", "mica",
                                                            "mica-alt"};
inline constexpr std::string_view kViewKindNames[] = {"idle",    "home",     "discover", "project",
                                                      "library", "settings", "error"};
inline constexpr std::string_view kLocaleNames[] = {"ru", "en"};

}  // namespace pellix::commands
