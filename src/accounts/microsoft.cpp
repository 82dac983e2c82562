#include "accounts/microsoft.h"

#include <mutex>

#include "accounts/account_use.h"
#include "accounts/accounts.h"
#include "accounts/credentials.h"
#include "accounts/pkce.h"
#include "accounts/service_http.h"
#include "core/busy.h"
#include "core/store.h"
#include "net/endpoints.h"
#include "net/shared_clients.h"
#include "platform/loopback_listener.h"

#ifndef PELLIX_MICROSOFT_CLIENT_ID_BUILD
#define PELLIX_MICROSOFT_CLIENT_ID_BUILD ""
#endif

namespace pellix::accounts {

namespace {

using platform::SecretText;

constexpr std::string_view kScope = "XboxLive.signin offline_access";
constexpr std::string_view kCallbackPath = "/callback";
constexpr std::size_t kRequestHeadLimit = 16 * 1024;

core::BackendError error(std::string_view code, std::string_view message) {
    return core::BackendError(code, message);
}

core::BackendError sign_in_cancelled() {
    return error(core::codes::kAuthCancelled, "Sign-in cancelled");
}

core::BackendError not_configured() {
    return error(core::codes::kAuthNotConfigured,
                 "Microsoft sign-in is not configured in this build: set PELLIX_MICROSOFT_CLIENT_ID to the "
                 "application id");
}

// The error of a service answer that is not a success, for the step `code` of the chain.
core::BackendError step_failure(const ServiceResponse& response, std::string_view code,
                                std::string_view service) {
    if (response.status == 429)
        return error(core::codes::kHttp429,
                     std::string(service) + " is limiting requests. Wait a minute and try again.");
    return error(
        code, std::string(service) + " refused the sign-in (HTTP " + std::to_string(response.status) + ")");
}

// --- Identity platform -------------------------------------------------------------------------

struct MicrosoftTokens {
    SecretText access_token;
    SecretText refresh_token;
};

core::Result<MicrosoftTokens> token_request(const net::HttpClient& client, SecretText form,
                                            const std::optional<core::CancelFlag>& cancel) {
    ServiceResponse answer =
        PELLIX_TRY(post_service(client, net::production_endpoints().microsoft_token,
                                "application/x-www-form-urlencoded", std::move(form), cancel));
    if (!answer.ok()) {
        // Only the error's name is kept (for example invalid_grant); the description may quote input.
        std::string name = string_member(answer.body, "error").value_or("");
        std::erase_if(name, [](char c) { return !((c >= 'a' && c <= 'z') || c == '_'); });
        wipe_json(answer.body);
        if (answer.status == 429)
            return std::unexpected(step_failure(answer, core::codes::kMicrosoftOauth, "Microsoft"));
        if (name == "invalid_grant")
            return std::unexpected(
                error(core::codes::kMicrosoftOauth, "Microsoft sign-in has expired. Sign in again."));
        return std::unexpected(
            error(core::codes::kMicrosoftOauth,
                  "Microsoft refused the sign-in" + (name.empty() ? std::string() : " (" + name + ")")));
    }
    auto access = string_member(answer.body, "access_token");
    auto refresh = string_member(answer.body, "refresh_token");
    wipe_json(answer.body);
    if (!access || !refresh)
        return std::unexpected(error(core::codes::kMicrosoftOauth, "Microsoft sign-in answer is incomplete"));
    return MicrosoftTokens{SecretText{std::move(*access)}, SecretText{std::move(*refresh)}};
}

// --- Xbox Live and XSTS -------------------------------------------------------------------------

struct XboxToken {
    SecretText token;
    std::string user_hash;
    std::string xuid;
};

core::Result<XboxToken> read_xbox_token(ServiceResponse& answer, std::string_view code) {
    XboxToken out;
    auto token = string_member(answer.body, "Token");
    if (token) out.token = SecretText{std::move(*token)};
    if (answer.body.is_object() && answer.body.contains("DisplayClaims")) {
        const auto& claims = answer.body["DisplayClaims"];
        if (claims.is_object() && claims.contains("xui") && claims["xui"].is_array() &&
            !claims["xui"].empty()) {
            out.user_hash = string_member(claims["xui"][0], "uhs").value_or("");
            out.xuid = string_member(claims["xui"][0], "xid").value_or("");
        }
    }
    wipe_json(answer.body);
    if (out.token.empty() || out.user_hash.empty())
        return std::unexpected(error(code, "Xbox Live answer is incomplete"));
    return out;
}

core::Result<XboxToken> xbox_user_authenticate(const net::HttpClient& client, const SecretText& access_token,
                                               const std::optional<core::CancelFlag>& cancel) {
    nlohmann::json request = {{"Properties",
                               {{"AuthMethod", "RPS"},
                                {"SiteName", "user.auth.xboxlive.com"},
                                {"RpsTicket", "d=" + std::string(access_token.view())}}},
                              {"RelyingParty", "http://auth.xboxlive.com"},
                              {"TokenType", "JWT"}};
    ServiceResponse answer = PELLIX_TRY(
        post_json(client, net::production_endpoints().xbox_user_authenticate, std::move(request), cancel));
    if (!answer.ok()) {
        wipe_json(answer.body);
        return std::unexpected(step_failure(answer, core::codes::kXboxAuth, "Xbox Live"));
    }
    return read_xbox_token(answer, core::codes::kXboxAuth);
}

}  // namespace

// The plain words for the XSTS refusals a user can meet.
std::string xsts_error_message(std::uint64_t xerr) {
    switch (xerr) {
        case 2148916233:
            return "This Microsoft account has no Xbox profile yet. Sign in once at xbox.com to create one, "
                   "then try "
                   "again.";
        case 2148916235:
            return "Xbox Live is not available in your country or region.";
        case 2148916236:
        case 2148916237:
            return "This Microsoft account needs adult verification on the Xbox website before it can sign "
                   "in.";
        case 2148916238:
            return "This is a child account. An adult must add it to a Microsoft family group before it can "
                   "sign in.";
        case 2148916227:
            return "This Xbox account has been banned from Xbox Live.";
        case 2148916229:
            return "This account may not play online. A parent can allow it in the Xbox privacy settings.";
        default:
            return "Xbox Live refused the sign-in (error " + std::to_string(xerr) + ")";
    }
}

namespace {

core::Result<XboxToken> xsts_authorize(const net::HttpClient& client, const XboxToken& user,
                                       const std::optional<core::CancelFlag>& cancel) {
    nlohmann::json request = {
        {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", {std::string(user.token.view())}}}},
        {"RelyingParty", net::production_endpoints().xsts_relying_party},
        {"TokenType", "JWT"}};
    ServiceResponse answer =
        PELLIX_TRY(post_json(client, net::production_endpoints().xsts_authorize, std::move(request), cancel));
    if (answer.status == 401 && answer.body.is_object() && answer.body.contains("XErr")) {
        const auto& xerr = answer.body["XErr"];
        std::uint64_t code = 0;
        if (xerr.is_number_unsigned())
            code = xerr.get<std::uint64_t>();
        else if (xerr.is_number_integer())
            code = static_cast<std::uint64_t>(xerr.get<std::int64_t>());
        wipe_json(answer.body);
        return std::unexpected(error(core::codes::kXstsAuth, xsts_error_message(code)));
    }
    if (!answer.ok()) {
        wipe_json(answer.body);
        return std::unexpected(step_failure(answer, core::codes::kXstsAuth, "Xbox Live"));
    }
    return read_xbox_token(answer, core::codes::kXstsAuth);
}

// --- Game services -----------------------------------------------------------------------------

struct MinecraftProfile {
    std::string id;
    std::string name;
    std::optional<std::string> skin_url;
};

bool is_hex32(std::string_view text) {
    return text.size() == 32 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

core::Result<SecretText> minecraft_login(const net::HttpClient& client, const XboxToken& xsts,
                                         const std::optional<core::CancelFlag>& cancel) {
    nlohmann::json request = {
        {"identityToken", "XBL3.0 x=" + xsts.user_hash + ";" + std::string(xsts.token.view())}};
    ServiceResponse answer = PELLIX_TRY(
        post_json(client, net::production_endpoints().minecraft_login, std::move(request), cancel));
    if (!answer.ok()) {
        wipe_json(answer.body);
        return std::unexpected(step_failure(answer, core::codes::kMinecraftAuth, "Minecraft services"));
    }
    auto token = string_member(answer.body, "access_token");
    wipe_json(answer.body);
    if (!token)
        return std::unexpected(error(core::codes::kMinecraftAuth, "Minecraft services answer is incomplete"));
    return SecretText{std::move(*token)};
}

core::Result<void> check_ownership(const net::HttpClient& client, const SecretText& game_token,
                                   const std::optional<core::CancelFlag>& cancel) {
    ServiceResponse answer =
        PELLIX_TRY(get_json(client, net::production_endpoints().minecraft_entitlements, &game_token, cancel));
    if (!answer.ok()) {
        wipe_json(answer.body);
        return std::unexpected(step_failure(answer, core::codes::kMinecraftOwnership, "Minecraft services"));
    }
    bool owns = false;
    if (answer.body.is_object() && answer.body.contains("items") && answer.body["items"].is_array()) {
        for (const auto& item : answer.body["items"]) {
            const auto name = string_member(item, "name");
            if (name == "game_minecraft" || name == "product_minecraft") owns = true;
        }
    }
    wipe_json(answer.body);
    if (!owns)
        return std::unexpected(error(core::codes::kMinecraftOwnership,
                                     "This Microsoft account does not own Minecraft: Java Edition"));
    return {};
}

core::Result<MinecraftProfile> read_profile(const net::HttpClient& client, const SecretText& game_token,
                                            const std::optional<core::CancelFlag>& cancel) {
    ServiceResponse answer =
        PELLIX_TRY(get_json(client, net::production_endpoints().minecraft_profile, &game_token, cancel));
    if (answer.status == 404)
        return std::unexpected(error(core::codes::kMinecraftProfile,
                                     "This account has no Minecraft profile yet. Choose a player name at "
                                     "minecraft.net, then try again."));
    if (!answer.ok())
        return std::unexpected(step_failure(answer, core::codes::kMinecraftProfile, "Minecraft services"));
    MinecraftProfile profile;
    profile.id = string_member(answer.body, "id").value_or("");
    profile.name = string_member(answer.body, "name").value_or("");
    if (answer.body.is_object() && answer.body.contains("skins") && answer.body["skins"].is_array()) {
        for (const auto& skin : answer.body["skins"]) {
            if (string_member(skin, "state") != "ACTIVE") continue;
            auto url = string_member(skin, "url");
            // The texture server names its files with plain http; the same files are served over HTTPS.
            if (url && url->starts_with("http://")) url->replace(0, 7, "https://");
            if (url && url->starts_with("https://")) profile.skin_url = std::move(url);
            break;
        }
    }
    if (!is_hex32(profile.id) || profile.name.empty())
        return std::unexpected(
            error(core::codes::kMinecraftProfile, "Minecraft profile answer is incomplete"));
    return profile;
}

// What the chain after the identity platform yields.
struct GameSession {
    MinecraftProfile profile;
    SecretText access_token;
    std::string xuid;
};

using StageReport = std::function<void(std::string_view stage)>;

core::Result<GameSession> game_services_chain(const net::HttpClient& client,
                                              const SecretText& microsoft_access,
                                              const std::optional<core::CancelFlag>& cancel,
                                              const StageReport& stage) {
    stage("xbox_auth");
    const XboxToken user = PELLIX_TRY(xbox_user_authenticate(client, microsoft_access, cancel));
    stage("xsts_auth");
    const XboxToken xsts = PELLIX_TRY(xsts_authorize(client, user, cancel));
    stage("minecraft_auth");
    SecretText game_token = PELLIX_TRY(minecraft_login(client, xsts, cancel));
    stage("minecraft_ownership");
    PELLIX_TRY(check_ownership(client, game_token, cancel));
    stage("minecraft_profile");
    MinecraftProfile profile = PELLIX_TRY(read_profile(client, game_token, cancel));
    // The XSTS answer names the Xbox user id when the relying party shares it; the user hash
    // stands in for it otherwise.
    return GameSession{std::move(profile), std::move(game_token),
                       xsts.xuid.empty() ? xsts.user_hash : xsts.xuid};
}

// --- Browser answer ----------------------------------------------------------------------------

std::string browser_page(int status, std::string_view reason, std::string_view message) {
    const std::string body =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Pellix</title></head><body><p>" +
        std::string(message) + "</p></body></html>";
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

constexpr std::string_view kDonePage = "Sign-in complete. You can close this window and return to Pellix.";
constexpr std::string_view kFailedPage = "Sign-in did not complete. Return to Pellix to try again.";

struct CallbackOutcome {
    std::optional<SecretText> code;  // set on success
    std::optional<core::BackendError> failure;
};

// Reads one request. Requests for other paths (a browser's icon request) are answered 404 and
// leave the wait going; the first request for the callback path decides the sign-in.
std::optional<CallbackOutcome> answer_request(platform::LoopbackConnection& connection,
                                              std::string_view expected_state) {
    auto head = connection.read_head(kRequestHeadLimit, std::chrono::seconds(5));
    if (!head) return std::nullopt;
    const std::string_view line = std::string_view(*head).substr(0, head->find("\r\n"));
    // "GET <target> HTTP/1.1"
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (first == std::string_view::npos || last <= first || line.substr(0, first) != "GET") {
        (void)connection.write_all(browser_page(400, "Bad Request", kFailedPage));
        return std::nullopt;
    }
    const std::string_view target = line.substr(first + 1, last - first - 1);
    const std::size_t question = target.find('?');
    if (target.substr(0, question) != kCallbackPath) {
        (void)connection.write_all(browser_page(404, "Not Found", "Not found."));
        return std::nullopt;
    }
    auto query =
        parse_query(question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key, item] : query)
            if (key == name) return item;
        return std::nullopt;
    };
    CallbackOutcome outcome;
    const std::optional<std::string> state = value("state");
    const std::optional<std::string> code = value("code");
    const std::optional<std::string> refusal = value("error");
    if (!state || !constant_time_equal(*state, expected_state)) {
        outcome.failure = error(core::codes::kMicrosoftCallback,
                                "Microsoft sign-in answer does not belong to this sign-in");
    } else if (refusal) {
        outcome.failure =
            *refusal == "access_denied" || *refusal == "consent_required" ||
                    *refusal == "interaction_required"
                ? error(core::codes::kAuthCancelled, "Microsoft sign-in was cancelled or denied")
                : error(core::codes::kMicrosoftOauth, "Microsoft refused the sign-in");
    } else if (!code || code->empty()) {
        outcome.failure =
            error(core::codes::kMicrosoftCallback, "Microsoft sign-in answer has no authorization code");
    } else {
        outcome.code = SecretText{*code};
    }
    for (auto& [key, item] : query)
        platform::SecretText{std::move(item)}.wipe();
    (void)connection.write_all(outcome.code ? browser_page(200, "OK", kDonePage)
                                            : browser_page(400, "Bad Request", kFailedPage));
    return outcome;
}

core::Result<SecretText> wait_for_code(core::Backend& backend, platform::LoopbackListener& listener,
                                       std::string_view state, core::Clock::time_point deadline,
                                       const core::CancelFlag& cancel) {
    for (;;) {
        PELLIX_TRY(cancel.check(sign_in_cancelled));
        if (backend.clock.now() >= deadline)
            return std::unexpected(error(core::codes::kTimeout, "Microsoft sign-in timed out. Try again."));
        auto connection = listener.accept_for(std::chrono::milliseconds(25));
        if (!connection)
            return std::unexpected(core::BackendError(core::codes::kNetwork,
                                                      "Sign-in listener failed: " + connection.error().text));
        if (!*connection) continue;
        std::optional<CallbackOutcome> outcome = answer_request(**connection, state);
        if (!outcome) continue;
        if (outcome->failure) return std::unexpected(*outcome->failure);
        return std::move(*outcome->code);
    }
}

struct PendingLogin {
    std::string client_id;
    std::string verifier;
    std::string state;
    std::string redirect_uri;
    // The end of the browser wait, counted from the start of the command.
    core::Clock::time_point deadline;
};

void emit_stage(core::Backend& backend, std::string_view stage) {
    backend.events.emit("microsoft-auth-stage", nlohmann::ordered_json{{"stage", stage}}.dump());
}

core::Result<void> run_sign_in(core::Backend& backend, platform::LoopbackListener& listener,
                               const PendingLogin& login, const core::CancelFlag& cancel) {
    SecretText code = PELLIX_TRY(wait_for_code(backend, listener, login.state, login.deadline, cancel));
    // Only the part that talks to the services and writes the store excludes refreshes and other
    // sign-ins; the browser wait above does not hold them up.
    std::lock_guard account_lock(account_state(backend).account_lock);
    PELLIX_TRY(cancel.check(sign_in_cancelled));
    const net::HttpClient& client = net::http_clients_of(backend).api_client;
    emit_stage(backend, "microsoft_oauth");
    SecretText form = form_encode({{"client_id", login.client_id},
                                   {"grant_type", "authorization_code"},
                                   {"code", code.view()},
                                   {"redirect_uri", login.redirect_uri},
                                   {"code_verifier", login.verifier},
                                   {"scope", kScope}});
    code.wipe();
    const MicrosoftTokens tokens = PELLIX_TRY(token_request(client, std::move(form), cancel));
    const GameSession session = PELLIX_TRY(game_services_chain(
        client, tokens.access_token, cancel, [&](std::string_view stage) { emit_stage(backend, stage); }));
    std::optional<std::string> avatar = skin_avatar(backend, session.profile.skin_url, cancel);
    PELLIX_TRY(cancel.check(sign_in_cancelled));
    core::Account account;
    account.provider = "microsoft";
    account.uuid = session.profile.id;
    account.username = session.profile.name;
    account.avatar = std::move(avatar);
    PELLIX_TRY(put_signed_in_account(backend, std::move(account), tokens.refresh_token));
    return {};
}

void finish_sign_in(core::Backend& backend, const core::Result<void>& outcome,
                    const core::CancelFlag& cancel) {
    std::string payload = R"({"status":"success"})";
    if (!outcome) {
        // A request cut short by the cancel flag reports the cancellation, not the cut.
        const core::BackendError reported = cancel.is_set() ? sign_in_cancelled() : outcome.error();
        payload = R"({"status":"error","error":)" + core::serialize_backend_error(reported) + "}";
    }
    backend.events.emit("microsoft-auth-result", std::move(payload));
    backend.events.emit("instances-changed", "null");
}

}  // namespace

std::optional<std::string> microsoft_client_id(const core::Backend& backend) {
    if (auto configured = backend.environment_variable("PELLIX_MICROSOFT_CLIENT_ID");
        configured && !configured->empty())
        return configured;
    constexpr std::string_view built = PELLIX_MICROSOFT_CLIENT_ID_BUILD;
    if (!built.empty()) return std::string(built);
    return std::nullopt;
}

core::Result<std::string> begin_microsoft_login(const std::shared_ptr<core::Backend>& backend) {
    const std::optional<std::string> client_id = microsoft_client_id(*backend);
    if (!client_id) return std::unexpected(not_configured());
    core::InstanceBusyGuard mark = PELLIX_TRY(core::mark_instance_busy(backend, kMicrosoftBusyKey));
    auto listener = platform::LoopbackListener::open();
    if (!listener)
        return std::unexpected(core::BackendError(
            core::codes::kNetwork, "Cannot open the sign-in listener: " + listener.error().text));

    PendingLogin login;
    login.deadline = backend->clock.now() + kMicrosoftBrowserWait;
    login.client_id = *client_id;
    login.verifier = random_url_token();
    login.state = random_url_token();
    login.redirect_uri = "http://127.0.0.1:" + std::to_string(listener->port()) + std::string(kCallbackPath);
    const std::string url =
        net::production_endpoints().microsoft_authorize + "?client_id=" + percent_encode(login.client_id) +
        "&response_type=code&redirect_uri=" + percent_encode(login.redirect_uri) +
        "&response_mode=query&scope=" + percent_encode(kScope) + "&state=" + percent_encode(login.state) +
        "&code_challenge=" + percent_encode(pkce_challenge(login.verifier)) +
        "&code_challenge_method=S256&prompt=select_account";

    auto task = [backend, mark = std::make_shared<core::InstanceBusyGuard>(std::move(mark)),
                 listener = std::make_shared<platform::LoopbackListener>(std::move(*listener)),
                 login = std::move(login)]() mutable {
        const core::CancelFlag cancel = mark->cancel_flag();
        const core::Result<void> outcome = run_sign_in(*backend, *listener, login, cancel);
        platform::SecretText{std::move(login.verifier)}.wipe();
        listener.reset();
        // The busy key is given back before the result goes out, so a new sign-in can start at once.
        mark.reset();
        finish_sign_in(*backend, outcome, cancel);
    };
    backend->runtime.workers.post(std::move(task));
    return nlohmann::ordered_json{{"id", kMicrosoftBusyKey}, {"url", url}}.dump();
}

core::Result<LaunchAuth> refresh_microsoft_session(core::Backend& backend, const core::Account& account) {
    const std::optional<std::string> client_id = microsoft_client_id(backend);
    if (!client_id) return std::unexpected(not_configured());
    std::lock_guard account_lock(account_state(backend).account_lock);
    const std::string ref = PELLIX_TRY(check_credential_scope(account, "microsoft"));
    SecretText refresh_token = PELLIX_TRY(read_account_secret(backend, ref));
    const net::HttpClient& client = net::http_clients_of(backend).api_client;
    SecretText form = form_encode({{"client_id", *client_id},
                                   {"grant_type", "refresh_token"},
                                   {"refresh_token", refresh_token.view()},
                                   {"scope", kScope}});
    refresh_token.wipe();
    const MicrosoftTokens tokens = PELLIX_TRY(token_request(client, std::move(form), std::nullopt));
    // The identity platform may rotate the refresh token; the old one can stop working at once.
    PELLIX_TRY(write_account_secret(backend, ref, tokens.refresh_token));
    GameSession session =
        PELLIX_TRY(game_services_chain(client, tokens.access_token, std::nullopt, [](std::string_view) {}));
    if (session.profile.id != account.uuid)
        return std::unexpected(
            error(core::codes::kIdentityMismatch, "Microsoft account profile changed. Sign in again."));
    const std::optional<std::string> avatar = skin_avatar(backend, session.profile.skin_url);
    const bool present = update_account(backend, account.id, [&](core::Account& a) {
        a.status = "authenticated";
        a.username = session.profile.name;
        if (avatar) a.avatar = avatar;
    });
    if (!present) return std::unexpected(error(core::codes::kAuthExpired, "Account was removed"));
    PELLIX_TRY(core::save_store(backend));
    return LaunchAuth{session.profile.name, session.profile.id, std::move(session.access_token), "msa",
                      session.xuid,         *client_id};
}

}  // namespace pellix::accounts
