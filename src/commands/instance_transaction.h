#pragma once

#include <functional>
#include <string_view>

#include "commands/command_services.h"
#include "core/error.h"
#include "core/instance.h"
#include "core/operation_context.h"

namespace pellix::commands {

// Runs `work` against a staging copy of the instance and swaps it in only when all went well. While
// the transaction is open, resolve_instance_dir answers the staging folder for `instance_id`, so the
// work writes nowhere else. With `copy_live` the live folder is copied in first (stage "staging");
// without it the work starts from nothing. The result is the committed record. However the work and
// the commit end, the transaction is released; a failed release replaces the outcome with "cleanup"
// "Incomplete staging cleanup: [<code>] <message>", even after a successful commit.
core::Result<core::Instance> run_in_instance_transaction(CommandServices& services,
                                                         std::string_view instance_id, bool copy_live,
                                                         core::OperationContext& context,
                                                         const std::function<core::Result<void>()>& work);

}  // namespace pellix::commands
