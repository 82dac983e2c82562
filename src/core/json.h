#pragma once

// The one strict JSON reader of the program, the typed member reading that record readers build on,
// and the pretty writer of every JSON file.
//
// A record reader parses the text with `parse_json_strict`, opens the root as a record and reads its
// members by key:
//
//     Result<void> read_window(const JsonNode& node, Window& out) {
//         auto record = PELLIX_TRY(node.record("struct Window"));
//         PELLIX_TRY(record.read("title", out.title));     // missing: keeps the default already in `out`
//         PELLIX_TRY(record.require("width", out.width));  // missing: "missing field `width`"
//         return record.finish();
//     }
//
// Every failure is a BackendError with code "metadata" whose message names the member by its path
// ("settings.memory_mode", "accounts[2].status") and ends with " at line <l> column <c>" when the
// value came from parsed text.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/named_enum.h"

namespace pellix::core {

// A place in a JSON text: 1-based line, and 1-based byte column within that line.
struct JsonPosition {
    std::size_t line = 0;
    std::size_t column = 0;

    bool operator==(const JsonPosition&) const = default;
};

enum class DuplicateKeys {
    // A key given twice in any object fails the parse.
    refuse,
    // The later member is kept and the repeat remembered; reading that object as a record refuses
    // it, reading it as a map (or not at all) does not. For documents that hold maps whose repeated
    // keys are allowed beside records whose repeated members are not.
    keep_last,
};

struct JsonParseOptions {
    // Containers nested deeper than this are refused ("recursion limit exceeded").
    std::size_t max_depth = 128;
    DuplicateKeys duplicates = DuplicateKeys::refuse;
    // Remember where each value stands so that readers can name the line and column of a bad member.
    bool record_positions = true;
};

class JsonNode;

// A parsed JSON text: the value and where each of its parts stood in the text. Movable, not
// copyable (the positions are tied to the value's own storage).
class JsonDocument {
  public:
    JsonDocument() = default;
    JsonDocument(JsonDocument&&) = default;
    JsonDocument& operator=(JsonDocument&&) = default;
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    const nlohmann::json& value() const { return value_; }
    // Moves the value out; positions are no longer available afterwards.
    nlohmann::json take_value() && { return std::move(value_); }

    // The root value, for reading; `path` prefixes every member path in error messages.
    JsonNode root(std::string path = {}) const;

    // Where a value of this document stood, looked up through its parent: a member by its object and
    // key, an element by its array and index. Empty when positions were not recorded.
    std::optional<JsonPosition> root_position() const;
    std::optional<JsonPosition> member_position(const nlohmann::json& member_value) const;
    std::optional<JsonPosition> element_position(const nlohmann::json& array, std::size_t index) const;

    // The first repeated key of an object parsed with DuplicateKeys::keep_last, with its position.
    struct RepeatedKey {
        std::string key;
        std::optional<JsonPosition> position;
    };
    std::optional<RepeatedKey> repeated_key(const nlohmann::json& object) const;

  private:
    friend class JsonDocumentBuilder;

    std::optional<JsonPosition> position_at(std::size_t offset) const;

    nlohmann::json value_;
    bool has_positions_ = false;
    std::size_t root_offset_ = 0;
    std::vector<std::size_t> line_starts_;
    std::unordered_map<const nlohmann::json*, std::size_t> member_offsets_;
    std::unordered_map<const nlohmann::json::array_t*, std::vector<std::size_t>> element_offsets_;
    std::unordered_map<const nlohmann::json::object_t*, std::pair<std::string, std::size_t>> repeated_keys_;
};

// Parses one JSON value that fills the whole text. Only space, tab, line feed and carriage return may
// stand around it; a byte-order mark, comments and any text after the value are refused. Refusals
// are code "metadata" with the line and column of the fault.
Result<JsonDocument> parse_json_strict(std::string_view text, const JsonParseOptions& options = {});

// The elements of a JSON text that is one array, read as parse_json_strict reads; any other value
// is refused ("invalid type: expected a sequence, found ...", code "metadata").
Result<std::vector<nlohmann::json>> parse_json_array(std::string_view text);

class RecordReader;

// One value being read, with its member path and (when it came from a parsed document) its position.
// It refers to the value and the document, which must outlive it.
class JsonNode {
  public:
    // A node over a value that does not come from parsed text (no positions, no repeated keys).
    explicit JsonNode(const nlohmann::json& value, std::string path = {});
    JsonNode(const JsonDocument* document, const nlohmann::json& value, std::string path,
             std::optional<JsonPosition> position);

    const nlohmann::json& value() const { return *value_; }
    const std::string& path() const { return path_; }
    const std::optional<JsonPosition>& position() const { return position_; }
    const JsonDocument* document() const { return document_; }

    // The member `key` of an object node, or the element `index` of an array node; the value must
    // be there.
    JsonNode member(std::string_view key) const;
    JsonNode element(std::size_t index) const;

    // The node as a record named `record_name` (for example "struct Instance"): an object, or an
    // array of the member values in declaration order. Anything else is refused as
    // "invalid type ... expected <record_name>"; an object with a repeated key is refused as
    // "duplicate field `<key>`".
    Result<RecordReader> record(std::string_view record_name) const;

    // "<message>" with this node's position appended.
    BackendError error(std::string_view message) const;
    // "invalid type for <path>: expected <expected>, found <what the value is>".
    BackendError type_error(std::string_view expected) const;

  private:
    const JsonDocument* document_ = nullptr;
    const nlohmann::json* value_ = nullptr;
    std::string path_;
    std::optional<JsonPosition> position_;
};

// Scalar decoders: the value must have exactly the JSON type of the field. Integers must be written
// without fraction or exponent and fit the field's type; doubles accept any number. A
// nlohmann::json field takes any value, null included.
Result<void> decode_json(const JsonNode& node, std::string& out);
Result<void> decode_json(const JsonNode& node, bool& out);
Result<void> decode_json(const JsonNode& node, double& out);
Result<void> decode_json(const JsonNode& node, nlohmann::json& out);
Result<std::int64_t> decode_json_signed(const JsonNode& node, std::int64_t min, std::int64_t max,
                                        std::string_view expected);
Result<std::uint64_t> decode_json_unsigned(const JsonNode& node, std::uint64_t max,
                                           std::string_view expected);

template <std::integral T>
requires(!std::same_as<T, bool>) Result<void> decode_json(const JsonNode& node, T& out) {
    constexpr int bits = std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0);
    if constexpr (std::is_signed_v<T>) {
        static const std::string expected = "a signed " + std::to_string(bits) + "-bit integer";
        out = static_cast<T>(PELLIX_TRY(decode_json_signed(node, std::numeric_limits<T>::min(),
                                                           std::numeric_limits<T>::max(), expected)));
    } else {
        static const std::string expected = "an unsigned " + std::to_string(bits) + "-bit integer";
        out = static_cast<T>(PELLIX_TRY(decode_json_unsigned(node, std::numeric_limits<T>::max(), expected)));
    }
    return {};
}

// A named enumeration is its name, a JSON string; a name that stands for no value is read as it is
// (Named keeps it) and left to the code that needs the value.
template <NamedEnum E>
Result<void> decode_json(const JsonNode& node, Named<E>& out) {
    std::string name;
    PELLIX_TRY(decode_json(node, name));
    out = Named<E>::from_name(name);
    return {};
}

// The decoder used when a reader names none: decode_json of the field's type.
struct DecodeJson {
    template <class T>
    Result<void> operator()(const JsonNode& node, T& out) const {
        return decode_json(node, out);
    }
};

namespace json_detail {
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T, class A>
inline constexpr bool is_vector<std::vector<T, A>> = true;
template <class T>
inline constexpr bool is_string_map = false;
template <class T, class C, class A>
inline constexpr bool is_string_map<std::map<std::string, T, C, A>> = true;
template <class T, class H, class E, class A>
inline constexpr bool is_string_map<std::unordered_map<std::string, T, H, E, A>> = true;
}  // namespace json_detail

// Decodes a field of type T: std::optional<U> takes null as "not set", std::vector<U> takes an array,
// a map from std::string takes an object (a repeated key keeps the later value), and the innermost
// U is handed to `decode` — a nested record's reader, for example.
template <class T, class Decode = DecodeJson>
Result<void> decode_json_field(const JsonNode& node, T& out, const Decode& decode = {}) {
    const nlohmann::json& value = node.value();
    if constexpr (json_detail::is_optional<T>) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        typename T::value_type inner{};
        PELLIX_TRY(decode_json_field(node, inner, decode));
        out = std::move(inner);
        return {};
    } else if constexpr (json_detail::is_vector<T>) {
        if (!value.is_array()) return std::unexpected(node.type_error("an array"));
        T items;
        items.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            typename T::value_type item{};
            PELLIX_TRY(decode_json_field(node.element(i), item, decode));
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return {};
    } else if constexpr (json_detail::is_string_map<T>) {
        if (!value.is_object()) return std::unexpected(node.type_error("an object"));
        T entries;
        for (const auto& [key, member] : value.items()) {
            typename T::mapped_type item{};
            PELLIX_TRY(decode_json_field(node.member(key), item, decode));
            entries.insert_or_assign(key, std::move(item));
        }
        out = std::move(entries);
        return {};
    } else {
        return decode(node, out);
    }
}

// Reads the members of one record: members in any order, keys that are not read simply not looked
// at. In the positional form (an array) each read takes the next element, so members must be read
// in declaration order; a missing trailing element counts as a missing member.
class RecordReader {
  public:
    // Reads `key` into `out`. A missing member leaves `out` as it is (the record's default).
    template <class T, class Decode = DecodeJson>
    Result<void> read(std::string_view key, T& out, const Decode& decode = {}) {
        const std::optional<JsonNode> member = take(key);
        if (!member) return {};
        return decode_json_field(*member, out, decode);
    }

    // Reads `key` into `out`; a missing member is refused as "missing field `<key>`".
    template <class T, class Decode = DecodeJson>
    Result<void> require(std::string_view key, T& out, const Decode& decode = {}) {
        const std::optional<JsonNode> member = take(key);
        if (!member) return std::unexpected(missing(key));
        return decode_json_field(*member, out, decode);
    }

    // True when the member is present (in the positional form: when an element is left).
    bool has(std::string_view key) const;

    // Ends the reading; in the positional form, elements beyond those read are refused.
    Result<void> finish() const;

    const JsonNode& node() const { return node_; }
    bool positional() const { return node_.value().is_array(); }

  private:
    friend class JsonNode;
    RecordReader(JsonNode node, std::string_view record_name);

    std::optional<JsonNode> take(std::string_view key);
    BackendError missing(std::string_view key) const;

    JsonNode node_;
    std::string record_name_;
    std::size_t next_element_ = 0;
};

// Pretty JSON: two blanks per level, one member or element per line, ": " after each key, {} and []
// for empty containers, no newline after the last bracket, text as UTF-8 with only the quote, the
// backslash and control characters escaped. A string that is not valid UTF-8 is refused with code
// "metadata".
Result<std::string> to_pretty_json(const nlohmann::json& value);
Result<std::string> to_pretty_json(const nlohmann::ordered_json& value);

}  // namespace pellix::core
