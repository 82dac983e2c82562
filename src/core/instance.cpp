/*
 * Converts Instance records to and from JSON, driven by the RecordFields tables. Parsing goes from
 * text to a document to read_instance, which fills a defaulted record; the pretty, compact and
 * saved forms all start from instance_to_json.
 */
#include "core/instance.h"

#include "core/files.h"

namespace pellix::core {

namespace {

// The members of an instance that are records of their own, read through their tables.
struct DecodeInstanceMember {
    Result<void> operator()(const JsonNode& node, LastServer& out) const { return read_record(node, out); }
    Result<void> operator()(const JsonNode& node, BackendErrorData& out) const {
        return read_record(node, out);
    }
    Result<void> operator()(const JsonNode& node, Overrides& out) const { return read_record(node, out); }
    // Takes the remaining member types; for the three records above, overload resolution prefers
    // the non-template functions.
    template <class T>
    Result<void> operator()(const JsonNode& node, T& out) const {
        return decode_json(node, out);
    }
};

}  // namespace

Instance instance_defaults(const WallClock& clock) {
    Instance record;
    record.installed = unix_time_or_zero(clock);
    return record;
}

Result<Instance> read_instance(const JsonNode& node, const WallClock& clock, InstanceReadInfo* info) {
    auto record = PELLIX_TRY(node.record(RecordFields<Instance>::name));
    // Starting from the defaults lets a member missing from the text keep its default, with
    // `installed` set to the clock's time.
    Instance out = instance_defaults(clock);
    const auto present = PELLIX_TRY(read_fields(record, out, DecodeInstanceMember{}));
    PELLIX_TRY(record.finish());
    // Looked up in the field table at compile time, so it follows the field if the table is
    // reordered; it is 14 at present.
    constexpr std::size_t installed = *field_index<Instance>("installed");
    // Reached only when the whole read succeeded; after a failure the caller's info is unchanged.
    if (info) info->installed_given = present[installed];
    return out;
}

Result<Instance> parse_instance(std::string_view bytes, const WallClock& clock, InstanceReadInfo* info) {
    const JsonDocument document = PELLIX_TRY(parse_json_strict(bytes));
    return read_instance(document.root(), clock, info);
}

nlohmann::ordered_json instance_to_json(const Instance& record) {
    return fields_to_json<nlohmann::ordered_json>(record);
}

Result<std::string> serialize_instance(const Instance& record) {
    return to_pretty_json(instance_to_json(record));
}

Result<std::string> serialize_instance_compact(const Instance& record) {
    try {
        // An indent of -1 puts everything on one line, false leaves non-ASCII characters
        // unescaped, and strict makes invalid UTF-8 throw, which the handler below turns into an
        // error.
        return instance_to_json(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(json_error_to_backend(error.what()));
    }
}

nlohmann::json instances_to_json(const std::vector<Instance>& records) {
    // Made an array explicitly, so an empty list gives [] and not null.
    nlohmann::json out = nlohmann::json::array();
    for (const Instance& record : records)
        out.push_back(fields_to_json<nlohmann::json>(record));
    return out;
}

Result<void> save_instance_file(const std::filesystem::path& path, const Instance& record) {
    // Serialised before the file is touched, so a record that cannot be encoded leaves the old
    // file as it was.
    const std::string bytes = PELLIX_TRY(serialize_instance(record));
    return from_io(write_file_atomic(path, bytes));
}

}  // namespace pellix::core
