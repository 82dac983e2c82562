/*
 * Copies the environment variable into wiped storage, validates it and hands over the trimmed
 * text. The output key is written only on success.
 */
#include "net/curseforge_key.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/utf8.h"

namespace pellix::net {

std::expected<void, CurseForgeKeyFault> read_curseforge_api_key(const core::Backend& backend,
                                                                platform::SecretText& key) {
    std::optional<std::string> value = backend.environment_variable(kCurseForgeKeyVariable);
    if (!value) return std::unexpected(CurseForgeKeyFault::absent);
    platform::SecretText raw(std::move(*value));
    // Moving from a string may leave its characters behind, notably short ones stored inline, so
    // the source is wiped too.
    platform::SecretText::wipe(*value);

    const std::string_view text(raw.text());
    for (std::size_t at = 0; at < text.size();)
        if (!core::utf8_next_code_point(text, at)) return std::unexpected(CurseForgeKeyFault::absent);
    const std::string_view trimmed = core::trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::unexpected(CurseForgeKeyFault::absent);
    // Checked after trimming, so a trailing newline is accepted but one inside the key is
    // malformed.
    const bool forbidden = std::ranges::any_of(trimmed, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != 0x09) || byte == 0x7F;
    });
    if (forbidden) return std::unexpected(CurseForgeKeyFault::malformed);
    key.text().assign(trimmed);
    return {};
}

}  // namespace pellix::net
