#include "accounts/elyby.h"

#include <gtest/gtest.h>

#include "account_fixture.h"
#include "accounts/accounts.h"

namespace pellix::accounts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfile = "00112233445566778899aabbccddeeff";

class ElybyTest : public testing::AccountTest {
  protected:
    void SetUp() override {
        AccountTest::SetUp();
        std::lock_guard lock(services.mutex);
        services.ely_users["alex@example.com"] = {"hunter22", std::nullopt, std::string(kProfile), "Alex"};
        services.ely_users["guarded"] = {"s3cret!", "123456", "ffeeddccbbaa99887766554433221100", "Guard"};
    }

    std::vector<std::string> requests() {
        std::lock_guard lock(services.mutex);
        return services.requests;
    }

    ElybySession stored_session(const std::string& ref) {
        return decode_elyby_session(platform::SecretText{credentials.get(ref).value()}).value();
    }
};

TEST_F(ElybyTest, SignsInStoresTheSessionOnlyInTheCredentialStoreAndSurvivesARestart) {
    auto reply = authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const auto account = nlohmann::json::parse(*reply);
    EXPECT_EQ(account["provider"], "elyby");
    EXPECT_EQ(account["uuid"], kProfile);
    EXPECT_EQ(account["username"], "Alex");
    EXPECT_EQ(account["status"], "authenticated");
    const std::string avatar = account["avatar"];
    EXPECT_EQ(fs::path(avatar).parent_path(), data / "cache/icons") << avatar;
    EXPECT_EQ(testing::read_file(avatar), testing::kTinyPng) << "the skin texture is kept in the image cache";
    const std::string ref = account["credential_ref"];
    EXPECT_EQ(ref, "elyby-" + account["id"].get<std::string>());

    const ElybySession session = stored_session(ref);
    EXPECT_EQ(session.selected_profile.id, kProfile);
    EXPECT_EQ(session.selected_profile.name, "Alex");
    const std::string settings = settings_text();
    EXPECT_EQ(settings.find(session.access_token.view()), std::string::npos);
    EXPECT_EQ(settings.find("hunter22"), std::string::npos);

    backend.reset();
    backend = make_backend();
    const core::Store store = backend->state.copy();
    ASSERT_EQ(store.accounts.size(), 1u);
    EXPECT_EQ(serialize_account(store.accounts[0]), *reply);
    EXPECT_EQ(store.settings.active_account, account["id"]);
}

TEST_F(ElybyTest, SigningInAgainToTheSameProfileKeepsTheAccountId) {
    const auto first = nlohmann::json::parse(
        authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value());
    ASSERT_TRUE(create_local_account(*backend, "Local").has_value());
    const auto second = nlohmann::json::parse(
        authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value());
    EXPECT_EQ(first["id"], second["id"]);
    const core::Store store = backend->state.copy();
    ASSERT_EQ(store.accounts.size(), 2u);
    EXPECT_EQ(store.accounts.back().id, second["id"]);  // moved to the end
    EXPECT_EQ(store.settings.active_account, second["id"]);
}

TEST_F(ElybyTest, TheSecondFactorIsAskedForThenSentAfterThePassword) {
    auto first = authenticate_elyby(*backend, "guarded", "s3cret!", std::nullopt);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().code, "auth_two_factor");
    EXPECT_EQ(first.error().message, "Enter a six-digit code");

    auto wrong = authenticate_elyby(*backend, "guarded", "s3cret!", std::string("654321"));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().code, "auth_invalid");

    auto second = authenticate_elyby(*backend, "guarded", "s3cret!", std::string("123456"));
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(nlohmann::json::parse(*second)["username"], "Guard");
    std::lock_guard lock(services.mutex);
    EXPECT_EQ(services.ely_passwords,
              (std::vector<std::string>{"s3cret!", "s3cret!:654321", "s3cret!:123456"}));
}

TEST_F(ElybyTest, RefusesBlankCredentialsAndMalformedCodesWithoutAsking) {
    struct Case {
        std::string_view login;
        std::string_view password;
        std::optional<std::string> otp;
        std::string_view code;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"", "pw", std::nullopt, "auth_invalid", "Enter your login and password"},
        {"alex", "   ", std::nullopt, "auth_invalid", "Enter your login and password"},
        {"alex", "pw", std::string("12345"), "auth_two_factor", "Enter a six-digit code"},
        {"alex", "pw", std::string("12345a"), "auth_two_factor", "Enter a six-digit code"},
        {"alex", "pw", std::string("1234567"), "auth_two_factor", "Enter a six-digit code"},
    };
    for (const Case& c : cases) {
        auto reply = authenticate_elyby(*backend, c.login, c.password, c.otp);
        ASSERT_FALSE(reply.has_value()) << c.login;
        EXPECT_EQ(reply.error().code, c.code);
        EXPECT_EQ(reply.error().message, c.message);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(ElybyTest, WrongPasswordAndRateLimitMapToTheirCodes) {
    auto wrong = authenticate_elyby(*backend, "alex@example.com", "nope", std::nullopt);
    EXPECT_EQ(wrong.error().code, "auth_invalid");
    EXPECT_EQ(wrong.error().message.find("nope"), std::string::npos);
    {
        std::lock_guard lock(services.mutex);
        services.ely_rate_limited = true;
    }
    auto limited = authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt);
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(limited.error().code, "http_429");
    EXPECT_TRUE(limited.error().retryable);
    EXPECT_TRUE(backend->state.copy().accounts.empty());
    EXPECT_TRUE(credentials.entries().empty());
}

TEST_F(ElybyTest, AFailingCredentialStoreLeavesNoAccountBehind) {
    credentials.fail(testing::MemoryCredentialStore::Op::write);
    auto reply = authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, "secure_storage");
    EXPECT_TRUE(backend->state.copy().accounts.empty());
}

TEST_F(ElybyTest, RefreshBeforeLaunchKeepsAValidSessionAndRenewsAnExpiredOne) {
    const auto account_json = nlohmann::json::parse(
        authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value());
    const std::string ref = account_json["credential_ref"];
    const core::Account account = backend->state.copy().accounts.at(0);
    const std::string original{stored_session(ref).access_token.view()};

    ASSERT_TRUE(refresh_elyby_session(*backend, account).has_value());
    EXPECT_EQ(stored_session(ref).access_token.view(), original);

    {
        std::lock_guard lock(services.mutex);
        services.ely_sessions.at(original).valid = false;
        services.requests.clear();
    }
    auto refreshed = refresh_elyby_session(*backend, account);
    ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message;
    const std::string renewed{stored_session(ref).access_token.view()};
    EXPECT_NE(renewed, original);
    EXPECT_EQ(requests(), (std::vector<std::string>{"ely_validate", "ely_refresh", "textures"}));
    EXPECT_EQ(backend->state.copy().accounts.at(0).status, "authenticated");
}

TEST_F(ElybyTest, ASkinThatCannotBeFetchedKeepsItsAddressUntilARefreshCachesIt) {
    {
        std::lock_guard lock(services.mutex);
        services.skin_images_missing = true;
    }
    const auto account = nlohmann::json::parse(
        authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value());
    EXPECT_EQ(account["avatar"], "https://ely.by/storage/skins/Alex.png");
    EXPECT_EQ(account["status"], "authenticated") << "the account works without its picture";

    {
        std::lock_guard lock(services.mutex);
        services.skin_images_missing = false;
        services.requests.clear();
    }
    ASSERT_TRUE(refresh_elyby_session(*backend, backend->state.copy().accounts.at(0)).has_value());
    const std::optional<std::string> avatar = backend->state.copy().accounts.at(0).avatar;
    ASSERT_TRUE(avatar.has_value());
    EXPECT_EQ(testing::read_file(*avatar), testing::kTinyPng);
    EXPECT_EQ(requests(), (std::vector<std::string>{"ely_validate", "textures", "skin_image"}));

    {
        std::lock_guard lock(services.mutex);
        services.requests.clear();
    }
    ASSERT_TRUE(refresh_elyby_session(*backend, backend->state.copy().accounts.at(0)).has_value());
    EXPECT_EQ(backend->state.copy().accounts.at(0).avatar, avatar);
    EXPECT_EQ(requests(), (std::vector<std::string>{"ely_validate", "textures"})) << "the copy is reused";
}

TEST_F(ElybyTest, ARefusedRefreshExpiresTheAccountAndAServerFailureMakesItUnavailable) {
    authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value();
    const core::Account account = backend->state.copy().accounts.at(0);
    {
        std::lock_guard lock(services.mutex);
        services.ely_sessions.clear();  // the server has forgotten the session
    }
    auto expired = refresh_elyby_session(*backend, account);
    ASSERT_FALSE(expired.has_value());
    EXPECT_EQ(expired.error().code, "auth_expired");
    EXPECT_EQ(backend->state.copy().accounts.at(0).status, "expired");

    {
        std::lock_guard lock(services.mutex);
        services.ely_failure_status = 503;
    }
    auto down = refresh_elyby_session(*backend, account);
    ASSERT_FALSE(down.has_value());
    EXPECT_EQ(down.error().code, "auth_service");
    backend.reset();
    backend = make_backend();
    EXPECT_EQ(backend->state.copy().accounts.at(0).status, "unavailable");
}

TEST_F(ElybyTest, RefreshRefusesAnotherProfileAndAnAccountRemovedMeanwhile) {
    authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value();
    core::Account account = backend->state.copy().accounts.at(0);
    const std::string ref = *account.credential_ref;
    {
        std::lock_guard lock(services.mutex);
        for (auto& [token, session] : services.ely_sessions) {
            session.valid = false;
            session.profile_id = "99999999999999999999999999999999";
        }
    }
    auto mismatch = refresh_elyby_session(*backend, account);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().code, "auth_profile");
    EXPECT_EQ(mismatch.error().message, "Refreshed profile does not match account");

    // A valid session for an account that is no longer in the store.
    authenticate_elyby(*backend, "guarded", "s3cret!", std::string("123456")).value();
    account = backend->state.copy().accounts.back();
    backend->state.lock()->accounts.pop_back();
    auto gone = refresh_elyby_session(*backend, account);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().code, "auth_expired");
    EXPECT_EQ(gone.error().message, "Account was removed");
}

TEST(ElybySession, DecodesTheStoredFormAndRefusesAnythingElse) {
    const platform::SecretText text{
        std::string(R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"p","name":"n"}})")};
    const ElybySession session = decode_elyby_session(text).value();
    EXPECT_EQ(session.access_token.view(), "a");
    EXPECT_EQ(session.client_token.view(), "c");
    EXPECT_EQ(session.selected_profile.id, "p");
    EXPECT_EQ(session.selected_profile.name, "n");
    EXPECT_EQ(decode_elyby_session(encode_elyby_session(session)).value().access_token.view(), "a");

    for (std::string_view bad :
         {"", "{", "[]", R"({"accessToken":"a"})", R"({"accessToken":"a","accessToken":"b"})"}) {
        auto decoded = decode_elyby_session(platform::SecretText{std::string(bad)});
        ASSERT_FALSE(decoded.has_value()) << bad;
        EXPECT_EQ(decoded.error().code, "metadata");
    }
}

}  // namespace
}  // namespace pellix::accounts
