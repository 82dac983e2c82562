#pragma once

// The content state of an instance: the files it tracks in its mods, shader pack, resource pack and
// data pack folders, the change history and the restore points, kept in the instance's content.json.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/content_kind.h"
#include "core/error.h"
#include "core/json.h"
#include "core/record_fields.h"

namespace pellix::content {

// One tracked content file.
struct Item {
    std::uint64_t installed = 0;  // seconds since 1970
    std::string provider;         // "modrinth", "curseforge", "local", …
    std::string id;               // version-4 UUID
    std::string name;
    std::string version;
    // As content.json names it; a name that is no kind is kept and written back as it was.
    core::Named<core::ContentKind> kind;
    std::string path;  // relative to the instance folder, "/" separated
    bool enabled = true;
    std::string source;  // "pack", "local" or the provider's name
    std::string hash;    // lower-case hexadecimal SHA-512 of the file
    std::uint64_t size = 0;
    std::optional<std::string> project;
    std::optional<std::string> provider_version;
    std::optional<std::string> icon;
    std::optional<std::string> loader;
    std::vector<std::string> mod_ids;
    std::string compatibility;
    bool missing = false;
    bool pellix_managed = false;
    std::optional<std::string> update;
    std::vector<std::string> dependencies;  // project ids of required dependencies

    bool operator==(const Item&) const = default;
};

// One entry of the change history.
struct Change {
    std::uint64_t timestamp = 0;
    std::string action;
    std::vector<std::string> names;
    std::vector<std::string> ids;

    bool operator==(const Change&) const = default;
};

// The pack part of a restore point: the pack version it held and the stored copies of its files.
struct PackSnapshot {
    std::optional<std::string> version_id;
    std::string version_name;
    std::optional<std::string> loader_version;
    // Pack metadata file name → SHA-512 of its stored copy; none when the file was absent.
    std::map<std::string, std::optional<std::string>> metadata;
    // [relative path, SHA-512] of each file the pack added.
    std::vector<std::array<std::string, 2>> additions;

    bool operator==(const PackSnapshot&) const = default;
};

// One restore point, taken before a content change.
struct Snapshot {
    std::optional<PackSnapshot> pack;
    std::string id;
    std::uint64_t timestamp = 0;
    std::string action;
    std::vector<Item> items;
    std::vector<std::string> suppressed_pack_paths;

    bool operator==(const Snapshot&) const = default;
};

struct State {
    std::vector<Item> items;
    std::vector<Change> history;      // newest last, at most kHistoryLimit
    std::vector<Snapshot> snapshots;  // newest last
    // Pack files the user disabled, replaced or removed; pack verification leaves them out.
    std::vector<std::string> suppressed_pack_paths;

    bool operator==(const State&) const = default;
};

inline constexpr std::size_t kHistoryLimit = 50;

// One compatibility finding about content.
struct CompatibilityIssue {
    std::string reason;
    std::string name;      // the content being added
    std::string required;  // what it needs
    std::string actual;    // what the instance has
    std::string dependency;
    std::string other;

    bool operator==(const CompatibilityIssue&) const = default;
};

// What inspecting one JAR or ZIP found.
struct ArchiveInspection {
    std::string name;
    std::string version;
    core::ContentKind kind = core::ContentKind::mod;
    std::optional<std::string> loader;
    std::optional<std::string> minecraft;
    std::string compatibility;  // "possible" or "incompatible"
    std::vector<std::string> mod_ids;
    std::string file;  // the inspected path
    std::optional<CompatibilityIssue> issue;
    // Declared dependencies: mod id → version requirement (empty when any version does). Not
    // part of the JSON form.
    std::vector<std::pair<std::string, std::string>> dependencies;
    std::optional<std::string> icon;  // path of the icon inside the archive
    // The archive carries nested mod jars (jar-in-jar), which may provide some of its dependencies.
    bool bundles_jars = false;

    bool operator==(const ArchiveInspection&) const = default;
};

}  // namespace pellix::content

namespace pellix::core {

template <>
struct RecordFields<content::Item> {
    using Item = content::Item;
    static constexpr std::string_view name = "struct Item";
    static constexpr auto fields = std::tuple{
        field("installed", &Item::installed),
        field("provider", &Item::provider),
        field("id", &Item::id, Missing::refused),
        field("name", &Item::name),
        field("version", &Item::version),
        field("kind", &Item::kind, Missing::refused),
        field("path", &Item::path, Missing::refused),
        field("enabled", &Item::enabled),
        field("source", &Item::source),
        field("hash", &Item::hash),
        field("size", &Item::size),
        field("project", &Item::project),
        field("provider_version", &Item::provider_version),
        field("icon", &Item::icon),
        field("loader", &Item::loader),
        field("mod_ids", &Item::mod_ids),
        field("compatibility", &Item::compatibility),
        field("missing", &Item::missing),
        field("pellix_managed", &Item::pellix_managed),
        field("update", &Item::update),
        field("dependencies", &Item::dependencies),
    };
};

template <>
struct RecordFields<content::Change> {
    using Change = content::Change;
    static constexpr std::string_view name = "struct Change";
    static constexpr auto fields = std::tuple{
        field("timestamp", &Change::timestamp),
        field("action", &Change::action, Missing::refused),
        field("names", &Change::names),
        field("ids", &Change::ids),
    };
};

template <>
struct RecordFields<content::PackSnapshot> {
    using PackSnapshot = content::PackSnapshot;
    static constexpr std::string_view name = "struct PackSnapshot";
    static constexpr auto fields = std::tuple{
        field("version_id", &PackSnapshot::version_id),
        field("version_name", &PackSnapshot::version_name),
        field("loader_version", &PackSnapshot::loader_version),
        field("metadata", &PackSnapshot::metadata),
        field("additions", &PackSnapshot::additions),
    };
};

template <>
struct RecordFields<content::Snapshot> {
    using Snapshot = content::Snapshot;
    static constexpr std::string_view name = "struct Snapshot";
    static constexpr auto fields = std::tuple{
        field("pack", &Snapshot::pack),
        field("id", &Snapshot::id, Missing::refused),
        field("timestamp", &Snapshot::timestamp),
        field("action", &Snapshot::action),
        field("items", &Snapshot::items),
        field("suppressed_pack_paths", &Snapshot::suppressed_pack_paths),
    };
};

template <>
struct RecordFields<content::State> {
    using State = content::State;
    static constexpr std::string_view name = "struct State";
    static constexpr auto fields = std::tuple{
        field("items", &State::items),
        field("history", &State::history),
        field("snapshots", &State::snapshots),
        field("suppressed_pack_paths", &State::suppressed_pack_paths),
    };
};

template <>
struct RecordFields<content::CompatibilityIssue> {
    using CompatibilityIssue = content::CompatibilityIssue;
    static constexpr std::string_view name = "struct CompatibilityIssue";
    static constexpr auto fields = std::tuple{
        field("reason", &CompatibilityIssue::reason),         field("name", &CompatibilityIssue::name),
        field("required", &CompatibilityIssue::required),     field("actual", &CompatibilityIssue::actual),
        field("dependency", &CompatibilityIssue::dependency), field("other", &CompatibilityIssue::other),
    };
};

// The JSON form: the declared dependencies, the icon and the nested jars are not part of it.
template <>
struct RecordFields<content::ArchiveInspection> {
    using ArchiveInspection = content::ArchiveInspection;
    static constexpr std::string_view name = "struct ArchiveInspection";
    static constexpr auto fields = std::tuple{
        field("name", &ArchiveInspection::name),
        field("version", &ArchiveInspection::version),
        field("kind", &ArchiveInspection::kind),
        field("loader", &ArchiveInspection::loader),
        field("minecraft", &ArchiveInspection::minecraft),
        field("compatibility", &ArchiveInspection::compatibility),
        field("mod_ids", &ArchiveInspection::mod_ids),
        field("file", &ArchiveInspection::file),
        field("issue", &ArchiveInspection::issue),
    };
};

}  // namespace pellix::core

namespace pellix::content {

// The content state file of an instance folder.
inline constexpr std::string_view kStateFileName = "content.json";

// The state of the folder's content.json. A missing content.json, or one that is not a regular file,
// is an empty state (a link is never followed). A damaged one fails with its read or JSON error and
// is left as it is, so the items it records are never dropped by a later write.
core::Result<State> read_content_state(const std::filesystem::path& instance_folder);
// The state as one JSON text, as read_content_state reads it.
core::Result<State> parse_content_state(std::string_view bytes);
// Writes content.json as pretty JSON (two-space indentation) through the atomic writer.
core::Result<void> write_content_state(const std::filesystem::path& instance_folder, const State& state);

// The JSON forms, every member in its fixed order; the state's is the reply of the content commands.
nlohmann::ordered_json content_state_to_json(const State& state);
nlohmann::ordered_json content_item_to_json(const Item& item);
nlohmann::ordered_json archive_inspection_to_json(const ArchiveInspection& inspection);

// The one folder of the kinds every instance keeps in one place: "mods", "shaderpacks" or
// "resourcepacks"; none for a data pack, which lives in each world.
constexpr std::optional<std::string_view> fixed_content_folder(core::ContentKind kind) {
    switch (kind) {
        case core::ContentKind::mod:
            return "mods";
        case core::ContentKind::shader:
            return "shaderpacks";
        case core::ContentKind::resourcepack:
            return "resourcepacks";
        case core::ContentKind::datapack:
            return std::nullopt;
    }
    return std::nullopt;
}

// The folder of a content kind inside an instance: "mods", "shaderpacks", "resourcepacks" or
// "saves/<world>/datapacks"; none (a name that is no content kind) is "content_type". Touches no
// file.
core::Result<std::string> content_folder_for_kind(std::optional<core::ContentKind> kind,
                                                  const std::optional<std::string>& world);

// The items that did not come with the installed pack (whose source is not "pack").
std::size_t count_user_items(std::span<const Item> items);

// An enabled, present mod of `items` provides a shader loader (mod id iris, oculus, optifine or
// canvas).
bool has_shader_loader(std::span<const Item> items);

// Where a disabled item's file is kept, relative to the instance folder.
inline constexpr std::string_view kDisabledFolder = ".pellix-content/disabled";

// The relative path of the item's file: its `path` while enabled, else
// ".pellix-content/disabled/<id>/<file name of path>".
std::string item_file_path(const Item& item);

// The instance's worlds: {name, modified} for each direct sub-folder of `saves` that is not a link
// and holds a level.dat that is not a folder, in listing order. `modified` is the Unix seconds of
// level.dat's last change, null before 1970. A missing or unlistable `saves` gives an empty array;
// an unreadable entry is skipped; a name that fails the relative-path check fails the listing.
core::Result<nlohmann::json> list_worlds(const std::filesystem::path& instance_folder);

}  // namespace pellix::content
