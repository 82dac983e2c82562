#pragma once

// A pack update killed at each step of its content change, and the program started again on the same
// data folder: whatever the kill interrupted, the instance comes back wholly the old version or wholly
// the new one, and stays so through the next preparation.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "content/change.h"
#include "content/change_testing.h"
#include "content/state.h"
#include "modpack_fixture.h"

namespace pellix::testing::modpack_commands {

namespace kill_table {

using content::change_testing::ChangeStep;

// The program on the fixture's data folder as a fresh start finds it: its own runtime, backend and
// dispatcher (a forked child has none of the parent's threads).
struct Session {
    core::Runtime runtime;
    RecordingEventSink events;
    std::shared_ptr<core::Backend> backend;
    commands::CommandOptions options;
    FakeShell shell;
    app::ShellMaterialEffects material{shell};
    std::unique_ptr<app::Dispatcher> dispatcher;

    RecordingResponder::Answer call(std::string command, json args) {
        auto responder = std::make_shared<RecordingResponder>();
        EXPECT_TRUE(dispatcher->invoke_handler(webview::InvokeCall{
            std::move(command), webview::InvokePayload(std::move(args)), "main", responder}));
        return responder->wait();
    }
};

// Opens a backend on the fixture's data folder that sends its events to the sink.
using OpenBackend = std::function<std::shared_ptr<core::Backend>(core::EventSink&)>;

inline std::unique_ptr<Session> open_session(const OpenBackend& open_backend,
                                             const commands::CommandOptions& options) {
    auto session = std::make_unique<Session>();
    session->backend = open_backend(session->events);
    session->options = options;
    session->options.prepare_version =
        commands::make_prepare_version_step(session->runtime, session->options);
    session->dispatcher = std::make_unique<app::Dispatcher>(app::AppServices{
        session->shell, session->runtime, session->material, session->backend, &session->options});
    return session;
}

struct Step {
    ChangeStep step;
    std::size_t index;
};
inline std::vector<Step> g_seen;
inline Step g_kill{ChangeStep::journal_written, 0};

inline platform::IoResult<void> record_step(ChangeStep step, std::size_t index) {
    g_seen.push_back({step, index});
    return {};
}
inline platform::IoResult<void> die_at_step(ChangeStep step, std::size_t index) {
    if (step == g_kill.step && index == g_kill.index) ::_exit(0);
    return {};
}

inline std::string step_name(const Step& step) {
    switch (step.step) {
        case ChangeStep::journal_written:
            return "journal written";
        case ChangeStep::before_rename:
            return fmt::format("before rename {}", step.index);
        case ChangeStep::before_commit:
            return "before the commit";
        case ChangeStep::committed:
            return "committed";
        case ChangeStep::before_undo:
            return fmt::format("before undo {}", step.index);
    }
    return "?";
}

// What tells which version of its pack an instance holds: the files of its content folders, the
// disabled store, its overrides and pack metadata, its record's version and its content state.
// The receipts of the last preparation are left out where the preparation writes them again.
inline std::map<std::string, std::string> version_view(core::Backend& backend, const std::string& id,
                                                       const fs::path& folder, bool with_receipts) {
    std::map<std::string, std::string> view;
    const auto kept = [&](const std::string& path) {
        for (std::string_view prefix :
             {"mods/", "resourcepacks/", "shaderpacks/", "config/", ".pellix-content/disabled/"})
            if (path.starts_with(prefix)) return true;
        for (std::string_view name :
             {"modrinth.index.json", "pellix-instance.json", "pack-content-files.json",
              "curseforge-files.json", "curseforge-manifest.json"})
            if (path == name) return true;
        if (with_receipts)
            for (std::string_view name : {"runtime.json", "loader.json", "provider-files.json"})
                if (path == name) return true;
        return path.starts_with("conflicts");
    };
    for (auto& [path, entry] : snapshot_tree(folder))
        if (entry != "dir" && kept(path)) view.emplace(path, std::move(entry));
    const core::Instance record = core::load_instance(backend, id).value();
    view["record"] = fmt::format("{} {} {} {}", record.version_id.value_or("-"), record.version_name,
                                 record.loader_version.value_or("-"), record.status);
    const content::State state = content::read_content_state(folder).value();
    for (const content::Item& item : state.items)
        view[fmt::format("item {} {}", item.path, item.enabled)] = item.source + " " + item.hash;
    for (const std::string& path : state.suppressed_pack_paths)
        view["held back " + path] = "";
    view["change journal"] = fs::exists(folder / content::kChangeJournal) ? "left" : "none";
    return view;
}

// Runs the table for the instance `id` in `folder` of the data folder `live`, whose update the
// fixture has published: the instance as it is now is the old version. `update` applies it in a
// session.
template <class Update>
void expect_kills_leave_one_version(const fs::path& live, const OpenBackend& open_backend,
                                    const commands::CommandOptions& options, const std::string& id,
                                    const fs::path& folder, Update update) {
    const fs::path base = live.parent_path() / "base";
    fs::copy(live, base, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const auto restore_base = [&] {
        fs::remove_all(live);
        fs::copy(base, live, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    };

    // The update once through, its steps recorded: the new version, and where a kill can fall.
    std::map<std::string, std::string> old_view, old_prepared, new_view, new_prepared;
    {
        auto session = open_session(open_backend, options);
        old_view = version_view(*session->backend, id, folder, true);
        old_prepared = version_view(*session->backend, id, folder, false);
        content::change_testing::set_change_step_hook(record_step);
        const auto answer = update(*session);
        content::change_testing::set_change_step_hook(nullptr);
        ASSERT_TRUE(answer.ok) << answer.json().dump();
        new_view = version_view(*session->backend, id, folder, true);
        ASSERT_TRUE(session->call("prepare_instance", {{"id", id}, {"repair", false}}).ok);
        new_prepared = version_view(*session->backend, id, folder, false);
    }
    ASSERT_NE(old_view, new_view);
    const std::vector<Step> seen = std::exchange(g_seen, {});
    ASSERT_GE(seen.size(), 4u);
    // Every step but the renames, and renames spread over the change from its first to its last:
    // the content files that leave and arrive, the pack's metadata and its overrides.
    std::vector<Step> steps;
    std::vector<Step> renames;
    for (const Step& step : seen)
        (step.step == ChangeStep::before_rename ? renames : steps).push_back(step);
    const std::size_t killed = std::min<std::size_t>(8, renames.size());
    for (std::size_t i = 0; i < killed; ++i)
        steps.push_back(renames[killed == 1 ? 0 : i * (renames.size() - 1) / (killed - 1)]);

    for (const Step& kill : steps) {
        SCOPED_TRACE(step_name(kill));
        restore_base();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_kill = kill;
            content::change_testing::set_change_step_hook(die_at_step);
            auto session = open_session(open_backend, options);
            (void)update(*session);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the kill point was not reached";

        // The program starts again on the same data folder.
        auto session = open_session(open_backend, options);
        content::recover_content_changes(*session->backend);
        const bool landed = kill.step == ChangeStep::committed;
        EXPECT_EQ(version_view(*session->backend, id, folder, true), landed ? new_view : old_view);
        const auto prepared = session->call("prepare_instance", {{"id", id}, {"repair", false}});
        ASSERT_TRUE(prepared.ok) << prepared.json().dump();
        EXPECT_EQ(version_view(*session->backend, id, folder, false), landed ? new_prepared : old_prepared);
    }
    restore_base();
}

}  // namespace kill_table

}  // namespace pellix::testing::modpack_commands
