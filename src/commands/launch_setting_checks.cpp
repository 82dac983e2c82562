/*
 * Holds the memory ceiling and the approvals that launch settings go through before they are
 * stored. Both approvals build a trust store over the backend and pass it on with the dialogs from
 * confirm_dialogs, so they share one source of trust and one way of asking.
 */
#include "commands/launch_setting_checks.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "commands/blocking.h"
#include "java/java_trust.h"
#include "java/jvm_policy.h"

namespace pellix::commands {

namespace {

class RefusingDialogs final : public core::DialogService {
  public:
    bool confirm(std::string_view, std::string_view) override { return false; }
};

}  // namespace

core::DialogService& confirm_dialogs(const CommandServices& services) {
    // Static, because the function hands out a reference that must outlive the call.
    static RefusingDialogs refusing;
    return services.options.dialogs ? *services.options.dialogs : refusing;
}

std::uint32_t memory_ceiling_mb(std::uint64_t physical_mb) {
    // The comparison keeps the unsigned subtraction from wrapping on small machines. For example
    // 16384 gives 15872, while 600 leaves 88 and is raised to 256 below.
    const std::uint64_t above_reserve = physical_mb > 512 ? physical_mb - 512 : 0;
    const std::uint64_t capped =
        std::min<std::uint64_t>(above_reserve, std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(capped, 256));
}

core::Result<void> approve_launch_arguments(const CommandServices& services,
                                            std::span<const std::string> jvm_args,
                                            std::span<const std::string> game_args) {
    // The lists are copied into the work, so it does not depend on the storage behind the spans;
    // `services` is captured by reference and must outlive it.
    return run_blocking(services.runtime,
                        core::BackendError(core::codes::kArguments, "Could not verify launch arguments"),
                        [&services, jvm = std::vector<std::string>(jvm_args.begin(), jvm_args.end()),
                         game = std::vector<std::string>(game_args.begin(), game_args.end())] {
                            java::BackendTrustStore trust(*services.backend);
                            return java::approve_jvm_arguments(trust, confirm_dialogs(services), jvm, game);
                        });
}

core::Result<std::string> check_java_setting(const CommandServices& services, std::string_view path) {
    java::BackendTrustStore trust(*services.backend);
    const std::filesystem::path checked =
        PELLIX_TRY(java::check_java_path_setting(services.runtime.blocking, trust, confirm_dialogs(services),
                                                 std::filesystem::path(std::string(path))));
    return java::java_path_text(checked);
}

}  // namespace pellix::commands
