// The small rules every pack step relies on: the reserved instance paths, the error record's JSON
// form, and the override expansion's treatment of entries whose data disagrees with their headers.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "modpacks/install_error.h"
#include "modpacks/install_progress.h"
#include "modpacks/override_expansion.h"
#include "modpacks/reserved_paths.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace {

namespace modpacks = pellix::modpacks;
namespace fs = std::filesystem;
using pellix::testing::ZipEntry;

// Runs each path through both checks, the one that joins it to an instance folder and the one that
// looks at the text alone, and expects the same message from both. The reserved name is matched
// against the whole first component, ignoring case and trailing slashes: "Logs" is refused, while
// "logs2/latest.log" passes and "config/instance.json" passes because the name is not at the top.
TEST(ReservedPackPaths, RefuseManagedFilesWorldsAndUnsafeNames) {
    const pellix::testing::TempDir dir;
    struct Case {
        std::string_view path;
        std::string_view message;  // empty: accepted
    };
    // The rows below hold string views into this string, so it has to stay alive for as long as
    // the table is used.
    const std::string reserved(modpacks::kReservedPathMessage);
    const std::array<Case, 17> cases{{
        {"saves/New World/level.dat", reserved},
        {"Saves/x", reserved},
        {"SCREENSHOTS/a.png", reserved},
        {"Logs", reserved},
        {"instance.json/", reserved},
        {"content.json//", reserved},
        {".Pellix-Content/blobs/x", reserved},
        {"config/instance.json", ""},
        {"logs2/latest.log", ""},
        {"savesbackup/x", ""},
        {"mods/", ""},
        {"", "Unsafe relative path"},
        {"//", "Unsafe relative path"},
        {"/instance.json", "Unsafe relative path"},
        {"saves\\x", "Unsafe relative path"},
        {"saves.", "Reserved Windows path"},
        {"mods/../../x", "Unsafe relative path"},
    }};
    // A path of slashes alone, an empty one and a leading slash count as unsafe rather than
    // reserved. So "/instance.json" gets the unsafe message although its name is on the reserved
    // list.
    for (const auto& [path, message] : cases) {
        const auto joined = modpacks::check_reserved_instance_path(dir.path(), path);
        const auto text = modpacks::check_reserved_pack_text(path);
        if (message.empty()) {
            ASSERT_TRUE(joined) << path << ": " << joined.error().message;
            EXPECT_TRUE(text) << path;
            continue;
        }
        ASSERT_FALSE(joined) << path;
        EXPECT_EQ(joined.error().code, "unsafe_path") << path;
        EXPECT_EQ(joined.error().message, message) << path;
        ASSERT_FALSE(text) << path;
        EXPECT_EQ(text.error().message, message) << path;
    }
    // A std::filesystem path ending in a slash differs from the same path without it, so this
    // equality shows that the joined result drops the slash.
    EXPECT_EQ(*modpacks::check_reserved_instance_path(dir.path(), "mods/"), dir.path() / "mods");
}

// Compares whole strings, so the order of the members, the escaping and the number formats are all
// part of the contract. A zero percent must still be written as 0.0, not 0.
TEST(InstallProgressRecord, WritesItsEightMembersInOrderWithAFloatingPercent) {
    modpacks::InstallProgress progress = modpacks::new_install_progress();
    EXPECT_EQ(modpacks::serialize_install_progress(progress),
              R"({"stage":"fetch_version","status":"running","file":"","completed":0,"total":0,)"
              R"("downloaded":0,"bytes_total":0,"percent":0.0})");
    progress.stage = "download_files";
    // The quote in the name must come out as \" or the record would no longer be valid JSON.
    progress.file = "mods/a\"b.jar";
    progress.completed = 3;
    progress.total = 4;
    progress.downloaded = 1536;
    // This is 2^64 - 1, the largest 64-bit unsigned value. A serializer that went through a signed
    // integer or a double would change its digits.
    progress.bytes_total = 18446744073709551615u;
    progress.percent = 73.5;
    EXPECT_EQ(
        modpacks::serialize_install_progress(progress),
        R"({"stage":"download_files","status":"running","file":"mods/a\"b.jar","completed":3,"total":4,)"
        R"("downloaded":1536,"bytes_total":18446744073709551615,"percent":73.5})");
}

// Path, url and os_error are left out when unset, whereas causes is written even as an empty list.
TEST(InstallErrorRecord, WritesItsMembersInOrderAndOnlyWhenPresent) {
    EXPECT_EQ(modpacks::serialize_install_error(modpacks::new_install_error("read_index", "Bad")),
              R"({"stage":"read_index","message":"Bad","causes":[]})");
    // The text for an errno comes from the platform, so the checks below pin the start of the
    // record and its tail but not the message between them.
    auto io =
        modpacks::install_error_from_io_error("apply_overrides", pellix::platform::IoError::from_errno(5));
    io = modpacks::with_error_url(modpacks::with_error_path(std::move(io), "/x/y"),
                                  "https://cdn.modrinth.com/a");
    const std::string text = modpacks::serialize_install_error(io);
    EXPECT_TRUE(text.starts_with(R"({"stage":"apply_overrides","message":")")) << text;
    // The opening quote after causes":[ requires at least one cause, so an error made from an I/O
    // error must carry its origin along.
    EXPECT_NE(text.find(R"("path":"/x/y","url":"https://cdn.modrinth.com/a","os_error":5,"causes":[")"),
              std::string::npos)
        << text;
    // An I/O error built from plain text has no system number, so os_error has to stay empty
    // instead of holding a made-up zero.
    const auto custom = modpacks::install_error_from_io_error(
        "x", pellix::platform::IoError::custom(pellix::platform::IoKind::other, "own"));
    EXPECT_FALSE(custom.os_error);
    // The message is built from the home folder of the running process, because that is the prefix
    // new_install_error replaces with <home>.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
    const auto sanitized = modpacks::new_install_error("x", "cannot open " + home + "/secret");
    EXPECT_EQ(sanitized.message, "cannot open <home>/secret");
    // A null flag means the step cannot be cancelled, so the check succeeds.
    EXPECT_TRUE(modpacks::check_install_cancelled(nullptr));
    pellix::core::CancelFlag set;
    set.set();
    EXPECT_EQ(modpacks::check_install_cancelled(&set).error().stage, "cancelled");
}

// Each test gets its own temporary folder, with the archive beside the staging folder. Calls to
// expand within one test share that staging folder, so files from an earlier call remain unless
// the test removes them.
class ExpansionTest : public ::testing::Test {
  protected:
    // Writes the entries to pack.mrpack, replacing the one from the last call, and opens it before
    // extracting. The staging folder is created up front, so after a refusal tests look for an
    // empty tree, not for an absent folder.
    modpacks::InstallResult<void> expand(const std::vector<ZipEntry>& entries,
                                         std::string_view prefix = "overrides/",
                                         const pellix::core::CancelFlag* cancel = nullptr) {
        const fs::path archive = pellix::testing::write_zip(dir / "pack.mrpack", entries);
        const auto file = pellix::core::open_file_checked(archive).value();
        fs::create_directories(root());
        return modpacks::extract_archive_prefix(file, root(), prefix, "apply_overrides", cancel);
    }
    fs::path root() const { return dir / "staging"; }
    pellix::testing::TempDir dir;
};

// Covers both directions of a wrong size for stored and deflated data, since the two kinds take
// different routes through a ZIP reader.
TEST_F(ExpansionTest, EntriesThatDisagreeWithTheirHeadersFail) {
    struct Case {
        std::string name;
        ZipEntry entry;
        std::string message;
    };
    // One MiB of zeros deflates to very little, so a small archive unpacks to 1,048,576 bytes
    // against the 1000 its header declares.
    const std::string zeros(1 << 20, '\0');
    const std::vector<Case> cases = {
        {"deflated, longer than declared",
         {"overrides/bomb.bin", zeros, true, 1000},
         "Archive entry exceeds declared size"},
        {"stored, longer than declared",
         {"overrides/long.bin", "0123456789", false, 4},
         "Archive entry exceeds declared size"},
        {"deflated, shorter than declared",
         {"overrides/short.bin", "0123456789", true, 64},
         "Archive entry is shorter than declared"},
        {"stored, shorter than declared",
         {"overrides/cut.bin", "0123456789", false, 64},
         "Archive entry is shorter than declared"},
    };
    for (const Case& c : cases) {
        // Clears the output of the previous case so that the size check below can only see a file
        // from this one.
        fs::remove_all(root());
        const auto expanded = expand({c.entry});
        ASSERT_FALSE(expanded) << c.name;
        EXPECT_EQ(expanded.error().stage, "apply_overrides") << c.name;
        // The reader may find the damage itself (its CRC-32 or length check) before the copy does;
        // either way the entry is a failure, never a short success.
        const std::string& message = expanded.error().message;
        const bool length_refusal =
            message == modpacks::kEntryTooLongMessage || message == modpacks::kEntryTooShortMessage;
        EXPECT_TRUE(message == c.message || length_refusal || !expanded.error().causes.empty())
            << c.name << ": " << message;
        // Ten is the length of "overrides/", so "overrides/bomb.bin" becomes "bomb.bin", the name
        // used under the staging folder.
        const fs::path written = root() / c.entry.name.substr(10);
        if (fs::exists(written)) {
            // A partial file may remain, but it must not grow past the declared size: at most 1000
            // bytes for the first case, however much the data inflates to.
            EXPECT_LE(fs::file_size(written), *c.entry.declared_size) << c.name;
        }
    }
}

// The steps share one staging folder and rely on the refused ones leaving nothing in it.
TEST_F(ExpansionTest, ChecksTheWholeTreeBeforeWritingAndHonoursCancel) {
    // A link later in the archive keeps the earlier files from being written at all.
    auto refused = expand({{"overrides/a.txt", "a"},
                           {"overrides/link", "/etc", false, std::nullopt, std::nullopt,
                            pellix::testing::unix_attributes(0120777)}});
    // The mode 0120777 marks the second entry as a Unix symbolic link; its data, "/etc", would be
    // the target.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Unsafe link or duplicate archive destination");
    EXPECT_TRUE(pellix::testing::snapshot_tree(root()).empty());

    // The two names differ only in case and would be one file on a case-insensitive file system,
    // so they count as duplicates.
    refused = expand({{"overrides/A.txt", "a"}, {"overrides/a.txt", "b"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Unsafe link or duplicate archive destination");
    refused = expand({{"overrides/saves/w/level.dat", "a"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, modpacks::kReservedPathMessage);
    // The reserved check sees the path with "overrides/" already removed, and the error reports
    // that shortened form.
    EXPECT_EQ(refused.error().path, "saves/w/level.dat");

    // Folder entries make folders; the tree's own folder and other trees are passed over.
    ASSERT_TRUE(expand({{"overrides/", ""},
                        {"overrides//", ""},
                        {"overrides/config/", ""},
                        {"server-overrides/s.txt", "s"}}));
    // Both "overrides/" and "overrides//" leave no name once the prefix and slashes are gone, so
    // they are skipped rather than refused as empty paths.
    EXPECT_TRUE(fs::is_directory(root() / "config"));
    EXPECT_FALSE(fs::exists(root() / "s.txt"));

    pellix::core::CancelFlag cancel;
    cancel.set();
    const auto cancelled = expand({{"overrides/a.txt", "a"}}, "overrides/", &cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().stage, "cancelled");
}

}  // namespace
