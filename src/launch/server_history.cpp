#include "launch/server_history.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <utility>

#include "core/busy.h"
#include "core/files.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "core/store.h"
#include "core/utf8.h"
#include "launch/server_history_testing.h"
#include "platform/fs.h"

namespace pellix::launch {
namespace {

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
}

std::optional<std::uint32_t> parse_port(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t port = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || ptr != text.data() + text.size() || port == 0 || port > 65535)
        return std::nullopt;
    return port;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> parse_server_address(std::string_view target) {
    target = core::trim_unicode_whitespace(target);
    const std::size_t split = target.rfind(", ");
    if (split == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint32_t> port = parse_port(target.substr(split + 2));
    if (!port) return std::nullopt;

    std::string_view host = core::trim_unicode_whitespace(target.substr(0, split));
    while (host.starts_with('['))
        host.remove_prefix(1);
    while (host.ends_with(']'))
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253 || !std::ranges::all_of(host, is_host_char)) return std::nullopt;

    std::string address = contains(host, ":") ? "[" + std::string(host) + "]" : std::string(host);
    if (*port != 25565) address += ":" + std::to_string(*port);
    return address;
}

std::optional<core::LastServer> classify_server_log_line(std::optional<std::string>& pending,
                                                         std::string_view line, std::uint64_t now) {
    std::string_view text = line;
    if (const std::size_t prefix_end = line.find("]: "); prefix_end != std::string_view::npos)
        text = line.substr(prefix_end + 3);

    static constexpr std::string_view kConnecting = "Connecting to ";
    if (text.starts_with(kConnecting)) {
        pending = parse_server_address(text.substr(kConnecting.size()));
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 6> kClearing{
        "Failed to connect",    "Couldn't connect", "Cannot connect",
        "UnknownHostException", "ConnectException", "Starting integrated minecraft server"};
    if (std::ranges::any_of(kClearing, [&](std::string_view phrase) { return contains(text, phrase); })) {
        pending.reset();
        return std::nullopt;
    }
    const bool confirmed =
        text.starts_with("[CHAT]") ||
        (text.size() >= 13 && text.starts_with("Loaded ") && text.ends_with(" advancements")) ||
        contains(text, " logged in with entity id ");
    if (!confirmed || !pending) return std::nullopt;
    core::LastServer server{std::move(*pending), now};
    pending.reset();
    return server;
}

core::Result<void> record_last_server(core::Backend& backend, std::string_view instance_id,
                                      const core::LastServer& server) {
    const std::filesystem::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance_id));
    const std::filesystem::path file = folder / core::kInstanceFileName;

    auto state = backend.state.lock();
    const std::string bytes = PELLIX_TRY(core::read_json_limited(file));
    core::Instance record = PELLIX_TRY(core::parse_instance(bytes, backend.wall_clock));
    if (record.last_server && record.last_server->joined_at > server.joined_at) return {};
    if (const auto hook = server_history_testing::record_read_hook.get()) hook();

    record.last_server = server;
    PELLIX_TRY(core::save_instance_file(file, record));
    const auto catalogued = std::ranges::find(state->instance_catalog, instance_id, &core::Instance::id);
    if (catalogued != state->instance_catalog.end()) {
        catalogued->last_server = server;
        // A listing that scanned the file before this write keeps the catalogued record.
        backend.catalog_saves.note(state, instance_id);
    }
    return core::write_store_json(backend.data_dir / core::kSettingsFileName, *state);
}

namespace {

constexpr std::size_t kBackfillFiles = 8;
constexpr std::size_t kBackfillBytes = 5 * 1024 * 1024;

// The instances whose logs the backfill has looked at in this run.
struct ServerHistoryScanned {
    std::mutex mutex;
    std::set<std::string> ids;
};

bool first_scan(core::Backend& backend, const std::string& instance_id) {
    const auto scanned = backend.extension<ServerHistoryScanned>();
    std::lock_guard lock(scanned->mutex);
    return scanned->ids.insert(instance_id).second;
}

// The first `limit` bytes of a regular file opened without following links.
platform::IoResult<std::string> read_head(const std::filesystem::path& path, std::size_t limit) {
    const platform::UniqueFd file = PELLIX_TRY(core::open_file_checked(path));
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const std::size_t got =
            PELLIX_TRY(platform::read_some(file, std::span(bytes.data() + filled, limit - filled)));
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// The last join the log's lines report, each at `time`.
std::optional<core::LastServer> last_join_in(std::string_view text, std::uint64_t time) {
    std::optional<std::string> pending;
    std::optional<core::LastServer> last;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (auto join = classify_server_log_line(pending, line, time)) last = std::move(join);
    }
    return last;
}

}  // namespace

platform::IoResult<std::vector<InstanceLogFile>> list_instance_log_files(
    const std::filesystem::path& logs_dir) {
    const platform::UniqueFd folder = PELLIX_TRY(core::open_dir_no_follow(logs_dir, false));
    std::vector<InstanceLogFile> files;
    for (const platform::FolderEntry& entry : PELLIX_TRY(platform::list_folder_entries(folder))) {
        if (entry.info.kind == platform::EntryKind::folder || entry.info.kind == platform::EntryKind::link)
            continue;
        const std::string name = core::utf8_lossy(entry.name);
        if ((name.starts_with("pellix-") || name == "latest.log") && name.ends_with(".log"))
            files.push_back({logs_dir / entry.name, entry.info.modified_seconds});
    }
    return files;
}

std::optional<core::LastServer> backfill_last_server(core::Backend& backend, const core::Instance& instance) {
    if (!first_scan(backend, instance.id)) return std::nullopt;
    auto files = list_instance_log_files(std::filesystem::path(instance.directory) / "logs");
    if (!files) return std::nullopt;
    std::ranges::stable_sort(*files, std::greater<>{}, &InstanceLogFile::modified);
    if (files->size() > kBackfillFiles) files->resize(kBackfillFiles);

    for (const InstanceLogFile& file : *files) {
        const std::int64_t now = backend.wall_clock.unix_seconds();
        auto bytes = read_head(file.path, kBackfillBytes);
        if (!bytes) continue;
        const std::int64_t written = std::min(now, file.modified);
        const std::uint64_t time = written < 0 ? 0 : static_cast<std::uint64_t>(written);
        std::optional<core::LastServer> join = last_join_in(core::utf8_lossy(*bytes), time);
        if (!join) continue;
        // The record is written only under the instance's busy mark, so that no operation that
        // holds it (a delete removing the folder, an update rewriting the record) finds
        // instance.json written again under its hands. A busy instance waits for the next run.
        if (!core::try_mark_instance_busy(backend, instance.id)) return std::nullopt;
        const bool recorded = record_last_server(backend, instance.id, *join).has_value();
        backend.busy_instances.lock()->erase(instance.id);
        if (!recorded) return std::nullopt;
        return join;
    }
    return std::nullopt;
}

}  // namespace pellix::launch
