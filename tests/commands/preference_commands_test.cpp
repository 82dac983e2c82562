/*
 * Drives the preference export and import commands through scripted file dialogs, then checks the
 * answer, the file on disk and the backend's current settings. A test queues a dialog choice first
 * and calls the command second, because the command takes its path from that choice. Success and a
 * cancelled dialog both answer "null", so the tests also look at files or settings to tell what
 * happened. The instances folder and the active account belong to the machine: export blanks them
 * and import keeps the local values.
 */
#include <filesystem>
#include <string>

#include "commands/preference_commands.h"
#include "core/settings.h"
#include "edit_fixture.h"
#include "storage/relocation.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pellix::testing::EditCommandTest;
using pellix::testing::read_file;
namespace core = pellix::core;
namespace commands = pellix::commands;

class PreferencesTest : public EditCommandTest {
  protected:
    // Offers `text` as the file the user picks in the next open dialog.
    fs::path offer(std::string_view text, std::string_view name = "prefs.json") {
        const fs::path path = data.write(std::string("offered/") + std::string(name), text);
        files.choose(path);
        return path;
    }
    static std::string file_of(const json& settings) { return settings.dump(2); }
    pellix::testing::RecordingResponder::Answer import_file(const json& settings) {
        offer(file_of(settings));
        return call("import_preferences");
    }
    // Sets the two members directly in the backend's state, without going through a command. The
    // guard lives only until the function returns, so the state is unlocked again before a test
    // calls a command.
    void set_machine_members() {
        auto state = backend->state.lock();
        state->settings.instances_path = backend->data_dir.string() + "/instances";
        state->settings.active_account = "acc-1";
    }
};

TEST_F(PreferencesTest, ExportWritesTheSettingsWithoutTheMachinesOwnMembers) {
    set_machine_members();
    {
        // The extra block ends the guard's life before the export below needs to read the same
        // state.
        auto state = backend->state.lock();
        state->settings.width = 1600;
        state->settings.game_args = {"--quickPlaySingleplayer", "World"};
    }
    // Cancelling is not an error. As the answer equals that of a finished export, the recorded
    // name and filter are what show that the dialog was really opened.
    files.cancel();
    EXPECT_EQ(call("export_preferences").text, "null");
    ASSERT_EQ(files.suggested_names, std::vector<std::string>{"pellix-preferences.json"});
    ASSERT_EQ(files.shown_filters.at(0).size(), 1u);
    EXPECT_EQ(files.shown_filters[0][0].name, "Pellix preferences");
    EXPECT_EQ(files.shown_filters[0][0].extensions, std::vector<std::string>{"json"});

    const fs::path target = data.path() / "exported.json";
    files.choose(target);
    EXPECT_EQ(call("export_preferences").text, "null");
    const std::string text = read_file(target);
    // The expected file is the current settings with only the two machine members cleared,
    // compared byte for byte, so member order and indentation count as well as values.
    core::Settings expected = core::current_settings(*backend);
    expected.instances_path.reset();
    expected.active_account.reset();
    EXPECT_EQ(text, core::write_settings_json(expected).value());
    EXPECT_NE(text.back(), '\n');
    // ordered_json keeps the order of the file, so begin() is the first member written. Plain json
    // sorts its keys and would put active_account ahead of instances_path.
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(written.begin().key(), "instances_path");
    EXPECT_TRUE(written["instances_path"].is_null());
    EXPECT_TRUE(written["active_account"].is_null());
    EXPECT_EQ(written["width"], 1600);

    // A choice with no local path, only a URI, is refused instead of being treated like a cancel.
    files.answers.push_back(core::DialogChoice{std::nullopt, "smb://share/prefs.json"});
    const auto elsewhere = call("export_preferences");
    EXPECT_EQ(code_of(elsewhere), "settings");
    EXPECT_EQ(message_of(elsewhere), "Invalid preference file");
}

TEST_F(PreferencesTest, ExportThenImportOnAFreshDataFolderGivesTheSameSettings) {
    {
        auto state = backend->state.lock();
        state->settings.width = 1920;
        state->settings.height = 1080;
        state->settings.max_memory = 6144;
        state->settings.min_memory = 1024;
        state->settings.memory_mode = "auto";
        state->settings.concurrency = 8;
        state->settings.snapshots = true;
        state->settings.log_retention_days = 90;
        state->settings.game_args = {"--demo"};
    }
    const fs::path file = data.path() / "moved.json";
    files.choose(file);
    ASSERT_EQ(call("export_preferences").text, "null");

    // Another installation: its own data folder and backend, the same command.
    pellix::testing::TempDir other_data;
    core::BackendOptions other_options;
    other_options.data_dir = other_data.path() / "Pellix";
    auto other = core::Backend::create(std::move(other_options)).value();
    // Only the backend differs from the fixture's own services. The command function is called
    // directly with them, so the import lands in the second data folder.
    pellix::commands::CommandServices other_services{other, runtime, options};
    files.choose(file);
    ASSERT_TRUE(commands::import_preferences(other_services, files).has_value());
    // This test never calls set_machine_members, so the whole structs are compared without
    // clearing anything first.
    core::Settings expected = core::current_settings(*backend);
    EXPECT_EQ(core::current_settings(*other), expected);
    // Checks the stored file too, not just memory. Both sides are parsed, so layout and key order
    // don't matter here.
    EXPECT_EQ(json::parse(read_file(other_data.path() / "Pellix" / "settings.json"))["settings"],
              json::parse(core::settings_to_json(expected).dump()));
}

TEST_F(PreferencesTest, ImportKeepsTheFolderAndAccountAndStoresTheRestAsGiven) {
    set_machine_members();
    const core::Settings before = core::current_settings(*backend);
    json file = json::parse(core::settings_to_json(core::Settings{}).dump());
    file["instances_path"] = "/elsewhere/instances";
    file["active_account"] = "someone-else";
    // An unfamiliar memory mode is stored as it stands, and an unknown member does not make the
    // import fail; numeric members, in contrast, are held to ranges.
    file["memory_mode"] = "whatever";
    file["unknown"] = {1, 2};
    EXPECT_EQ(import_file(file).text, "null");
    const core::Settings after = core::current_settings(*backend);
    EXPECT_EQ(after.instances_path, before.instances_path);
    EXPECT_EQ(after.active_account, "acc-1");
    EXPECT_EQ(after.memory_mode, "whatever");

    // The defaults need a machine with the default 4096 MiB.
    physical_mb = 8192;
    // An empty object is a complete file: absent members take their defaults instead of keeping
    // current values, so memory_mode goes from "whatever" back to "manual".
    offer("{}");
    EXPECT_EQ(call("import_preferences").text, "null");
    EXPECT_EQ(core::current_settings(*backend).memory_mode, "manual");
    physical_mb = 2048;
    offer("{}");
    EXPECT_EQ(code_of(call("import_preferences")), "memory");

    files.cancel();
    EXPECT_EQ(call("import_preferences").text, "null");
}

TEST_F(PreferencesTest, ImportRefusesFilesItCannotTrust) {
    // Taken before any import and compared after the last refusal, so a single rejected file that
    // still wrote something would fail the test.
    const std::string before = read_file(backend->data_dir / "settings.json");
    const json defaults = json::parse(core::settings_to_json(core::Settings{}).dump());
    // Patches a fresh copy of valid defaults, so a case fails only for the members it names.
    // merge_patch replaces arrays whole, and a null in the edit would remove the member.
    auto with = [&](const json& edit) {
        json file = defaults;
        file.merge_patch(edit);
        return file_of(file);
    };
    struct Case {
        std::string_view what;
        std::string text;
        std::string_view code;
        std::string_view message;  // empty: not compared
    };
    const std::string_view kValues = "Invalid preference values";
    const std::string_view kFile = "Invalid preference file";
    // Several cases sit at the edge of a rule: minimum and maximum memory both at 2048 are
    // refused, so the order is strict, and concurrency 9 fails where the round trip above accepts
    // 8.
    const std::vector<Case> cases = {
        {"one byte over the limit", std::string(1'048'576, ' ') + "{}", "settings",
         "Preference file too large"},
        {"a second value", "{} {}", "settings", kFile},
        {"not JSON", "memory_mode = auto", "settings", kFile},
        {"not an object", "[1,2,3]", "settings", kFile},
        {"a member of the wrong type", with({{"width", "wide"}}), "settings", kFile},
        {"equal memory sizes", with({{"min_memory", 2048}, {"max_memory", 2048}}), "memory",
         "RAM allocation must be positive, ordered and fit within physical memory"},
        {"more memory than the machine has", with({{"max_memory", 32768}}), "memory", ""},
        {"log retention", with({{"log_retention_days", 14}}), "settings", kValues},
        {"backups", with({{"backup_retention", 0}}), "settings", kValues},
        {"downloads", with({{"concurrency", 9}}), "settings", kValues},
        {"window", with({{"height", 200}}), "settings", kValues},
        {"entry point", with({{"jvm_args", {"-jar", "x.jar"}}}), "arguments", ""},
        {"code loading refused", with({{"jvm_args", {"-agentlib:jdwp=transport=dt_socket"}}}), "java_consent",
         "JVM code-loading arguments were not approved"},
        {"relative java", with({{"java_path", "java"}}), "java_path",
         "Choose an absolute path to a Java executable"},
    };
    for (const Case& c : cases) {
        offer(c.text);
        const auto answer = call("import_preferences");
        EXPECT_EQ(code_of(answer), c.code) << c.what << " " << answer.text;
        if (!c.message.empty()) {
            EXPECT_EQ(message_of(answer), c.message) << c.what;
        }
    }
    // The reader's own words go with the refusal, for the support details.
    offer("[1,2,3]");
    const auto list = call("import_preferences");
    ASSERT_FALSE(list.ok);
    EXPECT_FALSE(list.json()["context"].value("cause", "").empty()) << list.text;
    files.answers.push_back(core::DialogChoice{std::nullopt, "smb://share/prefs.json"});
    EXPECT_EQ(message_of(call("import_preferences")), "Invalid preference file");
    // A chosen path that can't be read reports "filesystem", distinct from the "settings" code for
    // content that was read and rejected.
    files.choose(data.path() / "missing.json");
    EXPECT_EQ(code_of(call("import_preferences")), "filesystem");
    EXPECT_EQ(read_file(backend->data_dir / "settings.json"), before);

    // Exactly at the limit is read.
    offer(std::string(1'048'574, ' ') + "{}");
    // 1,048,574 spaces plus the two braces make 1,048,576 bytes, and the leading whitespace is
    // valid JSON.
    EXPECT_EQ(call("import_preferences").text, "null");
}

TEST_F(PreferencesTest, AnImportNeverUndoesAStorageMoveThatFinishedMeanwhile) {
    const fs::path target = data.path() / "games";
    json file = json::parse(core::settings_to_json(core::Settings{}).dump());
    // This argument makes the import ask for consent, which opens the dialog that the storage move
    // below needs.
    file["jvm_args"] = {"-Djava.library.path=/opt/natives"};
    file["width"] = 1024;
    dialogs.answer(true);
    // Runs while the consent dialog is open, after the import has begun but before it stores
    // anything. Writing back a folder remembered from before the dialog would undo the move.
    dialogs.while_open = [&] {
        const auto moved = pellix::storage::relocate_storage(*backend, nullptr, target.string(), false);
        // The streamed message is evaluated only when the expectation fails, so error() is never
        // called on a successful result.
        EXPECT_TRUE(moved.has_value()) << moved.error().message;
    };
    EXPECT_EQ(import_file(file).text, "null");
    const core::Settings stored = core::current_settings(*backend);
    EXPECT_EQ(stored.instances_path, target.string());
    // The new width shows that the import was still applied on top of the move, not dropped
    // because of it.
    EXPECT_EQ(stored.width, 1024u);
    EXPECT_EQ(stored.jvm_args, file["jvm_args"].get<std::vector<std::string>>());
}

}  // namespace
