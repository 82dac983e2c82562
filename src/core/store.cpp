/*
 * Moves the persistent record between settings.json and memory. Loading parses the file with a
 * separate reader for each nested record type, prunes the activity feed and fixes the schema
 * number. Saving keeps the state locked from serializing until the write has ended.
 */
#include "core/store.h"

#include <algorithm>
#include <system_error>

#include "core/backend.h"
#include "core/files.h"

namespace pellix::core {

namespace {

// The members of the store that are records of their own, each read by its own reader.
struct DecodeStoreMember {
    // Held by reference, so the clock must outlive the decoder.
    const WallClock& clock;

    Result<void> operator()(const JsonNode& node, Instance& out) const {
        out = PELLIX_TRY(read_instance(node, clock));
        return {};
    }
    Result<void> operator()(const JsonNode& node, Settings& out) const {
        out = PELLIX_TRY(read_settings(node));
        return {};
    }
    Result<void> operator()(const JsonNode& node, Account& out) const {
        out = PELLIX_TRY(read_account_record(node));
        return {};
    }
    Result<void> operator()(const JsonNode& node, Activity& out) const {
        out = PELLIX_TRY(read_activity_record(node));
        return {};
    }
    // Takes the members whose type has no overload above; a non-template overload wins when both
    // match equally well.
    template <class T>
    Result<void> operator()(const JsonNode& node, T& out) const {
        return decode_json(node, out);
    }
};

}  // namespace

Result<Store> parse_store(std::string_view text, const WallClock& clock) {
    // Repeated keys are kept here so that `trusted_java` may repeat a path; every record reader
    // still refuses a repeated member of its own object.
    JsonParseOptions options;
    options.duplicates = DuplicateKeys::keep_last;
    const JsonDocument document = PELLIX_TRY(parse_json_strict(text, options));
    Store out;
    PELLIX_TRY(read_record(document.root(), out, DecodeStoreMember{clock}));
    return out;
}

void prune_activity(std::vector<Activity>& activity, std::int64_t now_unix_seconds) {
    const std::int64_t cutoff_signed = now_unix_seconds - kActivityMaxAgeSeconds;
    // A negative cutoff is clamped to 0, because as an unsigned number it would be huge and drop
    // the whole feed. With now = 2,592,100 the cutoff is 100, and an entry stamped exactly 100 is
    // not too old.
    const std::uint64_t cutoff = cutoff_signed < 0 ? 0 : static_cast<std::uint64_t>(cutoff_signed);
    std::erase_if(activity, [cutoff](const Activity& entry) {
        return entry.kind == "ready" || entry.timestamp < cutoff;
    });
    // The feed runs oldest first, so the surplus is cut from the front: 305 entries lose the first
    // 5.
    if (activity.size() > kActivityLimit)
        activity.erase(activity.begin(),
                       activity.begin() + static_cast<std::ptrdiff_t>(activity.size() - kActivityLimit));
}

Result<Store> load_store(const std::filesystem::path& data_dir, const WallClock& clock) {
    const std::filesystem::path path = data_dir / kSettingsFileName;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return Store{};

    const std::string bytes = PELLIX_TRY(read_json_limited(path));
    Store store = PELLIX_TRY(parse_store(bytes, clock));
    prune_activity(store.activity, clock.unix_seconds());
    store.schema = 1;
    return store;
}

Result<std::string> serialize_store(const Store& store) {
    return to_pretty_json(fields_to_json<nlohmann::ordered_json>(store));
}

Result<void> write_store_json(const std::filesystem::path& path, const Store& store) {
    const std::string bytes = PELLIX_TRY(serialize_store(store));
    return from_io(write_file_atomic(path, bytes));
}

Result<void> save_store(Backend& backend) {
    // The guard lives until the function returns, so the record cannot change during the write.
    auto state = backend.state.lock();
    return write_store_json(backend.data_dir / kSettingsFileName, *state);
}

}  // namespace pellix::core
