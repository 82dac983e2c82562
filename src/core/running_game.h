#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/locked.h"
#include "platform/process.h"

namespace pellix::core {

// The game's child process, shared by the launch, the exit watch and stop requests. A holder may
// wait for the process while holding the mutex.
struct SharedChild {
    explicit SharedChild(platform::ChildProcess child) : process(std::move(child)) {}
    std::mutex mutex;
    platform::ChildProcess process;
};

// What the presence display shows of a running game.
struct RunningGameDescription {
    std::string instance_id;
    std::string name;
    std::string minecraft;
    std::string loader;
    std::optional<std::string> loader_version;
};

// One game process that the launcher started and that still runs. The busy marks, the close guard
// and storage maintenance only ask whether an instance id is a key of the map, or whether the map is
// empty; account removal asks which account each game was started with; the launch fills the
// record and the exit watch removes it.
struct RunningGame {
    RunningGame() = default;
    explicit RunningGame(std::string account) : account_id(std::move(account)) {}

    std::string account_id;
    std::optional<RunningGameDescription> game;
    std::uint64_t started_at = 0;
    std::shared_ptr<SharedChild> child;
    std::shared_ptr<std::atomic<bool>> stop_requested = std::make_shared<std::atomic<bool>>(false);
    std::uint32_t pid = 0;
};

// Instance id -> its running game. Taken after busy_instances when both are needed.
using RunningGames = Locked<std::map<std::string, RunningGame>>;

}  // namespace pellix::core
