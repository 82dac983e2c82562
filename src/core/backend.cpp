#include "core/backend.h"

#include <vector>

#include "core/leftovers.h"
#include "core/loader_logs.h"
#include "core/paths.h"
#include "core/recovery.h"
#include "platform/environment.h"

namespace pellix::core {

namespace {

NullEventSink& null_event_sink() {
    static NullEventSink sink;
    return sink;
}

// The roots whose journals are recovered and whose leftovers are swept: the data folder's
// `instances`, the chosen instances folder, then every recorded root. A root listed twice is scanned
// twice (the second finds nothing).
std::vector<std::filesystem::path> recovery_roots(const std::filesystem::path& data_dir, const Store& store) {
    std::vector<std::filesystem::path> roots{data_dir / "instances"};
    if (store.settings.instances_path) roots.emplace_back(*store.settings.instances_path);
    for (const std::string& root : store.instance_roots)
        roots.emplace_back(root);
    return roots;
}

}  // namespace

Backend::Backend(Passkey, BackendOptions options, Store store, std::shared_ptr<const void> clients)
    : data_dir(std::move(options.data_dir)),
      clock(options.clock ? *options.clock : steady_clock()),
      wall_clock(options.wall_clock ? *options.wall_clock : system_wall_clock()),
      events(options.events ? *options.events : null_event_sink()),
      credential_store(options.credential_store ? *options.credential_store
                                                : platform::system_credential_store()),
      runtime(options.runtime ? *options.runtime : process_runtime()),
      state(std::move(store)),
      http_clients(std::move(clients)),
      environment_(std::move(options.environment)) {}

std::optional<std::string> Backend::environment_variable(std::string_view name) const {
    if (environment_) return environment_(name);
    return platform::environment_variable(name);
}

Result<std::shared_ptr<Backend>> Backend::create(BackendOptions options) {
    const WallClock& wall_clock = options.wall_clock ? *options.wall_clock : system_wall_clock();
    const auto stage = [&options](std::string_view name) {
        if (options.startup_stage) options.startup_stage(name);
    };
    stage("storage initialization");
    for (std::string_view name : kDataSubfolders)
        PELLIX_TRY(create_dir_safe(options.data_dir / name));

    Store store = PELLIX_TRY(load_store(options.data_dir, wall_clock));
    stage("storage loaded");

    const std::vector<std::filesystem::path> roots = recovery_roots(options.data_dir, store);
    for (const std::filesystem::path& root : roots)
        PELLIX_TRY(scan_leftover_journals(root));
    // No operation runs before the backend exists, so no temporary file found now has an owner.
    sweep_leftovers(options.data_dir, roots);
    // Kept loader logs follow the log retention at every start; a failure leaves them for the next.
    if (const auto cutoff =
            log_retention_cutoff(store.settings.log_retention_days, wall_clock.unix_seconds()))
        (void)remove_old_loader_logs(options.data_dir, *cutoff);

    stage("HTTP client initialization");
    std::shared_ptr<const void> clients;
    if (options.build_http_clients) clients = PELLIX_TRY(options.build_http_clients());
    return std::make_shared<Backend>(Passkey{}, std::move(options), std::move(store), std::move(clients));
}

void Backend::watch_activity(std::function<void()> watcher) {
    activity_watchers_.lock()->push_back(std::move(watcher));
}

void Backend::activity_changed() {
    auto watchers = activity_watchers_.lock();
    for (const std::function<void()>& watcher : *watchers)
        watcher();
}

Settings current_settings(Backend& backend) {
    return backend.state.lock()->settings;
}

}  // namespace pellix::core
