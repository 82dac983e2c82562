/*
 * Checks the include rules at each step: sorting one header name, ordering two modules, scanning
 * one source text and walking a directory tree. Only the tree walk touches the disk, through a
 * temporary directory; the other tests pass literals straight in. check_source and check_tree both
 * return a list of offences, and describe turns one offence into the text "file:line: reason".
 * File paths are relative to the root of the tree, and the first component names the module whose
 * rules apply.
 */
#include "include_rules.h"

#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace pellix::tools;
using pellix::testing::TempDir;

namespace {

// `include` holds the whole source line rather than a header name, so a case can vary the spacing
// or put the directive behind a comment sign. `name` appears only in failure messages.
struct Case {
    std::string_view name;
    std::string_view file;
    std::string_view include;
    bool offends;
};

}  // namespace

TEST(IncludeRules, TellsSystemHeadersFromLibraryAndStandardOnes) {
    struct HeaderCase {
        std::string_view header;
        bool os;
    };
    // The shape of a name does not settle the answer: gtk/gtk.h and curl/curl.h look alike but
    // fall on different sides. signal.h counts as a system header even though standard C defines
    // it too, while cstdio does not.
    const std::array<HeaderCase, 22> cases{{
        {"unistd.h", true},
        {"sys/stat.h", true},
        {"sys/socket.h", true},
        {"dirent.h", true},
        {"netinet/in.h", true},
        {"arpa/inet.h", true},
        {"net/if.h", true},
        {"linux/limits.h", true},
        {"gtk/gtk.h", true},
        {"glib.h", true},
        {"glib-object.h", true},
        {"webkit2/webkit2.h", true},
        {"libsecret/secret.h", true},
        {"windows.h", true},
        {"string", false},
        {"cstdio", false},
        {"curl/curl.h", false},
        {"nlohmann/json.hpp", false},
        {"webp/decode.h", false},
        {"gtest/gtest.h", false},
        {"openssl/evp.h", false},
        {"signal.h", true},
    }};
    for (auto [header, os] : cases)
        EXPECT_EQ(is_os_header(header), os) << header;
}

TEST(IncludeRules, ReportsEachBrokenIncludeOncePerLine) {
    // The same header can pass or fail depending on the module of the including file: gtk/gtk.h is
    // accepted under webview and refused under app, although app stands above webview. Modules
    // side by side, such as java and accounts, may not include each other.
    const std::array<Case, 16> cases{{
        {"system header in core", "core/a.cpp", "#include <sys/stat.h>", true},
        {"system header in a loader", "game/loaders/a.cpp", "#include <fcntl.h>", true},
        {"system header in platform", "platform/a_linux.cpp", "#include <dirent.h>", false},
        {"desktop header in a web-view host", "webview/gtk/host.cpp", "#include <gtk/gtk.h>", false},
        {"desktop header in app", "app/main.cpp", "#include <gtk/gtk.h>", true},
        {"spaced directive", "net/a.cpp", "  #  include   <unistd.h>", true},
        {"standard header", "core/a.cpp", "#include <filesystem>", false},
        {"own module", "game/a.cpp", "#include \"game/loaders/b.h\"", false},
        {"module beneath", "launch/a.cpp", "#include \"accounts/launch_auth.h\"", false},
        {"module two layers beneath", "commands/a.cpp", "#include \"platform/fs.h\"", false},
        {"module above", "core/a.cpp", "#include \"net/url.h\"", true},
        {"module beside", "java/a.cpp", "#include \"accounts/accounts.h\"", true},
        {"module above in a new module", "media/a.cpp", "#include \"commands/b.h\"", true},
        {"core into storage", "storage/a.cpp", "#include \"core/files.h\"", false},
        {"web view above commands", "webview/a.cpp", "#include \"commands/b.h\"", true},
        {"commented out", "core/a.cpp", "// #include <unistd.h>", false},
    }};
    for (const Case& c : cases) {
        // Two lines go before the include, one of them blank, so a reported line of 3 shows that
        // counting starts at 1 and that blank lines count.
        const std::string text = "#pragma once\n\n" + std::string(c.include) + "\n";
        const auto offences = check_source(c.file, text);
        if (!c.offends) {
            EXPECT_TRUE(offences.empty())
                << c.name << ": " << (offences.empty() ? "" : describe(offences[0]));
            continue;
        }
        // An exact count of one catches an include that breaks two rules and is reported twice.
        // The assertion must stop the test on an empty list, because the next checks read the
        // first element.
        ASSERT_EQ(offences.size(), 1u) << c.name;
        EXPECT_EQ(offences[0].file, c.file) << c.name;
        EXPECT_EQ(offences[0].line, 3) << c.name;
    }
}

TEST(IncludeRules, FollowsTheLayerOrder) {
    struct LayerCase {
        std::string_view module;
        std::string_view lower;
        bool allowed;
    };
    // Where a pair appears in both directions, as with core and platform, only the downward one is
    // allowed. A module that is not in the table may include nothing, not even core.
    const std::array<LayerCase, 14> cases{{
        {"core", "platform", true},
        {"platform", "core", false},
        {"net", "core", true},
        {"game", "platform", true},
        {"java", "game", true},
        {"launch", "accounts", true},
        {"accounts", "launch", false},
        {"modpacks", "content", true},
        {"content", "providers", false},
        {"commands", "presence", true},
        {"presence", "net", false},
        {"app", "webview", true},
        {"webview", "app", false},
        {"unknown", "core", false},
    }};
    for (auto [module, lower, allowed] : cases)
        EXPECT_EQ(may_include(module, lower), allowed) << module << " -> " << lower;
}

TEST(IncludeRules, NamesAModuleMissingFromTheLayerTable) {
    // core/files.h is an include that a known higher module may use, so the complaint here is
    // about the gadgets module itself. Only the first offence is checked; others may follow it.
    const auto offences = check_source("gadgets/a.cpp", "#include \"core/files.h\"\n");
    ASSERT_FALSE(offences.empty());
    EXPECT_EQ(describe(offences[0]), "gadgets/a.cpp:1: module 'gadgets' is missing from the layer table");
}

TEST(IncludeRules, WalksATreeAndNamesFileAndLine) {
    TempDir dir;
    dir.write("core/clean.h", "#pragma once\n#include <string>\n#include \"platform/fs.h\"\n");
    dir.write("net/deep/dirty.cpp", "#include \"net/a.h\"\n\n#include <poll.h>\n#include \"app/b.h\"\n");
    dir.write("platform/fs_linux.cpp", "#include <fcntl.h>\n");
    // The text file holds a line that would be an offence in a core source file. It must add
    // nothing to the result, since the walk looks at source files only.
    dir.write("core/notes.txt", "#include <unistd.h>\n");

    const auto offences = check_tree(dir.path());
    ASSERT_EQ(offences.size(), 2u);
    EXPECT_EQ(describe(offences[0]),
              "net/deep/dirty.cpp:3: system header <poll.h> outside src/platform and src/webview");
    EXPECT_EQ(describe(offences[1]), "net/deep/dirty.cpp:4: \"app/b.h\" is not beneath module 'net'");
}
