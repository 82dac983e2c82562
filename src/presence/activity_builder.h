#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/tasks.h"
#include "presence/presence_config.h"
#include "presence/presence_state.h"

// What the Discord profile of the player says: one subject (the game played, else one running task,
// else the page shown), its texts in English or Russian, and the configured images and buttons.
namespace pellix::presence {

// What the presence shows of one running game.
struct PresenceGame {
    std::string instanceId;
    std::string instanceName;
    std::string gameVersion;
    std::string loader;
    std::optional<std::string> loaderVersion;
    std::uint64_t startedAt = 0;  // Unix seconds at which the game entered the running set
};

// What the presence reads of one instance.
struct PresenceInstance {
    std::string id;
    std::string name;
    std::string provider;
};

enum class ActivityKind : std::uint8_t {
    idle = 0,
    home = 1,
    discover = 2,
    project = 3,
    library = 4,
    settings = 5,
    downloading = 6,
    installing = 7,
    updating = 8,
    repairing = 9,
    launching = 10,
    playing = 11,
    error_page = 12,
};

struct BuiltActivity {
    // The instance id of the game played, the task id of the task shown, empty for a page.
    std::string key;
    nlohmann::json activity;
    ActivityKind kind = ActivityKind::idle;
};

// Nothing when presence is turned off. A pure function: no lock, no I/O, no state.
std::optional<BuiltActivity> build_activity(const PresenceContext& context,
                                            std::span<const PresenceGame> games,
                                            std::span<const core::ActivityTask> tasks,
                                            std::span<const PresenceInstance> instances,
                                            const PresenceConfig& config);

// The Russian text for locale ru, else the English one.
std::string pick_presence_text(PresenceLocale locale, std::string_view russian, std::string_view english);

// The non-empty parts joined with " · ", cleaned to 128 bytes.
std::string join_presence_parts(std::string_view first, std::string_view second);

// True only for an absolute https URL of at most 512 bytes without user name or password whose host
// is a domain name other than localhost, *.local and github.com (an IP address is refused). Forms a
// browser would rewrite (spaces, backslashes, percent-encoded or non-ASCII hosts) are refused too.
bool is_allowed_button_url(std::string_view url);

}  // namespace pellix::presence
