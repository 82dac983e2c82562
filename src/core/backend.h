#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "core/error.h"
#include "core/events.h"
#include "core/locked.h"
#include "core/running_game.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/tasks.h"
#include "core/wall_clock.h"
#include "platform/credential_store.h"

namespace pellix::core {

// What a Backend is built from. The shell fills in the real services; tests pass fakes. Pointers are
// not owned and must outlive the Backend; null members take the process-wide defaults.
struct BackendOptions {
    std::filesystem::path data_dir;
    const Clock* clock = nullptr;           // steady time for waits and throttles
    const WallClock* wall_clock = nullptr;  // calendar time for stored dates
    EventSink* events = nullptr;            // where backend events go
    // Builds the shared HTTP clients once journal recovery is done; its error ends Backend::create.
    // The network module fills it in (net/shared_clients.h), since core cannot name its types.
    // Empty: the backend holds no clients (tests of the core alone).
    std::function<Result<std::shared_ptr<const void>>()> build_http_clients;
    // Where account secrets are kept; null takes the system's store (the Secret Service on Linux).
    platform::CredentialStore* credential_store = nullptr;
    // Told each stage of Backend::create as it begins ("storage initialization", "storage loaded",
    // "HTTP client initialization"); the shell writes them to its start-up log. Empty: not told.
    std::function<void(std::string_view stage)> startup_stage;
    // Reads one of the program's environment variables (none when unset). Tests hand in their own
    // table instead of changing the process environment. Empty: the process environment.
    std::function<std::optional<std::string>(std::string_view name)> environment;
    // The pools the backend's own background work runs on (a sign-in, the helpers of a content
    // scan); the shell hands in those of its command bodies, and ends them before it lets the
    // Backend go, so that its end waits for that work. Null: process_runtime().
    Runtime* runtime = nullptr;
};

inline constexpr std::array<std::string_view, 5> kDataSubfolders = {"instances", "cache", "logs", "java",
                                                                    "temp"};

// The saves of instance records into the catalogue in this run. Kept beside the persisted state and
// read and changed only under its lock, which each call's guard stands for: list_instances scans the
// roots without the lock and asks which records were saved after its scan began, so that it does not
// put back over them the older records the scan may have read.
class CatalogSaves {
  public:
    // Notes a save of the record with this id.
    void note(const Locked<Store>::Guard&, std::string_view id) {
        const std::uint64_t count = ++count_;
        if (const auto found = latest_.find(id); found != latest_.end())
            found->second = count;
        else
            latest_.emplace(std::string(id), count);
    }
    // How far the saves have come, for a later saved_since.
    std::uint64_t mark(const Locked<Store>::Guard&) const { return count_; }
    // True when the record with this id was saved after `since` was marked.
    bool saved_since(const Locked<Store>::Guard&, std::string_view id, std::uint64_t since) const {
        const auto found = latest_.find(id);
        return found != latest_.end() && found->second > since;
    }

  private:
    std::uint64_t count_ = 0;
    std::map<std::string, std::uint64_t, std::less<>> latest_;
};

// Everything the backend shares between commands, background tasks and the shell. Built once by
// Backend::create and shared by reference; never replaced. Each member has its own lock; no operation
// holds two of them except where a lock order is documented (busy_instances before running_games).
class Backend {
    struct Passkey {};

  public:
    // Creates the data folder's fixed sub-folders, loads settings.json, repairs the instance folders
    // that interrupted transactions left in every instance root, removes the temporary files killed
    // operations left (sweep_leftovers), and builds the shared state.
    // Each start-up stage goes to BackendOptions::startup_stage.
    static Result<std::shared_ptr<Backend>> create(BackendOptions options);

    Backend(Passkey, BackendOptions options, Store store, std::shared_ptr<const void> clients);
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    const std::filesystem::path data_dir;
    const Clock& clock;
    const WallClock& wall_clock;
    EventSink& events;
    platform::CredentialStore& credential_store;
    Runtime& runtime;

    // The persisted state; written back to settings.json after every change.
    Locked<Store> state;
    // Under the state lock, as its members say.
    CatalogSaves catalog_saves;
    // Instances under a transaction: id -> staging folder.
    Locked<std::map<std::string, std::filesystem::path>> instance_dirs;
    // Busy marks: key -> the operation's cancel flag. Taken before running_games.
    Locked<std::map<std::string, CancelFlag>> busy_instances;
    // The games the launcher started that still run. Taken after busy_instances, never before.
    RunningGames running_games;
    // The tasks the interface shows. Never held together with the state lock.
    TaskRegistry tasks;
    // Set while storage is relocated or the download cache is cleared.
    std::atomic<bool> storage_maintenance{false};

    // The HTTP clients built by BackendOptions::build_http_clients, reached through
    // net::http_clients_of(backend); null when none were built.
    const std::shared_ptr<const void> http_clients;

    // The state of type T that a module above core keeps for this backend (presence::presence_state,
    // the wallpaper lock, ...); core never sees the type. The type is the key, so T is a type of the
    // module's own, never a shared one such as a bare map. `make()` returns the std::shared_ptr<T> on
    // the first call for T; every later call shares that value, which lives as long as the Backend.
    // `make` runs under the slot lock, so it must not reach another extension; it may add an
    // activity watcher (the slot lock is taken before the watcher lock, never after).
    template <class T, class Make>
    std::shared_ptr<T> extension(Make&& make) {
        auto extensions = extensions_.lock();
        std::shared_ptr<void>& slot = (*extensions)[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<T>(std::forward<Make>(make)());
        return std::static_pointer_cast<T>(slot);
    }
    template <class T>
    std::shared_ptr<T> extension() {
        return extension<T>([] { return std::make_shared<T>(); });
    }

    // Adds a watcher of the activity the presence shows: it runs after every task start, cancel
    // request and end, and after every game start and exit. Watchers stay for the Backend's life.
    void watch_activity(std::function<void()> watcher);
    // Runs every watcher, on the calling thread, which holds no other backend lock. Watchers run
    // under the watcher lock: they only signal, never block or lock backend state.
    void activity_changed();

    // The value of an environment variable, read anew at every call through
    // BackendOptions::environment. A caller that reads a secret wipes its copy when done.
    std::optional<std::string> environment_variable(std::string_view name) const;

  private:
    std::function<std::optional<std::string>(std::string_view name)> environment_;
    Locked<std::map<std::type_index, std::shared_ptr<void>>> extensions_;
    Locked<std::vector<std::function<void()>>> activity_watchers_;
};

// A copy of the settings taken under the state lock.
Settings current_settings(Backend& backend);

}  // namespace pellix::core
