/*
 * Builds the argument list for starting the game, from the version's metadata, the user's options
 * and the account's identity. build_command_line drives the rest: it merges settings with the
 * instance's overrides, fills a placeholder table, expands the version's JVM and game templates
 * through it, and joins them with the user's arguments around the main class. User arguments are
 * checked before they are added and are never expanded. The first failing step ends the build with
 * its error, and the table wipes its values on every way out.
 */
#include "launch/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/json_members.h"
#include "core/replace_all.h"
#include "game/path_text.h"
#include "game/rules.h"
#include "launch/shell_words.h"

namespace pellix::launch {
namespace {

using core::BackendError;
using core::json_member;
using core::json_optional_text;

void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    // Keeps the compiler from dropping the stores to a string that is about to die.
    asm volatile("" : : "r"(text.data()) : "memory");
}

bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

// The values include the access token, stored under two keys. Map keys are constant and hold no
// secrets, so just the values are cleared.
PlaceholderTable::~PlaceholderTable() {
    for (auto& entry : entries_)
        wipe(entry.second);
}

// An unknown key gives nullopt, a known key with an empty value gives an empty view. The view
// points into the table and is valid while the table lives.
std::optional<std::string_view> PlaceholderTable::find(std::string_view key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

// Each field is chosen separately, and a list is replaced whole, never appended to. With 854x480
// in the settings and just a width override of 1280 the result is 1280x480; an override holding an
// empty JVM list drops the global options.
LaunchOptions effective_launch_options(const core::Settings& settings, const core::Instance& instance) {
    const core::Overrides& o = instance.overrides;
    return LaunchOptions{
        .jvm_args = o.jvm_args.value_or(settings.jvm_args),
        .game_args = o.game_args.value_or(settings.game_args),
        .width = o.width.value_or(settings.width),
        .height = o.height.value_or(settings.height),
        .fullscreen = o.fullscreen.value_or(settings.fullscreen),
    };
}

PlaceholderTable build_placeholder_table(const LaunchIdentity& identity, const core::Instance& instance,
                                         const game::Prepared& prepared,
                                         const std::filesystem::path& instance_dir,
                                         const std::filesystem::path& data_dir, std::uint32_t width,
                                         std::uint32_t height) {
    std::string classpath;
    for (std::size_t i = 0; i < prepared.classpath.size(); ++i) {
        // The separator goes between entries only, because Java reads an empty class path entry as
        // the current directory.
        if (i > 0) classpath += kClasspathSeparator;
        classpath += prepared.classpath[i];
    }
    // The names are those used in Minecraft version metadata. A name missing here makes
    // expand_placeholders refuse a version that uses it, so an entry should stay even when its
    // value is empty.
    std::map<std::string, std::string, std::less<>> entries{
        {"auth_player_name", std::string(identity.player_name)},
        {"auth_uuid", std::string(identity.profile_uuid)},
        {"auth_access_token", std::string(identity.access_token)},
        {"user_type", std::string(identity.user_type)},
        {"user_properties", "{}"},
        {"auth_session", std::string(identity.access_token)},
        {"version_name", json_optional_text(prepared.metadata, "id").value_or(instance.minecraft)},
        {"version_type", json_optional_text(prepared.metadata, "type").value_or("release")},
        {"game_directory", game::path_text(instance_dir)},
        {"assets_root", prepared.assets},
        {"assets_index_name", prepared.asset_index},
        {"game_assets", prepared.assets + "/virtual/" + prepared.asset_index},
        {"natives_directory", prepared.natives},
        {"launcher_name", std::string(kLauncherName)},
        {"launcher_version", std::string(kLauncherVersion)},
        {"classpath", std::move(classpath)},
        {"classpath_separator", std::string(kClasspathSeparator)},
        {"library_directory", game::path_text(data_dir / "cache" / "libraries")},
        {"resolution_width", std::to_string(width)},
        {"resolution_height", std::to_string(height)},
        {"clientid", std::string(identity.client_id)},
        {"auth_xuid", std::string(identity.xbox_user_id)},
    };
    return PlaceholderTable(std::move(entries));
}

// Keeps the order of the metadata. Missing or wrongly typed parts are skipped without an error, so
// an empty result can also mean that the format is older; build_command_line then uses its
// fallbacks.
std::vector<std::string> collect_version_arguments(const nlohmann::json& metadata, std::string_view key,
                                                   const platform::OsFacts& facts) {
    std::vector<std::string> out;
    const nlohmann::json* arguments = json_member(metadata, "arguments");
    const nlohmann::json* templates = arguments ? json_member(*arguments, key) : nullptr;
    if (templates == nullptr || !templates->is_array()) return out;
    for (const nlohmann::json& element : *templates) {
        if (element.is_string()) {
            out.push_back(element.get<std::string>());
            continue;
        }
        // An object holds a "value" that applies when its rules match this system. The value is
        // one string or a list, and a list adds several arguments: ["-a", "b"] becomes two, not
        // one joined text.
        if (!game::evaluate_rules(element, facts)) continue;
        const nlohmann::json* value = json_member(element, "value");
        if (value == nullptr) continue;
        if (value->is_string()) {
            out.push_back(value->get<std::string>());
        } else if (value->is_array()) {
            for (const nlohmann::json& part : *value)
                if (part.is_string()) out.push_back(part.get<std::string>());
        }
    }
    return out;
}

core::Result<std::vector<std::string>> expand_placeholders(std::vector<std::string> arguments,
                                                           const PlaceholderTable& table) {
    for (std::string& argument : arguments) {
        if (argument.find("${") == std::string::npos) continue;
        // The closing brace is part of the search text, so "${classpath}" does not match inside
        // "${classpath_separator}".
        for (const auto& [key, value] : table.entries())
            core::replace_all(argument, "${" + key + "}", value);
        // A "${" still there after the whole table was tried is an error, so that the game is not
        // started with a raw placeholder as a path or name.
        if (argument.find("${") != std::string::npos)
            return std::unexpected(
                BackendError(core::codes::kArguments, "Unresolved launch placeholder in version metadata"));
    }
    return arguments;
}

// Must run after the user's and the version's JVM arguments are joined, so that a heap size from
// either is dropped. With 512 and 4096 the list starts with -Xms512M -Xmx4096M, and a user's
// -Xmx8G is gone.
std::vector<std::string> apply_memory_flags(std::vector<std::string> arguments, std::uint32_t min_heap_mb,
                                            std::uint32_t max_heap_mb) {
    static constexpr std::array<std::string_view, 6> kHeapOptions{"-Xmx",
                                                                  "-Xms",
                                                                  "-XX:MaxHeapSize=",
                                                                  "-XX:InitialHeapSize=",
                                                                  "-XX:MaxRAMPercentage=",
                                                                  "-XX:InitialRAMPercentage="};
    std::erase_if(arguments,
                  [](const std::string& argument) { return starts_with_any(argument, kHeapOptions); });
    arguments.insert(arguments.begin(),
                     {fmt::format("-Xms{}M", min_heap_mb), fmt::format("-Xmx{}M", max_heap_mb)});
    return arguments;
}

// Applies in addition to the optional gate in build_command_line: a -javaagent is refused here
// even if the gate let it through.
core::Result<void> check_user_jvm_arguments(std::span<const std::string> arguments) {
    static constexpr std::array<std::string_view, 3> kRefusedPrefixes{"-javaagent", "-Dauthlibinjector",
                                                                      "-Djava.system.class.loader"};
    for (const std::string& argument : arguments) {
        // The token's placeholder name is searched for anywhere in the argument, not just at its
        // start.
        if (argument == "-cp" || argument == "-classpath" || starts_with_any(argument, kRefusedPrefixes) ||
            argument.find("auth_access_token") != std::string::npos)
            return std::unexpected(BackendError(core::codes::kArguments,
                                                "Authentication/classpath JVM overrides are not supported"));
    }
    return {};
}

core::Result<void> check_user_game_arguments(std::span<const std::string> arguments) {
    static constexpr std::array<std::string_view, 7> kIdentityOptions{
        "--accessToken", "--uuid", "--username", "--userType", "--xuid", "--clientId", "--userProperties"};
    for (const std::string& argument : arguments) {
        for (std::string_view option : kIdentityOptions) {
            // Matches "--uuid" and "--uuid=1234" but not a longer name such as "--uuidx". The size
            // test comes before the index, so the character after the option exists.
            const bool named =
                argument == option || (argument.starts_with(option) && argument.size() > option.size() &&
                                       argument[option.size()] == '=');
            if (named)
                return std::unexpected(BackendError(
                    core::codes::kArguments, "Identity arguments are managed by the selected account"));
        }
    }
    return {};
}

// Reads the parts between dots and keeps those that are whole numbers. "1.7.10" gives 1, 7, 10 and
// passes; "1.6.4" and a plain "1.7" are refused. A snapshot name such as "13w41a" gives no number
// and passes, because just a clear 1.x version can be judged too old.
core::Result<void> check_elyby_version(std::string_view minecraft) {
    std::vector<std::uint32_t> numbers;
    std::size_t start = 0;
    while (start <= minecraft.size()) {
        // Without a further dot find answers npos, and min turns that into the end of the text.
        // The next start then lies past the end and stops the loop.
        const std::size_t end = std::min(minecraft.find('.', start), minecraft.size());
        const std::string_view piece = minecraft.substr(start, end - start);
        std::uint32_t value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // from_chars stops at the first character that is not a digit, so the end pointer has to
        // be compared too: "2-pre1" would otherwise count as 2. A number too large for 32 bits is
        // dropped as well.
        if (!piece.empty() && ec == std::errc() && ptr == piece.data() + piece.size())
            numbers.push_back(value);
        start = end + 1;
    }
    const bool too_old = numbers.size() >= 2 && numbers[0] == 1 &&
                         (numbers[1] < 7 || (numbers[1] == 7 && (numbers.size() < 3 || numbers[2] < 2)));
    if (too_old)
        return std::unexpected(
            BackendError(core::codes::kAuthLegacy, "Ely.by requires Minecraft 1.7.2 or newer"));
    return {};
}

// Java hands the text after "=" to the agent as its options, so jar /x/a.jar with domain d gives
// -javaagent:/x/a.jar=d.
std::string agent_argument(const std::filesystem::path& jar, std::string_view domain) {
    return "-javaagent:" + game::path_text(jar) + "=" + std::string(domain);
}

// The order of the list is fixed by Java: what stands before the main class goes to the JVM, what
// follows goes to the game. A JVM option added after the main class would reach the game instead.
core::Result<std::vector<std::string>> build_command_line(const CommandLineRequest& request,
                                                          const CommandLineSteps& steps) {
    const nlohmann::json& metadata = request.prepared.metadata;
    const LaunchOptions options = effective_launch_options(request.settings, request.instance);

    // Width and height enter the command line through this table alone, where the version's
    // templates ask for them.
    const PlaceholderTable table =
        build_placeholder_table(request.identity, request.instance, request.prepared, request.instance_dir,
                                request.data_dir, options.width, options.height);

    std::vector<std::string> jvm_templates = collect_version_arguments(metadata, "jvm", request.facts);
    // Metadata without a "jvm" list still needs the class path and the folder of native libraries,
    // so these defaults stand in and are expanded like the version's own.
    if (jvm_templates.empty())
        jvm_templates = {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"};

    // Runs on the user's raw lists, before they are mixed with arguments from the version, so that
    // what is judged is what the user entered.
    if (steps.jvm_option_gate) PELLIX_TRY(steps.jvm_option_gate(options.jvm_args, options.game_args));
    PELLIX_TRY(check_user_jvm_arguments(options.jvm_args));

    std::vector<std::string> arguments = options.jvm_args;
    std::vector<std::string> version_jvm = PELLIX_TRY(expand_placeholders(std::move(jvm_templates), table));
    std::ranges::move(version_jvm, std::back_inserter(arguments));
    arguments =
        apply_memory_flags(std::move(arguments), request.memory.min_heap_mb, request.memory.max_heap_mb);

    if (request.prepared.logging) arguments.push_back(*request.prepared.logging);

    if (request.elyby) {
        // Checked before the agent is fetched, so a version that is too old fails without that
        // work. The fetch step must be set whenever request.elyby is true.
        PELLIX_TRY(check_elyby_version(request.instance.minecraft));
        PELLIX_CHECK(steps.fetch_auth_agent);
        const std::filesystem::path jar = PELLIX_TRY(steps.fetch_auth_agent());
        arguments.push_back(agent_argument(jar, steps.elyby_domain));
    }

    const std::optional<std::string> main_class = json_optional_text(metadata, "mainClass");
    if (!main_class) return std::unexpected(BackendError(core::codes::kMetadata, "Main class missing"));
    arguments.push_back(*main_class);

    std::vector<std::string> game_templates = collect_version_arguments(metadata, "game", request.facts);
    if (game_templates.empty()) {
        // Older metadata has one string instead of a list. It is split while it still holds
        // placeholders, so a value with spaces stays one argument: "--gameDir ${game_directory}"
        // gives two words, even if the folder is "/home/My Games".
        if (const auto legacy = json_optional_text(metadata, "minecraftArguments")) {
            auto words = split_shell_words(*legacy);
            if (!words)
                return std::unexpected(
                    BackendError(core::codes::kArguments, "Invalid legacy argument syntax"));
            game_templates = std::move(*words);
        }
    }
    std::vector<std::string> version_game = PELLIX_TRY(expand_placeholders(std::move(game_templates), table));
    std::ranges::move(version_game, std::back_inserter(arguments));

    // Comes after the version's own identity arguments were added. The check sees just the user's
    // list; run on the joined one it would refuse the version's --username.
    PELLIX_TRY(check_user_game_arguments(options.game_args));
    arguments.insert(arguments.end(), options.game_args.begin(), options.game_args.end());
    if (options.fullscreen) arguments.push_back("--fullscreen");
    return arguments;
}

}  // namespace pellix::launch
