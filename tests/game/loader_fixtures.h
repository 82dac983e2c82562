#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/hash.h"
#include "game/prepared.h"
#include "support/temp_dir.h"

// Real ZIP files for the loader tests, written with libarchive, Java classes built with javac, and a
// file-list check that does what the recorded-file verification does: every receipt below one of the
// roots, size and SHA-256 equal.
namespace pellix::testing {

struct ZipFile {
    std::string name;
    std::string data;
};

// Deflated entries, or stored ones with `deflate` false.
inline void write_test_zip(const std::filesystem::path& path, const std::vector<ZipFile>& files,
                           bool deflate = true) {
    std::filesystem::create_directories(path.parent_path());
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                          &archive_write_free);
    std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                               &archive_entry_free);
    auto check = [&](int status) {
        if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer.get()));
    };
    check(archive_write_set_format_zip(writer.get()));
    check(archive_write_set_options(writer.get(),
                                    deflate ? "zip:compression=deflate" : "zip:compression=store"));
    check(archive_write_open_filename(writer.get(), path.c_str()));
    for (const ZipFile& file : files) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), file.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.data.size()));
        check(archive_write_header(writer.get(), entry.get()));
        if (!file.data.empty() && archive_write_data(writer.get(), file.data.data(), file.data.size()) !=
                                      static_cast<la_ssize_t>(file.data.size()))
            throw std::runtime_error(archive_error_string(writer.get()));
    }
    check(archive_write_close(writer.get()));
}

// Compiles `source`, the Java file of the public class `class_name`, with the javac on PATH and
// answers the bytes of the class file.
inline std::string compile_java_class(const std::string& class_name, const std::string& source) {
    const TempDir build;
    const std::filesystem::path file = build.write(class_name + ".java", source);
    const std::string command = "javac -d " + build.path().string() + " " + file.string();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("javac failed");
    return read_file(build / (class_name + ".class"));
}

// Replaces the first occurrence of `from` in the file's bytes with `to` (same length).
inline void patch_file(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = bytes.find(from);
    if (at == std::string::npos || from.size() != to.size())
        throw std::runtime_error("patch target not found");
    bytes.replace(at, from.size(), to);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool lies_below(const std::filesystem::path& path, const std::filesystem::path& root) {
    const auto relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && path.is_absolute();
}

// Counts its calls so tests can tell whether verification ran.
struct CheckingVerifier {
    int* calls;
    core::Result<bool> operator()(std::vector<game::Receipt> receipts,
                                  std::vector<std::filesystem::path> roots,
                                  const core::CancelFlag& cancel) const {
        ++*calls;
        for (const game::Receipt& receipt : receipts) {
            const std::filesystem::path path(receipt.path);
            bool inside = false;
            for (const auto& root : roots)
                inside = inside || lies_below(path, root);
            if (!inside || !std::filesystem::is_regular_file(path)) return false;
            auto actual = game::hash_file_sha256(path, &cancel);
            if (!actual) return false;
            if (actual->size != receipt.size || actual->sha256 != receipt.sha256) return false;
        }
        return true;
    }
};

}  // namespace pellix::testing
