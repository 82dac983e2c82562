#pragma once

#include <map>
#include <string>

#include "core/locked.h"

namespace pellix::core {

// One game process that the launcher started and that still runs. The busy marks, the close guard
// and storage maintenance only ask whether an instance id is a key of the map, or whether the map is
// empty; the launch owns the record's contents.
struct RunningGame {};

// Instance id -> its running game. Taken after busy_instances when both are needed.
using RunningGames = Locked<std::map<std::string, RunningGame>>;

}  // namespace pellix::core
