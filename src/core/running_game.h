#pragma once

#include <map>
#include <string>

#include "core/locked.h"

namespace pellix::core {

// One game process that the launcher started and that still runs. The busy marks, the close guard
// and storage maintenance only ask whether an instance id is a key of the map, or whether the map is
// empty; account removal asks which account each game was started with; the launch owns the rest of
// the record's contents.
struct RunningGame {
    std::string account_id;
};

// Instance id -> its running game. Taken after busy_instances when both are needed.
using RunningGames = Locked<std::map<std::string, RunningGame>>;

}  // namespace pellix::core
