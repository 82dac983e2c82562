/*
 * Loads and saves an instance's content.json and answers small questions about what it records:
 * where an item's file lies, which folder a kind belongs in, which worlds exist. A read checks the
 * file's kind, loads its text and hands it to parse_content_state; the record tables in state.h
 * then drive the decoding, and the same tables drive the way back to JSON. Nothing is kept between
 * calls, so a caller holds the State itself and a write replaces the recorded state as a whole.
 */
#include "content/state.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/error_codes.h"
#include "core/files.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;

namespace {

// The two-element [path, hash] arrays of a pack snapshot.
struct DecodePathHash : core::DecodeJson {
    using DecodeJson::operator();
    // Checks the shape before any element is read, so an array that is too long is refused just
    // like one that is too short: three elements give "invalid length 3". `out` may be half filled
    // when the second element fails.
    core::Result<void> operator()(const core::JsonNode& node, std::array<std::string, 2>& out) const {
        if (!node.value().is_array()) return std::unexpected(node.type_error("a sequence"));
        if (node.value().size() != out.size())
            return std::unexpected(
                node.error(fmt::format("invalid length {}{}, expected a tuple of size 2", node.value().size(),
                                       node.path().empty() ? std::string() : " for " + node.path())));
        for (std::size_t i = 0; i < out.size(); ++i)
            PELLIX_TRY(core::decode_json(node.element(i), out[i]));
        return {};
    }
};

// The members of the state that are records of their own are read through their tables.
using DecodeStateMember = core::DecodeThroughTables<DecodePathHash>;

std::string file_name_of(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    return std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
}

}  // namespace

// The first error ends the read and the partly filled State is dropped, so a caller gets a
// complete state or none.
core::Result<State> parse_content_state(std::string_view bytes) {
    const core::JsonDocument document = PELLIX_TRY(core::parse_json_strict(bytes));
    State state;
    PELLIX_TRY(core::read_record(document.root(), state, DecodeStateMember{}));
    return state;
}

core::Result<State> read_content_state(const fs::path& instance_folder) {
    const fs::path path = instance_folder / kStateFileName;
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    if (!info) {
        // Only a file that does not exist stands for an instance without content yet. Other
        // failures must reach the caller, because an empty state returned here could later be
        // written over the real records.
        if (info.error().kind == platform::IoKind::not_found) return State{};
        return std::unexpected(core::io_error_to_backend(info.error()));
    }
    if (info->kind != platform::EntryKind::regular) return State{};
    const std::string bytes = PELLIX_TRY(core::from_io(core::read_json_limited(path)));
    return parse_content_state(bytes);
}

core::Result<void> write_content_state(const fs::path& instance_folder, const State& state) {
    return core::write_json_pretty(instance_folder / kStateFileName, content_state_to_json(state));
}

// The members come out in the order of the RecordFields table, and ordered_json keeps that order;
// reordering a table therefore reorders the file and the replies.
nlohmann::ordered_json content_state_to_json(const State& state) {
    return core::fields_to_json<nlohmann::ordered_json>(state);
}

nlohmann::ordered_json content_item_to_json(const Item& item) {
    return core::fields_to_json<nlohmann::ordered_json>(item);
}

nlohmann::ordered_json archive_inspection_to_json(const ArchiveInspection& inspection) {
    return core::fields_to_json<nlohmann::ordered_json>(inspection);
}

core::Result<std::string> content_folder_for_kind(std::optional<core::ContentKind> kind,
                                                  const std::optional<std::string>& world) {
    if (!kind)
        return std::unexpected(core::BackendError(core::codes::kContentType, "Unsupported content type"));
    // A kind with a fixed folder returns here, so `world` is ignored for it and may be empty or
    // malformed. Only a data pack reaches the checks below.
    if (const auto fixed = fixed_content_folder(*kind)) return std::string(*fixed);
    if (!world || world->empty())
        return std::unexpected(core::BackendError(core::codes::kWorldRequired, "Select an existing world"));
    // The name has to stay a single path segment: "a/b" would otherwise give
    // "saves/a/b/datapacks", a folder inside another world.
    if (world->find_first_of("/\\") != std::string::npos)
        return std::unexpected(core::BackendError(core::codes::kUnsafePath, "Invalid world name"));
    return "saves/" + *world + "/datapacks";
}

std::size_t count_user_items(std::span<const Item> items) {
    return static_cast<std::size_t>(
        std::ranges::count_if(items, [](const Item& item) { return item.source != "pack"; }));
}

// Ids are compared exactly, so "Iris" would not match. One matching id is enough for a mod that
// declares several.
bool has_shader_loader(std::span<const Item> items) {
    constexpr std::array<std::string_view, 4> kShaderMods = {"iris", "oculus", "optifine", "canvas"};
    return std::ranges::any_of(items, [&](const Item& item) {
        return item.enabled && !item.missing && item.kind == core::ContentKind::mod &&
               std::ranges::any_of(item.mod_ids, [&](const std::string& id) {
                   return std::ranges::find(kShaderMods, id) != kShaderMods.end();
               });
    });
}

// The id folder keeps disabled files of the same name apart: a disabled item with id "7" and path
// "mods/a.jar" lies at ".pellix-content/disabled/7/a.jar". Its `path` still names the place it has
// while enabled.
std::string item_file_path(const Item& item) {
    if (item.enabled) return item.path;
    return fmt::format("{}/{}/{}", kDisabledFolder, item.id, file_name_of(item.path));
}

core::Result<nlohmann::json> list_worlds(const fs::path& instance_folder) {
    nlohmann::json out = nlohmann::json::array();
    const fs::path saves = PELLIX_TRY(core::validate_relative_path(instance_folder, "saves"));
    const auto folder = platform::open_folder_path(saves, platform::FollowLinks::no);
    if (!folder) return out;
    const auto entries = platform::list_folder_kinds(*folder);
    if (!entries) return out;
    for (const platform::ListedEntry& entry : *entries) {
        if (entry.kind != platform::EntryKind::folder) continue;
        const fs::path world =
            PELLIX_TRY(core::validate_relative_path(instance_folder, "saves/" + entry.name));
        // Links are followed here, unlike for `saves` itself, so a world whose level.dat is a link
        // to a file is listed, with the time of the link's target.
        const auto level = platform::path_info(world / "level.dat", platform::FollowLinks::yes);
        if (!level || level->kind == platform::EntryKind::folder) continue;
        nlohmann::json modified = nullptr;
        if (level->modified_seconds >= 0) modified = level->modified_seconds;
        out.push_back({{"name", entry.name}, {"modified", modified}});
    }
    return out;
}

}  // namespace pellix::content
