/*
 * Exercises the file helpers beneath the loader installers: reading a JSON entry out of an
 * installer archive, and renaming, deleting or opening files with link checks. Each test builds
 * its own temporary folder, calls one helper on real files and compares the result, and where a
 * file could have been touched it looks at the disk too. Refusals are compared by error code or
 * text, so those strings are part of the contract pinned here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "game/loaders/installer_archive.h"
#include "game/loaders/loader_files.h"
#include "loader_fixtures.h"
#include "support/temp_dir.h"

namespace {

using namespace pellix::game::loaders;
using pellix::testing::read_file;
using pellix::testing::TempDir;
using pellix::testing::write_test_zip;
using pellix::testing::ZipFile;

// A JSON text of exactly `size` bytes: one string.
std::string json_of_size(std::size_t size) {
    // The two quotes count towards `size`, so the string value holds size - 2 characters: a size
    // of 5 gives three letters in quotes. `size` must be at least 2, as the subtraction is
    // unsigned.
    return "\"" + std::string(size - 2, 'a') + "\"";
}

TEST(ReadInstallerEntry, FindsEntryWithoutLeadingSlashesAndParsesIt) {
    TempDir dir;
    const auto jar = dir / "installer.jar";
    write_test_zip(
        jar, {{"data/other.txt", "x"}, {"install_profile.json", R"({"json":"/version.json","b":1,"b":2})"}});
    // The archive stores the name without a slash, so the lookup has to drop both leading ones to
    // find it.
    auto value = read_installer_entry(jar, "//install_profile.json");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ((*value)["json"], "/version.json");
    EXPECT_EQ((*value)["b"], 2);  // a generic document: the later of two repeated keys
}

TEST(ReadInstallerEntry, ReadsTwoMebibytesAndRefusesOneByteMore) {
    TempDir dir;
    const auto jar = dir / "installer.jar";
    // Both entries are valid JSON, so nothing but their size can make the results differ.
    write_test_zip(jar, {{"exact.json", json_of_size(kInstallerEntryLimit)},
                         {"over.json", json_of_size(kInstallerEntryLimit + 1)}});
    auto exact = read_installer_entry(jar, "exact.json");
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->get<std::string>().size(), kInstallerEntryLimit - 2);
    auto over = read_installer_entry(jar, "over.json");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, "loader");
    EXPECT_EQ(over.error().message, "Loader metadata is too large");
}

TEST(ReadInstallerEntry, RefusesBadInstallers) {
    TempDir dir;
    const auto jar = dir / "installer.jar";
    write_test_zip(jar, {{"install_profile.json", R"({"minecraft":"1.20.1"})"}, {"broken.json", "{\"a\":"}});
    const auto text = dir.write("not-a-zip.jar", "this is not an archive at all, just text");
    const auto corrupt = dir / "corrupt.jar";
    // Written without deflate, so the text stands in the archive byte for byte and can be patched.
    // The replacement has the same length, which keeps the archive's offsets and sizes right.
    write_test_zip(corrupt, {{"install_profile.json", R"({"minecraft":"1.20.1"})"}}, false);
    pellix::testing::patch_file(corrupt, R"("1.20.1")", R"("1.20.2")");  // the CRC no longer fits
    std::filesystem::create_symlink(jar, dir / "link.jar");

    struct Case {
        std::filesystem::path installer;
        std::string entry;
        std::string code;
        std::string message;  // empty: any text
    };
    // The code tells where reading stopped: no such entry or no archive gives loader, broken JSON
    // metadata, a CRC mismatch or an absent installer filesystem, and a link permission.
    const std::array<Case, 6> cases{{
        {jar, "missing.json", "loader", std::string(kEntryNotFoundText)},
        {jar, "broken.json", "metadata", ""},
        {text, "install_profile.json", "loader", ""},
        {corrupt, "install_profile.json", "filesystem", ""},
        {dir / "link.jar", "install_profile.json", "permission", "Unsafe filesystem path or link"},
        {dir / "absent.jar", "install_profile.json", "filesystem", ""},
    }};
    for (const Case& c : cases) {
        auto value = read_installer_entry(c.installer, c.entry);
        ASSERT_FALSE(value) << c.installer << " " << c.entry;
        EXPECT_EQ(value.error().code, c.code)
            << c.installer << " " << c.entry << ": " << value.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(value.error().message, c.message);
        }
    }
}

TEST(RenameFileChecked, ReplacesRegularFilesAndRefusesLinksOnEitherSide) {
    TempDir dir;
    const auto source = dir.write("a/source", "new");
    const auto target = dir.write("b/target", "old");
    ASSERT_TRUE(rename_file_checked(source, target));
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(std::filesystem::exists(source));

    const auto outside = dir.write("outside", "secret");
    std::filesystem::create_symlink(outside, dir / "a/link");
    const auto kept = dir.write("a/kept", "kept");
    std::filesystem::create_symlink(outside, dir / "b/link");
    // The first pair has a link as source and a free target, the second a regular source and a
    // link as target.
    for (auto [from, to] : std::array<std::pair<std::filesystem::path, std::filesystem::path>, 2>{
             {{dir / "a/link", dir / "b/fresh"}, {kept, dir / "b/link"}}}) {
        auto renamed = rename_file_checked(from, to);
        ASSERT_FALSE(renamed) << from << " -> " << to;
        EXPECT_EQ(renamed.error().code, "permission");
        EXPECT_EQ(renamed.error().message, "Unsafe filesystem path or link");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "a/link"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "b/link"));
    EXPECT_FALSE(std::filesystem::exists(dir / "b/fresh"));
    EXPECT_EQ(read_file(kept), "kept");
    EXPECT_EQ(read_file(outside), "secret");

    auto missing = rename_file_checked(dir / "a/none", dir / "b/none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "filesystem");
}

TEST(RemoveFileChecked, RemovesALinkItselfButNeverAFolder) {
    TempDir dir;
    const auto outside = dir.write("outside", "secret");
    std::filesystem::create_symlink(outside, dir / "link");
    ASSERT_TRUE(remove_file_checked(dir / "link"));
    // is_symlink looks at the link itself, whereas exists would follow it to `outside`.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(outside), "secret");
    std::filesystem::create_directories(dir / "folder");
    // The folder is empty, so std::filesystem::remove would delete it; the helper has to refuse it
    // even so.
    EXPECT_FALSE(remove_file_checked(dir / "folder"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(OpenLogFileChecked, CreatesFileAndFoldersAndAppends) {
    TempDir dir;
    const auto log = dir / "logs/deep/loader.log";
    // The first pass finds neither folders nor file, the second finds both. "two" landing after
    // "one" shows that reopening does not truncate.
    for (std::string_view line : {"one\n", "two\n"}) {
        auto file = open_log_file_checked(log);
        ASSERT_TRUE(file) << file.error().text;
        ASSERT_EQ(::write(file->get(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    EXPECT_EQ(read_file(log), "one\ntwo\n");
}

TEST(OpenLogFileChecked, RefusesLinksHardLinksAndFifos) {
    TempDir dir;
    const auto outside = dir.write("outside.log", "keep");
    std::filesystem::create_symlink(outside, dir / "symlink.log");
    // A hard link looks like a regular file apart from its link count, here 2, and writing through
    // it would change outside.log.
    std::filesystem::create_hard_link(outside, dir / "hardlink.log");
    // Opening a fifo write-only normally blocks until a reader appears. None comes here, so such
    // an open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0644), 0);
    for (const char* name : {"symlink.log", "hardlink.log", "fifo.log"}) {
        auto file = open_log_file_checked(dir / name);
        ASSERT_FALSE(file) << name;
        EXPECT_EQ(file.error().text, "Unsafe filesystem path or link") << name;
    }
    EXPECT_EQ(read_file(outside), "keep");
}

}  // namespace
