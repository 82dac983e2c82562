/*
 * Checks custom launch arguments in three steps: lists that are refused outright, lists holding an
 * option that can load code, and the approval of such a list by its fingerprint. The first tests
 * feed plain functions from tables. The fixture tests add a backend, a trust store and a scripted
 * dialog, and run approval and launch check on the same list. Since the fingerprint covers the
 * whole list, changing one argument calls for a new approval.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/backend.h"
#include "java/jvm_policy.h"
#include "java/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace pellix::java {
namespace {

using testing::ScriptedDialogs;
using testing::TempDir;
using Args = std::vector<std::string>;

// Success becomes an empty string, so an empty expected text in the table below means that the
// arguments are accepted.
std::string message_of(const core::Result<void>& result) {
    return result ? "" : result.error().code + ": " + result.error().message;
}

TEST(LaunchArguments, RefusesWhatTheLauncherManagesOrCannotPass) {
    // One message serves for too many arguments, an overlong argument and an embedded NUL.
    const std::string too_many = "arguments: Too many launch arguments or an invalid argument";
    const std::string entry =
        "arguments: The Minecraft entry point and classpath are managed by Pellix, not custom JVM options";
    const std::string bare =
        "arguments: Custom JVM options cannot contain a main class, JAR or source filename";
    const std::string file =
        "arguments: Custom JVM argument files are not supported; enter the JVM options directly";
    const std::string missing = "arguments: A custom JVM option is missing its value";
    const std::string invalid = "arguments: A custom JVM option has an invalid value";
    const std::string identity = "arguments: Identity arguments are managed by the selected account";
    struct Case {
        Args jvm;
        Args game;
        std::string expected;
    };
    // The length limit is inclusive: 16384 characters pass and 16385 fail. The NUL case passes an
    // explicit length of 3, as the string would otherwise end at "a". An option's value may follow
    // "=" or be the next argument, so "mods" is fine after "-p" although a bare word is refused
    // elsewhere. As a value, an empty string, "@mods" or another option such as "-Xmx1G" is
    // invalid, and a list that ends before the value reports it missing.
    const std::vector<Case> cases = {
        {{"-Xmx4G", "-Dfoo=bar", "-XX:+UseG1GC"}, {"--width", "800"}, ""},
        {{std::string(16384, '-')}, {}, ""},
        {{std::string(16385, '-')}, {}, too_many},
        {{}, {std::string("a\0b", 3)}, too_many},
        {{"-cp=lib.jar"}, {}, entry},
        {{"-classpath", "x"}, {}, entry},
        {{"-jar"}, {}, entry},
        {{"--source"}, {}, entry},
        {{"net.minecraft.Main"}, {}, bare},
        {{""}, {}, bare},
        {{"-"}, {}, bare},
        {{"--"}, {}, bare},
        {{"@args.txt"}, {}, file},
        {{"--add-opens", "java.base/java.lang=ALL-UNNAMED"}, {}, ""},
        {{"--add-opens=java.base/java.lang=ALL-UNNAMED"}, {}, ""},
        {{"-Xmx1G", "--add-opens"}, {}, missing},
        {{"--add-opens", "-Xmx1G"}, {}, invalid},
        {{"-p", "@mods"}, {}, invalid},
        {{"--module-path", ""}, {}, invalid},
        {{"-p", "mods"}, {}, ""},
        {{}, {"--username=Steve"}, identity},
        {{}, {"--accessToken", "x"}, identity},
        {{}, {"--server", "example.org"}, ""},
    };
    // The failure text names the first JVM argument, or the first game argument if there are none,
    // so a new case needs at least one of the two lists filled.
    for (const auto& [jvm, game, expected] : cases)
        EXPECT_EQ(message_of(validate_launch_arguments(jvm, game)), expected)
            << (jvm.empty() ? game[0] : jvm[0]);
}

// The limit applies to the sum of both lists: 200 + 56 = 256 passes and 200 + 57 = 257 does not.
TEST(LaunchArguments, AllowsAtMostTwoHundredFiftySixTogether) {
    const Args jvm(200, "-Dx=1");
    EXPECT_TRUE(validate_launch_arguments(jvm, Args(56, "--demo")).has_value());
    EXPECT_FALSE(validate_launch_arguments(jvm, Args(57, "--demo")).has_value());
}

TEST(CodeLoadingOptions, MatchPrefixesCaseSensitivelyAndBareP) {
    struct Case {
        Args args;
        bool loads;
    };
    // "-p" has to match exactly, so "-pp" is not caught, while the longer options match by their
    // beginning, whatever value follows. The two -XX entries belong here because the JVM runs a
    // command for the first and reads further options from a file for the second.
    const std::vector<Case> cases = {
        {{"-Xmx4G", "-Dfile.encoding=UTF-8"}, false},
        {{"-javaagent:/opt/agent.jar"}, true},
        {{"-Djava.library.path=/opt/natives"}, true},
        {{"-p", "mods"}, true},
        {{"-pp"}, false},
        {{"-agentlib:jdwp=transport=dt_socket"}, true},
        {{"-XX:OnOutOfMemoryError=kill"}, true},
        {{"-XX:VMOptionsFile=/tmp/x"}, true},
        {{"-JAVAAGENT:/opt/agent.jar"}, false},
        {{"--add-opens", "x=y"}, false},
        {{"-Xbootclasspath/a:x.jar"}, true},
    };
    for (const auto& [args, loads] : cases)
        EXPECT_EQ(is_code_loading_option(args), loads) << args[0];
}

TEST(CodeLoadingFingerprint, HashesTheWholeListAsCompactJson) {
    EXPECT_EQ(code_loading_fingerprint(Args{}),
              "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
    // The last argument holds a quote, a backslash, a newline, a control byte and a two-byte UTF-8
    // character, which are the places where JSON escaping can vary. Approvals are stored as these
    // digests, so a change in escaping would leave the saved ones unmatched.
    const Args args = {"-Xmx2G", "-javaagent:/a b/agent.jar", "q\"b\\s\n\x01\xc3\xa9"};
    EXPECT_EQ(code_loading_fingerprint(args),
              "607ccb52714d0c6474a3f90018e71841754ef04f3ed253de741da29387d18f35");
    // Only the heap size differs, and that option loads no code, yet the fingerprint must change.
    EXPECT_NE(code_loading_fingerprint(Args{"-Xmx3G", "-javaagent:/a b/agent.jar", args[2]}),
              code_loading_fingerprint(args));
}

// The store is declared after the backend it is built on, so it is destroyed first.
class JvmApproval : public ::testing::Test {
  protected:
    void SetUp() override {
        core::BackendOptions options;
        options.data_dir = dir.path();
        auto created = core::Backend::create(std::move(options));
        ASSERT_TRUE(created.has_value()) << created.error().message;
        backend = *created;
        store = std::make_unique<BackendTrustStore>(*backend);
    }

    TempDir dir;
    std::shared_ptr<core::Backend> backend;
    std::unique_ptr<BackendTrustStore> store;
    ScriptedDialogs dialogs;
};

// Without a code-loading option the launch check passes with nothing approved beforehand. No
// answer is queued, so a dialog would have turned the approval into a refusal.
TEST_F(JvmApproval, PlainOptionsNeedNoDialog) {
    const Args jvm = {"-Xmx4G", "-Dsun.java2d.opengl=true"};
    EXPECT_TRUE(approve_jvm_arguments(*store, dialogs, jvm, {}).has_value());
    EXPECT_TRUE(check_jvm_arguments_approved(*store, jvm, {}).has_value());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Walks one list through its states: blocked, refused in the dialog, approved and saved, then
// blocked again after an edit.
TEST_F(JvmApproval, ApprovedListPassesTheGateUntilAnyArgumentChanges) {
    const Args jvm = {"-Xmx4G", "-javaagent:/home/someone/agent.jar", "-Dkey=sk-abcdefghijklmnopqrstuvwx"};
    EXPECT_EQ(message_of(check_jvm_arguments_approved(*store, jvm, {})),
              "java_consent: Review JVM code-loading arguments in Minecraft settings before launch");

    dialogs.answer(false);
    EXPECT_EQ(message_of(approve_jvm_arguments(*store, dialogs, jvm, {})),
              "java_consent: JVM code-loading arguments were not approved");
    // A refusal stores nothing, which is why the next approval asks again.
    EXPECT_TRUE(backend->state.copy().trusted_jvm.empty());

    dialogs.answer(true);
    ASSERT_TRUE(approve_jvm_arguments(*store, dialogs, jvm, {}).has_value());
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Pellix — JVM arguments / Аргументы JVM");
    EXPECT_TRUE(dialogs.shown[1].message.starts_with("Эти JVM-аргументы"));
    EXPECT_NE(dialogs.shown[1].message.find("\n\nThese JVM arguments can load additional code"),
              std::string::npos);
    // The arguments are listed one per line in their given order. The match ends at "-javaagent:",
    // so it does not pin how the path after it is shown.
    EXPECT_NE(dialogs.shown[1].message.find("-Xmx4G\n-javaagent:"), std::string::npos);
    // The record holds the fingerprint and not the arguments themselves.
    EXPECT_EQ(backend->state.copy().trusted_jvm, std::vector<std::string>{code_loading_fingerprint(jvm)});
    const auto saved = core::load_store(dir.path());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->trusted_jvm, backend->state.copy().trusted_jvm)
        << "the approval is written to settings.json";

    EXPECT_TRUE(check_jvm_arguments_approved(*store, jvm, {}).has_value());
    EXPECT_TRUE(approve_jvm_arguments(*store, dialogs, jvm, {}).has_value());
    EXPECT_EQ(dialogs.shown.size(), 2u) << "an approved list is not asked again";

    Args changed = jvm;
    // The agent option stays the same; a new heap size alone is enough to lose the approval.
    changed[0] = "-Xmx6G";
    EXPECT_FALSE(check_jvm_arguments_approved(*store, changed, {}).has_value());
}

// Both lists hold an unapproved agent option, so a consent error would be possible too. Getting
// the argument error instead shows that validation runs first, for the approval as well as for the
// launch check.
TEST_F(JvmApproval, ArgumentRulesComeBeforeAnyDialog) {
    EXPECT_EQ(message_of(approve_jvm_arguments(*store, dialogs, Args{"-javaagent:a.jar", "Main"}, {})),
              "arguments: Custom JVM options cannot contain a main class, JAR or source filename");
    EXPECT_EQ(message_of(check_jvm_arguments_approved(*store, Args{"-javaagent:a.jar"}, Args{"--uuid=x"})),
              "arguments: Identity arguments are managed by the selected account");
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace pellix::java
