/*
 * Lays out leftover transaction journals in a temporary root, runs scan_leftover_journals and
 * checks what is left on disk. A journal is a real folder whose name starts with ".activity-" and
 * which holds transaction.json as a regular file; the id in that record names the live folder
 * under the root. Beside the record there may be a staged copy, in a folder named by the id, and
 * the earlier content in "previous". The tests cover how each stopped state is settled, what the
 * scan passes over and which records make it fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/recovery.h"
#include "support/temp_dir.h"

namespace pellix::core {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

constexpr std::string_view kJournal = ".activity-0b6f1c2e-7d7a-4a53-9d55-3f0c6a3e9a10";

// How a transaction stopped, as it is found on disk.
struct CrashState {
    std::string_view name;
    bool live;                       // <root>/pack holds "live"
    bool staging;                    // <journal>/pack holds "staged"
    bool previous;                   // <journal>/previous holds "old"
    std::string_view expected_live;  // content of <root>/pack afterwards; empty: no folder
};

TEST(Recovery, EachCrashStateEndsWithTheRightLiveFolderAndNoJournal) {
    // The rule behind the table: a live folder stays as it is, and "previous" is moved back only
    // when there is none. Staged content is never promoted. So a stop during the swap, with no
    // live folder but "old" in "previous", ends with "old" in place; a new instance with only a
    // staged copy ends with no folder.
    const std::array<CrashState, 5> states{{
        {"open, staged or rolled back", true, true, false, "live"},
        {"during the swap", false, true, true, "old"},
        {"after the swap", true, false, true, "live"},
        {"rollback failed after moving back", false, true, true, "old"},
        {"new instance never committed", false, true, false, ""},
    }};
    for (const auto& s : states) {
        TempDir root;
        if (s.live) root.write("pack/instance.json", "live");
        root.write(std::string(kJournal) + "/transaction.json", "{\n  \"id\": \"pack\"\n}");
        if (s.staging) root.write(std::string(kJournal) + "/pack/instance.json", "staged");
        if (s.previous) root.write(std::string(kJournal) + "/previous/instance.json", "old");

        const auto result = scan_leftover_journals(root.path());
        ASSERT_TRUE(result.has_value()) << s.name << ": " << result.error().message;
        EXPECT_FALSE(fs::exists(root / kJournal)) << s.name;
        if (s.expected_live.empty()) {
            EXPECT_FALSE(fs::exists(root / "pack")) << s.name;
        } else {
            EXPECT_EQ(read_file(root / "pack/instance.json"), s.expected_live) << s.name;
        }
    }
}

TEST(Recovery, LeavesWhatIsNotAJournalAlone) {
    // Each entry misses one condition: no record, a capital letter in the prefix, a file in place
    // of the folder, a folder or a link in place of the record, and a journal folder that is
    // itself a link.
    TempDir root;
    root.write(".activity-unwritten/pack/instance.json", "staged");  // stopped before its record
    root.write(".Activity-x/transaction.json", R"({"id": "pack"})");
    root.write(".activity-file", R"({"id": "pack"})");
    root.write(".activity-folder-record/transaction.json/x", "");
    root.write("target.json", R"({"id": "pack"})");
    fs::create_directory(root / ".activity-link-record");
    fs::create_symlink(root / "target.json", root / ".activity-link-record/transaction.json");
    root.write("elsewhere/.activity-j/transaction.json", R"({"id": "pack"})");
    fs::create_directory_symlink(root / "elsewhere/.activity-j", root / ".activity-linked");

    // The second run meets what the first left behind, so passing over these entries has to be
    // repeatable.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(scan_leftover_journals(root.path()).has_value());
    for (std::string_view kept :
         {".activity-unwritten/pack/instance.json", ".Activity-x/transaction.json", ".activity-file",
          ".activity-folder-record/transaction.json/x", ".activity-link-record/transaction.json",
          "elsewhere/.activity-j/transaction.json"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
    // exists() follows links and would only tell about the target, so the link itself is checked
    // this way.
    EXPECT_TRUE(fs::is_symlink(root / ".activity-linked"));
}

TEST(Recovery, MissingOrLinkedRootIsNoError) {
    TempDir dir;
    EXPECT_TRUE(scan_leftover_journals(dir / "unplugged").has_value());
    // This is a complete journal that a scan of the real folder would settle, so it survives only
    // because the root was reached through a link.
    dir.write("real/.activity-j/transaction.json", R"({"id": "pack"})");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    EXPECT_TRUE(scan_leftover_journals(dir / "linked").has_value());
    EXPECT_TRUE(fs::exists(dir / "real/.activity-j")) << "a root reached through a link is not touched";
}

TEST(Recovery, DamagedJournalStopsTheScan) {
    struct Case {
        std::string_view record;
        std::string_view code;
        std::string_view message;
    };
    // The code tells the kinds of damage apart: JSON that does not parse gives "metadata" with a
    // position, a valid text without a string id gives "storage", and an id that is no plain
    // folder name gives "unsafe_path".
    const std::array<Case, 6> cases{{
        {"{}", "storage", "Invalid transaction journal"},
        {R"({"id": 5})", "storage", "Invalid transaction journal"},
        {R"(["pack"])", "storage", "Invalid transaction journal"},
        {R"({"id": "pack")", "metadata", " at line 1 column"},
        {R"({"id": ".."})", "unsafe_path", ""},
        {R"({"id": "a/b"})", "unsafe_path", "Invalid instance ID"},
    }};
    for (const auto& c : cases) {
        TempDir root;
        root.write(std::string(kJournal) + "/transaction.json", c.record);
        // This is the only copy of the earlier content here. Without a usable id the scan cannot
        // know where it belongs, so it must fail before it removes anything.
        root.write(std::string(kJournal) + "/previous/instance.json", "old");
        const auto result = scan_leftover_journals(root.path());
        ASSERT_FALSE(result.has_value()) << c.record;
        EXPECT_EQ(result.error().code, c.code) << c.record;
        EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().message;
        EXPECT_TRUE(fs::exists(root / kJournal / "previous/instance.json"))
            << "the journal stays for a repair by hand";
    }
}

TEST(Recovery, RemovesJournalTreesWithoutFollowingLinks) {
    TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write(std::string("root/") + std::string(kJournal) + "/transaction.json", R"({"id": "pack"})");
    dir.write(std::string("root/") + std::string(kJournal) + "/pack/mods/a.jar", "jar");
    // The link sits deep in the staged tree. Removal has to delete the link and not go through it,
    // or keep.txt outside the root would be lost.
    fs::create_directory_symlink(dir / "outside", dir / "root" / kJournal / "pack/mods/link");
    ASSERT_TRUE(scan_leftover_journals(dir / "root").has_value());
    EXPECT_FALSE(fs::exists(dir / "root" / kJournal));
    EXPECT_EQ(read_file(dir / "outside/keep.txt"), "keep");
}

}  // namespace
}  // namespace pellix::core
