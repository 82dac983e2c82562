/*
 * Checks the command table and the dispatcher that routes the page's calls by it. The plain tests
 * read the table: names, order, argument flags and its JSON form. The fixture's tests send calls
 * through call(), which hands the dispatcher a RecordingResponder and returns its answer, over a
 * real backend with a fake shell and a network that answers no outside host. A call passes three
 * gates in turn: the name has to match, the arguments have to decode in table order, and then the
 * body runs, inline or on a worker. Decoding failures are answered with a plain text and errors
 * from a body with an object that has a code, and the tests use this to tell how far a call got.
 */
#include "app/dispatcher.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_fakes.h"
#include "core/backend.h"
#include "net/shared_clients.h"
#include "support/recording_event_sink.h"
#include "support/temp_dir.h"
#include "support/test_network.h"
#include "webview/permissions.h"

namespace {

using nlohmann::json;
using pellix::app::CommandKind;
using pellix::app::Dispatcher;
using pellix::commands::ArgType;
using pellix::testing::FakeShell;
using pellix::testing::RecordingResponder;
namespace core = pellix::core;
namespace presence = pellix::presence;
namespace app = pellix::app;
namespace webview = pellix::webview;

class DispatcherTest : public ::testing::Test {
  protected:
    // Called from the initializer of the member backend, so dir and events have to be declared
    // above it. The options keep the address of events, which must therefore outlive the backend.
    static std::shared_ptr<core::Backend> make_backend(const pellix::testing::TempDir& dir,
                                                       core::EventSink& events) {
        core::BackendOptions options;
        options.data_dir = dir.path() / "Pellix";
        options.events = &events;
        // Outside hosts resolve to nothing, so the bodies that reach them fail at once.
        auto network = std::make_shared<pellix::testing::TestNetwork>();
        for (const char* host :
             {"piston-meta.mojang.com", "meta.fabricmc.net", "meta.quiltmc.org", "authserver.ely.by",
              "login.microsoftonline.com", "api.modrinth.com", "api.curseforge.com"})
            network->answer(host, {});
        // No CurseForge key or proxy, whatever the machine's own environment holds.
        options.environment = [](std::string_view) { return std::optional<std::string>(); };
        // Has to happen before the options are moved into the backend, which takes its HTTP
        // clients from them.
        pellix::net::use_http_clients(options, network);
        return core::Backend::create(std::move(options)).value();
    }

    // When handled is false the name was not accepted, and the answer is only a default value.
    struct Outcome {
        bool handled;
        RecordingResponder::Answer answer;
    };

    Outcome call(std::string command, json args, std::string label = "main") {
        return call_with(std::move(command), webview::InvokePayload(std::move(args)), std::move(label));
    }
    // Takes the other kind of payload, where the page sends raw bytes and there are no named
    // arguments.
    Outcome call(std::string command, webview::RawBytes bytes) {
        return call_with(std::move(command), webview::InvokePayload(std::move(bytes)), "main");
    }
    Outcome call_with(std::string command, webview::InvokePayload payload, std::string label) {
        auto responder = std::make_shared<RecordingResponder>();
        // The return value tells only whether the dispatcher took the call. Success or failure
        // comes through the responder.
        const bool handled = dispatcher.invoke_handler(
            webview::InvokeCall{std::move(command), std::move(payload), std::move(label), responder});
        if (!handled) {
            // A call that was not taken must leave the responder alone.
            EXPECT_FALSE(responder->now().has_value());
            return {false, {}};
        }
        // Bodies on a worker answer after the handler has returned, so the answer has to be waited
        // for. An inline answer is already there, and the wait ends at once.
        return {true, responder->wait()};
    }

    // Members are built from top to bottom and destroyed in reverse, so the order here is part of
    // the set-up: the backend needs dir and events, and the dispatcher needs the shell, the
    // material and the backend.
    pellix::testing::TempDir dir;
    pellix::testing::RecordingEventSink events;
    std::shared_ptr<core::Backend> backend = make_backend(dir, events);
    FakeShell shell;
    app::ShellMaterialEffects material{shell};
    Dispatcher dispatcher{app::AppServices{shell, runtime, material, backend}};
    // Declared last so that its workers are joined before anything they use goes away.
    core::Runtime runtime;
};

// A value of each type that decodes.
json valid_value(ArgType type) {
    // Goes by the type alone. The empty array serves both list types, as it has no element that
    // could be refused.
    switch (type) {
        case ArgType::text:
        case ArgType::provider:
            return "x";
        case ArgType::boolean:
            return true;
        case ArgType::integer:
        case ArgType::small_integer:
            return 1;
        case ArgType::text_list:
        case ArgType::content_requests:
            return json::array();
        case ArgType::window_material:
            return "solid";
        // The types not named above get an empty object. A new type that does not decode from one
        // needs a case of its own.
        default:
            return json::object();
    }
}

json valid_args(const app::CommandSpec& spec) {
    json args = json::object();
    // Optional arguments are filled in too, so each one in the table is decoded at least once when
    // all commands are run.
    for (const auto& arg : spec.args)
        args[std::string(arg.key)] = valid_value(arg.type);
    // valid_value sees an argument's type but not its key, so these two values are set by name
    // afterwards.
    if (spec.name == "apply_window_material") {
        args["theme"] = "dark";
        args["tint"] = "theme";
    }
    return args;
}

TEST(CommandTable, IsTheWebViewsPermissionListAndRoutesEveryName) {
    // The web view grants exactly the table's names, one each, in the table's order.
    const auto granted = app::command_names();
    // The sizes have to agree before the loop uses one index for both lists.
    ASSERT_EQ(granted.size(), app::command_table().size());
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < granted.size(); ++i) {
        EXPECT_EQ(granted[i], app::command_table()[i].name);
        // The addresses are compared and not the contents. With a name listed twice, a lookup that
        // stops at the first row would return the wrong address for the second.
        EXPECT_EQ(app::find_command(granted[i]), &app::command_table()[i]) << granted[i];
        names.insert(granted[i]);
    }
    EXPECT_EQ(names.size(), granted.size());
    // Positions count from zero, so index 3 is the fourth argument. Inserting an argument before
    // one of these moves it and means changing the index here.
    EXPECT_EQ(app::find_command("import_mrpack")->args[3].key, "requestId");
    EXPECT_FALSE(app::find_command("import_mrpack")->args[3].optional);
    EXPECT_TRUE(app::find_command("create_instance")->args[4].optional);
    EXPECT_TRUE(app::find_command("authenticate_elyby")->args[1].secret);
}

// The page makes its own task for a tracked command before the backend says anything: it sends the
// task's id as `taskId` and names the task by the keys it reads.
TEST(CommandTable, TrackedCommandsTakeATaskIdAndTheKeysThatNameTheirTask) {
    std::size_t tracked = 0;
    for (const auto& spec : app::command_table()) {
        // Commands without a task need no taskId, so the rule does not apply to them.
        if (!spec.facts.task) continue;
        ++tracked;
        std::set<std::string_view> keys;
        for (const auto& arg : spec.args)
            keys.insert(arg.key);
        EXPECT_TRUE(keys.contains("taskId")) << spec.name;
        // Either a request id or an id is enough on its own. Otherwise a project needs a second
        // key, which is fileId for a CurseForge pack and versionId for the rest.
        const bool named = keys.contains("requestId") || keys.contains("id") ||
                           (spec.facts.pack == core::Provider::curseforge
                                ? keys.contains("projectId") && keys.contains("fileId")
                                : keys.contains("projectId") && keys.contains("versionId"));
        EXPECT_TRUE(named) << spec.name;
    }
    // Without this the test would also pass if no command were tracked and the loop had checked
    // nothing.
    EXPECT_GT(tracked, 0u);
}

// The delivering thread is the window's: what lists folders, reads logs or removes files runs on
// the workers, so that the window keeps painting while the disk works.
TEST(CommandTable, CommandsThatWalkFoldersOrTouchSeveralFilesRunOnTheWorkers) {
    // This list is kept by hand, so a new command that does slow disk work has to be added here to
    // be covered.
    for (const std::string_view name : {"content_worlds", "delete_instance", "game_log_sessions", "game_logs",
                                        "read_game_log", "remove_wallpaper", "scan_screenshots"})
        EXPECT_EQ(app::find_command(name)->kind, CommandKind::async_call) << name;
}

TEST_F(DispatcherTest, MatchesTheWholeNameExactly) {
    // The variants cover other capitals, a space before or after, a mere prefix, the empty name
    // and a trailing line break. The exact name at the end shows that the refusals are not due to
    // the set-up.
    for (const char* name : {"Show_main_window", "show_main_window ", " show_main_window", "show_main", "",
                             "SHOW_MAIN_WINDOW", "show_main_window\n"})
        EXPECT_FALSE(call(name, json::object()).handled) << name;
    EXPECT_TRUE(call("show_main_window", json::object()).handled);
}

TEST_F(DispatcherTest, DecodingFailuresAnswerWithTheExactText) {
    struct Case {
        const char* command;
        json args;
        const char* text;
    };
    // Complete and valid as it stands, so a case made from it fails only because of the value it
    // replaces.
    const json search = {{"kind", "mod"}, {"query", ""},    {"sort", "relevance"}, {"offset", 0},
                         {"limit", 20},   {"game", "1.21"}, {"loader", "fabric"}};
    // Takes the base by value and changes the copy, so the cases do not affect one another, and
    // two calls can be nested to spoil two arguments at once.
    const auto with = [](json base, const char* key, json value) {
        base[key] = std::move(value);
        return base;
    };
    const json material = {{"requested", "mica"}, {"theme", "dark"}, {"tint", "theme"}, {"transparency", 10}};
    // A value of the right type but out of range reads "invalid value", one of the wrong type
    // "invalid type". 4294967296 is one more than a u32 can hold, and 300 is above the 255 of a
    // u8. A window material may also be written as an object with a single key whose value is
    // null, which is why {"mica": 1} fails on the 1 and objects with no key or two keys fail on
    // their length.
    const std::vector<Case> cases{
        {"launch_instance", json::object(),
         "invalid args `id` for command `launch_instance`: command launch_instance missing required key id"},
        {"launch_instance",
         {{"id", nullptr}},
         "invalid args `id` for command `launch_instance`: invalid type: null, expected a string"},
        {"import_mrpack",
         {{"path", "/p.mrpack"}, {"expectedHash", "ab"}},
         "invalid args `requestId` for command `import_mrpack`: command import_mrpack missing required key "
         "requestId"},
        {"catalog_search", with(search, "offset", -1),
         "invalid args `offset` for command `catalog_search`: invalid value: integer `-1`, expected u32"},
        {"catalog_search", with(search, "offset", 1.5),
         "invalid args `offset` for command `catalog_search`: invalid type: floating point `1.5`, expected "
         "u32"},
        {"catalog_search", with(search, "limit", 4294967296ull),
         "invalid args `limit` for command `catalog_search`: invalid value: integer `4294967296`, expected "
         "u32"},
        {"catalog_search", with(search, "limit", "20"),
         "invalid args `limit` for command `catalog_search`: invalid type: string \"20\", expected u32"},
        // The first failing argument in table order is the answer.
        {"catalog_search", with(with(search, "offset", -1), "kind", 3),
         "invalid args `kind` for command `catalog_search`: invalid type: integer `3`, expected a string"},
        {"apply_window_material", with(material, "transparency", 300),
         "invalid args `transparency` for command `apply_window_material`: invalid value: integer `300`, "
         "expected u8"},
        {"apply_window_material", with(material, "transparency", "10"),
         "invalid args `transparency` for command `apply_window_material`: invalid type: string \"10\", "
         "expected u8"},
        {"apply_window_material", with(material, "requested", {{"mica", 1}}),
         "invalid args `requested` for command `apply_window_material`: invalid type: integer `1`, expected "
         "unit"},
        {"apply_window_material", with(material, "requested", {{"mica", nullptr}, {"solid", nullptr}}),
         "invalid args `requested` for command `apply_window_material`: invalid length 2, expected map with "
         "a "
         "single key"},
        {"apply_window_material", with(material, "requested", json::object()),
         "invalid args `requested` for command `apply_window_material`: invalid length 0, expected map with "
         "a "
         "single key"},
        {"apply_window_material", with(material, "requested", "Mica"),
         "invalid args `requested` for command `apply_window_material`: unknown variant `Mica`, expected one "
         "of "
         "`solid`, `transparent`, `acrylic`, `mica`, `mica-alt`"},
        {"apply_window_material", with(material, "requested", 5),
         "invalid args `requested` for command `apply_window_material`: invalid type: integer `5`, expected "
         "string "
         "or map"},
        {"delete_instance",
         {{"id", "a"}, {"confirmed", "yes"}},
         "invalid args `confirmed` for command `delete_instance`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"check_modpack_updates",
         {{"allowedProviders", {"modrinth", 1}}},
         "invalid args `allowedProviders` for command `check_modpack_updates`: invalid type: integer `1`, "
         "expected a "
         "string"},
        {"content_action",
         {{"id", "a"}, {"ids", "x"}, {"action", "enable"}},
         "invalid args `ids` for command `content_action`: invalid type: string \"x\", expected a sequence"},
        {"bulk_content_preview",
         {{"id", "a"}, {"requests", {1}}},
         "invalid args `requests` for command `bulk_content_preview`: invalid type: integer `1`, expected "
         "struct "
         "ContentRequest"},
        {"save_backend_settings",
         {{"settings", {1, 2}}},
         "invalid args `settings` for command `save_backend_settings`: invalid type: sequence, expected "
         "struct "
         "Settings"},
        {"discord_presence_context",
         {{"view", {{"page", "home"}}}, {"preferences", json::object()}},
         "invalid args `view` for command `discord_presence_context`: unknown field `page`, expected one of "
         "`kind`, "
         "`locale`, `projectName`, `provider`, `category`"},
        {"discord_presence_context",
         {{"view", {{"projectName", nullptr}}}, {"preferences", json::object()}},
         "invalid args `view` for command `discord_presence_context`: invalid type: null, expected a string"},
        {"discord_presence_context",
         {{"view", {{"kind", "shop"}}}, {"preferences", json::object()}},
         "invalid args `view` for command `discord_presence_context`: unknown variant `shop`, expected one "
         "of `idle`, "
         "`home`, `discover`, `project`, `library`, `settings`, `error`"},
        {"discord_presence_context",
         {{"view", json::object()}, {"preferences", {{"enabled", "no"}}}},
         "invalid args `preferences` for command `discord_presence_context`: invalid type: string \"no\", "
         "expected a "
         "boolean"},
        {"discord_presence_context",
         {{"view", json::object()}},
         "invalid args `preferences` for command `discord_presence_context`: command "
         "discord_presence_context "
         "missing required key preferences"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = call(c.command, c.args);
        ASSERT_TRUE(outcome.handled) << c.command;
        EXPECT_FALSE(outcome.answer.ok) << c.text;
        // The answer is a JSON string, so it is parsed and compared with the text as a JSON value.
        // Quotes inside the message then need no second escaping.
        EXPECT_EQ(outcome.answer.json(), json(c.text)) << c.args.dump();
    }
}

TEST_F(DispatcherTest, ABytesPayloadNamesTheFirstKey) {
    // Bytes have no keys to look up, so the decoder stops at the first argument it needs, which is
    // id for this command.
    const Outcome outcome = call("launch_instance", webview::RawBytes{"abc"});
    EXPECT_EQ(outcome.answer.json(),
              "invalid args `id` for command `launch_instance`: command launch_instance expected a value for "
              "key id "
              "but the IPC call used a bytes payload");
    // A command without arguments has nothing to decode from the bytes.
    EXPECT_TRUE(call("window_material_capabilities", webview::RawBytes{"abc"}).answer.ok);
}

TEST_F(DispatcherTest, ASecretArgumentIsNeverEchoed) {
    // Each value has a type that is not text, so decoding fails at the password and the error has
    // to describe a value it may not show. The user name is valid, or the failure would come
    // before the password is reached.
    for (const json& password : {json(918273645), json(true), json({"hunter2-secret"}), json(3.25)}) {
        const Outcome outcome = call("authenticate_elyby", {{"username", "steve"}, {"password", password}});
        const std::string text = outcome.answer.json().get<std::string>();
        // rfind with position 0 finds a match only at the very start, so this checks the prefix
        // without fixing how the type is named after it.
        EXPECT_EQ(text.rfind("invalid args `password` for command `authenticate_elyby`: invalid type: ", 0),
                  0u)
            << text;
        // For the array only a part of its text is searched, because its dump has brackets and
        // quotes around the secret and would miss the bare word. The other values are searched as
        // they would be printed, for example 918273645.
        EXPECT_EQ(text.find(password.is_array() ? "hunter2" : password.dump()), std::string::npos) << text;
    }
    // A non-secret argument keeps the value in its text.
    EXPECT_NE(call("authenticate_elyby", json{{"username", 918273645}}).answer.text.find("918273645"),
              std::string::npos);
}

TEST_F(DispatcherTest, OptionalArgumentsMayBeAbsentOrNullAndExtraMembersAreIgnored) {
    // The optional taskId is absent, then null, then given together with a member the table does
    // not know. All three have to get past decoding.
    for (const json& args : {json{{"id", "a"}}, json{{"id", "a"}, {"taskId", nullptr}},
                             json{{"id", "a"}, {"taskId", "t"}, {"unrelated", {1, 2}}}}) {
        // Decoding accepted the call (a refusal would be a text): the body ran and found no instance.
        const Outcome outcome = call("launch_instance", args);
        ASSERT_FALSE(outcome.answer.ok);
        ASSERT_TRUE(outcome.answer.json().is_object()) << outcome.answer.text;
        // This code comes from the body, which shows that the call got that far.
        EXPECT_EQ(outcome.answer.json().value("code", ""), "filesystem") << args.dump();
    }
    EXPECT_EQ(call("apply_pack_update", {{"id", "a"}, {"beta", false}, {"fingerprint", "f"}})
                  .answer.json()
                  .value("code", ""),
              "filesystem");
    // 4294967295 is the largest u32 and must be accepted, in contrast to the refused 4294967296.
    // The error that follows is the body's own.
    EXPECT_EQ(call("catalog_search", {{"kind", "mod"},
                                      {"query", ""},
                                      {"sort", "relevance"},
                                      {"offset", 0},
                                      {"limit", 4294967295ull},
                                      {"game", "1.21"},
                                      {"loader", "fabric"}})
                  .answer.json()
                  .value("code", ""),
              "provider_not_configured");
}

TEST_F(DispatcherTest, EveryCommandRunsItsBodyOnceItsArgumentsDecode) {
    // All commands run one after another on the same backend, so a later body sees what the
    // earlier ones changed.
    for (const auto& spec : app::command_table()) {
        const Outcome outcome = call(std::string(spec.name), valid_args(spec));
        ASSERT_TRUE(outcome.handled) << spec.name;
        const json answer = outcome.answer.json();
        // Bodies may fail here, since there is no instance "x" and no outside host. Only an error
        // object with the code unavailable counts against a command.
        EXPECT_FALSE(!outcome.answer.ok && answer.is_object() && answer.value("code", "") == "unavailable")
            << spec.name << " " << outcome.answer.text;
        // Async bodies answer from a worker, everything else on the calling thread.
        EXPECT_EQ(outcome.answer.thread != std::this_thread::get_id(), spec.kind == CommandKind::async_call)
            << spec.name;
    }
}

// The page sends exactly the commands the table marks as provider requests through its cancellable
// request; each of them registers its request id, so a malformed one is refused before any query.
TEST_F(DispatcherTest, ProviderRequestCommandsAreThoseThatRegisterTheirRequestId) {
    std::size_t marked = 0;
    for (const auto& spec : app::command_table()) {
        json args = valid_args(spec);
        // A command that takes no request id cannot register one, so the table must not mark it as
        // a provider request.
        if (!args.contains("requestId")) {
            EXPECT_FALSE(spec.facts.provider_request) << spec.name;
            continue;
        }
        // The text has the form of a request id up to its prefix, but no UUID follows. Only a
        // command that registers the id looks at this, while others treat it as plain text.
        args["requestId"] = "provider-not-a-uuid";
        const Outcome outcome = call(std::string(spec.name), args);
        const json answer = outcome.answer.json();
        const bool refused = answer.is_object() && answer.value("code", "") == "provider_request";
        // Works in both directions: a marked command that accepts the bad id fails, and so does an
        // unmarked one that refuses it.
        EXPECT_EQ(refused, spec.facts.provider_request) << spec.name << " " << outcome.answer.text;
        // Adds 1 for a marked command and 0 otherwise. The check after the loop then makes sure
        // that the refusal was tried at least once.
        marked += spec.facts.provider_request;
    }
    EXPECT_GT(marked, 0u);
}

TEST(CommandTableJson, WritesEveryRowWithItsArgumentsReplyAndFacts) {
    const nlohmann::ordered_json table = app::command_table_json();
    const auto& rows = table.at("commands");
    // Rows are matched by position below, so a missing or extra row has to stop the test first.
    ASSERT_EQ(rows.size(), app::command_table().size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].at("name"), app::command_table()[i].name);
    // Looks a row up by name and returns a copy. An unknown name gives a null value, on which at()
    // throws, so a renamed command fails the test instead of passing unnoticed.
    const auto row = [&](std::string_view name) {
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.at("name") == name; });
        return it == rows.end() ? nlohmann::ordered_json() : *it;
    };
    // The ordered JSON type keeps keys in the order they were added, so the whole row can be
    // compared as text. The password's secret flag, which the table holds, is not part of this
    // form.
    EXPECT_EQ(
        row("authenticate_elyby").dump(),
        R"({"name":"authenticate_elyby","kind":"async","args":[{"key":"username","type":"text","optional":false},)"
        R"({"key":"password","type":"text","optional":false},{"key":"otp","type":"text","optional":true}],)"
        R"("reply":"json","task":null,"noRefresh":false,"retryable":false,"contentInstall":false,)"
        R"("providerRequest":false,"pack":null})");
    // The list of values appears for an argument with a fixed set of choices, in the same order as
    // in the decoding error for an unknown variant.
    EXPECT_EQ(row("apply_window_material").at("args")[0].dump(),
              R"({"key":"requested","type":"window_material","optional":false,)"
              R"("values":["solid","transparent","acrylic","mica","mica-alt"]})");
    EXPECT_EQ(row("apply_window_material").at("kind"), "inline");
    // The pack fact is the provider's name here and null for a command without one, as in the row
    // for authenticate_elyby.
    EXPECT_EQ(row("install_curseforge_pack").at("pack"), "curseforge");
    EXPECT_EQ(row("install_curseforge_pack").at("task"), "install");
    EXPECT_EQ(row("content_search").at("providerRequest"), true);
    EXPECT_EQ(row("bulk_install_content").at("args")[1].at("type"), "content_requests");
    EXPECT_EQ(row("content_versions").at("args")[4].dump(),
              R"({"key":"provider","type":"provider","optional":true})");
    // The reply as far as the body's type says it.
    EXPECT_EQ(row("launch_instance").at("reply"), "number");
    EXPECT_EQ(row("cancel_operation").at("reply"), "null");
    EXPECT_EQ(row("install_modpack").at("reply"), "text");
    EXPECT_EQ(row("discord_presence_context").at("reply"), "text");
    EXPECT_EQ(row("show_main_window").at("reply"), "json");
}

}  // namespace
