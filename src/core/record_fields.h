#pragma once

// One table per fixed-order record: its fields in their written order, each with its key, its member
// and what a missing member means. The record's reader and its writer both walk the table, so a
// member is named in one place:
//
//     template <>
//     struct RecordFields<Window> {
//         static constexpr std::string_view name = "struct Window";
//         static constexpr auto fields = std::tuple{
//             field("title", &Window::title),                     // missing: keeps the default
//             field("width", &Window::width, Missing::refused),   // missing: "missing field `width`"
//         };
//     };
//
// A field is written as its JSON value: an optional as null or its value (or no key at all, for a
// field given Absent::left_out), a vector as an array, a map from text as an object, a record that
// has a table of its own as the object of its fields, and a named enumeration (core/named_enum.h),
// bare or as a Named, as its name.

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/error.h"
#include "core/json.h"

namespace pellix::core {

// What reading a record does when one of its members is not there.
enum class Missing {
    keeps_default,  // the record's default stays
    refused,        // "missing field `<key>`"
};

// What writing a record does with an optional member that holds no value.
enum class Absent {
    written_null,  // the key with null
    left_out,      // no key
};

template <class Record, class T>
struct Field {
    std::string_view name;
    T Record::*member;
    Missing missing = Missing::keeps_default;
    Absent absent = Absent::written_null;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view name, T Record::*member,
                                 Missing missing = Missing::keeps_default,
                                 Absent absent = Absent::written_null) {
    return {name, member, missing, absent};
}

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view name, T Record::*member, Absent absent) {
    static_assert(json_detail::is_optional<T>, "only an optional member can be left out");
    return {name, member, Missing::keeps_default, absent};
}

// Specialised beside each record that has a table: `name` names the record in messages ("struct
// Settings"), `fields` holds its Field entries in written order.
template <class Record>
struct RecordFields;

template <class T>
concept TabledRecord = requires {
    RecordFields<T>::name;
    RecordFields<T>::fields;
};

template <TabledRecord Record>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<Record>::fields)>>;

// The keys of the table in written order.
template <TabledRecord Record>
constexpr std::array<std::string_view, field_count<Record>> field_names() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                      RecordFields<Record>::fields);
}

// The position of a key in the written order; empty for a key that is not a field.
template <TabledRecord Record>
constexpr std::optional<std::size_t> field_index(std::string_view key) {
    constexpr auto names = field_names<Record>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == key) return i;
    return std::nullopt;
}

template <TabledRecord Record>
constexpr bool field_names_are_unique() {
    constexpr auto names = field_names<Record>();
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j]) return false;
    return true;
}

// Which fields a read found in the text, by their position in the table.
template <TabledRecord Record>
using FieldsPresent = std::bitset<field_count<Record>>;

// Reads every field of the table, in its order, into `out`; `decode` decodes the innermost values
// as decode_json_field describes. Stops at the first failure.
template <TabledRecord Record, class Decode = DecodeJson>
Result<FieldsPresent<Record>> read_fields(RecordReader& record, Record& out, const Decode& decode = {}) {
    static_assert(field_names_are_unique<Record>(), "a key is given to two fields");
    FieldsPresent<Record> present;
    std::optional<BackendError> failure;
    std::size_t index = 0;
    const auto read_one = [&](const auto& f) {
        present[index++] = record.has(f.name);
        auto read = f.missing == Missing::refused ? record.require(f.name, out.*f.member, decode)
                                                  : record.read(f.name, out.*f.member, decode);
        if (!read) failure = std::move(read).error();
        return read.has_value();
    };
    std::apply([&](const auto&... f) { (void)(read_one(f) && ...); }, RecordFields<Record>::fields);
    if (failure) return std::unexpected(std::move(*failure));
    return present;
}

// Reads a record that needs nothing beyond its table: the node as the record, every field, and in the
// positional form no element after the last field.
template <TabledRecord Record, class Decode = DecodeJson>
Result<void> read_record(const JsonNode& node, Record& out, const Decode& decode = {}) {
    auto record = PELLIX_TRY(node.record(RecordFields<Record>::name));
    PELLIX_TRY(read_fields(record, out, decode));
    return record.finish();
}

// A decoder that reads every member with a table of its own through that table, at any depth, and
// hands every other innermost value to `Base`.
template <class Base = DecodeJson>
struct DecodeThroughTables : Base {
    template <class T>
    Result<void> operator()(const JsonNode& node, T& out) const {
        if constexpr (TabledRecord<T>) {
            return read_record(node, out, *this);
        } else {
            return Base::operator()(node, out);
        }
    }
};

template <class Json, TabledRecord Record>
Json fields_to_json(const Record& record);

// The JSON value of one field.
template <class Json, class T>
Json field_to_json(const T& value) {
    if constexpr (json_detail::is_optional<T>) {
        return value ? field_to_json<Json>(*value) : Json(nullptr);
    } else if constexpr (json_detail::is_vector<T>) {
        Json out = Json::array();
        for (const auto& item : value)
            out.push_back(field_to_json<Json>(item));
        return out;
    } else if constexpr (json_detail::is_string_map<T>) {
        Json out = Json::object();
        for (const auto& [key, item] : value)
            out[key] = field_to_json<Json>(item);
        return out;
    } else if constexpr (TabledRecord<T>) {
        return fields_to_json<Json>(value);
    } else if constexpr (NamedEnum<T>) {
        return Json(std::string(enum_name(value)));
    } else if constexpr (is_named<T>) {
        return Json(std::string(value.name()));
    } else {
        return Json(value);
    }
}

// Every field of the table in its order (the order `Json` keeps them in, for nlohmann::json sorted).
template <class Json, TabledRecord Record>
Json fields_to_json(const Record& record) {
    Json out = Json::object();
    const auto write_one = [&](const auto& f) {
        const auto& value = record.*f.member;
        if constexpr (json_detail::is_optional<std::remove_cvref_t<decltype(value)>>)
            if (!value && f.absent == Absent::left_out) return;
        out[std::string(f.name)] = field_to_json<Json>(value);
    };
    std::apply([&](const auto&... f) { (write_one(f), ...); }, RecordFields<Record>::fields);
    return out;
}

// The record as compact JSON text, fields in the table's order; text that is not valid UTF-8 comes
// out with replacement characters.
template <TabledRecord Record>
std::string fields_to_json_text(const Record& record) {
    return fields_to_json<nlohmann::ordered_json>(record).dump(
        -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pellix::core
