/*
 * Checks the commands that update, delete and open instances, by their answers and by what is left
 * on disk, in the catalogue and in the scripted shell objects. An update test patches the stored
 * record with sent(), passes the whole record to update_instance and reads instance.json back with
 * stored(). physical_mb, dialogs and opener steer the outcome, so they must be set before the call
 * that depends on them. Refusals are checked by error code, mostly by message, and by what stayed
 * unchanged.
 */
#include <array>
#include <filesystem>
#include <string>

#include "core/busy.h"
#include "core/store.h"
#include "edit_fixture.h"
#include "java/java_trust.h"
#include "java/jvm_policy.h"

namespace {

namespace fs = std::filesystem;
namespace core = pellix::core;
namespace java = pellix::java;
using nlohmann::json;
using pellix::testing::EditCommandTest;
using pellix::testing::read_file;

class InstanceEditTest : public EditCommandTest {
  protected:
    // The record as the details page sends it back: the whole stored record with `edit` applied.
    json sent(std::string_view id, const json& edit) {
        json record = json::parse(core::instance_to_json(core::load_instance(*backend, id).value()).dump());
        // A merge patch goes into nested objects, so {"overrides": {"width": 319}} changes the
        // width and leaves the other overrides alone. An array replaces the old one whole, and a
        // null in `edit` would remove the member.
        record.merge_patch(edit);
        return record;
    }
    // Reads the file itself rather than asking the backend, so a change held only in memory does
    // not pass as stored.
    json stored(std::string_view id) { return json::parse(read_file(folder(id) / "instance.json")); }
};

TEST_F(InstanceEditTest, StoresOnlyTheEditableMembersAndCapsMemoryToTheMachine) {
    add_instance("edit");
    physical_mb = 16384;
    // The edit mixes editable members with status, minecraft and loader, which must keep the
    // values add_instance() gave them without making the update fail. The width of 320 is the
    // smallest accepted; the next test has 319 refused.
    const auto answer = call(
        "update_instance",
        {{"instance",
          sent("edit", {{"name", "  Renamed  "},
                        {"icon", "https://cdn.example/icon.png"},
                        {"favorite", true},
                        {"status", "running"},
                        {"minecraft", "1.7.10"},
                        {"loader", "forge"},
                        {"overrides", {{"max_memory", 65536}, {"width", 320}, {"jvm_args", {"-Xss2m"}}}}})}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const json on_disk = stored("edit");
    EXPECT_EQ(answer.json(), on_disk);
    EXPECT_EQ(on_disk["name"], "  Renamed  ");
    EXPECT_EQ(on_disk["icon"], "https://cdn.example/icon.png");
    EXPECT_EQ(on_disk["favorite"], true);
    EXPECT_EQ(on_disk["status"], "ready");
    EXPECT_EQ(on_disk["minecraft"], "1.20.1");
    EXPECT_EQ(on_disk["loader"], "fabric");
    // The request for 65536 is lowered, not refused: 16384 less 512 leaves 15872.
    EXPECT_EQ(on_disk["overrides"]["max_memory"], 15872);
    EXPECT_EQ(on_disk["overrides"]["jvm_args"], json({"-Xss2m"}));
    // The catalogue holds the same record.
    const auto state = backend->state.copy();
    ASSERT_EQ(state.instance_catalog.size(), 1u);
    EXPECT_EQ(state.instance_catalog[0].name, "  Renamed  ");
    // No approval was needed for these options.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(InstanceEditTest, RefusesEditsThatCannotLaunchAndWritesNothing) {
    add_instance("edit");
    const std::string before = read_file(folder("edit") / "instance.json");
    struct Case {
        std::string_view what;
        json edit;
        std::string_view code;
        std::string_view message;
        std::optional<std::uint64_t> physical;
    };
    const std::string ram = "RAM allocation must be positive, ordered and fit within physical memory";
    const std::array cases{
        Case{"blank name", {{"name", " \t\u3000"}}, "instance", "Instance name required", 16384},
        Case{"mode in capitals",
             {{"overrides", {{"memory_mode", "Auto"}}}},
             "memory",
             "Unknown memory mode",
             16384},
        Case{"more than a terabyte on a machine that does not say",
             {{"overrides", {{"max_memory", 2'000'000}}}},
             "memory",
             ram,
             std::nullopt},
        Case{"a machine too small for the heap floor",
             {{"overrides", {{"max_memory", 1024}}}},
             "memory",
             ram,
             200},
        Case{
            "narrow window", {{"overrides", {{"width", 319}}}}, "settings", "Resolution is too small", 16384},
        Case{"low window", {{"overrides", {{"height", 239}}}}, "settings", "Resolution is too small", 16384},
        Case{"refused argument", {{"overrides", {{"jvm_args", {"-jar"}}}}}, "arguments", "", 16384},
        Case{"relative java",
             {{"overrides", {{"java", "bin/java"}}}},
             "java_path",
             "Choose an absolute path to a Java executable",
             16384},
    };
    for (const Case& c : cases) {
        // The fixture's memory callback reads physical_mb at each call, so it has to be set before
        // the command runs. sent() reloads the record, and as refused edits are not stored, each
        // case starts from the same one.
        physical_mb = c.physical;
        const auto answer = call("update_instance", {{"instance", sent("edit", c.edit)}});
        EXPECT_EQ(code_of(answer), c.code) << c.what << " " << answer.text;
        if (!c.message.empty()) {
            EXPECT_EQ(message_of(answer), c.message) << c.what;
        }
    }
    EXPECT_EQ(read_file(folder("edit") / "instance.json"), before);
    // A record the reader cannot take is an argument error of the command.
    const auto bad = call("update_instance", {{"instance", {{"id", "edit"}, {"favorite", "yes"}}}});
    ASSERT_TRUE(bad.json().is_string()) << bad.text;
    // rfind() from position 0 tests for the prefix alone; the reader's own wording after it is
    // left open.
    EXPECT_EQ(
        bad.json().get<std::string>().rfind("invalid args `instance` for command `update_instance`: ", 0),
        0u);
}

TEST_F(InstanceEditTest, AsksBeforeStoringCodeLoadingOptionsAndKeepsTheAnswer) {
    add_instance("edit");
    const json edit = {{"overrides", {{"jvm_args", {"-Djava.library.path=/opt/natives"}}}}};
    dialogs.answer(false);
    const auto refused = call("update_instance", {{"instance", sent("edit", edit)}});
    EXPECT_EQ(code_of(refused), "java_consent");
    EXPECT_EQ(message_of(refused), "JVM code-loading arguments were not approved");
    EXPECT_TRUE(stored("edit")["overrides"]["jvm_args"].is_null());

    dialogs.answer(true);
    ASSERT_TRUE(call("update_instance", {{"instance", sent("edit", edit)}}).ok);
    EXPECT_EQ(stored("edit")["overrides"]["jvm_args"], edit["overrides"]["jvm_args"]);
    // Two dialogs for two calls: the refusal was not remembered, so the same list was asked about
    // again.
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>(2, std::string(java::kJvmArgumentsTitle))));
    // The launch gate now lets exactly that list through.
    java::BackendTrustStore trust(*backend);
    // The trust store is new and is given only the backend, so the approval must have been kept
    // there.
    const std::vector<std::string> args = {"-Djava.library.path=/opt/natives"};
    EXPECT_TRUE(java::check_jvm_arguments_approved(trust, args, {}).has_value());
}

TEST_F(InstanceEditTest, EditAndDeleteAreRefusedWhileTheInstanceIsBusy) {
    add_instance("busy");
    auto mark = core::mark_instance_busy(backend, "busy").value();
    // The delete is already confirmed, so the busy mark is the reason left to refuse it. The
    // update's record is built once, while this table is made, and differs from the stored one in
    // its name.
    for (const auto& [command, args] :
         {std::pair{"update_instance", json{{"instance", sent("busy", {{"name", "Other"}})}}},
          std::pair{"delete_instance", json{{"id", "busy"}, {"confirmed", true}}}}) {
        const auto answer = call(command, args);
        EXPECT_EQ(code_of(answer), "instance_in_use") << command;
        EXPECT_EQ(message_of(answer), "This instance is already preparing or running") << command;
    }
    core::release_instance_busy(mark);
    EXPECT_EQ(stored("busy")["name"], "Survival");
    EXPECT_TRUE(fs::exists(folder("busy") / "instance.json"));
}

TEST_F(InstanceEditTest, DeleteRemovesTheFolderAndRecordOnlyWhenConfirmed) {
    add_instance("gone", "Old world");
    add_instance("kept");
    put("gone", "saves/World/level.dat", "x");

    const auto unconfirmed = call("delete_instance", {{"id", "gone"}, {"confirmed", false}});
    EXPECT_EQ(code_of(unconfirmed), "confirmation");
    EXPECT_EQ(message_of(unconfirmed), "Confirm deletion of this instance and its worlds");
    // An unknown id gives the same error, so the confirmation is checked before the instance is
    // looked up.
    EXPECT_EQ(code_of(call("delete_instance", {{"id", "no-such"}, {"confirmed", false}})), "confirmation");
    EXPECT_TRUE(fs::exists(folder("gone") / "saves/World/level.dat"));

    EXPECT_EQ(call("delete_instance", {{"id", "gone"}, {"confirmed", true}}).text, "null");
    EXPECT_FALSE(fs::exists(folder("gone")));
    const core::Store state = backend->state.copy();
    ASSERT_EQ(state.instance_catalog.size(), 1u);
    EXPECT_EQ(state.instance_catalog[0].id, "kept");
    // Calling back() on an empty list is undefined, so the test has to stop here if nothing was
    // recorded.
    ASSERT_FALSE(state.activity.empty());
    EXPECT_EQ(state.activity.back().kind, "instance_removed");
    EXPECT_EQ(state.activity.back().message, "Old world");
    EXPECT_EQ(state.activity.back().instance, "gone");
    // The removal is durable.
    const json saved = json::parse(read_file(backend->data_dir / "settings.json"));
    EXPECT_EQ(saved["instance_catalog"].size(), 1u);
}

TEST_F(InstanceEditTest, DeleteRefusesAnInstanceFolderThatLinksElsewhere) {
    const fs::path elsewhere = data.path() / "elsewhere";
    fs::create_directories(elsewhere);
    add_instance("real");
    // Both paths lie in the test's temporary folder, so rename() need not cross file systems,
    // which it cannot do. The link then takes the place of the instance folder and leads to a
    // complete instance.
    fs::rename(folder("real"), elsewhere / "real");
    fs::create_directory_symlink(elsewhere / "real", folder("real"));

    // The instance lookup itself refuses the link ("Symbolic links are not allowed in managed
    // paths") before the root check would.
    const auto answer = call("delete_instance", {{"id", "real"}, {"confirmed", true}});
    EXPECT_EQ(code_of(answer), "unsafe_path") << answer.text;
    EXPECT_TRUE(fs::exists(elsewhere / "real" / "instance.json"));
    EXPECT_TRUE(fs::is_symlink(folder("real")));
}

TEST_F(InstanceEditTest, OpensTheInstanceFolderOrOneOfItsStandardFolders) {
    add_instance("open");
    struct Case {
        std::string_view folder;
        std::string_view code;  // empty: opened
    };
    // Names are matched as written: "Mods" fails on case alone, and "../open" is refused though it
    // leads back to this very folder. "mods/../.." begins with a supported name but climbs to the
    // instances folder. "/etc" matters because joining an absolute path with operator/ drops the
    // left side.
    for (const Case& c : std::array<Case, 8>{{{"", ""},
                                              {"mods", ""},
                                              {"screenshots", ""},
                                              {"Mods", "unsafe_path"},
                                              {"../open", "unsafe_path"},
                                              {"mods/../..", "unsafe_path"},
                                              {"/etc", "unsafe_path"},
                                              {"versions", "unsafe_path"}}}) {
        opener.opened.clear();
        const auto answer = call("open_instance_folder", {{"id", "open"}, {"folder", c.folder}});
        EXPECT_EQ(code_of(answer), c.code) << c.folder;
        if (c.code.empty()) {
            // Joining an empty path would add a trailing separator and the paths would compare
            // unequal, so the empty case expects the folder itself.
            EXPECT_EQ(opener.opened,
                      std::vector<fs::path>{c.folder.empty() ? folder("open") : folder("open") / c.folder})
                << c.folder;
        } else {
            EXPECT_EQ(message_of(answer), "Unsupported instance folder") << c.folder;
            EXPECT_TRUE(opener.opened.empty()) << c.folder;
        }
    }
    opener.fail = true;
    // "logs" is a supported name too, so this error comes from the opening and not from the name
    // check.
    const auto failed = call("open_instance_folder", {{"id", "open"}, {"folder", "logs"}});
    EXPECT_EQ(code_of(failed), "open_folder");
    EXPECT_EQ(message_of(failed), "no file manager");
}

}  // namespace
