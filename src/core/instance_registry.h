#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/instance.h"
#include "core/wall_clock.h"

namespace pellix::core {

class Backend;

inline constexpr std::string_view kInstanceFileName = "instance.json";
inline constexpr std::string_view kPackInstanceFileName = "pellix-instance.json";
inline constexpr std::size_t kMaxInstanceIdLength = 192;

// An instance id: 1 to 192 bytes of A-Z, a-z, 0-9, "-", "." and "_" ("unsafe_path", "Invalid
// instance ID"), also accepted by validate_relative_path as one relative part (its error unchanged).
Result<void> check_instance_id(std::string_view id);

// Where the instance with this id lives: its staging copy while under a transaction, else the first
// root holding a marker file for it, else (for an id the catalogue does not know) the place where it
// would be created. A catalogued id found in no root is "storage_unavailable".
Result<std::filesystem::path> resolve_instance_dir(Backend& backend, std::string_view id);
// The same answer with no transaction in view: while one is open, the live folder its commit
// replaces (the folder the records of the staging copy name).
Result<std::filesystem::path> resolve_live_instance_dir(Backend& backend, std::string_view id);

// Reads one instance folder: instance.json when it is there, else a record built from
// pellix-instance.json. The record's id must equal `id`; `directory` is set to the folder.
Result<Instance> read_instance_folder(const std::filesystem::path& folder, std::string_view id,
                                      const WallClock& clock = system_wall_clock());

Result<Instance> load_instance(Backend& backend, std::string_view id);

// Clears the launch override `account` when that account has been removed. Takes the state lock.
void clear_removed_account_override(Backend& backend, Instance& record);

// Writes the record to its folder's instance.json and, unless the instance is under a transaction,
// puts it at the end of the catalogue and writes settings.json. A newer catalogued last server is
// kept over an older one in the record.
Result<void> save_instance(Backend& backend, Instance record);

// Takes every catalogue record with this id out, keeping the others in their order. Takes the state
// lock; writes nothing (the caller's next save makes it durable).
void remove_instance_records(Backend& backend, std::string_view id);

// Every instance of every available root (the first root wins for an id), plus each catalogued
// instance whose root is missing, listed as "unavailable". The catalogue is brought in step and
// settings.json written when it changed. The roots are scanned without the state lock; a record
// saved meanwhile is listed and kept as saved, not as the scan read it.
Result<std::vector<Instance>> list_instances(Backend& backend);

// The folders that may hold instances, in lookup order, without repeats.
std::vector<std::filesystem::path> instance_roots(Backend& backend);
// The folder where new instances go.
std::filesystem::path instances_root(Backend& backend);

// A stable sort by `installed`, newest first.
void sort_instances(std::vector<Instance>& records);

// Two root paths are the same when their components are equal; trailing separators do not count.
bool same_root(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pellix::core
