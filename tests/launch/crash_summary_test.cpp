#include "launch/crash_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch/session_log.h"
#include "support/temp_dir.h"

namespace pellix::launch {
namespace {

using Strings = std::vector<std::string>;

CrashSummary feed(const Strings& lines) {
    CrashSummary summary;
    for (const std::string& line : lines)
        add_crash_summary_line(summary, line);
    return summary;
}

TEST(CrashSummaryLines, StartAtTheFailureAndSkipStackFrames) {
    const CrashSummary summary =
        feed({"before", "  Exception: ModLoadingException thrown  ", "\tat a.b(C.java:1)",
              "   at d.e(F.java:2)", "x\tat y", "", "Caused by: boom", "\xE2\x80\x83 wide \xE2\x80\x83"});
    EXPECT_TRUE(summary.failure_seen);
    EXPECT_EQ(summary.lines, (Strings{"Exception: ModLoadingException thrown", "Caused by: boom", "wide"}));
    EXPECT_EQ(summary.bytes, 37u + 15u + 4u);
    EXPECT_FALSE(feed({"Caused by: nothing to see"}).failure_seen);
    for (const char* phrase :
         {"Incompatible Mods Found", "incompatible mod set", "Mod Resolution encountered",
          "missing or unsupported mandatory dependencies", "Loading errors encountered"})
        EXPECT_TRUE(feed({phrase}).failure_seen) << phrase;
}

TEST(CrashSummaryLines, BoundedByLinesBytesAndLineLength) {
    Strings many{"modloadingexception"};
    for (int i = 0; i < 30; ++i)
        many.push_back("line " + std::to_string(i));
    EXPECT_EQ(feed(many).lines.size(), 24u);

    const std::string wide(2000, 'w');
    const CrashSummary cut = feed({"ModLoadingException", wide});
    ASSERT_EQ(cut.lines.size(), 2u);
    EXPECT_EQ(cut.lines[1], std::string(1024, 'w'));
    // Characters, not bytes: 1024 two-byte characters are kept whole.
    std::string accents;
    for (int i = 0; i < 1100; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(feed({"ModLoadingException", accents}).lines[1].size(), 2048u);

    // A line that would pass 6144 bytes is dropped; a shorter one later still fits.
    Strings bytes{"ModLoadingException"};  // 19 bytes
    for (int i = 0; i < 5; ++i)
        bytes.push_back(std::string(1024, 'a'));  // 5139
    bytes.push_back(std::string(1024, 'b'));      // would be 6163
    bytes.push_back(std::string(1005, 'c'));      // exactly 6144
    bytes.push_back("d");                         // full
    const CrashSummary full = feed(bytes);
    EXPECT_EQ(full.bytes, 6144u);
    EXPECT_EQ(full.lines.size(), 7u);
    EXPECT_EQ(full.lines.back(), std::string(1005, 'c'));
}

TEST(SessionLogRotation, ExactlyFiveMebibytesStaysTheNextLineRotates) {
    testing::TempDir dir;
    const auto path = dir / "logs" / "pellix-1-x.log";
    auto log = SessionLog::open(path);
    ASSERT_TRUE(log.has_value());
    const std::string line(1023, 'a');  // 1024 bytes with its line feed
    for (int i = 0; i < 5 * 1024; ++i)
        ASSERT_TRUE(log->write_line(line).has_value());
    EXPECT_EQ(log->written(), 5'242'880u);
    ASSERT_TRUE(log->rotate_if_needed().has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "logs" / "previous.log"));
    ASSERT_TRUE(log->write_line("last of the first part").has_value());
    ASSERT_TRUE(log->rotate_if_needed().has_value());
    EXPECT_EQ(log->written(), 0u);
    const std::string previous = testing::read_file(dir / "logs" / "previous.log");
    EXPECT_EQ(previous.size(), 5'242'880u + 23);
    EXPECT_TRUE(previous.ends_with("last of the first part\n"));
    ASSERT_TRUE(log->write_line("second part").has_value());
    ASSERT_TRUE(log->flush().has_value());
    EXPECT_EQ(testing::read_file(path), "second part\n");
}

TEST(SessionLogRotation, RefusesALinkedLog) {
    testing::TempDir dir;
    const auto target = dir.write("elsewhere.txt", "x");
    std::filesystem::create_directories(dir / "logs");
    std::filesystem::create_symlink(target, dir / "logs" / "pellix-1-x.log");
    EXPECT_FALSE(SessionLog::open(dir / "logs" / "pellix-1-x.log").has_value());
    std::filesystem::create_hard_link(target, dir / "logs" / "pellix-2-x.log");
    EXPECT_FALSE(SessionLog::open(dir / "logs" / "pellix-2-x.log").has_value());
}

}  // namespace
}  // namespace pellix::launch
