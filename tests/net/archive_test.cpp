/*
 * Expands ZIP and tar archives built on the spot and compares the error code, the message and the
 * resulting tree with what is expected. Most tests follow one path: the fixture writes an archive
 * into a temporary folder, expand_archive or expand_tar_archive unpacks it under given limits, and
 * tree reads the result back. Free space comes from a hook, so disk conditions can be set to the
 * byte. Tests of cancelling run a second thread that watches the output folder and sets the shared
 * flag at a chosen moment.
 */
#include "net/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "net/archive_fixtures.h"
#include "platform/disk_space.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace pellix::net {
namespace {

using testing::TarMember;
using testing::tree;
using testing::unix_attributes;
using testing::write_tar_gz;
using testing::write_zip;
using testing::ZipEntry;
using Tree = std::map<std::string, std::string>;

// In order: at most 20 entries, 1,000,000 bytes for one entry and 4,000,000 bytes for the whole
// archive. The sizes in the cases below are chosen to land just past these.
constexpr ArchiveLimits kSmall{20, 1'000'000, 4'000'000};

// The hook receives nothing but a file descriptor, so tests steer its answer through these
// globals. SetUp resets both, which keeps one test's setting from reaching the next.
std::atomic<std::uint64_t> g_free_space{0};
std::atomic<bool> g_free_space_fails{false};

platform::IoResult<std::uint64_t> fake_free_space(const platform::UniqueFd&) {
    if (g_free_space_fails.load()) return std::unexpected(platform::IoError::from_errno(EIO));
    return g_free_space.load();
}

// Installs the free-space hook around each test and supplies the archive, the output path, the
// cancel flag and the thread pool.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 2^50 bytes is far more than any archive here needs, so space matters only in tests that
        // lower it.
        g_free_space = std::uint64_t{1} << 50;
        g_free_space_fails = false;
        platform::disk_space_testing::set_free_space_hook(fake_free_space);
    }
    // Without this the hook would stay installed after the test and keep answering with the fake
    // figure.
    void TearDown() override { platform::disk_space_testing::set_free_space_hook(nullptr); }

    // Each call overwrites the same in.zip, so an archive must be expanded before the next one is
    // built.
    std::filesystem::path zip(const std::vector<ZipEntry>& entries) {
        return write_zip(dir / "in.zip", entries);
    }
    std::filesystem::path tar(const std::vector<TarMember>& members) {
        return write_tar_gz(dir / "in.tar.gz", members);
    }
    // The folder is not created here. Tests can therefore take its absence as proof that an
    // expansion stopped before writing.
    std::filesystem::path dest() const { return dir / "out"; }

    testing::TempDir dir;
    // Expansions within a test share this flag, so a test that sets it runs no further expansion
    // expected to succeed.
    core::CancelFlag cancel;
    // Where a ZIP archive of many files finds the helpers that write beside the calling thread.
    core::ThreadPool blocking{"blocking", 8};
};

struct Hostile {
    std::string label;
    std::vector<ZipEntry> entries;
    std::string code;
    std::string message;  // empty: any text
    // True when names, attributes or declared sizes are enough to refuse the archive, so the
    // output folder must not exist. False when the fault shows only while data is read; the folder
    // may then exist but must be empty.
    bool refused_before_writing = true;
};

// An empty message skips the text comparison, for errors whose wording comes from elsewhere. The
// ASSERT leaves only this helper, so the calling test carries on after a failure.
void expect_error(const core::Result<void>& result, const std::string& code, const std::string& message,
                  const std::string& label) {
    ASSERT_FALSE(result.has_value()) << label;
    EXPECT_EQ(result.error().code, code) << label << ": " << result.error().message;
    if (!message.empty()) {
        EXPECT_EQ(result.error().message, message) << label;
    }
}

// Good entries stand before the bad one in some cases, so a refusal must cover the whole archive
// and not just stop at the offending entry.
TEST_F(ArchiveTest, HostileZipArchivesWriteNothing) {
    const std::string mib(1 << 20, 'z');
    // Each part is under the limit for one entry. Four add up to 3,600,000 bytes and fit, while
    // the fifth brings the total to 4,500,000 and passes the limit of 4,000,000.
    const std::string part(900'000, 'p');
    const std::string link = "/etc/passwd";
    const std::vector<Hostile> cases = {
        {"parent escape", {{"ok.txt", "fine"}, {"../evil.txt", "x"}}, "unsafe_path", "Unsafe relative path"},
        {"nested parent escape", {{"a/../../evil.txt", "x"}}, "unsafe_path", "Unsafe relative path"},
        {"absolute name", {{"/tmp/evil.txt", "x"}}, "unsafe_path", "Unsafe relative path"},
        {"backslash escape", {{"a\\..\\..\\evil.txt", "x"}}, "unsafe_path", "Unsafe relative path"},
        {"unix symlink",
         {{"ok.txt", "fine"}, {"link", link, false, {}, {}, unix_attributes(0120777)}},
         "archive",
         "Archive has symbolic links or duplicate paths"},
        {"names equal but for case",
         {{"Data/x.txt", "1"}, {"data/X.TXT", "2"}},
         "archive",
         "Archive has symbolic links or duplicate paths"},
        {"non-ASCII case",
         {{"\xC3\x84rger.txt", "1"}, {"\xC3\xA4rger.txt", "2"}},
         "archive",
         "Archive has symbolic links or duplicate paths"},
        {"folder and file of one name",
         {{"x/", ""}, {"x", "file"}},
         "archive",
         "Archive has symbolic links or duplicate paths"},
        {"encrypted entry",
         {{"secret.txt", "x", false, {}, {}, 0, 3, true}},
         "archive",
         "Archive entry is encrypted"},
        {"entry over the size limit",
         {{"big.bin", "x", false, 1'000'001}},
         "archive_limit",
         "Archive exceeds the supported file count or expanded size"},
        {"total over the size limit",
         {{"a", part, true}, {"b", part, true}, {"c", part, true}, {"d", part, true}, {"e", part, true}},
         "archive_limit",
         "Archive exceeds the supported file count or expanded size"},
        {"more bytes than declared",
         {{"bomb.bin", mib, true, 1000}},
         "archive_limit",
         "Archive expanded size does not match its metadata",
         false},
        {"fewer bytes than declared",
         {{"short.bin", "only a little", true, 5000}},
         "archive",
         "Archive entry is truncated",
         false},
        {"wrong CRC-32", {{"bad.bin", "some content", true, {}, 0x12345678u}}, "filesystem", "", false},
    };
    for (const auto& c : cases) {
        // The position in the table names the folder, so a case cannot pass or fail because of
        // what an earlier one left behind.
        const auto out = dir / ("out-" + std::to_string(&c - cases.data()));
        const auto result = expand_archive(zip(c.entries), out, cancel, blocking, kSmall);
        expect_error(result, c.code, c.message, c.label);
        if (c.refused_before_writing) {
            EXPECT_FALSE(std::filesystem::exists(out)) << c.label;
        } else {
            // The entry was opened and partly written before its fault appeared, so this checks
            // that the unfinished file was removed.
            EXPECT_EQ(tree(out), Tree{}) << c.label;
        }
    }
}

TEST_F(ArchiveTest, UnreadableZipIsAnArchiveError) {
    // A ZIP file keeps its directory at the end, so cutting this one in half removes the record a
    // reader needs to find the entries.
    std::string whole = testing::make_zip({{"a.txt", "alpha"}, {"b/c.txt", std::string(5000, 'c'), true}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not a zip", "this is plain text, not an archive"},
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"empty file", ""},
    };
    for (const auto& [label, bytes] : cases) {
        dir.write("in.zip", bytes);
        // All cases share one output folder, which works because none of them may create it.
        const auto result = expand_archive(dir / "in.zip", dest(), cancel, blocking, kSmall);
        ASSERT_FALSE(result) << label;
        EXPECT_EQ(result.error().code, "archive") << label;
        EXPECT_FALSE(result.error().message.empty()) << label;
        EXPECT_FALSE(std::filesystem::exists(dest())) << label;
    }
}

TEST_F(ArchiveTest, EntryCountIsCheckedFirst) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({"f" + std::to_string(i), "x"});
    // Twenty entries meet the limit of 20 exactly and must be accepted.
    EXPECT_TRUE(expand_archive(zip(entries), dest(), cancel, blocking, kSmall)) << "exactly the limit";

    // One more entry, and an unsafe name earlier on: the count is what is reported.
    entries[3].name = "../evil";
    entries.push_back({"last", "x"});
    // The first expansion filled the usual output folder, so a fresh one is needed to show that
    // nothing was written.
    const auto out = dir / "second";
    const auto result = expand_archive(zip(entries), out, cancel, blocking, kSmall);
    expect_error(result, "archive_limit", "Archive has too many entries", "21 entries");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ArchiveTest, DeclaredSizeLimitIsInclusive) {
    // Allows 4 GiB for one entry and 32 GiB in total. 4 GiB is 2^32, one more than a 32-bit size
    // can hold, so a size cut to 32 bits would show up here as zero.
    const ArchiveLimits four_gib{10, 4ull << 30, 32ull << 30};
    // Exactly 4 GiB declared passes the checks; its few real bytes then fall short.
    const auto exact =
        expand_archive(zip({{"huge.bin", "tiny", true, 4ull << 30}}), dest(), cancel, blocking, four_gib);
    // Being reported as truncated proves that the entry got past the size limits and failed only
    // when its four bytes ran out.
    expect_error(exact, "archive", "Archive entry is truncated", "4 GiB");

    const auto out = dir / "second";
    const auto over =
        expand_archive(zip({{"huge.bin", "tiny", true, (4ull << 30) + 1}}), out, cancel, blocking, four_gib);
    expect_error(over, "archive_limit", "Archive exceeds the supported file count or expanded size",
                 "4 GiB + 1");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The limits are set to the largest 64-bit value, so no limit can refuse the archive and only the
// addition itself can fail.
TEST_F(ArchiveTest, DeclaredSizesThatOverflowAreRefused) {
    const ArchiveLimits unbounded{10, ~0ull, ~0ull};
    // This is 2^63 - 1. Two of them add up to 2^64 - 2, which still fits in 64 bits; the third
    // would wrap round to a small total, hence three entries.
    const std::uint64_t half = (1ull << 63) - 1;
    const auto result =
        expand_archive(zip({{"a", "x", true, half}, {"b", "x", true, half}, {"c", "x", true, half}}), dest(),
                       cancel, blocking, unbounded);
    expect_error(result, "archive_limit", "Archive size overflow", "overflow");
}

// The need is the expanded total plus the reserve. The folder adds nothing, so this archive needs
// the reserve plus 1000 bytes.
TEST_F(ArchiveTest, FreeSpaceMustCoverTotalAndReserve) {
    const std::vector<ZipEntry> entries = {{"a/", ""}, {"a/b.bin", std::string(1000, 'b')}};
    g_free_space = kArchiveSpaceReserve + 999;
    expect_error(expand_archive(zip(entries), dest(), cancel, blocking, kSmall), "disk_space",
                 "Not enough free space to expand this archive", "short by one byte");
    EXPECT_EQ(tree(dest()), Tree{});

    // Exactly enough counts as enough.
    g_free_space = kArchiveSpaceReserve + 1000;
    EXPECT_TRUE(expand_archive(zip(entries), dest(), cancel, blocking, kSmall));

    // Folders only still need the reserve.
    g_free_space = kArchiveSpaceReserve - 1;
    expect_error(expand_archive(zip({{"only/", ""}}), dir / "folders", cancel, blocking, kSmall),
                 "disk_space", "", "folders only");

    // An unreadable free space does not stop the expansion.
    g_free_space_fails = true;
    // The hook still holds one byte less than the reserve, an amount refused just above. Success
    // here shows that a failed reading is ignored rather than replaced by an old or zero figure.
    EXPECT_TRUE(expand_archive(zip(entries), dir / "unknown", cancel, blocking, kSmall));
}

// Files under META-INF/ are skipped, but an explicit entry for the folder still creates it. The
// match respects case, so meta-inf/kept.txt is written. As both spellings are expected side by
// side, the test needs a case-sensitive file system.
TEST_F(ArchiveTest, ExpandsFoldersFilesAndSkipsJarMetadata) {
    const std::string large(300'000, 'L');  // more than one copy chunk
    const auto result = expand_archive(zip({
                                           {"empty/", ""},
                                           {"deep/er/still/file.txt", "nested", true},
                                           {"large.bin", large, true},
                                           {"stored.txt", "stored"},
                                           {"\xC3\xA9t\xC3\xA9.txt", "accented"},
                                           {"META-INF/", ""},
                                           {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0"},
                                           {"meta-inf/kept.txt", "kept"},
                                           {"dos.txt", "dos", false, {}, {}, 0x20, 0},
                                           {"tool.sh", "#!/bin/sh", false, {}, {}, unix_attributes(0100755)},
                                       }),
                                       dest(), cancel, blocking, kSmall);
    ASSERT_TRUE(result) << result.error().message;
    // The folders deep, deep/er and deep/er/still have no entries of their own; they are made as
    // parents of the nested file.
    const Tree expected = {
        {"META-INF", "dir"},
        {"deep", "dir"},
        {"deep/er", "dir"},
        {"deep/er/still", "dir"},
        {"deep/er/still/file.txt", "file: nested"},
        {"dos.txt", "file: dos"},
        {"empty", "dir"},
        {"large.bin", "file: " + large},
        {"\xC3\xA9t\xC3\xA9.txt", "file: accented"},
        {"meta-inf", "dir"},
        {"meta-inf/kept.txt", "file: kept"},
        {"stored.txt", "file: stored"},
        {"tool.sh", "file: #!/bin/sh"},
    };
    EXPECT_EQ(tree(dest()), expected);
    // The execute bits come from the Unix mode 0755 stored with the entry. An entry without such a
    // mode ends up as an ordinary file.
    EXPECT_TRUE(testing::is_executable(dest() / "tool.sh"));
    EXPECT_FALSE(testing::is_executable(dest() / "stored.txt"));
}

// Enough files for several workers to share them: files in a few folders, some with a folder
// entry of their own, stored and deflated, with jar metadata and an excluded folder among them.
std::vector<ZipEntry> many_files(std::size_t count) {
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string folder = "set-" + std::to_string(i % 7);
        // Only sets 0, 2, 4 and 6 get a folder entry. The others must be created by whichever
        // worker first writes a file into them.
        if (i < 7 && i % 2 == 0) entries.push_back({folder + "/", ""});
        // Lengths run from 20 to 69 bytes and the letter changes with the index, so mixed-up
        // contents would show. Every third file is stored, the rest are deflated.
        entries.push_back({folder + "/entry-" + std::to_string(i) + ".txt",
                           std::string(20 + i % 50, static_cast<char>('a' + i % 26)), i % 3 != 0});
        if (i % 50 == 0) entries.push_back({"META-INF/sig-" + std::to_string(i), "signature"});
        if (i % 60 == 0) entries.push_back({"skip/" + std::to_string(i), "excluded"});
    }
    return entries;
}

// Works out the tree that the first `before` entries of many_files should produce. It takes the
// text up to the first slash as the folder, so it suits names one folder deep only.
Tree written_files(const std::vector<ZipEntry>& entries, std::size_t before) {
    Tree expected;
    for (std::size_t i = 0; i < entries.size() && i < before; ++i) {
        const auto& entry = entries[i];
        // Skipped entries do not add their folder either: many_files has no folder entry for
        // META-INF, so an expansion must not create it as a parent.
        if (entry.name.starts_with("META-INF/") || entry.name.starts_with("skip/")) continue;
        const std::string folder = entry.name.substr(0, entry.name.find('/'));
        expected[folder] = "dir";
        if (!entry.name.ends_with('/')) expected[entry.name] = "file: " + entry.data;
    }
    return expected;
}

// Room for 10,000 entries, 256 MiB in one entry and 1 GiB in total, enough for the large entries
// that keep a worker busy.
constexpr ArchiveLimits kRoomy{10'000, 1ull << 28, 1ull << 30};

TEST_F(ArchiveTest, ManyFilesAreWrittenAsOneWorkerWritesThem) {
    const std::vector<std::string> exclude = {"skip/"};
    const auto entries = many_files(400);
    const auto result = expand_archive(zip(entries), dest(), cancel, blocking, kRoomy, exclude);
    ASSERT_TRUE(result) << result.error().message;
    // The whole trees must be equal, so an extra file, a lost one or an unwanted folder fails the
    // test as much as wrong contents do.
    EXPECT_EQ(tree(dest()), written_files(entries, entries.size()));
}

TEST_F(ArchiveTest, ManyFilesAreWrittenWhenThePoolHasNoThreadToSpare) {
    // The expansion runs on the only thread of its pool, as it runs on a blocking-pool thread in
    // the launcher: no helper can start, so the calling thread writes every entry itself.
    core::ThreadPool solo("solo", 1);
    const std::vector<std::string> exclude = {"skip/"};
    const auto entries = many_files(200);
    const auto archive = zip(entries);
    auto expanded =
        solo.spawn([&] { return expand_archive(archive, dest(), cancel, solo, kRoomy, exclude); });
    // An expansion that waited for a helper would wait forever, as it occupies the only thread
    // itself. The time limit is there to catch that.
    ASSERT_EQ(expanded.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto result = expanded.get();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(tree(dest()), written_files(entries, entries.size()));
}

// Entries may finish out of order, yet the error must be that of the lowest failing position.
// Swapping the two faults between positions 150 and 260 shows that position decides, not the kind
// of fault.
TEST_F(ArchiveTest, ManyFilesReportTheFirstFailingEntryAndWriteAllBeforeIt) {
    struct Case {
        std::string label;
        std::size_t bad_crc;
        std::size_t truncated;
        std::string code;
        std::string message;  // empty: any text
    };
    const std::vector<Case> cases = {
        {"damaged entry first", 150, 260, "filesystem", ""},
        {"truncated entry first", 260, 150, "archive", "Archive entry is truncated"},
    };
    for (const auto& c : cases) {
        // A large entry early on is still being written when the later entry fails.
        auto entries = many_files(300);
        // Inserted before the faults are placed, since it moves all later entries up by one. With
        // it in place, positions 150 and 260 hold entry-139 and entry-245, both ordinary files and
        // not skipped ones.
        entries.insert(entries.begin() + 3, {"set-1/large.bin", std::string(32u << 20, 'L'), true});
        entries[c.bad_crc].crc = 0x12345678u;
        // Claims ten bytes more than the data has, so the entry runs out early.
        entries[c.truncated].declared_size = entries[c.truncated].data.size() + 10;
        const auto out = dir / ("out-" + std::to_string(&c - cases.data()));
        expect_error(expand_archive(zip(entries), out, cancel, blocking, kRoomy), c.code, c.message, c.label);

        // Every entry before the failing one is in place; nothing half-written is left anywhere,
        // and entries after it may or may not have been written.
        const std::size_t first = std::min(c.bad_crc, c.truncated);
        // Looking up an absent name in this map yields an empty string, which matches neither
        // "dir" nor a file, so a lost entry fails the comparison below.
        Tree found = tree(out);
        for (const auto& [name, kind] : written_files(entries, first))
            EXPECT_EQ(found[name], kind) << c.label << ": " << name;
        // The failing entry must not appear under its final name, even though some of its data was
        // read.
        EXPECT_FALSE(found.contains(entries[first].name)) << c.label;
        for (const auto& [name, kind] : found)
            EXPECT_FALSE(name.ends_with(".part")) << c.label << ": " << name;
    }
}

TEST_F(ArchiveTest, CancelWhileManyFilesAreWrittenLeavesNoPartialFile) {
    auto entries = many_files(300);
    // A large entry early on: a worker is still inflating it when the flag is set.
    entries.insert(entries.begin() + 2, {"set-0/zeros.bin", std::string(128u << 20, '\0'), true});
    const auto archive = zip(entries);
    std::atomic<bool> stop{false};
    // Sets the flag once entry-0 has its final name. That entry comes just before the 128 MiB one,
    // so the flag is likely to arrive while the large one is being inflated.
    std::thread watcher([&] {
        while (!stop && !cancel.is_set()) {
            // The variant of exists with an error code does not throw; an exception leaving this
            // thread would end the whole test program.
            std::error_code ignored;
            if (std::filesystem::exists(dest() / "set-0/entry-0.txt", ignored)) cancel.set();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto result = expand_archive(archive, dest(), cancel, blocking, kRoomy);
    // Lets the watcher finish even if the file never appeared, since join would otherwise wait
    // forever.
    stop = true;
    watcher.join();
    expect_error(result, "cancelled", "Operation cancelled", "many files");
    for (const auto& [name, kind] : tree(dest()))
        EXPECT_FALSE(name.ends_with(".part")) << name;
    EXPECT_FALSE(std::filesystem::exists(dest() / "set-0/zeros.bin"));
}

TEST_F(ArchiveTest, ExcludedPrefixesAreCheckedButNotWritten) {
    // Exclusions are plain text prefixes, not folder names. "docs/" leaves docsx/kept.txt alone
    // because of its slash, while "README" also takes out READMEs/a.txt.
    const std::vector<std::string> exclude = {"docs/", "README", ""};
    const auto result = expand_archive(zip({{"liblwjgl.so", "native"},
                                            {"README.txt", "readme"},
                                            {"READMEs/a.txt", "also excluded"},
                                            {"docs/guide.html", "guide"},
                                            {"docsx/kept.txt", "kept"}}),
                                       dest(), cancel, blocking, kSmall, exclude);
    ASSERT_TRUE(result) << result.error().message;
    const Tree expected = {
        {"docsx", "dir"}, {"docsx/kept.txt", "file: kept"}, {"liblwjgl.so", "file: native"}};
    EXPECT_EQ(tree(dest()), expected);

    // An excluded entry still refuses the archive when it is hostile.
    const auto hostile = expand_archive(zip({{"a.so", "a"}, {"docs/../../escape.txt", "x"}}), dir / "out2",
                                        cancel, blocking, kSmall, exclude);
    EXPECT_FALSE(hostile.has_value());
    // The good entry comes first in the archive, so its absence shows that names were checked
    // before anything was written.
    EXPECT_FALSE(std::filesystem::exists(dir / "out2/a.so"));
}

// Covers three kinds of existing target: a plain file, a second name of an outside file, and a
// symbolic link to one. Only the first may be replaced.
TEST_F(ArchiveTest, ReplacesPlainFilesButNotLinkedOnes) {
    dir.write("out/plain.txt", "old");
    EXPECT_TRUE(expand_archive(zip({{"plain.txt", "new"}}), dest(), cancel, blocking, kSmall));
    EXPECT_EQ(testing::read_file(dest() / "plain.txt"), "new");

    const auto outside = dir.write("outside.txt", "keep me");
    // Both names now share the same contents, so writing into linked.txt in place would change
    // outside.txt as well.
    std::filesystem::create_hard_link(outside, dest() / "linked.txt");
    expect_error(expand_archive(zip({{"linked.txt", "overwritten"}}), dest(), cancel, blocking, kSmall),
                 "permission", "Unsafe filesystem path or link", "hard link");
    EXPECT_EQ(testing::read_file(outside), "keep me");

    std::filesystem::create_symlink(outside, dest() / "symlinked.txt");
    const auto through_link =
        expand_archive(zip({{"symlinked.txt", "overwritten"}}), dest(), cancel, blocking, kSmall);
    ASSERT_FALSE(through_link);
    // The symbolic link is refused with a different code from the hard link, which callers can
    // tell apart.
    EXPECT_EQ(through_link.error().code, "unsafe_path");
    EXPECT_EQ(testing::read_file(outside), "keep me");

    // The refused expansions must not leave their temporary files behind; .part is looked for
    // anywhere in the name.
    for (const auto& [name, kind] : tree(dest()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// A link is refused even though it leads to a valid archive. An absent file is reported as a
// filesystem error, which keeps it apart from the "archive" code for unreadable contents.
TEST_F(ArchiveTest, ArchivePathMustBeARegularFile) {
    const auto real = zip({{"a.txt", "a"}});
    std::filesystem::create_symlink(real, dir / "link.zip");
    expect_error(expand_archive(dir / "link.zip", dest(), cancel, blocking, kSmall), "permission",
                 "Unsafe filesystem path or link", "link");
    expect_error(expand_archive(dir / "missing.zip", dest(), cancel, blocking, kSmall), "filesystem", "",
                 "missing");
}

TEST_F(ArchiveTest, CancelBeforeStartWritesNothing) {
    cancel.set();
    expect_error(expand_archive(zip({{"a.txt", "a"}}), dest(), cancel, blocking, kSmall), "cancelled",
                 "Operation cancelled", "set before");
    // The flag is looked at before the output folder is created, so even an empty folder would be
    // a failure.
    EXPECT_FALSE(std::filesystem::exists(dest()));
}

TEST_F(ArchiveTest, CancelDuringLargeEntryStopsAndRemovesPartialFile) {
    const ArchiveLimits roomy{10, 1ull << 32, 1ull << 33};
    // 256 MiB takes long enough to inflate for the watcher, which polls every 200 microseconds, to
    // catch the entry halfway.
    const std::string zeros(256u << 20, '\0');
    const auto archive = zip({{"first.txt", "first"}, {"zeros.bin", zeros, true}});

    // Set the flag as soon as the big entry's temporary file shows up. Every entry is written
    // through a temporary file, so wait until the first one has taken its name.
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop) {
            std::error_code ignored;
            // Read before the folder is listed. If first.txt already has its name, a .part file
            // seen afterwards must belong to the big entry; with the order reversed it could be
            // that of first.txt, and the flag would be set too early.
            const bool first_placed = std::filesystem::exists(dest() / "first.txt", ignored);
            for (const auto& item : std::filesystem::directory_iterator(dest(), ignored))
                if (first_placed && item.path().extension() == ".part") cancel.set();
            if (cancel.is_set()) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto result = expand_archive(archive, dest(), cancel, blocking, roomy);
    // Ends the watcher when the expansion finished without a .part file being seen.
    stop = true;
    watcher.join();

    expect_error(result, "cancelled", "Operation cancelled", "mid-entry");
    // An exact match: the finished entry stays, while neither zeros.bin nor its temporary file
    // remains.
    EXPECT_EQ(tree(dest()), (Tree{{"first.txt", "file: first"}}));
}

// Member names start with "./" but the hard link names its target as "jdk/release", so the two
// match only after the prefix is stripped. The symbolic link is kept as a link with its text
// unchanged.
TEST_F(ArchiveTest, ExpandsTarWithModesFoldersAndInsideLinks) {
    const auto result =
        expand_tar_archive(tar({
                               {"./jdk/", "", AE_IFDIR, 0755},
                               {"./jdk/bin/java", "ELF", AE_IFREG, 04755},
                               {"./jdk/lib/libjli.so", "lib", AE_IFREG, 0644},
                               {"./jdk/lib/empty/", "", AE_IFDIR, 0755},
                               {"./jdk/bin/jli", "", AE_IFLNK, 0777, "../lib/libjli.so"},
                               {"./jdk/release", "JAVA_VERSION=21", AE_IFREG, 0644},
                               {"./jdk/release-copy", "", AE_IFREG, 0644, "jdk/release", true},
                           }),
                           dest(), cancel, kSmall);
    ASSERT_TRUE(result) << result.error().message;
    const Tree expected = {
        {"jdk", "dir"},
        {"jdk/bin", "dir"},
        {"jdk/bin/java", "file: ELF"},
        {"jdk/bin/jli", "link -> ../lib/libjli.so"},
        {"jdk/lib", "dir"},
        {"jdk/lib/empty", "dir"},
        {"jdk/lib/libjli.so", "file: lib"},
        {"jdk/release", "file: JAVA_VERSION=21"},
        {"jdk/release-copy", "file: JAVA_VERSION=21"},
    };
    EXPECT_EQ(tree(dest()), expected);
    EXPECT_TRUE(testing::is_executable(dest() / "jdk/bin/java"));
    EXPECT_FALSE(testing::is_executable(dest() / "jdk/lib/libjli.so"));
    struct stat info {};
    ASSERT_EQ(::stat((dest() / "jdk/bin/java").c_str(), &info), 0);
    // The archive gives java the mode 04755. The execute bits are kept, but the set-user-ID bit
    // 04000 must be dropped.
    EXPECT_EQ(info.st_mode & 07000, 0u) << "no set-ID bits";
}

// Every case expects the output folder not to exist, so all members have to be examined before the
// first is written, including the last one in the list.
TEST_F(ArchiveTest, HostileTarArchivesWriteNothing) {
    struct Case {
        std::string label;
        std::vector<TarMember> members;
        std::string code;
        std::string message;
    };
    const std::string outside = "Archive has a link that points outside its folder";
    const std::string links = "Archive has symbolic links or duplicate paths";
    // In "file beneath a link", writing lib/x would pass through the link lib into real. A hard
    // link may name only a member that came earlier, so b pointing to the later a is refused like
    // a target outside the folder.
    const std::vector<Case> cases = {
        {"parent escape", {{"ok", "x"}, {"../evil", "x"}}, "unsafe_path", "Unsafe relative path"},
        {"absolute link", {{"bin/java", "", AE_IFLNK, 0777, "/usr/bin/java"}}, "archive", outside},
        {"link climbing out", {{"a/link", "", AE_IFLNK, 0777, "../../etc"}}, "archive", outside},
        {"link through a name", {{"a/link", "", AE_IFLNK, 0777, "b/../../x"}}, "archive", outside},
        {"file beneath a link",
         {{"lib", "", AE_IFLNK, 0777, "real"}, {"real/", "", AE_IFDIR, 0755}, {"lib/x", "x"}},
         "archive",
         links},
        {"hard link outside", {{"passwd", "", AE_IFREG, 0644, "/etc/passwd", true}}, "archive", outside},
        {"hard link to a later member",
         {{"b", "", AE_IFREG, 0644, "a", true}, {"a", "x"}},
         "archive",
         outside},
        {"fifo",
         {{"pipe", "", AE_IFIFO, 0644}},
         "archive",
         "Archive has an entry that is not a file, folder or link"},
        {"names equal but for case", {{"Legal/x", "1"}, {"legal/X", "2"}}, "archive", links},
        {"entry over the size limit",
         {{"big", std::string(1'000'001, 'b')}},
         "archive_limit",
         "Archive exceeds the supported file count or expanded size"},
    };
    for (const auto& c : cases) {
        const auto out = dir / ("out-" + std::to_string(&c - cases.data()));
        expect_error(expand_tar_archive(tar(c.members), out, cancel, kSmall), c.code, c.message, c.label);
        EXPECT_FALSE(std::filesystem::exists(out)) << c.label;
    }
}

TEST_F(ArchiveTest, TruncatedTarIsRefusedBeforeWriting) {
    tar({{"a.txt", std::string(100'000, 'a')}, {"b.txt", std::string(100'000, 'b')}});
    std::string bytes = testing::read_file(dir / "in.tar.gz");
    // The gzip trailer is 8 bytes long, so cutting 40 also removes the end of the compressed data.
    // The damage sits at the very end, which means the archive must be read through before a.txt
    // may be written.
    dir.write("cut.tar.gz", bytes.substr(0, bytes.size() - 40));
    const auto result = expand_tar_archive(dir / "cut.tar.gz", dest(), cancel, kSmall);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "archive") << result.error().message;
    EXPECT_FALSE(std::filesystem::exists(dest()));
}

// Neither function falls back to the other format, so a caller has to know which kind of archive
// it holds.
TEST_F(ArchiveTest, ZipIsNotExpandedAsTarNorTarAsZip) {
    EXPECT_FALSE(expand_tar_archive(zip({{"a", "a"}}), dest(), cancel, kSmall));
    EXPECT_FALSE(expand_archive(tar({{"a", "a"}}), dest(), cancel, blocking, kSmall));
    EXPECT_FALSE(std::filesystem::exists(dest()));
}

}  // namespace
}  // namespace pellix::net
