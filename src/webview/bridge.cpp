/*
 * Translates between the page's messages and the host's types, and between local paths and asset
 * addresses. Incoming text goes through parse_bridge_message, which checks its shape and decodes a
 * raw body; answers and events go out as one line of script from reply_script and event_script.
 * asset_url and asset_path_from_url_path are inverses, so a change to the encoding in one needs
 * the same change in the other.
 */
#include "webview/bridge.h"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json.h"
#include "webview/asset_table.h"

namespace pellix::webview {

// web/shell/bridge.ts as the web build wrote it (one entry, "/bridge.js"), embedded by this
// library's build.
const AssetTable& bridge_script_assets();

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Collects six bits per character and emits a byte whenever eight are waiting. For "TWE=" the
// values are 19, 22 and 4: after two characters 12 bits are held and the top eight give 77 ("M"),
// after the third 10 are held and give 97 ("a"), and the last two bits are dropped. Empty text
// decodes to an empty string.
std::optional<std::string> decode_base64(std::string_view text) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        // Padding may only end the text, so a character after "=" refuses the whole of it.
        if (padding > 0) return std::nullopt;
        const std::size_t v = kAlphabet.find(c);
        if (v == std::string_view::npos) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bytes already emitted stay in the upper part of buffer; the mask cuts them off.
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    if (padding > 2) return std::nullopt;
    return out;
}

// A JSON string literal of the text; bytes that are not UTF-8 become U+FFFD rather than failing.
std::string quote(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view bridge_script() {
    // Loaded on the first call and kept for the rest of the run, so the returned view stays valid.
    static const std::string script = [] {
        std::optional<std::string> text = bridge_script_assets().load("/bridge.js");
        PELLIX_CHECK(text.has_value());
        return std::move(*text);
    }();
    return script;
}

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
    // The strict reader bounds the nesting, so a hostile message cannot exhaust the stack when its
    // arguments are copied or printed later.
    core::JsonParseOptions options;
    options.duplicates = core::DuplicateKeys::keep_last;
    options.record_positions = false;
    auto document = core::parse_json_strict(text, options);
    if (!document) return std::nullopt;
    const nlohmann::json message = std::move(*document).take_value();
    if (!message.is_object()) return std::nullopt;
    const auto id = message.find("id");
    const auto cmd = message.find("cmd");
    // A negative or fractional id is refused, as is one sent as a string.
    if (id == message.end() || !id->is_number_unsigned() || cmd == message.end() || !cmd->is_string())
        return std::nullopt;
    BridgeMessage out;
    out.id = id->get<std::uint64_t>();
    out.command = cmd->get<std::string>();
    if (const auto bytes = message.find("bytes"); bytes != message.end()) {
        // "bytes" wins over "args" when both are present, and a bad "bytes" drops the message
        // instead of falling back to "args".
        if (!bytes->is_string()) return std::nullopt;
        auto decoded = decode_base64(bytes->get_ref<const std::string&>());
        if (!decoded) return std::nullopt;
        out.payload = RawBytes{std::move(*decoded)};
    } else if (const auto args = message.find("args"); args != message.end()) {
        out.payload = *args;
    } else {
        out.payload = nlohmann::json::object();
    }
    return out;
}

std::string reply_script(std::uint64_t id, bool ok, std::string_view json_text) {
    // The answer's JSON is quoted once more as a string: id 7 with the text null gives reply(7,
    // true, "null").
    return fmt::format("window.__pellix_ipc && window.__pellix_ipc.reply({}, {}, {});", id,
                       ok ? "true" : "false", quote(json_text));
}

std::string event_script(std::string_view name, std::string_view payload_json) {
    return fmt::format("window.__pellix_ipc && window.__pellix_ipc.event({}, {});", quote(name),
                       quote(payload_json));
}

std::string asset_url(std::string_view path) {
    std::string out = "asset://localhost/";
    // Unsigned, so that a byte above 127 prints as two hex digits, such as %C3, and not as a
    // negative number.
    for (const unsigned char c : path) {
        if (unreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

std::optional<std::string> asset_path_from_url_path(std::string_view url_path) {
    // Only the address's own slash goes; the path's leading slash arrives as %2F and is restored
    // by the decoding.
    if (url_path.starts_with('/')) url_path.remove_prefix(1);
    std::string out;
    for (std::size_t i = 0; i < url_path.size(); ++i) {
        if (url_path[i] != '%') {
            out.push_back(url_path[i]);
            continue;
        }
        if (i + 2 >= url_path.size()) return std::nullopt;
        const int hi = hex_value(url_path[i + 1]);
        const int lo = hex_value(url_path[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // A zero byte would end the path early wherever it is used as a C string.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

}  // namespace pellix::webview
