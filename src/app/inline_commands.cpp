/*
 * Carries out the commands that work directly on the backend's state: resetting settings, passing
 * on presence context and listing recent game sessions. The session list is put together from
 * registry entries and file names alone: folder_names lists a folder, extension_of filters it and
 * session_started_at turns a name into the number the result is sorted by.
 */
#include "app/inline_commands.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/instance_registry.h"
#include "core/settings.h"
#include "core/store.h"

namespace pellix::app {

namespace fs = std::filesystem;
using nlohmann::json;

core::Result<void> reset_backend_settings(core::Backend& backend) {
    // The defaults are applied to a local copy, so other threads see either the old settings or
    // the complete new ones.
    core::Settings settings = core::current_settings(backend);
    core::reset_settings(settings);
    {
        // The guard ends with this block, so the state lock is not held by this function while the
        // store is saved.
        auto state = backend.state.lock();
        state->settings = std::move(settings);
    }
    return core::save_store(backend);
}

namespace {

// The part after the last dot, the dot not being the first character.
std::string_view extension_of(std::string_view name) {
    // "a.tar.gz" gives "gz", while ".log" and "name." give an empty view. The result points into
    // the argument, which must outlive it.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// A folder that cannot be opened, such as a missing one, counts as empty. The order is whatever
// the file system gives, so callers sort or take a maximum.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return names;
    for (const fs::directory_entry& entry : it)
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

std::string discord_presence_context(core::Backend& backend, const presence::View& view,
                                     const presence::Preferences& preferences) {
    presence::PresenceState& state = *presence::presence_state(backend);
    // Stored before the status is read, so the answer is a status taken after the new context was
    // handed over.
    presence::store_presence_context(state, view, preferences);
    return std::string(presence::presence_status_text(presence::read_presence_status(state)));
}

// "pellix-1700000000-ab.log" gives 1700000000.
std::uint64_t session_started_at(std::string_view name) {
    constexpr std::string_view kPrefix = "pellix-";
    while (name.starts_with(kPrefix))
        name.remove_prefix(kPrefix.size());
    const std::size_t end = name.find_first_of("-.");
    std::string_view digits = name.substr(0, end);
    // from_chars accepts no plus sign, so a single one is dropped first.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return 0;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Rejects overflow as well as trailing characters: "12x" gives 0, not 12.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return 0;
    return value;
}

core::Result<nlohmann::json> game_log_sessions(core::Backend& backend, const GameRunning& game_running) {
    constexpr std::size_t kPerInstance = 20;
    constexpr std::size_t kInAll = 100;
    const std::vector<core::Instance> instances = PELLIX_TRY(core::list_instances(backend));

    struct Session {
        std::uint64_t started_at;
        json value;
    };
    std::vector<Session> sessions;
    for (const core::Instance& instance : instances) {
        if (instance.status == "unavailable") continue;
        const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
        std::vector<std::string> logs;
        for (std::string& name : folder_names(folder / "logs"))
            if (name.starts_with("pellix-") && extension_of(name) == "log") logs.push_back(std::move(name));
        // Sorted as text, which matches time order as long as the numbers have equally many
        // digits.
        std::sort(logs.begin(), logs.end());
        const std::size_t count = std::min(logs.size(), kPerInstance);
        for (std::size_t i = 0; i < count; ++i) {
            // Counts back from the newest: of 25 logs, indexes 24 down to 5 are taken.
            const std::string& file = logs[logs.size() - 1 - i];
            std::string status = "finished";
            json crash_report = nullptr;
            // The instance has one current status, so it is applied to its newest log only; older
            // ones stay "finished".
            if (i == 0) {
                // Calling an empty std::function throws, hence the first test. A running game
                // takes precedence over a recorded crash.
                if (game_running && game_running(instance.id)) {
                    status = "playing";
                } else if (instance.status == "crashed") {
                    status = "crashed";
                    std::vector<std::string> reports;
                    for (std::string& name : folder_names(folder / "crash-reports"))
                        if (extension_of(name) == "txt") reports.push_back(std::move(name));
                    // Picks the report whose name is greatest as text; without reports the field
                    // stays null.
                    if (!reports.empty()) crash_report = *std::max_element(reports.begin(), reports.end());
                }
            }
            json session = json::object();
            session["id"] = instance.id + ":" + file;
            session["instanceId"] = instance.id;
            session["file"] = file;
            session["title"] = instance.name;
            session["minecraft"] = instance.minecraft;
            session["startedAt"] = session_started_at(file);
            session["status"] = status;
            session["crashReport"] = crash_report;
            sessions.push_back({session_started_at(file), std::move(session)});
        }
    }
    // Stable, so sessions with equal start times keep the order in which they were collected.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return a.started_at > b.started_at; });
    // Cut only after sorting, so the limit keeps the newest sessions across all instances.
    if (sessions.size() > kInAll) sessions.resize(kInAll);
    json out = json::array();
    for (Session& s : sessions)
        out.push_back(std::move(s.value));
    return out;
}

}  // namespace pellix::app
