/*
 * Identifies a mod, shader or pack archive from a handful of metadata files inside it. One pass
 * over the entries fills a Listing with those files' bytes and a few flags about the folders seen.
 * The public reader then picks the first format with usable bytes, lets that format's parser fill
 * an ArchiveInspection, and adds the fields common to them all. Parsers work on the bytes in
 * memory and do not return to the archive, so whatever one needs must be collected during the
 * listing pass.
 */
#include "content/archive_metadata.h"

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/ascii.h"
#include "core/error_codes.h"
#include "core/files.h"
#include "core/json.h"
#include "core/json_members.h"
#include "platform/fs.h"

namespace pellix::content {

namespace fs = std::filesystem;
using core::json_text_or_empty;
using nlohmann::json;

namespace {

// Serves both as the block size given to libarchive and as the size of the buffer that entry data
// is read into.
constexpr std::size_t kReadBlock = 64 * 1024;

core::BackendError archive_failure(std::string_view message) {
    return core::BackendError(core::codes::kContentArchive, message);
}

// Lets unique_ptr release the reader on every return path of list_archive. The file descriptor is
// not its concern: that stays with the caller's UniqueFd.
struct ReaderFree {
    void operator()(struct archive* reader) const { archive_read_free(reader); }
};

// The metadata files the inspection looks for, by exact entry name.
constexpr std::string_view kMetadataNames[] = {
    "fabric.mod.json",      "quilt.mod.json", "META-INF/mods.toml", "META-INF/neoforge.mods.toml",
    "META-INF/MANIFEST.MF", "mcmod.info",     "pack.mcmeta",
};

// Result of the single pass over an archive. The flags are set from entry names alone, so they
// need no data read, and `files` holds at most one copy of each metadata name.
struct Listing {
    std::map<std::string, std::string, std::less<>> files;  // metadata name → bytes
    bool has_shaders = false;
    bool has_data = false;
    bool has_assets = false;
    bool bundles_jars = false;
};

bool is_metadata_name(std::string_view name) {
    for (std::string_view wanted : kMetadataNames)
        if (name == wanted) return true;
    return false;
}

// Reads the current entry into memory within kMetadataEntryLimit. The declared size gives an early
// refusal, but it can be absent or untrue, so the bytes that really arrive are counted as well.
// Exactly 1 MiB is accepted and one byte more is refused; the buffer can pass the limit by at most
// one 64 KiB chunk before the loop stops.
core::Result<std::string> read_entry(struct archive* reader, struct archive_entry* entry) {
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > kMetadataEntryLimit)
        return std::unexpected(archive_failure("Archive metadata is too large"));
    std::string bytes;
    std::string chunk(kReadBlock, '\0');
    for (;;) {
        const la_ssize_t count = archive_read_data(reader, chunk.data(), chunk.size());
        if (count < 0) return std::unexpected(archive_failure("Invalid archive"));
        if (count == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(count));
        if (bytes.size() > kMetadataEntryLimit)
            return std::unexpected(archive_failure("Archive metadata is too large"));
    }
    return bytes;
}

// The folder must match in exact case but the extension may be in any: "META-INF/jars/Lib.JAR"
// counts, "meta-inf/jars/lib.jar" does not.
bool is_bundled_jar(std::string_view name) {
    return (name.starts_with("META-INF/jars/") || name.starts_with("META-INF/jarjar/")) &&
           core::ascii_lower(name).ends_with(".jar");
}

// Lists an open regular file's entries and reads its metadata files. The file's position is not
// relied on: the reader seeks to the central directory itself.
core::Result<Listing> list_archive(const platform::UniqueFd& file) {
    // Checks the open handle itself, because the path overload looked at the name before opening
    // and the file there may have been replaced since. A file of exactly 512 MiB is already
    // refused.
    const auto opened = platform::stat_file(file);
    if (!opened || opened->kind != platform::EntryKind::regular || opened->size >= kArchiveSizeLimit)
        return std::unexpected(archive_failure("Select a regular JAR or ZIP smaller than 512 MB"));

    std::unique_ptr<struct archive, ReaderFree> reader(archive_read_new());
    if (!reader) return std::unexpected(archive_failure("Invalid archive"));
    // Names and sizes from the central directory, as the archive tools read them.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_fd(reader.get(), file.get(), kReadBlock) != ARCHIVE_OK)
        return std::unexpected(archive_failure("Invalid archive"));

    Listing listing;
    std::uint64_t entries = 0;
    struct archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // A warning from libarchive still leaves a usable entry header, so only the more serious
        // results end the listing.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return std::unexpected(archive_failure("Invalid archive"));
        // Counts every header, including entries that are skipped below, so the loop stays
        // bounded. Entry 100,000 is accepted and entry 100,001 is refused.
        if (++entries > kArchiveEntryLimit)
            return std::unexpected(archive_failure("Archive has too many entries"));
        const char* raw = archive_entry_pathname(entry);
        if (!raw) continue;
        std::string_view name(raw);
        // Drops leading slashes so that "/assets/x" and "assets/x" are recognised alike. The
        // shortened name is only compared and used as a key, not as a path on disk.
        while (name.starts_with('/'))
            name.remove_prefix(1);
        if (name.starts_with("shaders/")) listing.has_shaders = true;
        if (name.starts_with("data/")) listing.has_data = true;
        if (name.starts_with("assets/")) listing.has_assets = true;
        if (is_bundled_jar(name)) listing.bundles_jars = true;
        // The first readable entry of a given name wins and later duplicates are not read. The
        // flags above are set before this test, since folder and content entries do not carry
        // metadata names.
        if (!is_metadata_name(name) || listing.files.contains(name)) continue;
        // A folder, a link or an encrypted entry under a metadata name is treated as absent, so
        // the reader can still settle on another format.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_is_encrypted(entry)) continue;
        listing.files.emplace(std::string(name), PELLIX_TRY(read_entry(reader.get(), entry)));
    }
    return listing;
}

// Metadata JSON as published mods write it: a byte-order mark is dropped and raw control
// characters inside strings (line breaks, tabs) are taken as their escapes. Anything else the
// strict reader refuses stays refused.
core::Result<json> parse_lenient_json(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::string text;
    text.reserve(bytes.size());
    bool in_string = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (in_string) {
            // The byte after a backslash is copied without being interpreted. Otherwise the quote
            // in \" would seem to end the string, and every later in-or-out decision would be
            // reversed.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                // The cast to unsigned matters: where char is signed, bytes of multi-byte UTF-8
                // characters are negative and would pass for control characters.
                in_string = false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                text += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                continue;
            }
        } else if (c == '"') {
            in_string = true;
        }
        text += c;
    }
    core::JsonParseOptions options;
    // A repeated key does not cause a refusal here; its last value counts.
    options.duplicates = core::DuplicateKeys::keep_last;
    options.record_positions = false;
    auto document = core::parse_json_strict(text, options);
    if (!document)
        return std::unexpected(
            archive_failure(fmt::format("Invalid mod metadata: {}", document.error().message)));
    return std::move(*document).take_value();
}

// A version requirement as text: a string as it is, an array of strings joined with " || ".
std::string requirement_text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_array()) return {};
    std::string out;
    for (const json& part : value) {
        if (!part.is_string()) continue;
        if (!out.empty()) out += " || ";
        out += part.get<std::string>();
    }
    return out;
}

// Detects template text that was not filled in when the archive was built, such as
// "${file.jarVersion}", so callers do not show it as a real value.
bool is_placeholder(std::string_view text) {
    return text.find("${") != std::string_view::npos;
}

// The Implementation-Version of a JAR manifest, where Forge mods take `${file.jarVersion}` from.
std::string manifest_version(const Listing& listing) {
    const auto it = listing.files.find("META-INF/MANIFEST.MF");
    if (it == listing.files.end()) return {};
    std::istringstream lines(it->second);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        constexpr std::string_view key = "Implementation-Version:";
        if (line.starts_with(key)) {
            std::string value = line.substr(key.size());
            const auto first = value.find_first_not_of(' ');
            return first == std::string::npos ? std::string() : value.substr(first);
        }
    }
    return {};
}

// Records a dependency, and for the id "minecraft" also fills the game version. An empty
// requirement leaves `out.minecraft` as it was, and of several non-empty ones the last stays. The
// copy into `out.minecraft` must come before the line that moves `requirement` away.
void add_dependency(ArchiveInspection& out, std::string id, std::string requirement) {
    if (id.empty()) return;
    if (id == "minecraft" && !requirement.empty()) out.minecraft = requirement;
    out.dependencies.emplace_back(std::move(id), std::move(requirement));
}

// Puts the mod's own id first in `mod_ids`, followed by the names it provides, so one JAR can
// answer to several ids. A missing name falls back to the id. `depends` maps each id to its
// requirement, and an icon is taken only when it is a plain string.
core::Result<ArchiveInspection> read_fabric(const std::string& bytes) {
    const json root = PELLIX_TRY(parse_lenient_json(bytes));
    if (!root.is_object()) return std::unexpected(archive_failure("Invalid fabric.mod.json"));
    ArchiveInspection out;
    out.kind = core::ContentKind::mod;
    out.loader = "fabric";
    const std::string id = json_text_or_empty(root, "id");
    if (!id.empty()) out.mod_ids.push_back(id);
    if (const auto provides = root.find("provides"); provides != root.end() && provides->is_array())
        for (const json& other : *provides)
            if (other.is_string()) out.mod_ids.push_back(other.get<std::string>());
    out.name = json_text_or_empty(root, "name");
    if (out.name.empty()) out.name = id;
    out.version = json_text_or_empty(root, "version");
    if (const auto depends = root.find("depends"); depends != root.end() && depends->is_object())
        for (const auto& [key, value] : depends->items())
            add_dependency(out, key, requirement_text(value));
    if (const auto icon = root.find("icon"); icon != root.end() && icon->is_string())
        out.icon = icon->get<std::string>();
    return out;
}

core::Result<ArchiveInspection> read_quilt(const std::string& bytes) {
    const json root = PELLIX_TRY(parse_lenient_json(bytes));
    // Everything needed sits below "quilt_loader". A root that is not an object, or one without
    // that key, gives null here and is refused by the next check.
    const json loader = root.is_object() ? root.value("quilt_loader", json()) : json();
    if (!loader.is_object()) return std::unexpected(archive_failure("Invalid quilt.mod.json"));
    ArchiveInspection out;
    out.kind = core::ContentKind::mod;
    out.loader = "quilt";
    const std::string id = json_text_or_empty(loader, "id");
    if (!id.empty()) out.mod_ids.push_back(id);
    const json metadata = loader.value("metadata", json());
    out.name = json_text_or_empty(metadata, "name");
    if (out.name.empty()) out.name = id;
    out.version = json_text_or_empty(loader, "version");
    if (const auto depends = loader.find("depends"); depends != loader.end() && depends->is_array()) {
        for (const json& entry : *depends) {
            // An entry is either a bare id, recorded without a requirement, or an object. An
            // object marked optional is left out, so `dependencies` lists only what the mod needs;
            // one without that mark counts as needed.
            if (entry.is_string()) {
                add_dependency(out, entry.get<std::string>(), "");
            } else if (entry.is_object() && !entry.value("optional", false)) {
                add_dependency(out, json_text_or_empty(entry, "id"),
                               requirement_text(entry.value("versions", json())));
            }
        }
    }
    return out;
}

// Accepts a view of a key that does not exist: as_string gives null for it, just as for a value of
// another type, and both become an empty text.
std::string toml_text(const toml::node_view<const toml::node>& node) {
    const auto* text = node.as_string();
    return text ? text->get() : std::string();
}

// Serves both TOML names; the caller says which loader to record. Ids are collected from every
// table in `mods`, but the name and version come from the first one. The listing is needed because
// a version placeholder is resolved from the manifest read in the same pass.
core::Result<ArchiveInspection> read_mods_toml(const std::string& bytes, std::string_view loader,
                                               const Listing& listing) {
    std::string_view text(bytes);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    toml::table root;
    // toml++ reports a syntax error by throwing, so it is turned into a Result here to match the
    // other parsers.
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        return std::unexpected(archive_failure(fmt::format("Invalid mods.toml: {}", error.description())));
    }
    const toml::array* mods = root["mods"].as_array();
    // Beyond refusing an empty list, this guarantees that the first element is a table, which the
    // unchecked dereference of `mods->front()` further down depends on.
    if (!mods || mods->empty() || !mods->front().is_table())
        return std::unexpected(archive_failure("No supported mod, shader or pack metadata found"));
    ArchiveInspection out;
    out.kind = core::ContentKind::mod;
    out.loader = std::string(loader);
    for (const toml::node& mod : *mods) {
        const toml::table* table = mod.as_table();
        if (!table) continue;
        const std::string id = toml_text(toml::node_view<const toml::node>(table->get("modId")));
        if (!id.empty()) out.mod_ids.push_back(id);
    }
    const toml::table& first = *mods->front().as_table();
    out.name = toml_text(toml::node_view<const toml::node>(first.get("displayName")));
    if (out.name.empty() && !out.mod_ids.empty()) out.name = out.mod_ids.front();
    out.version = toml_text(toml::node_view<const toml::node>(first.get("version")));
    if (is_placeholder(out.version)) out.version = manifest_version(listing);
    if (const toml::table* dependencies = root["dependencies"].as_table()) {
        // The dependencies are grouped by the mod that declares them. All groups are merged into
        // one list, since the inspection describes the archive as a whole.
        for (const auto& [owner, list] : *dependencies) {
            const toml::array* entries = list.as_array();
            if (!entries) continue;
            for (const toml::node& node : *entries) {
                const toml::table* dependency = node.as_table();
                if (!dependency) continue;
                const auto* mandatory = dependency->get_as<bool>("mandatory");
                const auto* type = dependency->get_as<std::string>("type");
                // A `type` text decides alone when there is one, and `mandatory` counts only
                // without it: type "optional" with mandatory = true is not required. With neither
                // key the dependency is left out.
                const bool required =
                    type ? core::ascii_lower(type->get()) == "required" : (mandatory && mandatory->get());
                if (!required) continue;
                std::string range =
                    toml_text(toml::node_view<const toml::node>(dependency->get("versionRange")));
                // An unfilled range is dropped but the dependency stays, so the need for that mod
                // is still recorded without a version.
                if (is_placeholder(range)) range.clear();
                add_dependency(out, toml_text(toml::node_view<const toml::node>(dependency->get("modId"))),
                               std::move(range));
            }
        }
    }
    return out;
}

// Accepts two layouts: a bare array of mods, or an object holding that array under "modList".
// `list` points into `root` and copies nothing, so `root` has to outlive it. Ids come from all the
// mods, the other fields from the first.
core::Result<ArchiveInspection> read_mcmod(const std::string& bytes) {
    const json root = PELLIX_TRY(parse_lenient_json(bytes));
    const json* list = &root;
    if (root.is_object() && root.contains("modList")) list = &root["modList"];
    if (!list->is_array() || list->empty() || !list->front().is_object())
        return std::unexpected(archive_failure("Invalid mcmod.info"));
    ArchiveInspection out;
    out.kind = core::ContentKind::mod;
    out.loader = "forge";
    for (const json& mod : *list) {
        const std::string id = json_text_or_empty(mod, "modid");
        if (!id.empty()) out.mod_ids.push_back(id);
    }
    const json& first = list->front();
    out.name = json_text_or_empty(first, "name");
    if (out.name.empty() && !out.mod_ids.empty()) out.name = out.mod_ids.front();
    out.version = json_text_or_empty(first, "version");
    // Unlike the TOML reader, this one does not consult the manifest: an unfilled version is
    // simply left empty.
    if (is_placeholder(out.version)) out.version.clear();
    const std::string minecraft = json_text_or_empty(first, "mcversion");
    if (!minecraft.empty() && !is_placeholder(minecraft)) out.minecraft = minecraft;
    return out;
}

// A pack's description: a string, or the text of a text component or a list of them.
std::string description_text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object()) return json_text_or_empty(value, "text");
    if (value.is_array()) {
        std::string out;
        for (const json& part : value)
            out += description_text(part);
        return out;
    }
    return {};
}

core::Result<ArchiveInspection> read_pack(const std::string& bytes, const Listing& listing) {
    const json root = PELLIX_TRY(parse_lenient_json(bytes));
    const json pack = root.is_object() ? root.value("pack", json()) : json();
    if (!pack.is_object()) return std::unexpected(archive_failure("Invalid pack.mcmeta"));
    ArchiveInspection out;
    // Only an archive with data/ and no assets/ is a data pack; one with both folders, or with
    // neither, counts as a resource pack. The pack's description is stored in `version`, and the
    // name is left for the caller to fill.
    out.kind = listing.has_data && !listing.has_assets ? core::ContentKind::datapack
                                                       : core::ContentKind::resourcepack;
    out.version = description_text(pack.value("description", json()));
    return out;
}

// Removes only the last extension: "Stone.v2.zip" gives "Stone.v2".
std::string file_stem(const fs::path& path) {
    return path.stem().string();
}

}  // namespace

core::Result<ArchiveInspection> read_archive_metadata(const fs::path& path) {
    if (!has_archive_extension(path)) return std::unexpected(archive_failure("Unsupported file type"));
    // Looks at the entry before opening it and without following links, so a link or a FIFO is
    // turned away by its kind. A failed lookup and a failed open give the same message as a wrong
    // kind or size.
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    if (!info || info->kind != platform::EntryKind::regular || info->size >= kArchiveSizeLimit)
        return std::unexpected(archive_failure("Select a regular JAR or ZIP smaller than 512 MB"));
    auto file = core::open_file_checked(path);
    if (!file) return std::unexpected(archive_failure("Select a regular JAR or ZIP smaller than 512 MB"));
    return read_archive_metadata(*file, path);
}

// Looks at the last extension only, so "a.jar.zip" passes and "a.jar.off" does not. Both overloads
// of read_archive_metadata apply this test before reading any content.
bool has_archive_extension(const fs::path& path) {
    const std::string extension = core::ascii_lower(path.extension().string());
    return extension == ".jar" || extension == ".zip";
}

core::Result<ArchiveInspection> read_archive_metadata(const platform::UniqueFd& file, const fs::path& path) {
    if (!has_archive_extension(path)) return std::unexpected(archive_failure("Unsupported file type"));
    const Listing listing = PELLIX_TRY(list_archive(file));

    // Treats a file holding only whitespace as absent, which lets the choice below move on to the
    // next format. The returned pointer refers into `listing` and is valid as long as that is.
    const auto nonempty = [&](std::string_view name) -> const std::string* {
        const auto it = listing.files.find(name);
        if (it == listing.files.end()) return nullptr;
        if (it->second.find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
        return &it->second;
    };

    std::optional<ArchiveInspection> found;
    // The order decides for archives that carry several formats: with both Fabric and Quilt files
    // the result is "fabric". Once a file with content is chosen, a parse error refuses the whole
    // archive instead of trying the next format. The shader folder is tested before pack.mcmeta,
    // so a shader pack that has both is still a shader.
    if (const std::string* bytes = nonempty("fabric.mod.json")) {
        found = PELLIX_TRY(read_fabric(*bytes));
    } else if (const std::string* quilt = nonempty("quilt.mod.json")) {
        found = PELLIX_TRY(read_quilt(*quilt));
    } else if (const std::string* neoforge = nonempty("META-INF/neoforge.mods.toml")) {
        found = PELLIX_TRY(read_mods_toml(*neoforge, "neoforge", listing));
    } else if (const std::string* forge = nonempty("META-INF/mods.toml")) {
        found = PELLIX_TRY(read_mods_toml(*forge, "forge", listing));
    } else if (const std::string* mcmod = nonempty("mcmod.info")) {
        found = PELLIX_TRY(read_mcmod(*mcmod));
    } else if (listing.has_shaders) {
        found = ArchiveInspection{};
        found->kind = core::ContentKind::shader;
    } else if (const std::string* pack = nonempty("pack.mcmeta")) {
        found = PELLIX_TRY(read_pack(*pack, listing));
    }
    if (!found) return std::unexpected(archive_failure("No supported mod, shader or pack metadata found"));
    // Shaders and packs take their name from the file. A mod does so only when its metadata gave
    // neither a name nor an id.
    if (found->kind != core::ContentKind::mod) found->name = file_stem(path);
    if (found->name.empty()) found->name = file_stem(path);
    found->compatibility = "possible";
    found->file = path.string();
    found->bundles_jars = listing.bundles_jars;
    return std::move(*found);
}

}  // namespace pellix::content
