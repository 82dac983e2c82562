/*
 * Checks the account functions from plain helpers up to whole create, sign-in and remove flows on
 * the fixture's backend. Where saved state matters, a test drops the backend, makes another on the
 * same data folder and examines what that one loaded. Refusals are checked by error code and
 * mostly by message too, often followed by a look at the state to show that nothing changed.
 * Launches, running games and storage failures are simulated by taking guards, editing the shared
 * state and switching the credential store to fail.
 */
#include "accounts/accounts.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>

#include "account_fixture.h"
#include "accounts/account_use.h"
#include "accounts/credentials.h"
#include "accounts/elyby.h"

namespace pellix::accounts {
namespace {

using testing::AccountTest;

// The credential reference is the provider, a hyphen and the account's own id, the form that the
// scope check accepts. The values are given by position, so they must follow the member order of
// core::Account.
core::Account sample_account() {
    return {"5b1c2a9e-0d6f-4c1e-9a43-3f1b7e2d8c10",
            "elyby",
            "0123456789abcdef0123456789abcdef",
            "Alex",
            "https://ely.by/storage/skins/Alex.png",
            "authenticated",
            1700000000,
            "elyby-5b1c2a9e-0d6f-4c1e-9a43-3f1b7e2d8c10"};
}

// The whole text is compared, so a changed member order or an absent value left out instead of
// written as null fails the test.
TEST(SerializeAccount, WritesEveryMemberInOrderWithNullForAbsentOnes) {
    EXPECT_EQ(
        serialize_account(sample_account()),
        R"({"id":"5b1c2a9e-0d6f-4c1e-9a43-3f1b7e2d8c10","provider":"elyby","uuid":"0123456789abcdef0123456789abcdef",)"
        R"("username":"Alex","avatar":"https://ely.by/storage/skins/Alex.png","status":"authenticated",)"
        R"("last_used":1700000000,"credential_ref":"elyby-5b1c2a9e-0d6f-4c1e-9a43-3f1b7e2d8c10"})");
    // All three optional members are empty here, which covers each null that the first account
    // does not show.
    core::Account local{"id-1", "local", "00", "Steve", std::nullopt, "local", std::nullopt, std::nullopt};
    EXPECT_EQ(
        serialize_account(local),
        R"({"id":"id-1","provider":"local","uuid":"00","username":"Steve","avatar":null,"status":"local",)"
        R"("last_used":null,"credential_ref":null})");
    EXPECT_EQ(clone_account(sample_account()), sample_account());
}

TEST(LocalAccountName, AcceptsThreeToSixteenLettersDigitsOrUnderscores) {
    struct Case {
        std::string_view name;
        bool ok;
    };
    // The lengths 2, 3, 16 and 17 sit on both sides of each limit. The four Cyrillic letters are
    // within the length limits even as 8 bytes of UTF-8, so their refusal comes from the kind of
    // character.
    for (auto [name, ok] : std::array<Case, 8>{{{"ab", false},
                                                {"abc", true},
                                                {"abc-d", false},
                                                {"Steve_01", true},
                                                {"sixteen_chars_16", true},
                                                {"seventeen_chars17", false},
                                                {"Стив", false},
                                                {"a b c", false}}})
        EXPECT_EQ(is_valid_local_name(name), ok) << name;
}

// The reference is varied one part at a time, so each refusal can be traced to the provider, the
// account id or a missing reference.
TEST(CredentialScope, AcceptsOnlyTheAccountsOwnReferenceForItsProvider) {
    core::Account account = sample_account();
    EXPECT_EQ(check_credential_scope(account, "elyby").value(), *account.credential_ref);

    auto other_provider = check_credential_scope(account, "microsoft");
    EXPECT_EQ(other_provider.error().code, "credential_scope");
    EXPECT_EQ(other_provider.error().message, "Account credential does not belong to this provider");

    // The id still matches, so only the wrong provider prefix can cause this refusal.
    account.credential_ref = "microsoft-" + account.id;
    EXPECT_EQ(check_credential_scope(account, "elyby").error().message,
              "Account credential does not belong to this provider");

    // Now the prefix is right and the rest names another account, which gives a different message.
    account.credential_ref = "elyby-someone-else";
    EXPECT_EQ(check_credential_scope(account, "elyby").error().message,
              "Account credential reference does not belong to this account");

    // Having no reference at all is not a scope error: the code becomes "relogin", which asks the
    // user to sign in again.
    account.credential_ref.reset();
    auto none = check_credential_scope(account, "elyby");
    EXPECT_EQ(none.error().code, "relogin");
    EXPECT_EQ(none.error().message, "Sign in with this account again");
}

TEST_F(AccountTest, CreateLocalAccountAddsTheActiveProfileRecordsItAndSurvivesARestart) {
    auto reply = create_local_account(*backend, "Steve_01");
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    const auto json = nlohmann::json::parse(*reply);
    EXPECT_EQ(json["provider"], "local");
    EXPECT_EQ(json["status"], "local");
    EXPECT_EQ(json["username"], "Steve_01");
    EXPECT_TRUE(json["avatar"].is_null());
    EXPECT_TRUE(json["credential_ref"].is_null());
    // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
    EXPECT_TRUE(
        std::regex_match(json["id"].get<std::string>(),
                         std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // The profile's uuid has 32 hex digits without hyphens; its version digit 4 is the 13th, after
    // the 12 leading ones.
    EXPECT_TRUE(std::regex_match(json["uuid"].get<std::string>(), std::regex("[0-9a-f]{12}4[0-9a-f]{19}")));
    // Different leading digits show that the uuid is not simply the id with its hyphens removed.
    EXPECT_NE(json["uuid"].get<std::string>().substr(0, 8), json["id"].get<std::string>().substr(0, 8));

    // The reset comes first because a plain assignment would build the new backend while the
    // fixture still held the old one on the same folder.
    backend.reset();
    backend = make_backend();
    const core::Store store = backend->state.copy();
    ASSERT_EQ(store.accounts.size(), 1u);
    // Comparing serialized text shows that the reloaded account equals the reply in every member
    // the reply carries.
    EXPECT_EQ(serialize_account(store.accounts[0]), *reply);
    EXPECT_EQ(store.settings.active_account, json["id"].get<std::string>());
    ASSERT_EQ(store.activity.size(), 1u);
    EXPECT_EQ(store.activity[0].kind, "account_added");
    EXPECT_FALSE(store.activity[0].instance.has_value());
    // A local account has no secret, so the credential store must stay untouched.
    EXPECT_TRUE(credentials.entries().empty());
}

TEST_F(AccountTest, CreateLocalAccountRefusesABadNameAndChangesNothing) {
    auto reply = create_local_account(*backend, "ab");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, "account_name");
    EXPECT_EQ(reply.error().message, kAccountNameMessage);
    EXPECT_TRUE(backend->state.copy().accounts.empty());
}

// Follows one account id through launch guards and a removal guard, checking the shared use table
// after each step. Launches may overlap one another, but a launch and a removal exclude each other
// in both directions.
TEST_F(AccountTest, AccountUseGuardsCountLaunchesAndExcludeRemoval) {
    {
        auto first = acquire_launch_use(*backend, "acc");
        auto second = acquire_launch_use(*backend, "acc");
        ASSERT_TRUE(first && second);
        // Both guards share one entry: two launches and no removal.
        EXPECT_EQ(account_state(*backend).account_use.copy().at("acc"), (AccountUse{2, false}));
        {
            // take_removal_use works on a table that the caller has already locked. The inner
            // scope drops that lock before the release below changes the same table.
            auto uses = account_state(*backend).account_use.lock();
            auto removal = take_removal_use(*backend, *uses, "acc");
            ASSERT_FALSE(removal.has_value());
            EXPECT_EQ(removal.error().code, "account_in_use_by_launch");
        }
        first->release();
        EXPECT_EQ(account_state(*backend).account_use.copy().at("acc").launches, 1u);
    }
    // One guard was released by hand and the other by leaving the scope. The entry is then erased,
    // not kept with a count of zero.
    EXPECT_TRUE(account_state(*backend).account_use.copy().empty());

    // Declared outside the block so that the removal guard outlives the table's lock.
    std::optional<AccountUseGuard> removal;
    {
        auto uses = account_state(*backend).account_use.lock();
        removal.emplace(take_removal_use(*backend, *uses, "acc").value());
        auto again = take_removal_use(*backend, *uses, "acc");
        EXPECT_EQ(again.error().code, "account_removing");
        EXPECT_EQ(again.error().message, "This account is already being removed");
    }
    // The refusal also works the other way round: a launch cannot begin while the removal guard is
    // held.
    auto launch = acquire_launch_use(*backend, "acc");
    ASSERT_FALSE(launch.has_value());
    EXPECT_EQ(launch.error().code, "account_removing");
    EXPECT_EQ(launch.error().message, "The selected account is being removed");
    removal.reset();
    EXPECT_TRUE(account_state(*backend).account_use.copy().empty());
}

TEST_F(AccountTest, RemoveAccountIsRefusedWhileALaunchOrAGameUsesIt) {
    const auto id =
        nlohmann::json::parse(create_local_account(*backend, "Steve").value())["id"].get<std::string>();

    // The guard stands in for a launch in progress and must be released before the next step, or
    // the launch refusal would hide the one for a running game.
    auto launch = acquire_launch_use(*backend, id);
    auto during_launch = remove_account(*backend, id);
    ASSERT_FALSE(during_launch.has_value());
    EXPECT_EQ(during_launch.error().code, "account_in_use_by_launch");
    EXPECT_EQ(during_launch.error().message, "This account is used by a launch in progress");
    launch->release();

    // The game is entered under the instance "pack"; it is the account id inside the entry that
    // blocks the removal.
    backend->running_games.lock()->emplace("pack", core::RunningGame{id});
    auto in_game = remove_account(*backend, id);
    ASSERT_FALSE(in_game.has_value());
    EXPECT_EQ(in_game.error().code, "account_in_use_by_game");
    EXPECT_EQ(in_game.error().message, "This account is used by running Minecraft");

    auto missing = remove_account(*backend, "no-such-account");
    EXPECT_EQ(missing.error().code, "account");
    EXPECT_EQ(missing.error().message, "Account not found");

    backend->running_games.lock()->clear();
    // The refused attempts must leave neither a lost account nor a removal mark behind; a leftover
    // mark would make the final removal fail.
    EXPECT_EQ(backend->state.copy().accounts.size(), 1u);
    EXPECT_TRUE(account_state(*backend).account_use.copy().empty());
    EXPECT_TRUE(remove_account(*backend, id).has_value());
}

TEST_F(AccountTest, RemoveAccountForgetsItMovesTheActiveAccountAndClearsOverrides) {
    const auto first =
        nlohmann::json::parse(create_local_account(*backend, "First").value())["id"].get<std::string>();
    const auto second =
        nlohmann::json::parse(create_local_account(*backend, "Second").value())["id"].get<std::string>();
    {
        // The instance is put straight into the state, with an override naming the account to be
        // removed. The block ends the lock before the state is copied below.
        auto state = backend->state.lock();
        core::Instance instance;
        instance.id = "pack";
        instance.overrides.account = second;
        state->instance_catalog.push_back(instance);
    }
    // The account created last is the active one, so removing it forces the choice of a successor.
    ASSERT_EQ(backend->state.copy().settings.active_account, second);

    auto removed = remove_account(*backend, second);
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    // Success is reported as the JSON text null, not as an empty string.
    EXPECT_EQ(*removed, "null");

    backend.reset();
    backend = make_backend();
    const core::Store store = backend->state.copy();
    ASSERT_EQ(store.accounts.size(), 1u);
    EXPECT_EQ(store.accounts[0].id, first);
    EXPECT_EQ(store.settings.active_account, first);
    // The id of the removed account is kept in its own list, and that list survives the restart as
    // well.
    EXPECT_EQ(store.removed_accounts, std::vector<std::string>{second});
    ASSERT_EQ(store.instance_catalog.size(), 1u);
    // Only the override is cleared; the instance itself stays in the catalog.
    EXPECT_FALSE(store.instance_catalog[0].overrides.account.has_value());
    EXPECT_EQ(store.activity.back().kind, "account_removed");

    // With no account left to take over, the active account becomes empty instead of keeping the
    // removed id.
    ASSERT_TRUE(remove_account(*backend, first).has_value());
    EXPECT_FALSE(backend->state.copy().settings.active_account.has_value());
}

// Signs in through the fake service, makes the first removal fail at the credential store, then
// lets the second one succeed.
TEST_F(AccountTest, RemovingAnElybyAccountInvalidatesItsSessionAndDeletesTheSecret) {
    {
        std::lock_guard lock(services.mutex);
        services.ely_users["alex@example.com"] = {"hunter22", std::nullopt,
                                                  "00112233445566778899aabbccddeeff", "Alex"};
    }
    const auto account = nlohmann::json::parse(
        authenticate_elyby(*backend, "alex@example.com", "hunter22", std::nullopt).value());
    const std::string id = account["id"];
    const std::string ref = account["credential_ref"];
    // The token is taken from the stored secret now, because the removal deletes that entry and
    // the last check still needs the value.
    const std::string access{
        decode_elyby_session(platform::SecretText{*credentials.get(ref)}).value().access_token.view()};

    credentials.fail(testing::MemoryCredentialStore::Op::remove);
    auto refused = remove_account(*backend, id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "secure_storage");
    EXPECT_EQ(refused.error().message, "Cannot remove account credential");
    // When the secret cannot be deleted the account stays, so the user can try the removal again
    // and no secret is left without its account.
    EXPECT_EQ(backend->state.copy().accounts.size(), 1u);
    credentials.fail(testing::MemoryCredentialStore::Op::remove, false);

    ASSERT_TRUE(remove_account(*backend, id).has_value());
    EXPECT_FALSE(credentials.get(ref).has_value());
    EXPECT_TRUE(backend->state.copy().accounts.empty());
    std::lock_guard lock(services.mutex);
    ASSERT_FALSE(services.invalidated.empty());
    // Looking at the last entry instead of counting them leaves open whether the refused attempt
    // had already invalidated the session.
    EXPECT_EQ(services.invalidated.back(), access);
}

// An absent entry and a failing store give the same error code, so a caller cannot tell them apart
// by it.
TEST_F(AccountTest, ReadAccountSecretReportsAMissingOrUnreadableEntry) {
    auto missing = read_account_secret(*backend, "elyby-nobody");
    EXPECT_EQ(missing.error().code, "secure_storage");
    EXPECT_EQ(missing.error().message, "Cannot read account credential");
    credentials.put("elyby-x", "secret");
    credentials.fail(testing::MemoryCredentialStore::Op::read);
    EXPECT_EQ(read_account_secret(*backend, "elyby-x").error().code, "secure_storage");
    // With the failure switched off the same entry reads back, which shows that the error came
    // from the store and not from the entry.
    credentials.fail(testing::MemoryCredentialStore::Op::read, false);
    EXPECT_EQ(read_account_secret(*backend, "elyby-x").value().view(), "secret");
}

}  // namespace
}  // namespace pellix::accounts
