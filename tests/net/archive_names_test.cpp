/*
 * Pins the text rules that archive names go through: whether a link target stays inside the
 * folder, how names are stripped, and how they are lower-cased. The functions get strings only, so
 * no archive or folder is needed.
 */
#include "net/archive_names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pellix::net::archive_names {
namespace {

// Targets resolve from the folder holding the entry. From jdk/bin, "../../jdk/lib/x" climbs two
// levels to the top and passes; a third ".." leaves it. A ".." after a name is refused even where
// the result looks harmless, as in "c/../d", since c could itself be a link.
TEST(ArchiveNames, LinkTargetsMustStayInsideTheFolder) {
    struct Case {
        std::string_view entry;
        std::string_view target;
        bool inside;
    };
    for (const auto [entry, target, inside] : {
             Case{"jdk/bin/jli", "../lib/libjli.so", true},
             Case{"jdk/bin/jli", "../../jdk/lib/x", true},
             Case{"jdk/bin/jli", "../../../x", false},
             Case{"top", "../x", false},
             Case{"top", "sibling", true},
             Case{"a/b", "./c/./d", true},
             Case{"a/b", "c/../../x", false},
             Case{"a/b", "c/../d", false},
             Case{"a/b", "/etc/passwd", false},
             Case{"a/b", "", false},
             Case{"a/b", "..\\x", false},
         })
        EXPECT_EQ(link_stays_inside(entry, target), inside) << entry << " -> " << target;
}

// ZIP names keep a leading "./" while tar names lose every repeat of it. "../a" is left whole so
// that a later path check can still see the climb.
TEST(ArchiveNames, StripsTrailingSlashesAndTarDotPrefixes) {
    EXPECT_EQ(strip_zip_name("a/b//"), "a/b");
    EXPECT_EQ(strip_zip_name("./a"), "./a");
    EXPECT_EQ(strip_tar_name("././a/b/"), "a/b");
    EXPECT_EQ(strip_tar_name("./"), "");
    EXPECT_EQ(strip_tar_name("."), "");
    EXPECT_EQ(strip_tar_name("../a"), "../a");
}

TEST(ArchiveNames, LowerCasesBeyondAscii) {
    EXPECT_EQ(lower_name("Data/README.TXT"), "data/readme.txt");
    EXPECT_EQ(lower_name("\xC3\x84rger"), "\xC3\xA4rger");          // Ä
    // Sigma changes its lead byte too, from CE to CF, so adjusting only the last byte would not be
    // enough.
    EXPECT_EQ(lower_name("\xCE\xA3\xCE\xA9"), "\xCF\x83\xCF\x89");  // ΣΩ
    EXPECT_EQ(lower_name("bad\xFF\xC3"), "bad\xFF\xC3");            // not UTF-8: kept
}

}  // namespace
}  // namespace pellix::net::archive_names
