#include "accounts/microsoft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "account_fixture.h"
#include "accounts/accounts.h"
#include "accounts/elyby.h"
#include "accounts/service_http.h"
#include "platform/loopback_listener.h"

namespace pellix::accounts {
namespace {

// A visit that got no HTTP answer keeps status 0, which matches none of the statuses the tests
// expect.
struct BrowserVisit {
    int status = 0;
    std::string body;
};

// If a key occurs twice, the last value wins. Without a '?' the find gives npos, and npos + 1
// wraps to 0, so the whole text is parsed as a query.
std::map<std::string, std::string> query_of(std::string_view url) {
    std::map<std::string, std::string> out;
    for (auto& [k, v] : parse_query(url.substr(url.find('?') + 1)))
        out[k] = v;
    return out;
}

// Requests a loopback address as the browser would after the identity platform's redirect.
BrowserVisit visit_loopback(const std::string& url) {
    const std::string rest = url.substr(std::string_view("http://127.0.0.1:").size());
    const int port = std::stoi(rest.substr(0, rest.find('/')));
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    auto result = client.Get(rest.substr(rest.find('/')));
    if (!result) return {};
    return {result->status, result->body};
}

class MicrosoftTest : public testing::AccountTest {
  protected:
    // Each sign-in counted in started_ has to send instances-changed before the fixture goes.
    // Setting the busy mark cancels one that still waits for its browser; a sign-in that has ended
    // holds no mark, and then there is only the count to wait for.
    void TearDown() override {
        // A sign-in still waiting is ended so that its task does not outlive the test's services.
        if (auto busy = backend->busy_instances.lock(); busy->contains("auth-microsoft"))
            busy->at("auth-microsoft").set();
        if (started_ > 0) {
            EXPECT_TRUE(events.wait_for("instances-changed", started_, kEventWait));
        }
    }

    // Returns an empty string when the sign-in is refused, after recording the failure. Tests that
    // expect a refusal call begin_microsoft_login themselves, because only a sign-in that really
    // started may raise started_.
    std::string begin() {
        auto reply = begin_microsoft_login(backend);
        EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().message);
        if (!reply) return {};
        ++started_;
        const auto json = nlohmann::json::parse(*reply);
        EXPECT_EQ(json["id"], "auth-microsoft");
        return json["url"];
    }

    // Plays the browser at the identity platform: opens the authorization URL and answers with the
    // address the platform redirects to (the loopback callback with code and state).
    std::string authorize(const std::string& url) {
        // The connection goes to the fake server's local port, whose certificate does not verify
        // for this address. The real host name therefore travels only in the Host header below.
        httplib::SSLClient client("127.0.0.1", services.server.port());
        client.enable_server_certificate_verification(false);
        const std::string path = url.substr(url.find('/', std::string_view("https://").size()));
        auto result = client.Get(path, {{"Host", "login.microsoftonline.com"}});
        EXPECT_TRUE(result);
        if (!result) return {};
        EXPECT_EQ(result->status, 302);
        return result->get_header_value("Location");
    }

    // Waits for the first result and returns the latest one recorded. When an earlier result is
    // still in the list the wait is over at once, so a second sign-in in the same test needs
    // clear_events() before it.
    nlohmann::json result_event() {
        EXPECT_TRUE(events.wait_for("microsoft-auth-result", 1, kEventWait));
        const auto results = events.named("microsoft-auth-result");
        return results.empty() ? nlohmann::json() : results.back().json();
    }

    // Goes through a whole successful sign-in. The account is read only after instances-changed,
    // and back() is the new one because it was added last.
    core::Account sign_in() {
        const std::string redirect = authorize(begin());
        // A 200 here means only that the callback was accepted. The later steps can still fail, as
        // the ownership and profile tests show with the same status.
        EXPECT_EQ(visit_loopback(redirect).status, 200);
        EXPECT_EQ(result_event(), nlohmann::json({{"status", "success"}}));
        EXPECT_TRUE(events.wait_for("instances-changed", 1, kEventWait));
        return backend->state.copy().accounts.back();
    }

    // Also requires that no account was stored, so it suits only tests that have not signed in
    // successfully before.
    void expect_error(const nlohmann::json& event, std::string_view code, std::string_view message) {
        EXPECT_EQ(event["status"], "error");
        EXPECT_EQ(event["error"]["code"], code);
        EXPECT_EQ(event["error"]["message"], message);
        EXPECT_TRUE(backend->state.copy().accounts.empty());
    }

    // Forgets the recorded events, once every sign-in begun so far has sent its last one.
    void clear_events() {
        // The count has to go back to zero together with the events, or TearDown would wait for
        // closing events that were erased here.
        events.clear();
        started_ = 0;
    }

    // Sign-ins begun since the last clear_events(), and so the number of instances-changed events
    // TearDown waits for.
    std::size_t started_ = 0;
};

TEST_F(MicrosoftTest, TheAuthorizationUrlAsksForACodeWithPkceOnALoopbackRedirect) {
    const std::string url = begin();
    ASSERT_TRUE(url.starts_with("https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize?"));
    const auto query = query_of(url);
    EXPECT_EQ(query.at("client_id"), "test-client-id");
    EXPECT_EQ(query.at("response_type"), "code");
    EXPECT_EQ(query.at("scope"), "XboxLive.signin offline_access");
    EXPECT_EQ(query.at("prompt"), "select_account");
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    // The S256 challenge is a SHA-256 hash in base64url without padding: 32 bytes are 256 bits,
    // and at 6 bits a character that takes 43 characters.
    EXPECT_EQ(query.at("code_challenge").size(), 43u);
    EXPECT_GE(query.at("state").size(), 43u);
    EXPECT_TRUE(query.at("redirect_uri").starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(backend->busy_instances.lock()->contains("auth-microsoft"));

    // The first sign-in still waits for its browser and holds the busy mark, so the second is
    // refused. It goes around begin(), which leaves started_ at 1.
    auto again = begin_microsoft_login(backend);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().code, "instance_in_use");
    EXPECT_EQ(again.error().message, "This instance is already preparing or running");
}

TEST_F(MicrosoftTest, AFullSignInStoresTheRefreshTokenAndTheAccountAndReportsEveryStage) {
    const core::Account account = sign_in();
    EXPECT_EQ(account.provider, "microsoft");
    EXPECT_EQ(account.uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(account.username, "Steve");
    EXPECT_EQ(account.status, "authenticated");
    ASSERT_TRUE(account.avatar.has_value());
    EXPECT_EQ(std::filesystem::path(*account.avatar).parent_path(), data / "cache/icons");
    EXPECT_EQ(testing::read_file(*account.avatar), testing::kTinyPng)
        << "the skin texture is kept in the image cache";
    EXPECT_EQ(account.credential_ref, "microsoft-" + account.id);

    // The order of the stages is part of the expectation, because each stage needs what the one
    // before it obtained.
    std::vector<std::string> stages;
    for (const auto& event : events.named("microsoft-auth-stage"))
        stages.push_back(event.json()["stage"]);
    EXPECT_EQ(stages, (std::vector<std::string>{"microsoft_oauth", "xbox_auth", "xsts_auth", "minecraft_auth",
                                                "minecraft_ownership", "minecraft_profile"}));
    const auto all = events.events();
    // Guards the index size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].name, "microsoft-auth-result");
    EXPECT_EQ(all.back().name, "instances-changed");
    EXPECT_EQ(all.back().payload, "null");

    // The account record holds only a reference. The refresh token itself lives in the credential
    // store and must show up neither in the settings file nor in an event.
    const std::string refresh = credentials.get(*account.credential_ref).value();
    {
        std::lock_guard lock(services.mutex);
        EXPECT_TRUE(services.refresh_tokens.contains(refresh));
    }
    EXPECT_EQ(settings_text().find(refresh), std::string::npos);
    for (const auto& event : all)
        EXPECT_EQ(event.payload.find("ms-"), std::string::npos) << event.payload;
    EXPECT_FALSE(backend->busy_instances.lock()->contains("auth-microsoft"));

    // The old backend is released before a new one opens the same data directory, so the account
    // compared below can only come from what was written to disk.
    backend.reset();
    backend = make_backend();
    EXPECT_EQ(backend->state.copy().accounts.at(0), account);
    EXPECT_EQ(backend->state.copy().settings.active_account, account.id);
}

TEST_F(MicrosoftTest, AnAnswerWithAnotherStateIsRefused) {
    const std::string redirect = authorize(begin());
    // Cuts the redirect at its state and appends another one. The code stays as issued, so the
    // refusal can only be due to the state.
    const std::string forged = redirect.substr(0, redirect.find("&state=")) + "&state=forged";
    EXPECT_EQ(visit_loopback(forged).status, 400);
    const auto event = result_event();
    EXPECT_EQ(event["error"]["code"], "microsoft_callback");
    EXPECT_TRUE(backend->state.copy().accounts.empty());
    std::lock_guard lock(services.mutex);
    // No token request was made, which shows that the state is checked before the code is
    // redeemed.
    EXPECT_EQ(std::ranges::count(services.requests, "token"), 0);
}

TEST_F(MicrosoftTest, ADeniedSignInIsReportedAsCancelledOrDenied) {
    const auto query = query_of(begin());
    // The refusal is put together by hand from the redirect address and the state in the
    // authorization URL. The state has to be the right one, or the answer would be refused as a
    // forged callback and not read as a denial.
    const std::string denied = query.at("redirect_uri") +
                               "?error=access_denied&error_description=The+user+has+denied+access&state=" +
                               percent_encode(query.at("state"));
    EXPECT_EQ(visit_loopback(denied).status, 400);
    expect_error(result_event(), "auth_cancelled", "Microsoft sign-in was cancelled or denied");
}

TEST_F(MicrosoftTest, OtherPathsDoNotEndTheWait) {
    const std::string redirect = authorize(begin());
    // Keeps scheme, address and port only. Browsers ask for an icon on their own, and such a
    // request must get its 404 without using up the wait for the real callback.
    const std::string origin = redirect.substr(0, redirect.find("/callback"));
    EXPECT_EQ(visit_loopback(origin + "/favicon.ico").status, 404);
    EXPECT_EQ(visit_loopback(redirect).status, 200);
    EXPECT_EQ(result_event(), nlohmann::json({{"status", "success"}}));
}

TEST_F(MicrosoftTest, TheWaitEndsAfterThreeMinutes) {
    begin();
    // 179 seconds lie just inside the limit of 180, and the further 2 make 181. The short real
    // pause gives the waiting task a chance to notice the moved clock and report too early, if it
    // were going to.
    clock.advance(std::chrono::seconds(179));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(events.named("microsoft-auth-result").empty());
    clock.advance(std::chrono::seconds(2));
    expect_error(result_event(), "timeout", "Microsoft sign-in timed out. Try again.");
    EXPECT_TRUE(result_event()["error"]["retryable"].get<bool>());
    // Nothing is waited for after the result, so the busy mark has to be gone by the time that
    // event arrives.
    EXPECT_FALSE(backend->busy_instances.lock()->contains("auth-microsoft"));
}

TEST_F(MicrosoftTest, CancellingTheBusyMarkEndsTheSignIn) {
    begin();
    backend->busy_instances.lock()->at("auth-microsoft").set();
    expect_error(result_event(), "auth_cancelled", "Sign-in cancelled");
    // The closing event is awaited before the next begin(), which would be refused while the first
    // sign-in still held its mark. TearDown ends the second one.
    ASSERT_TRUE(events.wait_for("instances-changed", 1, kEventWait));
    EXPECT_EQ(events.named("microsoft-auth-result").size(), 1u);
    // A new sign-in may start once the old one has ended.
    begin();
}

TEST_F(MicrosoftTest, TheEndOfTheBackendsRuntimeWaitsForAPendingSignInToReport) {
    // This runtime belongs to the test and not to the fixture, so that it can be destroyed while
    // the backend and the recorded events stay readable.
    auto pools = std::make_unique<core::Runtime>();
    backend.reset();
    backend = make_backend(pools.get());
    begin();
    backend->busy_instances.lock()->at("auth-microsoft").set();
    // Destroying the runtime blocks until its tasks are done. The checks after it read state and
    // recorded events only, because the backend has no runtime left to start work on.
    pools.reset();
    // Nothing is waited for here: the sign-in had ended and sent its events before the pools went.
    const auto results = events.named("microsoft-auth-result");
    ASSERT_EQ(results.size(), 1u);
    expect_error(results.front().json(), "auth_cancelled", "Sign-in cancelled");
    EXPECT_EQ(events.named("instances-changed").size(), 1u);
    EXPECT_FALSE(backend->busy_instances.lock()->contains("auth-microsoft"));
}

TEST_F(MicrosoftTest, WithoutAnApplicationIdTheSignInDoesNotStart) {
    {
        std::lock_guard lock(environment_mutex);
        environment.erase("PELLIX_MICROSOFT_CLIENT_ID");
    }
    // The id can also come from the build itself. The sign-in would then start even with the
    // variable removed, and there would be no refusal to check.
    if (microsoft_client_id(*backend)) GTEST_SKIP() << "this build carries a Microsoft application id";
    auto reply = begin_microsoft_login(backend);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, "auth_not_configured");
    EXPECT_NE(reply.error().message.find("PELLIX_MICROSOFT_CLIENT_ID"), std::string::npos);
    EXPECT_FALSE(backend->busy_instances.lock()->contains("auth-microsoft"));
}

TEST_F(MicrosoftTest, StorageMaintenanceRefusesTheSignIn) {
    backend->storage_maintenance = true;
    auto reply = begin_microsoft_login(backend);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, "storage_in_use");
}

// The two sign-ins differ in one switch each. Ownership has to be restored for the second, or it
// would end at the earlier step and never ask for a profile.
TEST_F(MicrosoftTest, MissingOwnershipOrProfileEndsTheSignInAtThatStep) {
    {
        std::lock_guard lock(services.mutex);
        services.owns_game = false;
    }
    EXPECT_EQ(visit_loopback(authorize(begin())).status, 200);
    expect_error(result_event(), "minecraft_ownership",
                 "This Microsoft account does not own Minecraft: Java Edition");
    // The closing event must be in the list before it is cleared. Arriving later, it would be
    // counted for the second sign-in, and TearDown could stop waiting too early.
    ASSERT_TRUE(events.wait_for("instances-changed", 1, kEventWait));
    clear_events();
    {
        std::lock_guard lock(services.mutex);
        services.owns_game = true;
        services.has_profile = false;
    }
    EXPECT_EQ(visit_loopback(authorize(begin())).status, 200);
    EXPECT_EQ(result_event()["error"]["code"], "minecraft_profile");
    // Neither failed sign-in may leave a refresh token behind, since no account would refer to it.
    EXPECT_TRUE(credentials.entries().empty());
}

TEST_F(MicrosoftTest, XstsRefusalsBecomePlainMessages) {
    {
        std::lock_guard lock(services.mutex);
        services.xsts_error = 2148916238;
    }
    EXPECT_EQ(visit_loopback(authorize(begin())).status, 200);
    expect_error(
        result_event(), "xsts_auth",
        "This is a child account. An adult must add it to a Microsoft family group before it can sign in.");

    struct Case {
        std::uint64_t xerr;
        std::string_view words;
    };
    // One code goes through a full sign-in above, and the table asks the message function
    // directly. An unknown code such as 1234 is named by its number, so that the user has
    // something to report.
    for (auto [xerr, words] : std::array<Case, 4>{{{2148916233, "no Xbox profile"},
                                                   {2148916235, "country or region"},
                                                   {2148916238, "child account"},
                                                   {1234, "error 1234"}}})
        EXPECT_NE(xsts_error_message(xerr).find(words), std::string::npos) << xerr;
}

TEST_F(MicrosoftTest, RefreshBeforeLaunchGivesTheLaunchIdentityAndRotatesTheRefreshToken) {
    const core::Account account = sign_in();
    // The stored token is read before and after the refresh. The service must have dropped the old
    // one and know the new one, so a refresh that failed to store its new token would break the
    // next launch.
    const std::string before = credentials.get(*account.credential_ref).value();
    auto auth = refresh_microsoft_session(*backend, account);
    ASSERT_TRUE(auth.has_value()) << auth.error().message;
    EXPECT_EQ(auth->player_name, "Steve");
    EXPECT_EQ(auth->profile_uuid, account.uuid);
    EXPECT_TRUE(auth->access_token.view().starts_with("mc-access-"));
    EXPECT_EQ(auth->user_type, "msa");
    EXPECT_EQ(auth->xbox_user_id, "1234567890");
    EXPECT_EQ(auth->client_id, "test-client-id");
    const std::string after = credentials.get(*account.credential_ref).value();
    EXPECT_NE(after, before);
    EXPECT_EQ(backend->state.copy().accounts.at(0).avatar, account.avatar);
    std::lock_guard lock(services.mutex);
    EXPECT_FALSE(services.refresh_tokens.contains(before));
    EXPECT_TRUE(services.refresh_tokens.contains(after));
    // The one image request was made by the sign-in. A second would mean that the refresh ignored
    // the cached file.
    EXPECT_EQ(std::ranges::count(services.requests, "skin_image"), 1) << "the cached skin is reused";
}

TEST_F(MicrosoftTest, ASkinThatCannotBeFetchedKeepsItsAddressUntilARefreshCachesIt) {
    {
        std::lock_guard lock(services.mutex);
        services.skin_images_missing = true;
    }
    const core::Account account = sign_in();
    // The avatar falls back to the texture's web address, so a missing picture does not make the
    // sign-in fail.
    EXPECT_EQ(account.avatar, "https://textures.minecraft.net/texture/abc");
    {
        std::lock_guard lock(services.mutex);
        services.skin_images_missing = false;
    }
    ASSERT_TRUE(refresh_microsoft_session(*backend, account).has_value());
    const std::optional<std::string> avatar = backend->state.copy().accounts.at(0).avatar;
    ASSERT_TRUE(avatar.has_value());
    EXPECT_EQ(testing::read_file(*avatar), testing::kTinyPng);
}

TEST_F(MicrosoftTest, RefreshRefusesAChangedProfileAndAnExpiredToken) {
    const core::Account account = sign_in();
    {
        std::lock_guard lock(services.mutex);
        services.profile_id = "fedcba9876543210fedcba9876543210";
    }
    // The token is still good, but the profile it leads to has another id than the stored account,
    // and a launch must not go on under a different identity.
    auto changed = refresh_microsoft_session(*backend, account);
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().code, "identity_mismatch");
    EXPECT_EQ(changed.error().message, "Microsoft account profile changed. Sign in again.");

    {
        std::lock_guard lock(services.mutex);
        services.refresh_tokens.clear();
    }
    auto expired = refresh_microsoft_session(*backend, account);
    ASSERT_FALSE(expired.has_value());
    // The fake profile is still the changed one, yet the error is about the token, because the
    // token is redeemed before the profile is looked at. The platform's own AADSTS text must not
    // reach the user.
    EXPECT_EQ(expired.error().code, "microsoft_oauth");
    EXPECT_EQ(expired.error().message.find("AADSTS"), std::string::npos);
}

TEST_F(MicrosoftTest, RestoreMarksFailedSessionsExpiredOrUnavailable) {
    const core::Account microsoft = sign_in();
    {
        std::lock_guard lock(services.mutex);
        services.ely_users["alex"] = {"pw", std::nullopt, "00112233445566778899aabbccddeeff", "Alex"};
    }
    ASSERT_TRUE(authenticate_elyby(*backend, "alex", "pw", std::nullopt).has_value());
    ASSERT_TRUE(create_local_account(*backend, "Local").has_value());

    EXPECT_EQ(restore_accounts(*backend).value(), "null");
    for (const auto& account : backend->state.copy().accounts)
        EXPECT_EQ(account.status, account.provider == "local" ? "local" : "authenticated")
            << account.provider;

    {
        // The two services fail in different ways. A token that is refused means the user must
        // sign in again, hence expired, while a server error says nothing about the session, hence
        // unavailable.
        std::lock_guard lock(services.mutex);
        services.refresh_tokens.clear();
        services.ely_failure_status = 500;
    }
    ASSERT_TRUE(restore_accounts(*backend).has_value());
    // Reading the statuses through a new backend shows that they were saved and not just kept in
    // memory.
    backend.reset();
    backend = make_backend();
    std::map<std::string, std::string> statuses;
    for (const auto& account : backend->state.copy().accounts)
        statuses[account.provider] = account.status;
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{
                            {"elyby", "unavailable"}, {"local", "local"}, {"microsoft", "expired"}}));

    // No network at all: a passing failure.
    std::uint16_t closed = 0;
    {
        // The listener is opened only to learn a free port and is closed at the end of the scope,
        // so connections to that port are refused afterwards.
        auto listener = platform::LoopbackListener::open();
        closed = listener->port();
    }
    network->map("login.microsoftonline.com", closed);
    ASSERT_TRUE(restore_accounts(*backend).has_value());
    for (const auto& account : backend->state.copy().accounts) {
        if (account.provider == "microsoft") {
            // The tokens are still cleared, but no server was reached to refuse one. The status
            // therefore moves from expired to unavailable.
            EXPECT_EQ(account.status, "unavailable");
        }
    }
    EXPECT_EQ(microsoft.provider, "microsoft");
}

}  // namespace
}  // namespace pellix::accounts
