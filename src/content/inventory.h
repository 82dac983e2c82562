#pragma once

// The inventory of an instance's content: the files in its mods, resource pack, shader pack and
// data pack folders (and the disabled store), merged with what content.json records about them.

#include <filesystem>
#include <string_view>

#include "content/state.h"
#include "core/backend.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/runtime.h"
#include "core/wall_clock.h"

namespace pellix::content {

// Rebuilds the instance's content state from its files and saves it to content.json. Files already
// recorded keep their record (provider, project, id, enabled state); a recorded file that is gone is
// kept and marked `missing`; a new file is inspected, hashed with SHA-512 and tracked as "local", or
// as "pack" when the installed pack lists it. A damaged content.json fails the scan and is left as it
// is. The caller holds the instance's busy mark.
core::Result<State> scan_content_inventory(core::Backend& backend, std::string_view instance_id);
// The same scan for a caller that loaded the instance's record under the busy mark already: the
// files are judged against that record rather than one read again. The interrupted change the scan
// finishes first can change only the record's pack version, which no judgement of a file reads.
core::Result<State> scan_content_inventory(core::Backend& backend, const core::Instance& instance);

// The same scan of a folder no backend knows as an instance, such as files staged for a change:
// `instance` is the record the files are judged against (its id names the folder in the log), its
// files are read with helpers from `blocking`, new items are dated by `clock`. No interrupted change
// is looked for; the folder is the caller's alone.
core::Result<State> scan_content_folder(const std::filesystem::path& folder, const core::Instance& instance,
                                        core::ThreadPool& blocking, const core::WallClock& clock);

}  // namespace pellix::content
