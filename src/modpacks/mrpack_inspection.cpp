/*
 * Decides whether a .mrpack can be imported and sums up what it holds, without unpacking anything
 * to disk. inspect_mrpack_archive first tests the file itself, then walk_entries checks the whole
 * central directory and reads the index into memory. The parsed index is validated alone and then
 * against the entry names collected in the walk. The SHA-256 is computed last, so an archive that
 * fails an earlier test is refused without hashing it. The import relies on these checks and does
 * not repeat them all when it downloads and unpacks.
 */
#include "modpacks/mrpack_inspection.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/files.h"
#include "core/hash.h"
#include "core/utf8.h"
#include "modpacks/reserved_paths.h"
#include "net/archive_names.h"
#include "net/url.h"
#include "net/url_policy.h"
#include "net/zip_reader.h"
#include "platform/fs.h"

namespace pellix::modpacks {

namespace {

using core::BackendError;
using core::Result;

constexpr std::string_view kChooseArchive = "Choose a .mrpack archive up to 16 GiB";
constexpr std::string_view kOverridesPrefix = "overrides/";
constexpr std::string_view kClientOverridesPrefix = "client-overrides/";

// Dependency keys on the left, the loader names used in instance records on the right. A loader
// missing from this table is refused as unsupported.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kLoaderKeys = {
    {{"fabric-loader", "fabric"}, {"quilt-loader", "quilt"}, {"forge", "forge"}, {"neoforge", "neoforge"}}};

BackendError archive_refusal(std::string_view message) {
    return BackendError(kMrpackArchiveCode, message);
}

BackendError loader_refusal(std::string_view message) {
    return BackendError(kMrpackLoaderCode, message);
}

// 1 to 96 characters, each an ASCII letter or digit, "-", "." or "_".
bool is_version_text(std::string_view text) {
    // The empty text needs its own test, because all_of is true when there are no characters.
    if (text.empty() || text.size() > 96) return false;
    return std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '_';
    });
}

// True for an empty text as well, so callers must check the length themselves, as
// check_file_checksum does first.
bool is_hex(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// SHA-512 decides whenever it is present: if it is malformed the file is refused, even with a good
// SHA-1 beside it. Each byte takes two hexadecimal digits, so 64 bytes need 128 characters and 20
// bytes need 40.
Result<void> check_file_checksum(const FileEntry& file) {
    std::string_view digest;
    std::size_t length = 0;
    if (const auto sha512 = file.hashes.find("sha512"); sha512 != file.hashes.end()) {
        digest = sha512->second;
        length = 128;
    } else if (const auto sha1 = file.hashes.find("sha1"); sha1 != file.hashes.end()) {
        digest = sha1->second;
        length = 40;
    } else {
        return std::unexpected(archive_refusal("A file has no SHA-512 or SHA-1 checksum"));
    }
    if (digest.size() != length || !is_hex(digest))
        return std::unexpected(archive_refusal("Invalid file checksum"));
    return {};
}

// The text after the extension's dot of the final name, none for "name" or ".name".
std::optional<std::string_view> extension_of(std::string_view name) {
    // Letter case is left to the caller. "pack.mrpack" gives "mrpack", and a name that ends in a
    // dot gives an empty text, not none.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// The override tree an entry name lies in, with the rest of its name; none outside both trees.
std::optional<std::string_view> override_rest(std::string_view name) {
    // The trees are matched with their final slash, so a bare "overrides" entry lies in neither,
    // and "overrides/config/a.txt" gives "config/a.txt".
    if (name.starts_with(kOverridesPrefix)) return name.substr(kOverridesPrefix.size());
    if (name.starts_with(kClientOverridesPrefix)) return name.substr(kClientOverridesPrefix.size());
    return std::nullopt;
}

// What the entry walk learns: every name (lower-cased) and the index.
struct EntryWalk {
    // Filled by check_entry for the whole directory, so check_override_collisions can look up a
    // path whatever the order of the entries.
    std::unordered_set<std::string> names;
    std::uint64_t expanded = 0;
    bool index_found = false;
    std::uint64_t index_declared = 0;
    // Set only when the index was found, declared a size within the limit and was read without an
    // error. The caller has to rule out the other three outcomes before using it.
    std::optional<std::string> index_bytes;
    std::optional<BackendError> index_read_error;
};

// Checks one directory record and adds its name and size to `walk`. The records must all go
// through the same walk, since duplicates and the total size show only across entries.
Result<void> check_entry(const net::ZipDirectoryRecord& record, EntryWalk& walk) {
    // The upper 16 bits of the external attributes hold the Unix mode; zero says nothing.
    const std::uint32_t type = (record.external_attributes >> 16) & 0xF000;
    // The top four bits of the mode give the file type. Mode 0xA1FF masks to 0xA000, a link, and
    // is refused; 0x81A4 masks to 0x8000, a regular file, and 0x41ED to 0x4000, a folder. A link
    // could lead later writes out of the instance folder.
    if (type == 0xA000) return std::unexpected(archive_refusal("Archive symbolic links are not supported"));
    if (type != 0 && type != 0x8000 && type != 0x4000)
        return std::unexpected(archive_refusal("Archive entries must be files or folders"));
    std::string_view name = record.raw_name;
    // Folder entries end in a slash. Without it, "mods/" and "mods" become the same name, so a
    // file and a folder that claim one path count as duplicates.
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    if (name.empty()) return {};
    if (!core::is_safe_relative_text(name)) return std::unexpected(archive_refusal("Unsafe archive path"));
    // Names are compared in lower case because on Windows "config/A.txt" and "config/a.txt" are
    // one file, and the later entry would silently replace the earlier.
    if (!walk.names.insert(net::archive_names::lower_name(name)).second)
        return std::unexpected(archive_refusal("Duplicate archive entries"));
    // Reserved names are tested on the path as it will be inside the instance, so the tree's own
    // prefix is cut off first. Entries outside both trees are not extracted by the import and skip
    // this test.
    if (const auto rest = override_rest(name); rest && !rest->empty()) {
        if (auto checked = check_reserved_pack_text(*rest); !checked)
            return std::unexpected(archive_refusal(checked.error().message));
    }
    // The running sum never passes the limit, so the subtraction cannot wrap.
    if (record.declared_size > kMaxMrpackExpandedBytes - walk.expanded)
        return std::unexpected(archive_refusal("Expanded archive exceeds 32 GiB"));
    walk.expanded += record.declared_size;
    return {};
}

// Reads at most the index limit and one byte of the current entry.
Result<std::string> read_index_data(net::ZipReader& reader) {
    std::string bytes;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const std::size_t got = PELLIX_TRY(reader.read(buffer));
        if (got == 0) return bytes;
        // The extra byte tells an index of exactly the limit from one that is larger. At the top
        // of each round `bytes` is within the limit, or the function would have returned, so
        // `room` is at least 1.
        const std::size_t room = kMaxIndexBytes + 1 - bytes.size();
        bytes.append(buffer.data(), std::min(got, room));
        if (bytes.size() > kMaxIndexBytes) return bytes;
    }
}

// Every entry of the central directory as stored, then the index through the reader. The entry
// count is checked before any other finding is reported.
Result<EntryWalk> walk_entries(const platform::UniqueFd& file) {
    // The directory is read and judged in full before an entry's data is opened, so a bad name
    // anywhere in the archive is reported ahead of a fault in the index.
    auto records = net::read_zip_directory(file);
    if (!records) return std::unexpected(archive_refusal("Invalid or damaged MRPACK archive"));
    if (records->size() > kMaxMrpackEntries)
        return std::unexpected(archive_refusal("Too many archive entries"));
    EntryWalk walk;
    for (const net::ZipDirectoryRecord& record : *records)
        PELLIX_TRY(check_entry(record, walk));

    auto reader = net::ZipReader::open(file);
    if (!reader) return std::unexpected(archive_refusal("Invalid or damaged MRPACK archive"));
    for (;;) {
        auto header = reader->next();
        if (!header) return std::unexpected(archive_refusal("Cannot read archive entry"));
        if (*header == nullptr) return walk;
        // The name must match exactly, so an index in a subfolder or in other letter case does not
        // count.
        if ((*header)->name != kIndexEntryName) continue;
        walk.index_found = true;
        walk.index_declared = (*header)->declared_size;
        // An index that declares too much is not read at all; the walk goes back with the declared
        // size, and the caller turns that into the refusal.
        if (walk.index_declared > kMaxIndexBytes) return walk;
        auto bytes = read_index_data(*reader);
        if (bytes) {
            walk.index_bytes = std::move(*bytes);
        } else {
            // The read error is stored, not returned, so that inspect_mrpack_archive reports all
            // index faults in one place and in a fixed order.
            walk.index_read_error = std::move(bytes).error();
        }
        return walk;
    }
}

// Index files under mods/ or libraries/ are verified by their checksums; an override of the same
// path would replace them unchecked.
Result<void> check_override_collisions(const Index& index, const EntryWalk& walk) {
    // For "mods/Foo.jar" the names looked up are "overrides/mods/foo.jar" and
    // "client-overrides/mods/foo.jar", lower-cased like the names in the walk. Files in other
    // folders, such as config/, may be overridden.
    for (const FileEntry& file : index.files) {
        if (!file.path.starts_with("mods/") && !file.path.starts_with("libraries/")) continue;
        for (std::string_view prefix : {kOverridesPrefix, kClientOverridesPrefix}) {
            std::string override_name = std::string(prefix) + file.path;
            if (walk.names.contains(net::archive_names::lower_name(override_name)))
                return std::unexpected(
                    archive_refusal("An override conflicts with a verified mod or library file"));
        }
    }
    return {};
}

}  // namespace

// Refuses a text that does not parse as a URL, then leaves the rule on which addresses are allowed
// to check_public_https_url and passes on its message.
Result<void> check_pack_download_url(std::string_view url) {
    const auto parsed = net::Url::parse(url);
    if (!parsed) return std::unexpected(archive_refusal("Invalid file download URL"));
    if (auto allowed = net::check_public_https_url(*parsed); !allowed)
        return std::unexpected(archive_refusal(allowed.error().message));
    return {};
}

// Checks the meaning of an index that has already been parsed, and adds up the sizes of the files
// a client downloads. The first fault ends it, so the order of the tests decides which message the
// user sees.
Result<IndexSummary> validate_mrpack_index(const Index& index) {
    // The label is trimmed only for the test that it is not blank; the length limit applies to the
    // untrimmed version id, in bytes.
    const std::string_view label = core::trim_unicode_whitespace(index.version_id);
    if (index.format_version != 1 || index.game != "minecraft" || label.empty() ||
        index.version_id.size() > 256 || index.files.size() > kMaxIndexFiles)
        return std::unexpected(archive_refusal("Unsupported or invalid Modrinth index"));

    IndexSummary summary;
    const auto minecraft = index.dependencies.find("minecraft");
    if (minecraft == index.dependencies.end() || !is_version_text(minecraft->second))
        return std::unexpected(archive_refusal("Minecraft version is missing or invalid"));
    summary.minecraft = minecraft->second;

    // Stays "vanilla", with no loader version, when "minecraft" is the only dependency. With
    // "fabric-loader" at "0.15.0" beside it, the result is "fabric" and "0.15.0".
    summary.loader = "vanilla";
    // One entry is known to be "minecraft" by now, so more than two means at least two others.
    if (index.dependencies.size() > 2)
        return std::unexpected(loader_refusal("The pack declares incompatible loaders"));
    for (const auto& [key, value] : index.dependencies) {
        if (key == "minecraft") continue;
        if (summary.loader_version)
            return std::unexpected(loader_refusal("The pack declares incompatible loaders"));
        const auto known =
            std::ranges::find(kLoaderKeys, key, &std::pair<std::string_view, std::string_view>::first);
        if (known == kLoaderKeys.end())
            return std::unexpected(loader_refusal("The pack uses an unsupported loader"));
        if (!is_version_text(value)) return std::unexpected(loader_refusal("Invalid loader version"));
        summary.loader = std::string(known->second);
        summary.loader_version = value;
    }

    std::unordered_set<std::string> paths;
    for (const FileEntry& file : index.files) {
        if (const auto client = file.env.find("client"); client != file.env.end()) {
            if (client->second != "required" && client->second != "optional" &&
                client->second != "unsupported")
                return std::unexpected(archive_refusal("Invalid client environment in the pack index"));
            // A file the client does not install skips all checks below and adds nothing to the
            // download size. That holds only as long as collect_client_files leaves out the same
            // entries when the downloads are listed.
            if (client->second == "unsupported") continue;
        }
        if (auto checked = check_reserved_pack_text(file.path); !checked)
            return std::unexpected(archive_refusal(checked.error().message));
        // Paths are compared in lower case here too, so "mods/A.jar" and "mods/a.jar" cannot both
        // be downloaded to what may be one file.
        if (!paths.insert(net::archive_names::lower_name(file.path)).second)
            return std::unexpected(archive_refusal("Duplicate file paths in the pack"));
        PELLIX_TRY(check_file_checksum(file));
        if (file.downloads.empty()) return std::unexpected(archive_refusal("A file has no download source"));
        // Only the first source is checked, as it is the one download_list takes.
        PELLIX_TRY(check_pack_download_url(file.downloads.front()));
        // Sizes come from the index and can be any 64-bit number, so the sum is tested before it
        // could wrap.
        if (file.file_size > std::numeric_limits<std::uint64_t>::max() - summary.download_bytes)
            return std::unexpected(archive_refusal("Pack size overflow"));
        summary.download_bytes += file.file_size;
    }
    return summary;
}

Result<MrpackInspection> inspect_mrpack_archive(const std::filesystem::path& path) {
    // Links are followed, so a link to a regular file is accepted; a folder or a device is refused
    // like an oversized file.
    const platform::FileInfo info = PELLIX_TRY(platform::path_info(path, platform::FollowLinks::yes));
    if (info.kind != platform::EntryKind::regular || info.size > kMaxMrpackBytes)
        return std::unexpected(archive_refusal(kChooseArchive));
    const std::string file_name = path.filename().string();
    const auto extension = extension_of(file_name);
    // Letter case does not matter, so "Pack.MRPACK" passes. The import names its staged copy
    // "input.mrpack", which keeps this test satisfied.
    if (!extension || !core::equal_ignoring_ascii_case(*extension, "mrpack"))
        return std::unexpected(archive_refusal(kChooseArchive));

    const platform::UniqueFd file = PELLIX_TRY(core::open_file_checked(path));
    EntryWalk walk = PELLIX_TRY(walk_entries(file));

    // These tests run in order of the walk's outcomes: index not found, declared too large, failed
    // to read. Past all three, `index_bytes` is set and can be used.
    if (!walk.index_found) return std::unexpected(archive_refusal("The archive has no modrinth.index.json"));
    if (walk.index_declared > kMaxIndexBytes)
        return std::unexpected(archive_refusal("Modrinth index exceeds 16 MiB"));
    if (walk.index_read_error) return std::unexpected(*walk.index_read_error);
    // The declared size is the reader's own bound on what it yields; more is a damaged entry.
    if (walk.index_bytes->size() > kMaxIndexBytes)
        return std::unexpected(archive_refusal("Modrinth index exceeds 16 MiB"));

    auto index = read_mrpack_index(*walk.index_bytes, DependenciesRule::required);
    if (!index) return std::unexpected(archive_refusal("Invalid Modrinth index JSON"));
    const IndexSummary summary = PELLIX_TRY(validate_mrpack_index(*index));
    // Comes after the index is validated, as it needs both the index paths and the names from the
    // walk.
    PELLIX_TRY(check_override_collisions(*index, walk));

    MrpackInspection inspection;
    inspection.path = core::utf8_lossy(path.string());
    inspection.version = index->version_id;
    inspection.name = index->name;
    inspection.minecraft = summary.minecraft;
    inspection.loader = summary.loader;
    inspection.loader_version = summary.loader_version;
    // Counts the client's files only, so it can be lower than the number of files in the index.
    inspection.files = collect_client_files(index->files).size();
    inspection.download_bytes = summary.download_bytes;
    inspection.archive_bytes = info.size;
    inspection.expanded_bytes = walk.expanded;
    // The file is hashed by its path in a separate pass. The import compares this value with the
    // one from the preview to notice a changed archive.
    inspection.sha256 = PELLIX_TRY(core::hash_file_safe(path, "sha256"));
    // Moved last, since the lines above still read from `index`.
    inspection.index = std::move(*index);
    return inspection;
}

}  // namespace pellix::modpacks
