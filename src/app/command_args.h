#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "presence/presence_state.h"
#include "webview/invoke.h"

// Decoding of one call's arguments against the command table, before any work. The first argument
// that fails ends the call with a plain string:
//   "invalid args `<key>` for command `<name>`: <reason>"
// Members the command does not take are ignored; an optional argument may be absent or null.
namespace pellix::app {

// The decoded arguments of one call. Every required argument is present and of its type; the
// accessors check that they are asked for what the table declares.
class CommandArgs {
  public:
    const std::string& text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> optional_boolean(std::string_view key) const;
    std::uint32_t integer(std::string_view key) const;
    std::uint8_t small_integer(std::string_view key) const;
    std::vector<std::string> text_list(std::string_view key) const;
    std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
    // A material, view kind or locale as its name.
    const std::string& enumerated(std::string_view key) const;
    // content_requests, settings and instance arguments as the page sent them.
    const nlohmann::json& value(std::string_view key) const;
    // The presence records the page reports.
    const presence::View& view(std::string_view key) const;
    const presence::Preferences& preferences(std::string_view key) const;

    bool has(std::string_view key) const;

  private:
    friend std::expected<CommandArgs, std::string> decode_command_args(const CommandSpec&,
                                                                       const webview::InvokePayload&);
    struct Decoded {
        std::string key;
        ArgType type;
        nlohmann::json value;
        presence::View view;
        presence::Preferences preferences;
    };
    const Decoded* find(std::string_view key, ArgType type) const;
    std::vector<Decoded> decoded_;
};

std::expected<CommandArgs, std::string> decode_command_args(const CommandSpec& spec,
                                                            const webview::InvokePayload& payload);

// "invalid args `<key>` for command `<name>`: <reason>".
std::string decode_failure(std::string_view command, std::string_view key, std::string_view reason);

// The names accepted for each enumerated value; the view kinds and locales in the order of
// presence::ViewKind and presence::PresenceLocale.
inline constexpr std::string_view kWindowMaterialNames[] = {"solid", "transparent", "acrylic", "mica",
                                                            "mica-alt"};
inline constexpr std::string_view kViewKindNames[] = {"idle",    "home",     "discover", "project",
                                                      "library", "settings", "error"};
inline constexpr std::string_view kLocaleNames[] = {"ru", "en"};

}  // namespace pellix::app
