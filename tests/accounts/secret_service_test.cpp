/*
 * Checks the system credential store directly and then underneath a backend, so that secrets are
 * seen to survive a new backend and to disappear with their account. The first test writes,
 * replaces and removes entries under fresh names. The fixture after it swaps the real store into
 * the account tests, and its test follows an Ely.by session from sign-in over a second backend to
 * removal. Both go through in_private_keyring() before they touch the store.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "account_fixture.h"
#include "accounts/accounts.h"
#include "accounts/credentials.h"
#include "accounts/elyby.h"
#include "core/uuid.h"
#include "platform/credential_store.h"

// These tests use the real Secret Service. tests/run_keyring_tests.sh runs them in a private D-Bus
// session with a throw-away, unlocked keyring; anywhere else they skip rather than touch the user's
// own keyring.

namespace pellix::accounts {
namespace {

// Only the presence of the variable counts, so an empty value also lets the tests run.
bool in_private_keyring() {
    return std::getenv("PELLIX_KEYRING_SESSION") != nullptr;
}

TEST(SecretServiceStore, WritesReadsReplacesAndRemovesASecret) {
    if (!in_private_keyring()) GTEST_SKIP() << "needs the private keyring of tests/run_keyring_tests.sh";
    platform::CredentialStore& store = platform::system_credential_store();
    // New UUIDs make both names unused, so the first read must find nothing whatever earlier runs
    // left.
    const std::string target = "elyby-" + core::new_uuid_v4();
    const std::string other = "elyby-" + core::new_uuid_v4();

    auto absent = store.read(target);
    // The result has two layers: the outer one tells whether the store could be asked, the inner
    // one whether it holds an entry. A missing entry is therefore a success with an empty inside.
    ASSERT_TRUE(absent.has_value()) << absent.error().text;
    EXPECT_FALSE(absent->has_value());
    auto written = store.write(target, "x");
    ASSERT_TRUE(written.has_value()) << written.error().text;

    ASSERT_TRUE(store.write(target, R"({"accessToken":"first"})").has_value());
    ASSERT_TRUE(store.write(other, "other secret").has_value());
    // The third write to the same name must replace the value, so the read gives "second" and not
    // "first" or "x".
    ASSERT_TRUE(store.write(target, R"({"accessToken":"second"})").has_value());
    auto read = store.read(target);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->view(), R"({"accessToken":"second"})");

    ASSERT_TRUE(store.remove(target).has_value());
    EXPECT_FALSE(store.read(target)->has_value());
    EXPECT_TRUE(store.remove(target).has_value());  // removing twice is fine
    // Both names share the prefix "elyby-", so this shows that a removal matches the whole name
    // and not a part of it.
    EXPECT_EQ(store.read(other)->value().view(), "other secret");
    ASSERT_TRUE(store.remove(other).has_value());
}

class SecretServiceAccountTest : public testing::AccountTest {
  protected:
    void SetUp() override {
        // The check comes before the base SetUp, so a skipped run builds nothing on top of the
        // user's keyring. A skip in SetUp also keeps the test body from running.
        if (!in_private_keyring()) GTEST_SKIP() << "needs the private keyring of tests/run_keyring_tests.sh";
        AccountTest::SetUp();
        std::lock_guard lock(services.mutex);
        services.ely_users["alex"] = {"hunter22", std::nullopt, "00112233445566778899aabbccddeeff", "Alex"};
    }
    platform::CredentialStore& credential_store() override { return platform::system_credential_store(); }
};

TEST_F(SecretServiceAccountTest, AnElybySessionKeptInTheKeyringServesTheNextRunAndGoesWithTheAccount) {
    const auto account =
        nlohmann::json::parse(authenticate_elyby(*backend, "alex", "hunter22", std::nullopt).value());
    // The new backend has no session in memory, so the refresh below works only with what the
    // keyring returns.
    backend.reset();
    backend = make_backend();
    const core::Account stored = backend->state.copy().accounts.at(0);
    ASSERT_TRUE(refresh_elyby_session(*backend, stored).has_value());
    auto secret = read_account_secret(*backend, *stored.credential_ref);
    ASSERT_TRUE(secret.has_value());
    EXPECT_EQ(decode_elyby_session(*secret).value().selected_profile.name, "Alex");

    ASSERT_TRUE(remove_account(*backend, account["id"].get<std::string>()).has_value());
    // Asks the store itself and not the backend, so an entry that was merely forgotten by the
    // backend would be noticed.
    EXPECT_FALSE(platform::system_credential_store().read(*stored.credential_ref)->has_value());
}

}  // namespace
}  // namespace pellix::accounts
