/*
 * Takes one instance from the play request to a running process. The account is chosen and marked
 * as in use, its session is turned into launch credentials, and the game version, Java and memory
 * plan are settled before the command line is built from them. The first failing step returns its
 * error and no process is started. Several later steps borrow from locals of `launch_game`, such
 * as the credentials, the trust store and the open Java file, so those must live until the step
 * that uses them is done.
 */
#include "launch/launch_game.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "accounts/account_use.h"
#include "accounts/accounts.h"
#include "accounts/credentials.h"
#include "accounts/elyby.h"
#include "accounts/microsoft.h"
#include "core/hash.h"
#include "core/instance_registry.h"
#include "core/operation_progress.h"
#include "core/tasks.h"
#include "java/java_trust.h"
#include "java/jvm_policy.h"
#include "launch/memory_plan.h"
#include "launch/supervision.h"
#include "net/download_engine.h"
#include "net/shared_clients.h"
#include "platform/secret_text.h"

namespace pellix::launch {
namespace {

namespace fs = std::filesystem;
using core::BackendError;

// `T` cannot be deduced from the arguments, so callers name the value type of the result they
// return.
template <class T>
core::Result<T> fail(std::string_view code, std::string_view message) {
    return std::unexpected(BackendError(code, message));
}

bool is_sha256_text(const nlohmann::json& value) {
    // The type test must come first, because `get_ref` throws on a JSON value that is not a
    // string.
    return value.is_string() && core::parse_checksum(value.get_ref<const std::string&>(), "sha256");
}

// The account of the launch, copied under the state lock and taken into use under the account-use
// lock (in that nesting, the only one allowed).
core::Result<std::pair<core::Account, accounts::AccountUseGuard>> take_account(
    core::Backend& backend, const core::Instance& instance) {
    // Taken before the state lock and held to the end, so no other holder of this lock can get
    // between choosing the account and marking it as used. Taking the two locks in the opposite
    // order elsewhere could deadlock.
    auto uses = accounts::account_state(backend).account_use.lock();
    core::Account account;
    {
        // The inner block releases the state lock before `take_launch_use` runs. The account is
        // cloned because the store may change once the lock is gone.
        auto state = backend.state.lock();
        account = accounts::clone_account(PELLIX_TRY(choose_launch_account(*state, instance)));
    }
    auto guard = PELLIX_TRY(accounts::take_launch_use(backend, *uses, account.id));
    return std::pair{std::move(account), std::move(guard)};
}

core::Result<accounts::LaunchAuth> elyby_launch_auth(core::Backend& backend, const core::Account& account) {
    // The refresh comes before the read, so the secret decoded below is the one stored after any
    // renewal.
    PELLIX_TRY(accounts::refresh_elyby_session(backend, account));
    const std::string reference = PELLIX_TRY(accounts::check_credential_scope(account, "elyby"));
    platform::SecretText secret = PELLIX_TRY(accounts::read_account_secret(backend, reference));
    auto session = accounts::decode_elyby_session(secret);
    // Wiped before the decode result is looked at, so the text is cleared on the failure path as
    // well.
    secret.wipe();
    if (!session)
        return fail<accounts::LaunchAuth>(core::codes::kSecureStorage, "Cannot decode secure session");
    // The player name comes from the profile selected in the session, while the UUID comes from
    // the stored account.
    return accounts::LaunchAuth{.player_name = session->selected_profile.name,
                                .profile_uuid = account.uuid,
                                .access_token = session->access_token,
                                .user_type = "mojang",
                                .xbox_user_id = {},
                                .client_id = {}};
}

core::Result<accounts::LaunchAuth> launch_identity(core::Backend& backend, const core::Account& account) {
    // Microsoft and Ely.by sessions are refreshed and can fail here; a local account is answered
    // from its own record. A provider outside these three is an error, not a local account.
    if (account.provider == "microsoft") return accounts::refresh_microsoft_session(backend, account);
    if (account.provider == "elyby") return elyby_launch_auth(backend, account);
    if (account.provider == "local") return local_launch_auth(account);
    return fail<accounts::LaunchAuth>(core::codes::kAccount, "Unknown account provider");
}

// Fetches the agent's release document and downloads the jar it names into the cache; a jar already
// there with that digest is taken without a transfer.
core::Result<fs::path> fetch_auth_agent(core::Backend& backend, const LaunchGameOptions& options,
                                        const std::shared_ptr<core::OperationContext>& context) {
    const net::HttpClients& clients = net::http_clients_of(backend);
    const std::string url = options.endpoints->authlib_injector_base + std::string(kAuthAgentMetadataPath);
    const nlohmann::json document = PELLIX_TRY(net::fetch_metadata_json(clients, url, context->cancel_flag));
    AuthAgentRelease release = PELLIX_TRY(read_auth_agent_release(document, backend.data_dir));
    // The URL may be moved out, but the jar path is copied because it is returned at the end.
    net::DownloadArtifact artifact{release.size, std::move(release.url), release.jar,
                                   core::Checksum{release.sha256, "sha256"}};
    const net::DownloadServices services{.runtime = options.runtime, .endpoints = options.endpoints};
    std::vector<net::DownloadArtifact> manifest;
    manifest.push_back(std::move(artifact));
    // The path is returned only after the manifest has succeeded, so a failed transfer ends the
    // launch instead of passing on a jar that is not there.
    PELLIX_TRY(net::run_download_manifest(backend, services, core::progress_of(context), "authentication",
                                          std::move(manifest)));
    return release.jar;
}

core::Result<java::JavaInstallation> find_java(const std::shared_ptr<core::Backend>& backend,
                                               const LaunchGameOptions& options,
                                               const std::shared_ptr<core::OperationContext>& context,
                                               const core::Settings& settings, const core::Instance& instance,
                                               std::uint32_t major) {
    const net::DownloadServices downloads{.runtime = options.runtime, .endpoints = options.endpoints};
    return java::ensure_operation_java(*backend, downloads, options.java_search, core::progress_of(context),
                                       settings, instance, major);
}

}  // namespace

// Picks by precedence: the instance's own account, then the active account, then the one used
// last. Callers must keep the store locked or otherwise unchanged during the call; the result is a
// copy.
core::Result<core::Account> choose_launch_account(const core::Store& store, const core::Instance& instance) {
    std::optional<std::string> candidate;
    // An override that names a removed account is ignored and the active account gets its turn. An
    // override that is neither removed nor in the list is still the candidate, and fails below
    // without a fallback.
    if (const auto& own = instance.overrides.account;
        own && std::ranges::find(store.removed_accounts, *own) == store.removed_accounts.end()) {
        candidate = own;
    } else if (store.settings.active_account) {
        candidate = store.settings.active_account;
    }
    if (candidate) {
        const auto found = std::ranges::find(store.accounts, *candidate, &core::Account::id);
        if (found == store.accounts.end())
            return fail<core::Account>(core::codes::kAccountRequired, "Selected account does not exist");
        return *found;
    }
    if (store.accounts.empty())
        return fail<core::Account>(core::codes::kAccountRequired, "Select an account before playing");
    const core::Account* best = &store.accounts.front();
    // An account that was never used counts as 0, and `>=` lets the later entry win a tie. Times
    // of 5, 9 and 9 give the third account; if none was ever used, the last in the list is taken.
    for (const core::Account& account : store.accounts)
        if (account.last_used.value_or(0) >= best->last_used.value_or(0)) best = &account;
    return *best;
}

// Needs neither the network nor stored secrets: name and UUID come from the account record, and
// the token is the fixed text "0".
accounts::LaunchAuth local_launch_auth(const core::Account& account) {
    return accounts::LaunchAuth{.player_name = account.username,
                                .profile_uuid = account.uuid,
                                .access_token = platform::SecretText(std::string_view("0")),
                                .user_type = "legacy",
                                .xbox_user_id = {},
                                .client_id = {}};
}

core::Result<AuthAgentRelease> read_auth_agent_release(const nlohmann::json& document,
                                                       const fs::path& data_dir) {
    // Stays null if any level of `checksums.sha256` is absent or of the wrong type, so one test
    // below covers all those cases. It points into `document` and owns nothing.
    const nlohmann::json* digest = nullptr;
    if (document.is_object()) {
        const auto checksums = document.find("checksums");
        if (checksums != document.end() && checksums->is_object()) {
            const auto sha256 = checksums->find("sha256");
            if (sha256 != checksums->end()) digest = &*sha256;
        }
    }
    if (digest == nullptr || !is_sha256_text(*digest))
        return fail<AuthAgentRelease>(core::codes::kAuthAgent, "Publisher SHA-256 missing");
    AuthAgentRelease release;
    release.sha256 = digest->get<std::string>();
    // The digest is part of the name, so a release with a different digest gets its own file and
    // does not replace the cached one. It has passed the check above before it enters a path.
    release.jar = data_dir / "cache" / "authlib" / fmt::format("authlib-injector-{}.jar", release.sha256);
    // `document` is known to be an object here, since a digest was found in it.
    const auto url = document.find("download_url");
    if (url == document.end() || !url->is_string())
        return fail<AuthAgentRelease>(core::codes::kAuthAgent, "Publisher download URL missing");
    release.url = url->get<std::string>();
    // The size is optional: a missing, negative or fractional value leaves the field at its
    // default and is not an error. Signed values must be tested against 0 before they are read as
    // unsigned.
    if (const auto size = document.find("size");
        size != document.end() && size->is_number_integer() && (size->is_number_unsigned() || *size >= 0))
        release.size = size->get<std::uint64_t>();
    return release;
}

core::Result<std::uint32_t> launch_game(const std::shared_ptr<core::Backend>& backend,
                                        core::Instance instance,
                                        const std::shared_ptr<core::OperationContext>& context,
                                        core::EventSink* app, const LaunchGameOptions& options) {
    core::Backend& b = *backend;
    // `account_use` is not read again, but it has to stay in scope: the account is held in use
    // until this function returns.
    auto [account, account_use] = PELLIX_TRY(take_account(b, instance));
    // `auth` owns the texts that the `LaunchIdentity` below merely views, so it must outlive the
    // call to `build_command_line`.
    const accounts::LaunchAuth auth = PELLIX_TRY(launch_identity(b, account));
    const bool elyby = account.provider == "elyby";

    if (!options.prepare)
        return fail<std::uint32_t>(core::codes::kUnavailable,
                                   "Game version preparation is not available in this build yet");
    const game::Prepared prepared = PELLIX_TRY(options.prepare(b, instance, context));
    // Read after preparation, which can take a while, so changes made meanwhile count. Java,
    // memory and arguments then all work from this one copy.
    const core::Settings settings = core::current_settings(b);
    const java::JavaInstallation java =
        PELLIX_TRY(find_java(backend, options, context, settings, instance, prepared.java_major));

    const std::optional<std::uint64_t> physical = physical_memory_mb();
    // Whether the physical memory is known is passed separately, so the 0 used for an unknown
    // amount is not taken as a real size.
    const MemoryPlan plan = effective_memory(settings, instance, physical.has_value(), physical.value_or(0));
    // Sent before the plan is checked, so the listener hears of the changed heap even when the
    // launch is then refused.
    if (plan.adjusted && app != nullptr) {
        nlohmann::ordered_json payload;
        payload["instance_id"] = instance.id;
        payload["max_memory"] = plan.max_heap_mb;
        app->emit("memory-adjusted", payload.dump());
    }
    // Must precede the assembly, because `CommandLineRequest` expects a plan that has already been
    // checked.
    PELLIX_TRY(check_memory_plan(plan, physical));

    const fs::path instance_dir = PELLIX_TRY(core::resolve_instance_dir(b, instance.id));
    java::BackendTrustStore trust(b);
    CommandLineSteps steps;
    // The steps capture locals by reference, so `steps` must not outlive this call. The same trust
    // store later judges a custom Java.
    steps.jvm_option_gate = [&trust](std::span<const std::string> jvm, std::span<const std::string> game) {
        return java::check_jvm_arguments_approved(trust, jvm, game);
    };
    // Runs inside the assembly and for Ely.by accounts alone, so other launches do not download
    // the agent.
    steps.fetch_auth_agent = [&] { return fetch_auth_agent(b, options, context); };
    steps.elyby_domain = options.elyby_domain;
    const LaunchIdentity identity{auth.player_name, auth.profile_uuid, auth.access_token.view(),
                                  auth.user_type,   auth.xbox_user_id, auth.client_id};
    const CommandLineRequest request{settings,   instance, prepared,      identity, instance_dir,
                                     b.data_dir, plan,     options.facts, elyby};
    std::vector<std::string> arguments = PELLIX_TRY(build_command_line(request, steps));

    // The last look at the cancel flag in this function, placed before "launching" is reported and
    // the process is started.
    PELLIX_TRY(core::check_task_cancelled(*context));
    core::emit_progress(*context, "launching", "running", instance.name);
    // Held open until the process runs: the file checked is the file started.
    platform::UniqueFd executable = PELLIX_TRY(java::open_java_executable(java.path));
    std::optional<java::TrustedJava> trusted;
    // A Java path set in either place calls for the trust check, even if the settings' path is
    // overridden by the instance.
    if (instance.overrides.java || settings.java_path)
        trusted = PELLIX_TRY(java::check_custom_java_trusted(trust, java.path));
    // For a custom Java, the file that passed the trust check is the one started. The number is
    // only borrowed, so `trusted` and `executable` must both stay alive until `start_game`
    // returns.
    const int program_fd = trusted ? trusted->file.get() : executable.get();

    std::vector<std::string> secrets;
    secrets.emplace_back(auth.access_token.view());
    // The instance, arguments and secrets are moved away here. `request` refers to the same
    // instance, so neither may be read after this line.
    GameStart start{std::move(instance),  account.id,   java.path,          program_fd, java.major,
                    std::move(arguments), instance_dir, std::move(secrets), app};
    const std::uint32_t pid = PELLIX_TRY(start_game(backend, std::move(start)));
    // Reported only once a process id exists; a failed start returns above without it.
    core::emit_progress(*context, "running", "success", std::to_string(pid));
    return pid;
}

}  // namespace pellix::launch
