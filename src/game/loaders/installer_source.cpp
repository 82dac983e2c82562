/*
 * Works out where a Forge or NeoForge installer is downloaded from and under which name it is
 * cached, and reads the checksum published with it. These are pure text functions without network
 * or file access. check_loader_version comes first, because installer_source puts the version into
 * URLs and a file name without checking or encoding it.
 */
#include "game/loaders/installer_source.h"

#include <algorithm>
#include <cctype>

#include "core/utf8.h"
#include "game/loader_catalog.h"

namespace pellix::game::loaders {

core::Result<std::string> check_loader_version(const std::optional<std::string>& loader_version) {
    if (!loader_version)
        return std::unexpected(core::BackendError(core::codes::kLoader, "Select a loader version"));
    // The same test the catalog applies to the versions it lists. An empty text is present but
    // fails here, so it is reported as invalid and not as missing.
    if (!is_accepted_version_text(*loader_version))
        return std::unexpected(core::BackendError(core::codes::kLoader, "Invalid loader version"));
    return *loader_version;
}

core::Result<InstallerSource> installer_source(std::string_view loader, std::string_view minecraft,
                                               std::string_view loader_version,
                                               const GameEndpoints& endpoints) {
    std::string version;
    std::string base;
    std::string artifact;
    if (loader == "forge") {
        // The "-" is part of the prefix, so "1.20.1" is not taken for the start of "1.20.10-5".
        // With 1.20.1, both "47.2.0" and "1.20.1-47.2.0" give "1.20.1-47.2.0".
        const std::string prefix = std::string(minecraft) + "-";
        version = loader_version.starts_with(prefix) ? std::string(loader_version)
                                                     : prefix + std::string(loader_version);
        base = endpoints.forge_maven_base() + "/net/minecraftforge/forge";
        artifact = "forge";
    } else if (loader == "neoforge") {
        version = std::string(loader_version);
        const bool old_artifact = minecraft == "1.20.1";
        base = endpoints.neoforge_maven_base() +
               (old_artifact ? "/releases/net/neoforged/forge" : "/releases/net/neoforged/neoforge");
        artifact = old_artifact ? "forge" : "neoforge";
    } else {
        return std::unexpected(
            core::BackendError(core::codes::kLoaderUnsupported, "Not an installer-based loader"));
    }
    InstallerSource source;
    // For Forge 1.20.1-47.2.0 the path ends in "/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar".
    source.url = base + "/" + version + "/" + artifact + "-" + version + "-installer.jar";
    source.checksum_url = source.url + ".sha1";
    // Uses the loader and not the artifact, so a NeoForge installer from the "forge" artifact does
    // not share a cache name with Forge's.
    source.cache_name = std::string(loader) + "-" + version + ".jar";
    // Moved last, since the lines above still read it.
    source.version = std::move(version);
    return source;
}

core::Result<std::string> parse_installer_checksum(std::string_view body) {
    std::size_t at = 0;
    std::size_t word_start = std::string_view::npos;
    // The body's size doubles as the mark for a word that has not ended yet, and is already right
    // when the word runs to the end of the body.
    std::size_t word_end = body.size();
    while (at < body.size()) {
        const std::size_t here = at;
        // Moves `at` past the character, which is what advances the loop. Decoding goes on after
        // the first word, so invalid UTF-8 anywhere in the body is an error.
        const std::optional<char32_t> c = core::utf8_next_code_point(body, at);
        if (!c) return std::unexpected(core::BackendError(core::codes::kChecksum, "Invalid checksum text"));
        if (core::is_unicode_white_space(*c)) {
            // Only the first white space after the word sets its end. In a 40-digit checksum
            // followed by a file name the end stays at 40.
            if (word_start != std::string_view::npos && word_end == body.size()) word_end = here;
        } else if (word_start == std::string_view::npos) {
            word_start = here;
        }
    }
    const std::string_view word = word_start == std::string_view::npos
                                      ? std::string_view{}
                                      : body.substr(word_start, word_end - word_start);
    // isxdigit needs an unsigned value; a negative char would be undefined behaviour.
    const bool hex = word.size() == 40 && std::all_of(word.begin(), word.end(),
                                                      [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!hex)
        return std::unexpected(
            core::BackendError(core::codes::kLoader, "Official installer checksum missing"));
    // The digits keep their case, so a comparison has to allow for both.
    return std::string(word);
}

}  // namespace pellix::game::loaders
