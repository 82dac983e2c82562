/*
 * Sends the account commands through the dispatcher by name and compares the answers' text, error
 * codes and messages with what ends up in the backend. Two stored accounts, one local and one from
 * microsoft, are put in place before every test with the local one active, so a test can tell
 * which kind a command accepts. Results are checked in memory through the locked state or
 * current_settings, and on disk through settings.json.
 */
#include <array>
#include <cstdlib>
#include <string_view>

#include "core/store.h"
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace core = pellix::core;

// The status follows from the provider: "local" gives "local", while any other provider, such as
// "microsoft", gives "expired".
core::Account account(std::string id, std::string provider, std::string uuid, std::string username) {
    core::Account made;
    made.id = std::move(id);
    made.provider = std::move(provider);
    made.uuid = std::move(uuid);
    made.username = std::move(username);
    made.status = made.provider == "local" ? "local" : "expired";
    return made;
}

class AccountCommandTest : public CommandTest {
  protected:
    void SetUp() override {
        // The lock ends with this function, so the commands a test calls afterwards can take it
        // themselves.
        auto state = backend->state.lock();
        state->accounts.push_back(account("local-1", "local", "0123456789abcdef0123456789abcdef", "Steve"));
        state->accounts.push_back(account("ms-1", "microsoft", "fedcba9876543210fedcba9876543210", "Alex"));
        state->settings.active_account = "local-1";
    }
    // Reads the file afresh on each call, so a check on it proves that a command wrote its change
    // to disk and not just to memory.
    json saved_settings() const {
        return json::parse(pellix::testing::read_file(backend->data_dir / "settings.json"));
    }
};

TEST_F(AccountCommandTest, SwitchAccountMakesAnyStoredAccountActiveAndSaves) {
    EXPECT_EQ(call("switch_account", {{"id", "ms-1"}}).text, "null");
    EXPECT_EQ(saved_settings()["settings"]["active_account"], "ms-1");
    EXPECT_EQ(call("switch_account", {{"id", "ms-1"}}).text, "null");

    // Ids match by exact case, and a failed switch leaves the earlier choice active.
    const auto missing = call("switch_account", {{"id", "MS-1"}});
    EXPECT_EQ(code_of(missing), "account");
    EXPECT_EQ(message_of(missing), "Account not found");
    EXPECT_EQ(core::current_settings(*backend).active_account, "ms-1");
}

TEST_F(AccountCommandTest, RenameChecksTheNameFirstAndRenamesOnlyLocalProfiles) {
    struct Case {
        std::string_view id;
        std::string_view name;
        std::string_view code;
    };
    // The first row breaks both rules, with an unknown id and a two-letter name, and gets
    // account_name, which shows that the name is checked before the account is looked up. The
    // length limit lies between 16 characters, accepted in the last row, and 17, refused in the
    // second.
    for (auto [id, name, code] : std::array<Case, 7>{{
             {"nobody", "ab", "account_name"},
             {"local-1", "abcdefghijklmnopq", "account_name"},
             {"local-1", "has space", "account_name"},
             {"local-1", "Stéve", "account_name"},
             {"ms-1", "Alex_2", "account"},
             {"nobody", "Alex_2", "account"},
             {"local-1", "Abcdefgh_1234567", ""},
         }}) {
        const auto answer = call("rename_local_account", {{"id", id}, {"username", name}});
        EXPECT_EQ(code_of(answer), code) << id << " " << name << " " << answer.text;
    }
    EXPECT_EQ(message_of(call("rename_local_account", {{"id", "ms-1"}, {"username", "Alex_2"}})),
              "Local account not found");
    auto state = backend->state.lock();
    EXPECT_EQ(state->accounts[0].username, "Abcdefgh_1234567");
    // A rename leaves the uuid alone.
    EXPECT_EQ(state->accounts[0].uuid, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(state->accounts[1].username, "Alex");
}

TEST_F(AccountCommandTest, AuthenticateProviderAlwaysPointsAtTheSignInDialogs) {
    struct Case {
        std::string_view provider;
        std::string_view message;
    };
    for (auto [provider, message] :
         std::array<Case, 4>{{{"microsoft", "Use the Microsoft browser login dialog"},
                              {"elyby", "Use the Ely.by login dialog"},
                              {"MICROSOFT", "Unknown account provider"},
                              {"local", "Unknown account provider"}}}) {
        const auto answer = call("authenticate_provider", {{"provider", provider}});
        EXPECT_EQ(code_of(answer), "auth_not_configured");
        EXPECT_EQ(message_of(answer), message) << provider;
    }
}

TEST_F(AccountCommandTest, AccountServiceCommandsAreRouted) {
    const auto created = call("create_local_account", {{"username", "Builder"}});
    ASSERT_TRUE(created.ok) << created.text;
    const std::string id = created.json().value("id", "");
    EXPECT_EQ(created.json().value("provider", ""), "local");
    EXPECT_EQ(core::current_settings(*backend).active_account, id);

    EXPECT_EQ(call("remove_account", {{"id", id}}).text, "null");
    EXPECT_EQ(code_of(call("remove_account", {{"id", id}})), "account");
    EXPECT_EQ(call("restore_accounts").text, "null");
    EXPECT_EQ(code_of(call("authenticate_elyby", {{"username", " "}, {"password", "x"}})), "auth_invalid");
    ::unsetenv("PELLIX_MICROSOFT_CLIENT_ID");
    // The variable is removed from the process environment first, so the result does not depend on
    // what the machine running the test has set.
    EXPECT_EQ(code_of(call("begin_microsoft_login")), "auth_not_configured");
}

}  // namespace
