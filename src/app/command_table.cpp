/*
 * Builds, at compile time, one sorted array that ties each command name to the function that runs
 * it and to the facts the page needs about it. A call enters through find_command, whose binary
 * search relies on the order asserted below the array, and the dispatcher then calls the runner
 * stored in the row it gets back. The name list and the JSON form are both derived from the same
 * array, so a row added or changed here reaches all three. Nothing is written after compilation,
 * so the UI thread and the workers read the rows without a lock.
 */
#include "app/command_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "commands/account_commands.h"
#include "commands/catalog_commands.h"
#include "commands/content_install_commands.h"
#include "commands/content_manager_commands.h"
#include "commands/content_update_commands.h"
#include "commands/game_commands.h"
#include "commands/instance_commands.h"
#include "commands/instance_edit_commands.h"
#include "commands/logs_commands.h"
#include "commands/modpack_commands.h"
#include "commands/pack_update_commands.h"
#include "commands/preference_commands.h"
#include "commands/presence_commands.h"
#include "commands/provider_requests.h"
#include "commands/screenshot_commands.h"
#include "commands/settings_commands.h"
#include "commands/snapshot_commands.h"
#include "commands/storage_commands.h"
#include "commands/version_commands.h"
#include "commands/wallpaper_commands.h"
#include "commands/window_commands.h"
#include "core/activity.h"
#include "media/wallpapers.h"

namespace pellix::app {

namespace {

namespace C = commands;
using K = CommandKind;
using Task = core::TaskKind;

// A command whose success the page does not follow with a snapshot reload.
constexpr CommandFacts kNoRefresh{.no_refresh = true};
// A catalogue or project query the page may abandon.
constexpr CommandFacts kProviderQuery{.no_refresh = true, .provider_request = true};

// The row of a command answered by `Body`; its arguments are those of the body's argument struct.
template <auto Body>
constexpr CommandSpec command(std::string_view name, CommandKind kind, CommandFacts facts = {}) {
    using Bound = commands::Bound<Body>;
    // The values fill CommandSpec by position, so they have to follow the order of its fields.
    // Argument list, reply type and runner all come from the one Bound instantiation for this
    // body, which keeps a row from pairing the arguments of one body with the runner of another.
    return {name, kind, Bound::args(), Bound::reply, facts, &Bound::run};
}

// The array's length follows the rows, so adding one needs no count to be changed, only the right
// place in name order. Leaving the facts out means no task, no retry and a snapshot reload after
// success. The provider queries are all async while cancel_operation is sync: the cancel runs on
// the delivering thread and needs no free worker while the query it stops occupies one.
constexpr auto kCommands = std::to_array<CommandSpec>({
    command<&C::apply_pack_update>("apply_pack_update", K::async_call, {.task = Task::update}),
    command<&C::apply_window_material>("apply_window_material", K::inline_call),
    command<&C::authenticate_elyby>("authenticate_elyby", K::async_call),
    command<&C::authenticate_provider>("authenticate_provider", K::sync_call),
    command<&C::backend_snapshot>("backend_snapshot", K::async_call),
    command<&C::begin_microsoft_login>("begin_microsoft_login", K::async_call),
    command<&C::bulk_content_preview>("bulk_content_preview", K::async_call, kNoRefresh),
    command<&C::bulk_install_content>("bulk_install_content", K::async_call,
                                      {.task = Task::install, .retryable = true, .content_install = true}),
    command<&C::cancel_operation>("cancel_operation", K::sync_call, kNoRefresh),
    command<&C::catalog_filters>("catalog_filters", K::async_call, kProviderQuery),
    command<&C::catalog_search>("catalog_search", K::async_call, kProviderQuery),
    command<&C::catalog_versions>("catalog_versions", K::async_call, kProviderQuery),
    command<&C::change_storage>("change_storage", K::async_call),
    command<&C::check_modpack_updates>("check_modpack_updates", K::async_call),
    command<&C::choose_content_files>("choose_content_files", K::async_call, kNoRefresh),
    command<&C::choose_mrpack_file>("choose_mrpack_file", K::async_call, kNoRefresh),
    command<&C::choose_storage_folder>("choose_storage_folder", K::async_call, kNoRefresh),
    command<&C::cleanup_logs>("cleanup_logs", K::async_call),
    command<&core::clear_activity>("clear_activity", K::sync_call),
    command<&C::clear_download_cache>("clear_download_cache", K::async_call),
    command<&C::content_action>("content_action", K::async_call),
    command<&C::content_inventory>("content_inventory", K::async_call, kNoRefresh),
    command<&C::content_preview>("content_preview", K::async_call, kNoRefresh),
    command<&C::content_project>("content_project", K::async_call, kProviderQuery),
    command<&C::content_rollback>("content_rollback", K::async_call),
    command<&C::content_search>("content_search", K::async_call, kProviderQuery),
    command<&C::content_updates>("content_updates", K::async_call),
    command<&C::content_versions>("content_versions", K::async_call, kProviderQuery),
    command<&C::content_worlds>("content_worlds", K::async_call, kNoRefresh),
    command<&C::create_instance>("create_instance", K::async_call,
                                 {.task = Task::install, .retryable = true}),
    command<&C::create_local_account>("create_local_account", K::sync_call),
    command<&C::curseforge_files>("curseforge_files", K::async_call),
    command<&C::curseforge_project>("curseforge_project", K::async_call),
    command<&C::curseforge_search>("curseforge_search", K::async_call),
    command<&C::delete_instance>("delete_instance", K::async_call),
    command<&C::detect_java>("detect_java", K::async_call, kNoRefresh),
    command<&C::discord_presence_context>("discord_presence_context", K::inline_call),
    command<&C::export_preferences>("export_preferences", K::async_call),
    command<&C::game_log_sessions>("game_log_sessions", K::async_call, kNoRefresh),
    command<&C::game_logs>("game_logs", K::async_call, kNoRefresh),
    command<&C::import_content_files>("import_content_files", K::async_call, {.task = Task::install}),
    command<&C::import_mrpack>("import_mrpack", K::async_call, {.task = Task::install, .retryable = true}),
    command<&C::import_preferences>("import_preferences", K::async_call),
    command<&C::import_wallpaper>("import_wallpaper", K::async_call),
    command<&C::inspect_content_files>("inspect_content_files", K::async_call, kNoRefresh),
    command<&C::install_content>("install_content", K::async_call,
                                 {.task = Task::install, .retryable = true, .content_install = true}),
    command<&C::install_curseforge_pack>(
        "install_curseforge_pack", K::async_call,
        {.task = Task::install, .retryable = true, .pack = core::Provider::curseforge}),
    command<&C::install_modpack>(
        "install_modpack", K::async_call,
        {.task = Task::install, .retryable = true, .pack = core::Provider::modrinth}),
    command<&C::launch_instance>("launch_instance", K::async_call, {.task = Task::launch, .retryable = true}),
    command<&media::list_wallpapers>("list_wallpapers", K::sync_call, kNoRefresh),
    command<&C::loader_versions>("loader_versions", K::async_call, kNoRefresh),
    command<&C::minecraft_versions>("minecraft_versions", K::async_call, kNoRefresh),
    command<&C::open_game_log>("open_game_log", K::sync_call, kNoRefresh),
    command<&C::open_instance_folder>("open_instance_folder", K::sync_call),
    command<&C::open_screenshot>("open_screenshot", K::sync_call),
    command<&C::open_storage_folder>("open_storage_folder", K::inline_call),
    command<&C::pack_update_preview>("pack_update_preview", K::async_call, kNoRefresh),
    command<&C::prepare_instance>("prepare_instance", K::async_call,
                                  {.task = Task::repair, .retryable = true}),
    command<&C::read_game_log>("read_game_log", K::async_call, kNoRefresh),
    command<&C::remove_account>("remove_account", K::async_call),
    command<&C::remove_wallpaper>("remove_wallpaper", K::async_call),
    command<&C::rename_local_account>("rename_local_account", K::sync_call),
    command<&C::reset_backend_settings>("reset_backend_settings", K::inline_call),
    command<&C::restore_accounts>("restore_accounts", K::async_call),
    command<&C::save_backend_settings>("save_backend_settings", K::async_call),
    command<&C::scan_screenshots>("scan_screenshots", K::async_call, kNoRefresh),
    command<&C::show_main_window>("show_main_window", K::inline_call),
    command<&C::stop_instance>("stop_instance", K::async_call),
    command<&C::storage_usage>("storage_usage", K::async_call, kNoRefresh),
    command<&C::switch_account>("switch_account", K::sync_call),
    command<&C::test_java>("test_java", K::async_call, kNoRefresh),
    command<&C::update_instance>("update_instance", K::async_call),
    command<&C::window_material_capabilities>("window_material_capabilities", K::inline_call),
});

// A row out of place stops the build here, because find_command would otherwise miss names that
// are in the table. The comparison is by character code, where an underscore comes before the
// lowercase letters: "game_log_sessions" therefore stands before "game_logs". Equal neighbours
// satisfy is_sorted, so keeping names unique is up to whoever adds a row.
static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; }));

// Copies the names out once, at compile time, since a span of names needs them side by side in
// memory and in the table they are spread over the rows. Index i here is row i there.
constexpr auto kCommandNames = [] {
    // Sized from the table, so the transform below has exactly one existing slot to write for each
    // row.
    std::array<std::string_view, kCommands.size()> names{};
    std::transform(kCommands.begin(), kCommands.end(), names.begin(),
                   [](const CommandSpec& spec) { return spec.name; });
    return names;
}();

// These words are part of the JSON the page's generator reads, so changing one changes that format
// and not just a label.
std::string_view kind_name(CommandKind kind) {
    switch (kind) {
        case CommandKind::inline_call:
            return "inline";
        case CommandKind::sync_call:
            return "sync";
        case CommandKind::async_call:
            return "async";
    }
    // Reached only by a value outside the three enumerators. A kind added to the enum without a
    // case above would be written out as "async".
    return "async";
}

// Describes one argument as a JSON object, adding the permitted values where the type is a fixed
// set of names.
nlohmann::ordered_json arg_json(const commands::ArgSpec& arg) {
    // The braces become an object, not an array, because each element is a pair that starts with a
    // string. The ordered JSON type keeps the keys as written here, where the plain one would sort
    // them.
    nlohmann::ordered_json out{
        {"key", arg.key}, {"type", commands::arg_type_name(arg.type)}, {"optional", arg.optional}};
    // Only this type gets a "values" key. For other types the key is absent altogether, not null
    // or empty, so a reader has to test for its presence.
    if (arg.type == commands::ArgType::window_material) {
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        for (const std::string_view name : commands::kWindowMaterialNames)
            names.push_back(name);
        out["values"] = std::move(names);
    }
    return out;
}

}  // namespace

// The span points at the constexpr array, which lives as long as the program, so callers may keep
// it.
std::span<const CommandSpec> command_table() {
    return kCommands;
}

std::span<const std::string_view> command_names() {
    return kCommandNames;
}

// The pointer leads into the static table and never dangles, which lets the dispatcher capture it
// in a task that runs on a worker after invoke_handler has returned.
const CommandSpec* find_command(std::string_view name) {
    // Finds the first row whose name is not less than the one asked for, which is either the match
    // or the place where it would stand.
    const auto it =
        std::lower_bound(kCommands.begin(), kCommands.end(), name,
                         [](const CommandSpec& spec, std::string_view n) { return spec.name < n; });
    // The end test has to come first, as a name sorting after the last row leaves nothing to
    // dereference. The second test turns away near misses: "content" lands on "content_action",
    // differs from it and gives null.
    if (it == kCommands.end() || it->name != name) return nullptr;
    return &*it;
}

// Walks the rows in table order and writes each fact under a fixed key, so the same table gives
// the same text on every run.
nlohmann::ordered_json command_table_json() {
    // This variable shares its name with the commands namespace. The qualified uses below still
    // reach the namespace, because the lookup of a name before a double colon ignores variables.
    nlohmann::ordered_json commands = nlohmann::ordered_json::array();
    for (const CommandSpec& spec : kCommands) {
        // Created as an explicit array so that a command without arguments is written with [] and
        // not null.
        nlohmann::ordered_json args = nlohmann::ordered_json::array();
        for (const commands::ArgSpec& arg : spec.args)
            args.push_back(arg_json(arg));
        const CommandFacts& facts = spec.facts;
        // Every key is present in every row, with null standing for an absent task or pack. The
        // row of install_modpack has both filled in, while that of delete_instance has null for
        // both and false for the four flags. The filled branch is wrapped in the JSON type so that
        // both branches of the conditional share a type with nullptr.
        commands.push_back(nlohmann::ordered_json{
            {"name", spec.name},
            {"kind", kind_name(spec.kind)},
            {"args", std::move(args)},
            {"reply", commands::reply_type_name(spec.reply)},
            {"task", facts.task ? nlohmann::ordered_json(core::task_kind_text(*facts.task)) : nullptr},
            {"noRefresh", facts.no_refresh},
            {"retryable", facts.retryable},
            {"contentInstall", facts.content_install},
            {"providerRequest", facts.provider_request},
            {"pack", facts.pack ? nlohmann::ordered_json(core::provider_name(*facts.pack)) : nullptr},
        });
    }
    // The array sits under a key of an outer object, so further top-level keys can be added
    // without moving the list.
    return nlohmann::ordered_json{{"commands", std::move(commands)}};
}

}  // namespace pellix::app
