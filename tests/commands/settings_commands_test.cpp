/*
 * Drives the save and reset settings commands by name, as the interface would, and checks each
 * answer against what the backend then holds in memory and in settings.json. A save starts from
 * the stored settings turned into the page's JSON record, with a small edit merged in, so a case
 * names only the members it changes. The fixture supplies the surroundings a save depends on: the
 * machine's memory, the answer to an approval dialog and the recorded events. These must be set
 * before the call, since the command consults them while it runs. Refused saves are checked for
 * their error and for leaving the stored settings as they were.
 */
#include <array>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "edit_fixture.h"
#include "java/java_trust.h"
#include "java/jvm_policy.h"
#include "storage/relocation.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pellix::testing::CommandTest;
using pellix::testing::EditCommandTest;
namespace core = pellix::core;
namespace java = pellix::java;

class SettingsCommandsTest : public CommandTest {};

// The settings are changed straight in the backend's state, without a save, so the file check at
// the end sees what the reset itself wrote.
TEST_F(SettingsCommandsTest, ResetKeepsTheFolderAndAccountAndSaves) {
    {
        // The block ends the lock before the command runs, because the reset works on the same
        // state.
        auto state = backend->state.lock();
        state->settings.instances_path = "/games/pellix";
        state->settings.active_account = "acc-1";
        state->settings.java_path = "/opt/java/bin/java";
        state->settings.jvm_args = {"-XX:+UseG1GC"};
        state->settings.max_memory = 9000;
    }
    EXPECT_EQ(call("reset_backend_settings").text, "null");
    const core::Settings settings = core::current_settings(*backend);
    EXPECT_EQ(settings.instances_path, "/games/pellix");
    EXPECT_EQ(settings.active_account, "acc-1");
    EXPECT_FALSE(settings.java_path.has_value());
    EXPECT_TRUE(settings.jvm_args.empty());
    // 9000 gives way to the default of 4096, while the folder and the account above keep their
    // values.
    EXPECT_EQ(settings.max_memory, 4096u);
    const std::string saved = pellix::testing::read_file(backend->data_dir / "settings.json");
    EXPECT_NE(saved.find("/games/pellix"), std::string::npos);
    // Here npos is the wanted result: the dropped Java path must be gone from the file as well as
    // from memory.
    EXPECT_EQ(saved.find("/opt/java"), std::string::npos);
}

class SaveSettingsTest : public EditCommandTest {
  protected:
    // The stored settings as the page sends them, with `edit` applied.
    json page(const json& edit = json::object()) {
        // The trip through text yields a plain json value to patch. In a merge patch an array
        // replaces the old one whole and a null removes the member, so an edit with jvm_args gives
        // the full new list.
        json settings = json::parse(core::settings_to_json(core::current_settings(*backend)).dump());
        settings.merge_patch(edit);
        return settings;
    }
    // The record is built anew from the stored settings on each call, so a save that went through
    // is the base for the next one.
    pellix::testing::RecordingResponder::Answer save(const json& edit) {
        return call("save_backend_settings", {{"settings", page(edit)}});
    }
};

TEST_F(SaveSettingsTest, FitsMemoryToTheMachineSilently) {
    // With 8192 MiB the expected maximum is 8192 - 512 = 7680 and the minimum 128 below it, 7552.
    // With 700 MiB the same subtraction would give 188, but the expected maximum is 256, with 128
    // beneath it. A minimum of 100 is raised to 128 when the memory is known and refused when it
    // is not.
    struct Case {
        std::string_view what;
        std::optional<std::uint64_t> physical;
        std::uint32_t min, max;
        std::uint32_t stored_min, stored_max;  // 0: refused
    };
    for (const Case& c : std::array<Case, 5>{{
             {"8 GiB machine", 8192, 8000, 16384, 7552, 7680},
             {"700 MiB machine", 700, 512, 4096, 128, 256},
             {"minimum raised", 8192, 100, 4096, 128, 4096},
             {"minimum too low, memory unknown", std::nullopt, 100, 4096, 0, 0},
             {"unknown memory keeps the sizes", std::nullopt, 1024, 65536, 1024, 65536},
         }}) {
        physical_mb = c.physical;
        // Both sizes are sent every time, so no case depends on the pair that the case before it
        // stored.
        const auto answer = save({{"min_memory", c.min}, {"max_memory", c.max}});
        const core::Settings stored = core::current_settings(*backend);
        if (c.stored_max == 0) {
            EXPECT_EQ(message_of(answer),
                      "RAM allocation must be positive, ordered and fit within physical memory")
                << c.what;
            continue;
        }
        EXPECT_EQ(answer.text, "null") << c.what;
        EXPECT_EQ(stored.min_memory, c.stored_min) << c.what;
        EXPECT_EQ(stored.max_memory, c.stored_max) << c.what;
    }
    // Fitting the sizes must not tell the interface anything: after all five cases no event has
    // been recorded.
    EXPECT_TRUE(events.events().empty());
}

TEST_F(SaveSettingsTest, RefusesRecordsThatBreakARuleAndStoresNothing) {
    // On a machine that does not tell its memory the sizes are checked as given, not fitted first.
    physical_mb = std::nullopt;
    // File and settings are captured before the loop, so one comparison after it covers all the
    // refusals.
    const std::string before = pellix::testing::read_file(backend->data_dir / "settings.json");
    const core::Settings kept = core::current_settings(*backend);
    struct Case {
        json edit;
        std::string_view code;
        // An empty message means that only the code is compared.
        std::string_view message;
    };
    const std::string_view kInvalid = "Invalid memory, resolution or concurrency";
    const std::string_view kRetention = "Invalid retention settings";
    // The first case breaks two rules, an unknown memory mode and a width of 100, and expects the
    // memory error, which fixes the order of the checks. Equal sizes of 4096 are refused too: the
    // minimum must be below the maximum. The numbers sit just outside their ranges, such as 319
    // for a width that may be 320.
    for (const Case& c : std::array<Case, 12>{{
             {{{"memory_mode", "Auto"}, {"width", 100}}, "memory", "Unknown memory mode"},
             {{{"min_memory", 4096}, {"max_memory", 4096}},
              "memory",
              "RAM allocation must be positive, ordered and fit within physical memory"},
             {{{"concurrency", 0}}, "settings", kInvalid},
             {{{"concurrency", 9}}, "settings", kInvalid},
             {{{"width", 319}}, "settings", kInvalid},
             {{{"height", 239}}, "settings", kInvalid},
             {{{"instances_path", backend->data_dir.string() + "/instances/"}},
              "storage_path",
              "Use the storage migration dialog to change instance folders"},
             {{{"backup_retention", 0}}, "settings", kRetention},
             {{{"backup_retention", 33}}, "settings", kRetention},
             {{{"log_retention_days", 14}}, "settings", kRetention},
             {{{"active_account", "no-such-account"}}, "account", "Default account no longer exists"},
             {{{"jvm_args", {"-cp", "x"}}}, "arguments", ""},
         }}) {
        const auto answer = save(c.edit);
        EXPECT_EQ(code_of(answer), c.code) << c.edit.dump();
        if (!c.message.empty()) {
            EXPECT_EQ(message_of(answer), c.message) << c.edit.dump();
        }
    }
    EXPECT_EQ(core::current_settings(*backend), kept);
    EXPECT_EQ(pellix::testing::read_file(backend->data_dir / "settings.json"), before);

    // The edges that pass, and a member the reader does not know.
    EXPECT_EQ(save({{"width", 320},
                    {"height", 240},
                    {"concurrency", 8},
                    {"log_retention_days", 0},
                    {"backup_retention", 32},
                    {"unknown", 1}})
                  .text,
              "null");
    EXPECT_EQ(core::current_settings(*backend).width, 320u);
    // A width of the wrong type fails while the argument is being read, before the rules above
    // apply, so the answer is a bare string without a code.
    const auto bad = call("save_backend_settings", {{"settings", {{"width", "wide"}}}});
    ASSERT_TRUE(bad.json().is_string()) << bad.text;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the reader's own wording after it open.
    EXPECT_EQ(bad.json().get<std::string>().rfind(
                  "invalid args `settings` for command `save_backend_settings`: ", 0),
              0u);
}

TEST_F(SaveSettingsTest, CodeLoadingOptionsAreStoredOnlyOnceApproved) {
    // Only the second option loads code, yet the approval covers the list as a whole, and a
    // refusal keeps the harmless -Xmx2G out too.
    const std::vector<std::string> args = {"-Xmx2G", "-javaagent:/opt/agent.jar"};
    java::BackendTrustStore trust(*backend);
    dialogs.answer(false);
    const auto refused = save({{"jvm_args", args}});
    EXPECT_EQ(code_of(refused), "java_consent");
    EXPECT_EQ(message_of(refused), "JVM code-loading arguments were not approved");
    EXPECT_TRUE(core::current_settings(*backend).jvm_args.empty());

    dialogs.answer(true);
    EXPECT_EQ(save({{"jvm_args", args}}).text, "null");
    EXPECT_EQ(core::current_settings(*backend).jvm_args, args);
    EXPECT_TRUE(java::check_jvm_arguments_approved(trust, args, {}).has_value());
    // Saving the same list again asks nothing.
    EXPECT_EQ(save({{"jvm_args", args}}).text, "null");
    // One dialog for the refused save and one for the approved save; the third save added none.
    EXPECT_EQ(dialogs.shown.size(), 2u);
    // The approval is on disk.
    const json saved = json::parse(pellix::testing::read_file(backend->data_dir / "settings.json"));
    EXPECT_EQ(saved["trusted_jvm"], json({java::code_loading_fingerprint(args)}));
}

TEST_F(SaveSettingsTest, ACustomJavaIsApprovedAndStoredByItsCanonicalPath) {
    const fs::path real = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
    // The test needs a real Java at this path, so a machine without it skips the test rather than
    // failing it.
    if (!fs::exists(real)) GTEST_SKIP() << "no OpenJDK 17 at " << real;
    const fs::path link = data.path() / "java";
    fs::create_symlink(real, link);
    // No answer has been set yet, and the dialog then counts as refused.
    EXPECT_EQ(code_of(save({{"java_path", link.string()}})), "java_consent");
    EXPECT_FALSE(core::current_settings(*backend).java_path.has_value());
    dialogs.answer(true);
    EXPECT_EQ(save({{"java_path", link.string()}}).text, "null");
    // The expected value resolves the real path as well, since that may itself pass through links.
    EXPECT_EQ(core::current_settings(*backend).java_path, fs::canonical(real).string());
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>(2, std::string(java::kCustomJavaTitle))));
}

// The page's record still names the old folder when a storage move finishes while the approval
// dialog is open; the save keeps the move.
TEST_F(SaveSettingsTest, ASaveNeverUndoesAStorageMoveThatFinishedMeanwhile) {
    const fs::path target = data.path() / "games";
    // The library path option makes the save open the approval dialog, which is the moment the
    // move needs. The width shows that the rest of the record is still stored.
    const json edit = {{"jvm_args", {"-Djava.library.path=/opt/natives"}}, {"width", 1600}};
    const json sent = page(edit);
    dialogs.answer(true);
    // Runs the whole move while the save waits for its answer, so the record in hand is already
    // out of date when the save goes on.
    dialogs.while_open = [&] {
        const auto moved = pellix::storage::relocate_storage(*backend, nullptr, target.string(), false);
        EXPECT_TRUE(moved.has_value()) << moved.error().message;
    };
    EXPECT_EQ(call("save_backend_settings", {{"settings", sent}}).text, "null");
    const core::Settings stored = core::current_settings(*backend);
    EXPECT_EQ(stored.instances_path, target.string());
    EXPECT_EQ(stored.width, 1600u);
    const json saved = json::parse(pellix::testing::read_file(backend->data_dir / "settings.json"));
    // The file is checked too, because a stale folder written there would come back at the next
    // start.
    EXPECT_EQ(saved["settings"]["instances_path"], target.string());
}

}  // namespace
