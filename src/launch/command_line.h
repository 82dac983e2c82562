#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/instance.h"
#include "core/settings.h"
#include "core/version.h"
#include "game/prepared.h"
#include "launch/memory_plan.h"
#include "platform/os_facts.h"

// The game's Java command line: version argument templates with their placeholders filled, the
// user's own arguments with the forms that are refused, the heap options, and the order of it all.
// Pure computation over values the launch already holds; nothing here touches the disk or network.
namespace pellix::launch {

inline constexpr std::string_view kLauncherName = "Pellix";
inline constexpr std::string_view kLauncherVersion = core::kVersion;
// Java's class path separator on this system.
inline constexpr std::string_view kClasspathSeparator = ":";
// The authentication server the Ely.by agent is pointed at.
inline constexpr std::string_view kElybyDomain = "ely.by";

// The identity texts of the chosen account (the fields of its LaunchAuth), empty where the account
// kind has none. Views: the caller keeps the texts, the access token among them, alive.
struct LaunchIdentity {
    std::string_view player_name;
    std::string_view profile_uuid;
    std::string_view access_token;
    std::string_view user_type;  // "msa", "mojang" or "legacy"
    std::string_view xbox_user_id;
    std::string_view client_id;
};

// Placeholder key -> text for "${key}" in version arguments. It holds the access token, so its
// texts are overwritten with zeros when it goes.
class PlaceholderTable {
  public:
    explicit PlaceholderTable(std::map<std::string, std::string, std::less<>> entries)
        : entries_(std::move(entries)) {}
    ~PlaceholderTable();
    PlaceholderTable(const PlaceholderTable&) = delete;
    PlaceholderTable& operator=(const PlaceholderTable&) = delete;
    PlaceholderTable(PlaceholderTable&&) = default;
    PlaceholderTable& operator=(PlaceholderTable&&) = delete;

    const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
    // The text of a key; empty for a key the table does not hold.
    std::optional<std::string_view> find(std::string_view key) const;

  private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// The launch settings of an instance: each instance override replaces its setting as a whole.
struct LaunchOptions {
    std::vector<std::string> jvm_args;
    std::vector<std::string> game_args;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool fullscreen = false;

    bool operator==(const LaunchOptions&) const = default;
};

LaunchOptions effective_launch_options(const core::Settings& settings, const core::Instance& instance);

// The 22 placeholders of one launch. Paths become text with invalid parts replaced.
PlaceholderTable build_placeholder_table(const LaunchIdentity& identity, const core::Instance& instance,
                                         const game::Prepared& prepared,
                                         const std::filesystem::path& instance_dir,
                                         const std::filesystem::path& data_dir, std::uint32_t width,
                                         std::uint32_t height);

// The metadata's arguments.<key> templates ("jvm" or "game"): strings as they are, objects whose rules
// hold on `facts` with their string or string-array `value`. Empty when there is no such array.
std::vector<std::string> collect_version_arguments(const nlohmann::json& metadata, std::string_view key,
                                                   const platform::OsFacts& facts);

// Every "${key}" of the table replaced in every argument. Anything still holding "${" afterwards fails
// the whole list: "arguments", "Unresolved launch placeholder in version metadata".
core::Result<std::vector<std::string>> expand_placeholders(std::vector<std::string> arguments,
                                                           const PlaceholderTable& table);

// Drops every heap option (-Xmx, -Xms, -XX:MaxHeapSize=, -XX:InitialHeapSize=, -XX:MaxRAMPercentage=,
// -XX:InitialRAMPercentage=) and puts "-Xms<min>M" and "-Xmx<max>M" first.
std::vector<std::string> apply_memory_flags(std::vector<std::string> arguments, std::uint32_t min_heap_mb,
                                            std::uint32_t max_heap_mb);

// The user's JVM arguments may not replace the class path, add an agent or a system class loader, or
// name the access token ("arguments", "Authentication/classpath JVM overrides are not supported").
core::Result<void> check_user_jvm_arguments(std::span<const std::string> arguments);
// The user's game arguments may not set the identity the account provides ("arguments",
// "Identity arguments are managed by the selected account").
core::Result<void> check_user_game_arguments(std::span<const std::string> arguments);

// Ely.by's agent needs game version 1.7.2 or newer ("auth_legacy"). Pieces of the version that are
// not numbers are skipped, so names without numbers pass.
core::Result<void> check_elyby_version(std::string_view minecraft);

// "-javaagent:<jar>=<domain>".
std::string agent_argument(const std::filesystem::path& jar, std::string_view domain);

// What the command line is built from. The memory plan has been made and checked already.
struct CommandLineRequest {
    const core::Settings& settings;
    const core::Instance& instance;
    const game::Prepared& prepared;
    LaunchIdentity identity;
    std::filesystem::path instance_dir;
    std::filesystem::path data_dir;
    MemoryPlan memory;
    platform::OsFacts facts;
    bool elyby = false;
};

// The steps of the launch that run in the middle of the assembly.
struct CommandLineSteps {
    // The approval gate of code-loading JVM options, given the user's JVM and game arguments; runs
    // before the user's arguments are checked here. Empty: no gate.
    std::function<core::Result<void>(std::span<const std::string>, std::span<const std::string>)>
        jvm_option_gate;
    // Ely.by only, after the version gate: provides the authentication agent jar.
    std::function<core::Result<std::filesystem::path>()> fetch_auth_agent;
    std::string_view elyby_domain = kElybyDomain;
};

// The arguments after the Java program, in this order: "-Xms…M", "-Xmx…M", the user's JVM arguments
// and the version's (or the default "-Djava.library.path=… -cp …") without heap options, the logging
// argument, the Ely.by agent, the main class, the version's game arguments (or the split legacy
// `minecraftArguments`), the user's game arguments, and "--fullscreen". The user's own arguments are
// never expanded. The first failing step ends the assembly.
core::Result<std::vector<std::string>> build_command_line(const CommandLineRequest& request,
                                                          const CommandLineSteps& steps = {});

}  // namespace pellix::launch
