/*
 * Builds gzipped tar archives from lists of members and offers two ways to look at what an
 * expansion left on disk. Members are written in list order, which lets tests place a link before
 * or after the member it refers to. A failure to open the file or write a header throws, so a
 * broken fixture is not mistaken for a refused archive.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace pellix::testing {

// One member of a tar archive written with libarchive's own writer.
struct TarMember {
    std::string name;
    std::string data = {};
    unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFIFO
    unsigned mode = 0644;
    std::string link = {};  // symlink target, or with `hardlink` the member linked to
    bool hardlink = false;
};

inline std::filesystem::path write_tar_gz(const std::filesystem::path& path,
                                          const std::vector<TarMember>& members) {
    struct archive* writer = archive_write_new();
    // Restricted pax writes plain ustar headers and adds extended ones only where a member needs
    // them.
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const auto& member : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.mode);
        if (member.hardlink) {
            // A hard link carries no bytes of its own. Its target is the name of another member,
            // not a path on disk.
            archive_entry_set_hardlink(entry, member.link.c_str());
            archive_entry_set_size(entry, 0);
        } else {
            if (member.type == AE_IFLNK) archive_entry_set_symlink(entry, member.link.c_str());
            // The size is stored in the tar header, which precedes the data, so it must be set
            // before the header is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(writer));
        if (!member.data.empty() && !member.hardlink)
            archive_write_data(writer, member.data.data(), member.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the tar and gzip streams, so the file is complete before its path
    // is returned.
    archive_write_close(writer);
    archive_write_free(writer);
    return path;
}

// Everything below `root` (see snapshot_tree).
inline std::map<std::string, std::string> tree(const std::filesystem::path& root) {
    return snapshot_tree(root);
}

inline bool is_executable(const std::filesystem::path& path) {
    // All three execute bits must be set: 0755 counts, 0744 does not. A path that cannot be read
    // gives false.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & 0111) == 0111;
}

}  // namespace pellix::testing
