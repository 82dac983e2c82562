/*
 * Checks a user's own JVM and game arguments and decides whether a JVM list that can load code may
 * be used. Both approve_jvm_arguments and check_jvm_arguments_approved first run the refusal
 * rules, then look for a code-loading option, then look up the list's fingerprint in the trust
 * store. They part only at an unknown fingerprint: the first asks the user and records the answer,
 * the second refuses. No state is kept here, since approvals live in the JavaTrustStore passed in.
 */
#include "java/jvm_policy.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "core/hash.h"
#include "core/redact.h"

namespace pellix::java {

namespace {

// One text serves three limits: the combined count, the bytes of a single argument and an embedded
// NUL.
constexpr std::string_view kTooManyText = "Too many launch arguments or an invalid argument";
constexpr std::string_view kEntryPointText =
    "The Minecraft entry point and classpath are managed by Pellix, not custom JVM options";
constexpr std::string_view kMainClassText =
    "Custom JVM options cannot contain a main class, JAR or source filename";
constexpr std::string_view kArgumentFileText =
    "Custom JVM argument files are not supported; enter the JVM options directly";
constexpr std::string_view kMissingValueText = "A custom JVM option is missing its value";
constexpr std::string_view kInvalidValueText = "A custom JVM option has an invalid value";
constexpr std::string_view kIdentityText = "Identity arguments are managed by the selected account";
// Given when the user declines the dialog. kReviewText below goes with the same error code but
// comes from the launch check, where nobody is asked.
constexpr std::string_view kNotApprovedText = "JVM code-loading arguments were not approved";
constexpr std::string_view kReviewText =
    "Review JVM code-loading arguments in Minecraft settings before launch";

constexpr std::string_view kJvmWarningRu =
    "Эти JVM-аргументы могут загружать дополнительный код с вашими правами. Подтвердите только доверенные "
    "параметры.";
constexpr std::string_view kJvmWarningEn =
    "These JVM arguments can load additional code with your OS permissions. Approve only arguments you "
    "trust.";

// Compared with the part before "=", so "--class-path=libs" is refused just like "--class-path"
// followed by "libs".
constexpr std::array<std::string_view, 7> kEntryPointKeys = {"-cp", "-classpath", "--class-path", "-jar",
                                                             "-m",  "--module",   "--source"};
// Options whose value may stand in the next argument. They are compared with the whole argument,
// so "--add-modules=ALL-SYSTEM" does not match and takes nothing from the argument after it.
constexpr std::array<std::string_view, 10> kValueOptions = {"-p",
                                                            "--add-opens",
                                                            "--add-exports",
                                                            "--add-reads",
                                                            "--add-modules",
                                                            "--limit-modules",
                                                            "--module-path",
                                                            "--upgrade-module-path",
                                                            "--patch-module",
                                                            "--enable-native-access"};
// Looked up in the game arguments, never in the JVM ones.
constexpr std::array<std::string_view, 8> kIdentityKeys = {"--username", "--uuid",          "--accessToken",
                                                           "--userType", "--xuid",          "--clientId",
                                                           "--session",  "--userProperties"};
// Matched as prefixes because the value is joined on in different ways: "-javaagent:a.jar",
// "-Xbootclasspath/a:b.jar", "-Djava.library.path=/x". An entry added here makes lists that use it
// need an approval.
constexpr std::array<std::string_view, 17> kCodeLoadingPrefixes = {"-javaagent",
                                                                   "-agentlib",
                                                                   "-agentpath",
                                                                   "-Xrun",
                                                                   "-Xbootclasspath",
                                                                   "--patch-module",
                                                                   "--module-path",
                                                                   "--upgrade-module-path",
                                                                   "-Djava.system.class.loader",
                                                                   "-Djava.library.path",
                                                                   "-Djava.security.manager",
                                                                   "-Djava.ext.dirs",
                                                                   "-Djava.endorsed.dirs",
                                                                   "-XX:OnError",
                                                                   "-XX:OnOutOfMemoryError",
                                                                   "-XX:Flags",
                                                                   "-XX:VMOptionsFile"};

// Whole-text, case-sensitive match; N is deduced, so tables of different lengths share this one
// function.
template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& table) {
    return std::ranges::find(table, text) != table.end();
}

// Cuts at the first "=", so "--username=a=b" gives "--username". Without "=" find answers npos and
// substr returns the whole argument. The result is a view into the argument and must not outlive
// it.
std::string_view key_of(std::string_view argument) {
    return argument.substr(0, argument.find('='));
}

core::BackendError arguments_error(std::string_view message) {
    return core::BackendError(core::codes::kArguments, message);
}

// The standard JSON string escapes; every other byte as it is.
void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace

// Stops at the first broken rule, so the order of the checks decides which message the user sees.
// The bounds cover both lists before any option is interpreted.
core::Result<void> validate_launch_arguments(std::span<const std::string> jvm_args,
                                             std::span<const std::string> game_args) {
    // The limit is for the two lists together: 200 JVM and 56 game arguments pass, one more of
    // either kind is refused.
    if (jvm_args.size() + game_args.size() > kMaxLaunchArguments)
        return std::unexpected(arguments_error(kTooManyText));
    // A NUL has to be refused because a process receives its arguments as C strings, which would
    // end at that byte.
    for (const auto list : {jvm_args, game_args})
        for (const std::string& argument : list)
            if (argument.size() > kMaxLaunchArgumentBytes || argument.find('\0') != std::string::npos)
                return std::unexpected(arguments_error(kTooManyText));

    for (std::size_t i = 0; i < jvm_args.size(); ++i) {
        const std::string_view argument = jvm_args[i];
        if (is_one_of(key_of(argument), kEntryPointKeys))
            return std::unexpected(arguments_error(kEntryPointText));
        // Java's launcher takes the first word that is not an option as the main class, so a bare
        // "Main" would replace the game's. The empty test comes first because front() needs at
        // least one character, here and in the "@" check below.
        if (argument.empty() || (argument.front() != '-' && argument.front() != '@') || argument == "-" ||
            argument == "--")
            return std::unexpected(arguments_error(kMainClassText));
        if (argument.front() == '@') return std::unexpected(arguments_error(kArgumentFileText));
        // The value is consumed together with its option. For "--add-opens"
        // "java.base/java.lang=ALL-UNNAMED" the index moves to the second argument, which would
        // otherwise be refused as a bare word by the check above.
        if (is_one_of(argument, kValueOptions)) {
            if (i + 1 == jvm_args.size()) return std::unexpected(arguments_error(kMissingValueText));
            const std::string_view value = jvm_args[++i];
            // A value beginning with "-" means that the real one was left out and the next option
            // would be swallowed; "@" would name an argument file.
            if (value.empty() || value.front() == '-' || value.front() == '@')
                return std::unexpected(arguments_error(kInvalidValueText));
        }
    }
    // The key is taken before "=", so both "--uuid" and "--uuid=1234" are refused.
    for (const std::string& argument : game_args)
        if (is_one_of(key_of(argument), kIdentityKeys))
            return std::unexpected(arguments_error(kIdentityText));
    return {};
}

// Looks at values as well as options. In a list that passed validate_launch_arguments the values
// after a value option cannot start with "-", so they never match.
bool is_code_loading_option(std::span<const std::string> jvm_args) {
    return std::ranges::any_of(jvm_args, [](std::string_view argument) {
        // "-p" is the short form of --module-path and is compared exactly; as a prefix it would
        // also catch every other option that begins with those letters.
        return argument == "-p" ||
               std::ranges::any_of(kCodeLoadingPrefixes, [argument](std::string_view prefix) {
                   return argument.starts_with(prefix);
               });
    });
}

// The quotes keep argument borders visible: the single argument "a,b" gives ["a,b"], while "a" and
// "b" give ["a","b"]. Order and harmless options count too, so changing -Xmx2G to -Xmx4G beside a
// -javaagent needs a new approval. A change to this text format would leave earlier approvals
// unmatched.
std::string code_loading_fingerprint(std::span<const std::string> jvm_args) {
    std::string text = "[";
    for (std::size_t i = 0; i < jvm_args.size(); ++i) {
        if (i > 0) text.push_back(',');
        append_json_string(text, jvm_args[i]);
    }
    text.push_back(']');
    return core::sha256_hex(text);
}

core::Result<void> approve_jvm_arguments(JavaTrustStore& store, core::DialogService& dialogs,
                                         std::span<const std::string> jvm_args,
                                         std::span<const std::string> game_args) {
    PELLIX_TRY(validate_launch_arguments(jvm_args, game_args));
    if (!is_code_loading_option(jvm_args)) return {};
    // Taken from the raw arguments, not from the redacted text shown in the dialog, so two lists
    // that look alike there still have separate approvals.
    const std::string fingerprint = code_loading_fingerprint(jvm_args);
    if (store.jvm_fingerprint_trusted(fingerprint)) return {};

    std::string lines;
    for (std::size_t i = 0; i < jvm_args.size(); ++i) {
        if (i > 0) lines.push_back('\n');
        lines += jvm_args[i];
    }
    const std::string message =
        fmt::format("{}\n\n{}\n\n{}", kJvmWarningRu, kJvmWarningEn, core::sanitize_error_message(lines));
    if (!dialogs.confirm(kJvmArgumentsTitle, message))
        return std::unexpected(core::BackendError(core::codes::kJavaConsent, kNotApprovedText));
    // Reached after OK. The store's own result is passed on, so this can report an error although
    // the user agreed.
    return store.trust_jvm_fingerprint(fingerprint);
}

core::Result<void> check_jvm_arguments_approved(JavaTrustStore& store, std::span<const std::string> jvm_args,
                                                std::span<const std::string> game_args) {
    PELLIX_TRY(validate_launch_arguments(jvm_args, game_args));
    if (!is_code_loading_option(jvm_args)) return {};
    // Game arguments are not part of the fingerprint; changing them needs no new approval.
    if (store.jvm_fingerprint_trusted(code_loading_fingerprint(jvm_args))) return {};
    return std::unexpected(core::BackendError(core::codes::kJavaConsent, kReviewText));
}

}  // namespace pellix::java
