/*
 * Signs Ely.by accounts in, checks and renews their sessions, ends them, and converts a session to
 * and from the JSON text kept in the credential store. A server answer becomes a session with a
 * normalised profile id, then a stored secret, then an account record. Sign-in and refresh hold
 * the account lock for their whole exchange, while invalidation leaves locking to its caller.
 * Answers that may carry tokens are wiped once the needed members are read.
 */
#include "accounts/elyby.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "accounts/account_use.h"
#include "accounts/accounts.h"
#include "accounts/credentials.h"
#include "accounts/service_http.h"
#include "core/ascii.h"
#include "core/json.h"
#include "core/store.h"
#include "core/uuid.h"
#include "net/endpoints.h"
#include "net/shared_clients.h"

namespace pellix::accounts {

namespace {

// Shown both for a malformed code and when the server asks for a second factor.
constexpr std::string_view kSixDigitMessage = "Enter a six-digit code";

// Empty text counts as blank too, because all_of is true for an empty range. The unsigned char
// parameter keeps isspace defined for bytes above 127.
bool is_blank(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

bool is_six_digits(std::string_view code) {
    return code.size() == 6 &&
           std::ranges::all_of(code, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Brings an id to the one form that accounts store, so ids can be compared as plain strings:
// "0A1B-2C" becomes "0a1b2c".
std::string lower_hex_uuid(std::string id) {
    std::erase(id, '-');
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// The error of an Ely.by answer that is not a success. The server's own words are only looked at,
// never passed on: they may quote what was sent.
core::BackendError elyby_failure(const ServiceResponse& response, std::string_view what) {
    if (response.status == 429)
        return core::BackendError(core::codes::kHttp429,
                                  "Too many requests to Ely.by. Wait a minute and try again.");
    return core::BackendError(core::codes::kAuthService,
                              std::string(what) + " failed (HTTP " + std::to_string(response.status) + ")");
}

// The session an object {accessToken, clientToken, selectedProfile {id, name}} holds, the tokens
// taken into secret texts; none when a member is missing or empty. Every string of `value` is wiped.
std::optional<ElybySession> take_session(nlohmann::json& value) {
    // Points into `value`, so the profile's members must be read before the wipe below.
    const nlohmann::json* profile =
        value.is_object() && value.contains("selectedProfile") ? &value["selectedProfile"] : nullptr;
    auto access = string_member(value, "accessToken");
    auto client = string_member(value, "clientToken");
    auto id = profile ? string_member(*profile, "id") : std::nullopt;
    auto name = profile ? string_member(*profile, "name") : std::nullopt;
    ElybySession session;
    if (access) session.access_token = platform::SecretText{std::move(*access)};
    if (client) session.client_token = platform::SecretText{std::move(*client)};
    // Comes before the test for missing members, so an incomplete document is wiped as well.
    wipe_json(value);
    if (!access || !client || !id || !name) return std::nullopt;
    session.selected_profile = {std::move(*id), std::move(*name)};
    return session;
}

// The session of a successful authenticate or refresh answer; "auth_profile" `missing` otherwise.
core::Result<ElybySession> session_from_answer(nlohmann::json& body, std::string_view missing) {
    std::optional<ElybySession> session = take_session(body);
    if (!session) return std::unexpected(core::BackendError(core::codes::kAuthProfile, missing));
    // Normalising here covers both sign-in and refresh, which the comparison with the account's
    // uuid depends on.
    session->selected_profile.id = lower_hex_uuid(std::move(session->selected_profile.id));
    return std::move(*session);
}

// The address of the player's skin texture, from the skin system's textures document; none when
// there is none or the skin system cannot be reached (the account works without a picture).
std::optional<std::string> read_elyby_skin_address(core::Backend& backend, std::string_view player_name) {
    // Encoding the name keeps characters such as "/" or "?" from changing the path or starting a
    // query.
    const std::string url = net::production_endpoints().elyby_textures + percent_encode(player_name);
    auto response = get_json(net::http_clients_of(backend).public_client, url, nullptr, std::nullopt);
    if (!response || !response->ok() || !response->body.is_object()) return std::nullopt;
    const auto skin = response->body.find("SKIN");
    if (skin == response->body.end()) return std::nullopt;
    auto address = string_member(*skin, "url");
    if (!address) return std::nullopt;
    // The skin system names its files with plain http; the same files are served over HTTPS.
    if (address->starts_with("http://")) address->replace(0, 7, "https://");
    if (!address->starts_with("https://")) return std::nullopt;
    return address;
}

// The avatar of the player: the skin texture kept in the image cache, or its address.
std::optional<std::string> read_elyby_skin(core::Backend& backend, std::string_view player_name) {
    return skin_avatar(backend, read_elyby_skin_address(backend, player_name));
}

// Saves the outcome of a check or refresh: the secret first if it changed, then the record, then
// the store. It dereferences credential_ref without a test, so check_credential_scope must have
// passed for this account.
core::Result<void> store_refreshed(core::Backend& backend, const core::Account& account,
                                   const ElybySession& session, bool rewrite_secret) {
    if (rewrite_secret)
        PELLIX_TRY(write_account_secret(backend, *account.credential_ref, encode_elyby_session(session)));
    const std::optional<std::string> avatar = read_elyby_skin(backend, session.selected_profile.name);
    const bool present = update_account(backend, account.id, [&](core::Account& a) {
        a.status = "authenticated";
        a.username = session.selected_profile.name;
        // A skin that could not be found leaves the earlier avatar in place.
        if (avatar) a.avatar = avatar;
    });
    // The skin lookup waits on the network without the state lock, so the record is looked up
    // afresh and may be gone.
    if (!present)
        return std::unexpected(core::BackendError(core::codes::kAuthExpired, "Account was removed"));
    return core::save_store(backend);
}

// Asks the server whether the stored access token still works and renews the pair only when it is
// refused. An accepted token costs one request to the authentication server, a refused one costs
// two. The caller must hold the account lock so that no other exchange replaces the tokens
// meanwhile.
core::Result<void> validate_or_refresh(core::Backend& backend, const core::Account& account) {
    const std::string ref = PELLIX_TRY(check_credential_scope(account, "elyby"));
    const platform::SecretText secret = PELLIX_TRY(read_account_secret(backend, ref));
    auto decoded = decode_elyby_session(secret);
    if (!decoded)
        return std::unexpected(
            core::BackendError(core::codes::kSecureStorage, "Cannot decode secure session"));
    ElybySession session = std::move(*decoded);
    const net::HttpClient& client = net::http_clients_of(backend).api_client;

    nlohmann::json validate = {{"accessToken", std::string(session.access_token.view())}};
    const ServiceResponse valid = PELLIX_TRY(
        post_json(client, net::production_endpoints().elyby_validate, std::move(validate), std::nullopt));
    // The tokens are unchanged, so the secret is not rewritten; the name comes from the stored
    // session.
    if (valid.ok()) return store_refreshed(backend, account, session, false);
    // Only 401 and 403 lead on to a refresh. A 500, say, tells nothing about the token, so it ends
    // here with the stored session untouched.
    if (valid.status != 401 && valid.status != 403)
        return std::unexpected(elyby_failure(valid, "Ely.by session check"));

    nlohmann::json refresh = {{"accessToken", std::string(session.access_token.view())},
                              {"clientToken", std::string(session.client_token.view())},
                              {"requestUser", true}};
    ServiceResponse refreshed = PELLIX_TRY(
        post_json(client, net::production_endpoints().elyby_refresh, std::move(refresh), std::nullopt));
    if (refreshed.status == 401 || refreshed.status == 403) {
        wipe_json(refreshed.body);
        return std::unexpected(
            core::BackendError(core::codes::kAuthExpired, "Ely.by session expired. Sign in again."));
    }
    if (!refreshed.ok()) {
        wipe_json(refreshed.body);
        return std::unexpected(elyby_failure(refreshed, "Ely.by session refresh"));
    }
    ElybySession renewed = PELLIX_TRY(session_from_answer(refreshed.body, "Missing refresh response"));
    // Tokens for another profile must not be filed under this account, so the ids are compared
    // before anything is written.
    if (renewed.selected_profile.id != account.uuid)
        return std::unexpected(
            core::BackendError(core::codes::kAuthProfile, "Refreshed profile does not match account"));
    // The new tokens must replace the stored ones, since the next check reads its tokens from the
    // credential store.
    return store_refreshed(backend, account, renewed, true);
}

}  // namespace

// Takes the profile id as it stands, because sessions are normalised before they are encoded.
// Malformed JSON returns the parser's error, and a missing member returns one that names the
// expected members.
core::Result<ElybySession> decode_elyby_session(const platform::SecretText& text) {
    auto document = core::parse_json_strict(text.view());
    if (!document) return std::unexpected(document.error());
    nlohmann::json value = std::move(*document).take_value();
    std::optional<ElybySession> session = take_session(value);
    if (!session)
        return std::unexpected(core::json_error_to_backend(
            "invalid Ely.by session: expected accessToken, clientToken and selectedProfile"));
    return std::move(*session);
}

// Writes the layout that take_session reads back, with the members in the order given here.
platform::SecretText encode_elyby_session(const ElybySession& session) {
    nlohmann::ordered_json value = {
        {"accessToken", std::string(session.access_token.view())},
        {"clientToken", std::string(session.client_token.view())},
        {"selectedProfile", {{"id", session.selected_profile.id}, {"name", session.selected_profile.name}}}};
    platform::SecretText text{value.dump()};
    // Overwrites the document's own copies of the tokens once the text is made. get_ref reaches
    // the string inside the document, where get would hand out a copy, and assigning the same
    // length reuses its buffer.
    value["accessToken"].get_ref<std::string&>().assign(value["accessToken"].get_ref<std::string&>().size(),
                                                        '\0');
    value["clientToken"].get_ref<std::string&>().assign(value["clientToken"].get_ref<std::string&>().size(),
                                                        '\0');
    return text;
}

// Fills only what the session knows; put_signed_in_account sets the id, status and credential
// reference. The caller must hold the account lock.
core::Result<core::Account> add_elyby_account(core::Backend& backend, const ElybySession& session,
                                              std::optional<std::string> avatar) {
    core::Account account;
    account.provider = "elyby";
    account.uuid = session.selected_profile.id;
    account.username = session.selected_profile.name;
    account.avatar = std::move(avatar);
    return put_signed_in_account(backend, std::move(account), encode_elyby_session(session));
}

// Checks the input before locking or sending, so a blank field or malformed code costs no request.
// After a successful answer it looks up the skin, files the account and replies with its JSON.
core::Result<std::string> authenticate_elyby(core::Backend& backend, std::string_view username,
                                             std::string_view password,
                                             const std::optional<std::string>& otp) {
    if (is_blank(username) || is_blank(password))
        return std::unexpected(
            core::BackendError(core::codes::kAuthInvalid, "Enter your login and password"));
    // No code at all is accepted, but an empty one is refused because it does not have six digits.
    if (otp && !is_six_digits(*otp))
        return std::unexpected(core::BackendError(core::codes::kAuthTwoFactor, kSixDigitMessage));

    // The code travels in the password field: password "abc" with code "123456" is sent as
    // "abc:123456", and without a code as "abc".
    platform::SecretText sent{std::string(password) + (otp ? ":" + *otp : std::string())};
    // Held across the request and the filing of the account, as put_signed_in_account requires.
    std::lock_guard account_lock(account_state(backend).account_lock);
    nlohmann::json request = {{"username", std::string(username)},
                              {"password", std::string(sent.view())},
                              {"clientToken", core::new_uuid_v4()},
                              {"requestUser", true}};
    sent.wipe();
    ServiceResponse answer = PELLIX_TRY(post_json(net::http_clients_of(backend).api_client,
                                                  net::production_endpoints().elyby_authenticate,
                                                  std::move(request), std::nullopt));
    if (!answer.ok()) {
        // Read before the body is wiped, and lowercased so the search below works in any letter
        // case. A missing message becomes empty text and matches nothing.
        const std::string message =
            core::ascii_lower(string_member(answer.body, "errorMessage").value_or(""));
        wipe_json(answer.body);
        // Must come before the general 401 case, or a request for a second factor would be
        // reported as a wrong password.
        if (answer.status == 401 && message.find("two factor") != std::string::npos)
            return std::unexpected(core::BackendError(core::codes::kAuthTwoFactor, kSixDigitMessage));
        if (answer.status == 401 || answer.status == 403)
            return std::unexpected(
                core::BackendError(core::codes::kAuthInvalid, "Wrong login, password or code"));
        return std::unexpected(elyby_failure(answer, "Ely.by sign-in"));
    }
    const ElybySession session =
        PELLIX_TRY(session_from_answer(answer.body, "Missing authentication response"));
    // A missing picture does not fail the sign-in; the account is then filed without an avatar.
    std::optional<std::string> avatar = read_elyby_skin(backend, session.selected_profile.name);
    const core::Account account = PELLIX_TRY(add_elyby_account(backend, session, std::move(avatar)));
    return serialize_account(account);
}

// Takes the account lock itself, so a caller must not already hold it: std::mutex cannot be locked
// twice by one thread.
core::Result<void> refresh_elyby_session(core::Backend& backend, const core::Account& account) {
    std::lock_guard account_lock(account_state(backend).account_lock);
    auto outcome = validate_or_refresh(backend, account);
    if (outcome) return {};
    const std::string& code = outcome.error().code;
    // These codes mean the stored session cannot be used again, so the user must sign in. Others,
    // such as a server error, may pass and leave the account "unavailable".
    const std::string status = code == core::codes::kAuthExpired || code == core::codes::kAuthProfile ||
                                       code == core::codes::kSecureStorage
                                   ? "expired"
                                   : "unavailable";
    // The result of this save is dropped so that the caller gets the error of the refresh itself.
    if (update_account(backend, account.id, [&](core::Account& a) { a.status = status; }))
        (void)core::save_store(backend);
    return outcome;
}

// Does not take the account lock, because remove_account calls it with that lock held.
core::Result<void> invalidate_elyby_session(core::Backend& backend, const ElybySession& session) {
    nlohmann::json request = {{"accessToken", std::string(session.access_token.view())},
                              {"clientToken", std::string(session.client_token.view())}};
    ServiceResponse answer =
        PELLIX_TRY(post_json(net::http_clients_of(backend).api_client,
                             net::production_endpoints().elyby_invalidate, std::move(request), std::nullopt));
    // Wiped on success and failure alike; the error below needs only the status.
    wipe_json(answer.body);
    if (!answer.ok()) return std::unexpected(elyby_failure(answer, "Ely.by sign-out"));
    return {};
}

}  // namespace pellix::accounts
