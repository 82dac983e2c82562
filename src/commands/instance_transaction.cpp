/*
 * Carries a piece of work through begin, optional copy, work, commit and release, in that order. A
 * transaction that cannot begin runs nothing and needs no release.
 */
#include "commands/instance_transaction.h"

#include <utility>

#include "core/transaction.h"

namespace pellix::commands {

core::Result<core::Instance> run_in_instance_transaction(CommandServices& services,
                                                         std::string_view instance_id, bool copy_live,
                                                         core::OperationContext& context,
                                                         const std::function<core::Result<void>()>& work) {
    core::InstanceTransaction transaction =
        PELLIX_TRY(core::begin_instance_transaction(services.backend, instance_id));

    // PELLIX_TRY returns from the enclosing function, so the steps sit in a lambda: a failed copy,
    // work or commit leaves only the lambda and still reaches the release below.
    core::Result<core::Instance> outcome = [&]() -> core::Result<core::Instance> {
        if (copy_live) PELLIX_TRY(core::run_transaction_stage(transaction, context, services.runtime));
        PELLIX_TRY(work());
        return core::commit_instance_transaction(transaction, context);
    }();

    if (auto released = core::release_instance_transaction(transaction); !released)
        return std::unexpected(core::incomplete_cleanup_error(released.error()));
    return outcome;
}

}  // namespace pellix::commands
