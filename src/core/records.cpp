/*
 * Turns JSON nodes into Account and Activity values and back, with each record's field table
 * driving both directions. Reading opens the node as a record, checks the length of a positional
 * array, fills the fields, then calls finish(); the first failure ends it.
 */
#include "core/records.h"

#include <fmt/format.h>

#include "core/uuid.h"

namespace pellix::core {

namespace {

// The positional form must hold every member of these records.
template <TabledRecord Record>
Result<void> require_full_length(const RecordReader& record) {
    constexpr std::size_t count = field_count<Record>;
    const std::string_view name = RecordFields<Record>::name;
    // An object passes whatever it lacks, and so does an overlong array. Four elements for an
    // Activity give "invalid length 4, expected struct Activity with 5 elements", with the node's
    // path after the 4 if it has one.
    if (!record.positional() || record.node().value().size() >= count) return {};
    return std::unexpected(record.node().error(fmt::format(
        "invalid length {}{}, expected {} with {} elements", record.node().value().size(),
        record.node().path().empty() ? std::string() : " for " + record.node().path(), name, count)));
}

// Keeps the array's order; the first element that fails returns its error and drops those already
// read.
template <class T, class ReadOne>
Result<std::vector<T>> read_list(const JsonNode& node, ReadOne read_one) {
    if (!node.value().is_array()) return std::unexpected(node.type_error("a sequence"));
    std::vector<T> out;
    out.reserve(node.value().size());
    for (std::size_t i = 0; i < node.value().size(); ++i)
        out.push_back(PELLIX_TRY(read_one(node.element(i))));
    return out;
}

}  // namespace

Result<Account> read_account_record(const JsonNode& node) {
    auto record = PELLIX_TRY(node.record(RecordFields<Account>::name));
    PELLIX_TRY(require_full_length<Account>(record));
    Account out;
    PELLIX_TRY(read_fields(record, out));
    PELLIX_TRY(record.finish());
    return out;
}

Result<Activity> read_activity_record(const JsonNode& node) {
    auto record = PELLIX_TRY(node.record(RecordFields<Activity>::name));
    PELLIX_TRY(require_full_length<Activity>(record));
    Activity out;
    const auto present = PELLIX_TRY(read_fields(record, out));
    PELLIX_TRY(record.finish());
    // Dereferenced at compile time, so a table without an `id` key does not build.
    constexpr std::size_t id = *field_index<Activity>("id");
    // Presence decides, not content: an `id` written as empty text stays empty.
    if (!present[id]) out.id = new_uuid_v4();
    return out;
}

Result<std::vector<Activity>> read_activity(const JsonNode& node) {
    return read_list<Activity>(node, read_activity_record);
}

nlohmann::ordered_json account_to_json(const Account& account) {
    return fields_to_json<nlohmann::ordered_json>(account);
}

nlohmann::ordered_json activity_to_json(const Activity& activity) {
    return fields_to_json<nlohmann::ordered_json>(activity);
}

}  // namespace pellix::core
