/*
 * Parses JSON text into a tree that remembers where its values start, and decodes parts of that
 * tree with errors naming path, line and column. parse_json_strict runs the library's event parser
 * over an iterator that publishes its read position, and JsonDocumentBuilder turns each event plus
 * that position into a stored value and an offset. JsonNode and RecordReader then walk the
 * finished document. Positions are found by the address of a value or its container, so they hold
 * for the document's own tree and not for copies, and nodes must not outlive the document.
 */
#include "core/json.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace pellix::core {

namespace {

using nlohmann::json;

// Reads a text byte by byte for the parser and publishes how far it has got, so that the parse
// callbacks can tell where each token stands.
class CountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* at, const char** published) : at_(at), published_(published) {}

    reference operator*() const { return *at_; }
    // Publishes after each step, so the shared pointer stands one past the last byte the parser
    // took. The builder's offset arithmetic rests on this.
    CountingIterator& operator++() {
        ++at_;
        *published_ = at_;
        return *this;
    }
    // Goes through the prefix form so that this way of advancing publishes too.
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Compares the place alone, which is what lets the parser recognise the end iterator.
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

  private:
    const char* at_ = nullptr;
    const char** published_ = nullptr;
};

// The text of a library exception without its "[json.exception.<kind>.<id>] " tag and without the
// library's own "parse error at line l, column c: " prefix (positions are added by the caller).
std::string library_description(const nlohmann::detail::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with("[json.exception.")) {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    if (text.starts_with("parse error")) {
        const auto end = text.find(": ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

// Lists the offset of each line's first byte; "ab\ncd" gives 0 and 3. The leading 0 is there even
// for an empty text, which position_from relies on.
std::vector<std::size_t> line_starts_of(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        starts.push_back(at + 1);
    return starts;
}

JsonPosition position_from(const std::vector<std::size_t>& line_starts, std::size_t offset) {
    const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    const auto line = static_cast<std::size_t>(after - line_starts.begin());
    return JsonPosition{line, offset - *(after - 1) + 1};
}

// Tells which bytes can occur in a number, not whether they form one. It is used to find the edges
// of a token the parser has already accepted.
bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Numbers and booleans are shown with their value; strings, arrays and objects by kind, which
// keeps error messages short.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "the number " + value.dump();
        default:
            return "an unsupported value";
    }
}

// `path` joined with a member key: "a.b" for plain names, "a[\"x y\"]" for anything else.
std::string member_path(const std::string& path, std::string_view key) {
    const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
    if (plain) return path.empty() ? std::string(key) : path + "." + std::string(key);
    // Dumping the key as JSON adds the quotes and escapes. The `replace` handler keeps a key with
    // invalid UTF-8 from throwing while an error message is being built.
    return path + "[" + json(std::string(key)).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
}

// The leading space belongs to the result, so a message about the root ends cleanly without it.
std::string in_path(const std::string& path) {
    return path.empty() ? std::string() : " in " + path;
}

}  // namespace

// Builds a JsonDocument from the parser's callbacks: refuses repeated keys and deep nesting, and
// records where each value starts. Every value callback fires right after its token was read, so
// the start of the token is found by looking back from the parser's read position.
class JsonDocumentBuilder {
  public:
    // The line starts are built even when positions are not recorded, because `fail` needs them to
    // place a syntax error. The builder keeps a reference to the document, which must outlive it.
    JsonDocumentBuilder(std::string_view text, const JsonParseOptions& options, JsonDocument& document)
        : text_(text), read_to_(text.data()), options_(options), document_(document) {
        document_.line_starts_ = line_starts_of(text);
        document_.has_positions_ = options.record_positions;
    }

    // The address of a member: the iterators write through it, so the builder must stay where it
    // is during the parse.
    const char** read_position() { return &read_to_; }
    std::optional<BackendError>& failure() { return failure_; }

    // Literals have a fixed length and the parser stops right behind them: in "[null]" five bytes
    // are consumed after the literal, and 5 - 4 = 1 is its start.
    bool null() { return add(json(nullptr), consumed() - 4); }
    bool boolean(bool value) { return add(json(value), consumed() - (value ? 4 : 5)); }
    bool number_integer(json::number_integer_t value) { return add(json(value), number_start()); }
    bool number_unsigned(json::number_unsigned_t value) { return add(json(value), number_start()); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return add(json(value), number_start());
    }
    bool string(json::string_t& value) { return add(json(std::move(value)), string_start()); }
    bool binary(json::binary_t&) { return fail("binary values are not JSON", consumed()); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Creates the member as null straight away and remembers its slot; the value that follows is
    // written there by `place`. The pointers stay valid while more keys are added, because the
    // library's default object is a std::map.
    bool key(json::string_t& name) {
        Frame& frame = stack_.back();
        auto& members = frame.container->get_ref<json::object_t&>();
        auto [it, inserted] = members.try_emplace(std::move(name));
        if (!inserted) {
            const std::size_t at = string_start();
            if (options_.duplicates == DuplicateKeys::refuse)
                return fail(fmt::format("duplicate field `{}`{}", it->first, in_path(container_path())), at);
            // Keeps the first repetition in an object; try_emplace ignores later ones.
            // JsonNode::record reports it if the object is read as a record.
            document_.repeated_keys_.try_emplace(&members, it->first, at);
            // Releases the earlier value, so the last one given is the one that stays.
            it->second = nullptr;
        }
        frame.member = &it->second;
        frame.key = &it->first;
        return true;
    }

    bool parse_error(std::size_t position, const std::string& last_token,
                     const nlohmann::detail::exception& error) {
        std::string description = library_description(error);
        // The library quotes the raw bytes it last read, which may be anything (invalid UTF-8 among
        // them); the position already says where.
        const std::string quoted = "; last read: '" + last_token + "'";
        if (const auto at = description.find(quoted); !last_token.empty() && at != std::string::npos)
            description.erase(at, quoted.size());
        // The library counts positions from 1, and 0 means none was given. Position 3 becomes
        // offset 2; in a text of 5 bytes position 9 is held to offset 5, the end of the text.
        const std::size_t offset = position == 0 ? 0 : std::min(position - 1, text_.size());
        return fail(description, offset);
    }

  private:
    // One frame per open container, innermost last. The pointers reach into the document's tree
    // and stay valid while the frame is open: an array can move its elements when it grows, but it
    // gets no new element until the container inside it is closed.
    struct Frame {
        json* container = nullptr;
        json* member = nullptr;            // the member being read, objects only
        const std::string* key = nullptr;  // its key
    };

    std::size_t consumed() const { return static_cast<std::size_t>(read_to_ - text_.data()); }

    // The parser reads one byte past a number unless the text ends there.
    std::size_t number_start() const {
        // In "[12,3]" the comma has been read when 12 is reported, so 4 bytes are consumed;
        // stepping back over the comma gives 3, and over the two digits 1. In the text "12"
        // nothing follows, so the first step is skipped. A bracket, comma, colon or white space
        // before a number stops the walk.
        std::size_t at = consumed();
        if (at > 0 && !is_number_byte(text_[at - 1])) --at;
        while (at > 0 && is_number_byte(text_[at - 1]))
            --at;
        return at;
    }

    // The string's closing quote was the last byte read; its opening quote is the first quote
    // before it that is not escaped (preceded by an even number of backslashes).
    std::size_t string_start() const {
        // Starts on the closing quote. For the text {"a\"b":1} the key ends at offset 6; the quote
        // at 4 has one backslash before it and is passed over, and the quote at 1 has none and is
        // the answer. The decoded value would not help, as escapes make it shorter than its token.
        std::size_t at = consumed() - 1;
        while (at > 0) {
            --at;
            if (text_[at] != '"') continue;
            std::size_t backslashes = 0;
            while (at > backslashes && text_[at - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0) return at;
        }
        return at;
    }

    // Returning false is what stops the parser. Every callback that refuses something returns
    // through here, so a false result always comes with `failure_` set.
    bool fail(std::string description, std::size_t offset) {
        const JsonPosition where = position_from(document_.line_starts_, offset);
        failure_ = json_error_to_backend(description, where.line, where.column);
        return false;
    }

    // Stores a finished value in its place: the root, the next element of the open array or the
    // member of the open object whose key came last.
    json* place(json&& value, std::size_t start) {
        // An empty stack means the value is the root, which has its own offset and is not looked
        // up by address.
        if (stack_.empty()) {
            document_.value_ = std::move(value);
            document_.root_offset_ = start;
            return &document_.value_;
        }
        Frame& frame = stack_.back();
        if (frame.container->is_array()) {
            auto& elements = frame.container->get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            // Offsets are kept per array and index, not per element address, because elements move
            // when the vector grows. One entry is added per element, so both lists share their
            // indexes.
            if (options_.record_positions) document_.element_offsets_[&elements].push_back(start);
            return &elements.back();
        }
        *frame.member = std::move(value);
        // Assigned, not inserted: a repeated key reuses the same slot, and its newer start must
        // replace the old one.
        if (options_.record_positions) document_.member_offsets_[frame.member] = start;
        return frame.member;
    }

    bool add(json&& value, std::size_t start) {
        place(std::move(value), start);
        return true;
    }

    bool open(json&& container) {
        // The opening bracket is a single byte and the last one read.
        const std::size_t start = consumed() - 1;
        // Tested before anything is stored. With a maximum depth of 2, the third bracket of "[[["
        // meets a stack of 2 and fails at offset 2.
        if (stack_.size() >= options_.max_depth) return fail("recursion limit exceeded", start);
        json* placed = place(std::move(container), start);
        // Addresses of freed containers can come back; start the new one with no stale entries.
        if (placed->is_array() && options_.record_positions)
            document_.element_offsets_[&placed->get_ref<json::array_t&>()].clear();
        if (placed->is_object()) document_.repeated_keys_.erase(&placed->get_ref<json::object_t&>());
        // Pushed after placing, since `place` needs the parent on top of the stack to know where
        // the container goes.
        stack_.push_back(Frame{placed});
        return true;
    }

    // The container has been in its place since it was opened and was filled there, so closing
    // just forgets it.
    bool close() {
        stack_.pop_back();
        return true;
    }

    // The path of the innermost open container, for messages about its members.
    std::string container_path() const {
        // The last frame is left out, because its place is described by its parents. For
        // {"a":[{},{"k":1,"k":2}]} the frames give "a", then "[1]", so the second "k" is reported
        // in a[1].
        std::string path;
        for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
            const Frame& frame = stack_[i];
            if (frame.container->is_array()) {
                path += '[';
                // The element being read was already appended when it was opened, so its index is
                // the size less one.
                path += std::to_string(frame.container->size() - 1);
                path += ']';
            } else {
                path = member_path(path, *frame.key);
            }
        }
        return path;
    }

    std::string_view text_;
    const char* read_to_;
    JsonParseOptions options_;
    JsonDocument& document_;
    std::vector<Frame> stack_;
    std::optional<BackendError> failure_;
};

Result<JsonDocument> parse_json_strict(std::string_view text, const JsonParseOptions& options) {
    // The parser would skip a UTF-8 byte-order mark silently; a JSON text may not start with one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected(json_error_to_backend("byte order mark before the JSON value", 1, 1));

    JsonDocument document;
    JsonDocumentBuilder builder(text, options, document);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    bool parsed = false;
    try {
        // Both iterators share the published pointer, though the parser advances just the first.
        // Strict mode refuses anything but white space after the value, and comments are errors as
        // well.
        parsed = json::sax_parse(CountingIterator(begin, builder.read_position()),
                                 CountingIterator(end, builder.read_position()), &builder,
                                 json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::exception& error) {
        // The callbacks report every fault; this is only reached if the library throws anyway.
        return std::unexpected(json_error_to_backend(error.what()));
    }
    if (!parsed) {
        PELLIX_CHECK(builder.failure().has_value());
        return std::unexpected(std::move(*builder.failure()));
    }
    // Moving the tree keeps the addresses of its nested members and array storage, so the recorded
    // positions stay valid for the caller. Copying the tree would not keep them.
    return document;
}

JsonNode JsonDocument::root(std::string path) const {
    return JsonNode(this, value_, std::move(path), root_position());
}

// The one place where recorded offsets become lines and columns. With recording switched off it
// gives nothing, although syntax errors still carry a position.
std::optional<JsonPosition> JsonDocument::position_at(std::size_t offset) const {
    if (!has_positions_) return std::nullopt;
    return position_from(line_starts_, offset);
}

std::optional<JsonPosition> JsonDocument::root_position() const {
    return position_at(root_offset_);
}

// Finds by address: the argument must be the member inside this document, as a copy of it is not
// in the table.
std::optional<JsonPosition> JsonDocument::member_position(const nlohmann::json& member_value) const {
    const auto found = member_offsets_.find(&member_value);
    if (found == member_offsets_.end()) return std::nullopt;
    return position_at(found->second);
}

std::optional<JsonPosition> JsonDocument::element_position(const nlohmann::json& array,
                                                           std::size_t index) const {
    // A value that is no array, an unknown array and an index past the end all give nothing
    // instead of failing.
    if (!array.is_array()) return std::nullopt;
    const auto found = element_offsets_.find(&array.get_ref<const json::array_t&>());
    if (found == element_offsets_.end() || index >= found->second.size()) return std::nullopt;
    return position_at(found->second[index]);
}

std::optional<JsonDocument::RepeatedKey> JsonDocument::repeated_key(const nlohmann::json& object) const {
    if (!object.is_object()) return std::nullopt;
    const auto found = repeated_keys_.find(&object.get_ref<const json::object_t&>());
    if (found == repeated_keys_.end()) return std::nullopt;
    // The repetition is noted even when positions are not recorded; the key is then returned with
    // no position.
    return RepeatedKey{found->second.first, position_at(found->second.second)};
}

// Without a document, errors from this node and its children carry the path but no line or column.
JsonNode::JsonNode(const nlohmann::json& value, std::string path) : value_(&value), path_(std::move(path)) {}

JsonNode::JsonNode(const JsonDocument* document, const nlohmann::json& value, std::string path,
                   std::optional<JsonPosition> position)
    : document_(document), value_(&value), path_(std::move(path)), position_(position) {}

// The key must be present. Callers that cannot be sure go through RecordReader::take, which asks
// first.
JsonNode JsonNode::member(std::string_view key) const {
    PELLIX_CHECK(value_->is_object());
    const auto found = value_->find(key);
    PELLIX_CHECK(found != value_->end());
    const nlohmann::json& member = *found;
    std::optional<JsonPosition> position = document_ ? document_->member_position(member) : std::nullopt;
    return JsonNode(document_, member, member_path(path_, key), position);
}

JsonNode JsonNode::element(std::size_t index) const {
    PELLIX_CHECK(value_->is_array() && index < value_->size());
    std::optional<JsonPosition> position =
        document_ ? document_->element_position(*value_, index) : std::nullopt;
    return JsonNode(document_, (*value_)[index], path_ + "[" + std::to_string(index) + "]", position);
}

Result<std::vector<json>> parse_json_array(std::string_view text) {
    JsonParseOptions options;
    // Skips the position tables, so the wrong-type error below carries no position, while a syntax
    // error still does.
    options.record_positions = false;
    JsonDocument document = PELLIX_TRY(parse_json_strict(text, options));
    if (!document.value().is_array()) return std::unexpected(document.root().type_error("a sequence"));
    json value = std::move(document).take_value();
    // Hands over the array's storage instead of copying each element; the local value is left to
    // be destroyed.
    return std::move(value.get_ref<json::array_t&>());
}

BackendError JsonNode::error(std::string_view message) const {
    if (!position_) return json_error_to_backend(message);
    return json_error_to_backend(message, position_->line, position_->column);
}

// At path "a.b", a 3 where a boolean is expected gives "invalid type for a.b: expected a boolean,
// found the number 3".
BackendError JsonNode::type_error(std::string_view expected) const {
    const std::string subject = path_.empty() ? "invalid type" : "invalid type for " + path_;
    return error(fmt::format("{}: expected {}, found {}", subject, expected, describe(*value_)));
}

// Accepts an object read by key or an array read by position. Where the parse let repeated keys
// pass, this is the step that refuses them, so they are an error in records but not in objects
// kept as plain JSON.
Result<RecordReader> JsonNode::record(std::string_view record_name) const {
    if (!value_->is_object() && !value_->is_array()) return std::unexpected(type_error(record_name));
    if (document_) {
        if (auto repeated = document_->repeated_key(*value_)) {
            const std::string message = fmt::format("duplicate field `{}`{}", repeated->key, in_path(path_));
            if (!repeated->position) return std::unexpected(json_error_to_backend(message));
            return std::unexpected(
                json_error_to_backend(message, repeated->position->line, repeated->position->column));
        }
    }
    return RecordReader(*this, record_name);
}

// Like the overloads below that check a type, assigns `out` after the check has passed, so a
// failure leaves the caller's value alone.
Result<void> decode_json(const JsonNode& node, std::string& out) {
    if (!node.value().is_string()) return std::unexpected(node.type_error("a string"));
    out = node.value().get_ref<const std::string&>();
    return {};
}

Result<void> decode_json(const JsonNode& node, bool& out) {
    if (!node.value().is_boolean()) return std::unexpected(node.type_error("a boolean"));
    out = node.value().get<bool>();
    return {};
}

// Takes integers too. Those beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
Result<void> decode_json(const JsonNode& node, double& out) {
    if (!node.value().is_number()) return std::unexpected(node.type_error("a number"));
    out = node.value().get<double>();
    return {};
}

// Accepts any value. The copy has new addresses, so positions cannot be looked up for it.
Result<void> decode_json(const JsonNode& node, nlohmann::json& out) {
    out = node.value();
    return {};
}

Result<std::int64_t> decode_json_signed(const JsonNode& node, std::int64_t min, std::int64_t max,
                                        std::string_view expected) {
    const json& value = node.value();
    // Must be tested first: the library's is_number_integer is true for unsigned values as well.
    // The parser stores 7 as unsigned and -3 as signed, while 1.0 is a float and ends in the type
    // error.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // The sign of `max` is checked before the cast, which would turn a negative limit into a
        // huge one.
        if (max >= 0 && number <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= min && number <= max) return number;
    }
    return std::unexpected(node.type_error(expected));
}

Result<std::uint64_t> decode_json_unsigned(const JsonNode& node, std::uint64_t max,
                                           std::string_view expected) {
    const json& value = node.value();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= max) return number;
    } else if (value.is_number_integer()) {
        // The parser keeps "-0" signed.
        const auto number = value.get<std::int64_t>();
        // Checks the sign before casting: -5 is refused here, whereas cast first it would become a
        // number close to 2^64.
        if (number >= 0 && static_cast<std::uint64_t>(number) <= max)
            return static_cast<std::uint64_t>(number);
    }
    return std::unexpected(node.type_error(expected));
}

RecordReader::RecordReader(JsonNode node, std::string_view record_name)
    : node_(std::move(node)), record_name_(record_name) {}

bool RecordReader::has(std::string_view key) const {
    // For an array the key plays no part: the answer is whether an element is left for the next
    // `take`.
    if (positional()) return next_element_ < node_.value().size();
    return node_.value().contains(key);
}

// In an array, fields are matched by the order of the calls: for ["x", 5], taking "name" and then
// "count" gives "x" and 5. Reordering the calls in a decoder therefore changes what it reads from
// arrays, but not from objects.
std::optional<JsonNode> RecordReader::take(std::string_view key) {
    const json& value = node_.value();
    if (positional()) {
        if (next_element_ >= value.size()) {
            // Counts on past the end, so that the counter equals the number of fields asked for,
            // which `finish` reports as the maximum.
            ++next_element_;
            return std::nullopt;
        }
        JsonNode element = node_.element(next_element_++);
        // Name the element by its member in messages.
        return JsonNode(element.document(), element.value(), member_path(node_.path(), key),
                        element.position());
    }
    // Tested first because `member` requires the key to exist.
    if (!value.contains(key)) return std::nullopt;
    return node_.member(key);
}

// An absent field has no place of its own, so the error points at the record that lacks it.
BackendError RecordReader::missing(std::string_view key) const {
    return node_.error(fmt::format("missing field `{}`{}", key, in_path(node_.path())));
}

// To be called after the last `take`. Three elements with two fields taken fail with "invalid
// length 3" and "at most 2 elements"; a shorter array passes, as do unknown members of an object.
Result<void> RecordReader::finish() const {
    if (!positional() || node_.value().size() <= next_element_) return {};
    return std::unexpected(
        node_.error(fmt::format("invalid length {}{}, expected {} with at most {} elements",
                                node_.value().size(), in_path(node_.path()), record_name_, next_element_)));
}

namespace {

template <class Json>
Result<std::string> pretty(const Json& value) {
    try {
        // Indents by two spaces. Strings with invalid UTF-8 make the strict handler throw, which
        // is turned into an error result instead of altered text.
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::detail::exception& error) {
        return std::unexpected(json_error_to_backend(library_description(error)));
    }
}

}  // namespace

// This type writes members sorted by key; the ordered overload below writes them in the order they
// were inserted.
Result<std::string> to_pretty_json(const nlohmann::json& value) {
    return pretty(value);
}
Result<std::string> to_pretty_json(const nlohmann::ordered_json& value) {
    return pretty(value);
}

}  // namespace pellix::core
