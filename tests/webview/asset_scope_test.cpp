/*
 * Tests which paths the asset scope admits and which files it then reads. Matching and allows work
 * on the text of a path alone, so those tests use paths that need not exist. read adds the file
 * system: it must refuse links that the text of an admitted path does not reveal, and it separates
 * a missing file from a forbidden one. A scope starts from patterns or empty, and allow_directory
 * widens it afterwards.
 */
#include "webview/asset_scope.h"

#include <unistd.h>

#include <array>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pellix::testing::TempDir;
using pellix::webview::AssetScope;
using pellix::webview::path_pattern_matches;

TEST(AssetScope, PatternsMatchWithinAndAcrossComponents) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const std::array<Case, 12> cases{{
        {"/d/Pellix/instances/*/screenshots/**", "/d/Pellix/instances/a/screenshots/x.png", true},
        {"/d/Pellix/instances/*/screenshots/**", "/d/Pellix/instances/a/screenshots/2024/x.png", true},
        {"/d/Pellix/instances/*/screenshots/**", "/d/Pellix/instances/a/b/screenshots/x.png", false},
        {"/d/Pellix/instances/*/screenshots/**", "/d/Pellix/instances/a/logs/x.log", false},
        {"/d/Pellix/instances/*/screenshots/**", "/d/Pellix/settings.json", false},
        {"/d/Pellix/wallpapers/**", "/d/Pellix/wallpapers/w.webp", true},
        {"/d/Pellix/wallpapers/**", "/d/Pellix/wallpapersX/w.webp", false},
        {"/d/a*c/x", "/d/abbbc/x", true},
        {"/d/a*c/x", "/d/ab/c/x", false},
        {"/d/*", "/d/", true},
        {"relative/**", "relative/x", false},
        {"/d/**/z", "/d/a/b/z", true},
    }};
    for (const auto& c : cases)
        EXPECT_EQ(path_pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST(AssetScope, ManifestPatternsCoverScreenshotsIconsAndWallpapersOnly) {
    // The argument is the data directory above the Pellix folder; the patterns add that folder
    // themselves.
    const AssetScope scope(AssetScope::manifest_patterns("/home/u/.local/share"));
    EXPECT_TRUE(scope.allows("/home/u/.local/share/Pellix/instances/i1/screenshots/a.png"));
    EXPECT_TRUE(scope.allows("/home/u/.local/share/Pellix/cache/icons/ab/cd.png"));
    EXPECT_TRUE(scope.allows("/home/u/.local/share/Pellix/wallpapers/wallpaper-1.webp"));
    // The last three paths are refused for their form. Wallpapers/./a.webp and wallpapers//a.webp
    // would both name a file in an admitted folder, yet dot components and doubled slashes are not
    // resolved first, they fail outright.
    for (const char* path :
         {"/home/u/.local/share/Pellix/settings.json", "/home/u/.local/share/Pellix/cache/x.jar",
          "/home/u/.local/share/Pellix/instances/i1/instance.json",
          "/home/u/.local/share/Pellix/wallpapers/../settings.json",
          "/home/u/.local/share/Pellix/wallpapers/./a.webp",
          "/home/u/.local/share/Pellix/wallpapers//a.webp"})
        EXPECT_FALSE(scope.allows(path)) << path;
}

TEST(AssetScope, AdmittedFoldersWidenTheScopeLiterally) {
    AssetScope scope;
    EXPECT_FALSE(scope.allows("/games/a*/screenshots/x.png"));
    // The folder name contains a star, which has to be taken as a plain character. If it were
    // stored as a pattern, /games/abc/screenshots/x.png would match as well.
    EXPECT_TRUE(scope.allow_directory("/games/a*/screenshots"));
    EXPECT_TRUE(scope.allows("/games/a*/screenshots/x.png"));
    EXPECT_TRUE(scope.allows("/games/a*/screenshots/sub/x.png"));
    EXPECT_FALSE(scope.allows("/games/abc/screenshots/x.png"));
    // Admitting a folder covers what lies beneath it, not the folder path itself, and the match
    // ends at a slash, so screenshotsX stays outside.
    EXPECT_FALSE(scope.allows("/games/a*/screenshots"));
    EXPECT_FALSE(scope.allows("/games/a*/screenshotsX/x.png"));
    // A relative path or one with a parent component is turned down, and the caller learns of it
    // only through the false result.
    EXPECT_FALSE(scope.allow_directory("games/relative"));
    EXPECT_FALSE(scope.allow_directory("/games/../etc"));
}

TEST(AssetScope, ReadsFilesInsideTheScopeAndFollowsNoLink) {
    TempDir dir;
    const fs::path shots = dir / "inst/screenshots";
    const fs::path secret = dir.write("outside/secret.txt", "secret");
    dir.write("outside/folder/secret.png", "secret");
    dir.write("inst/screenshots/shot.png", "png bytes");
    // The two links cover different positions: here the last component is a link to a file, and in
    // the next line a folder in the middle of the path is one.
    fs::create_symlink(secret, shots / "link.png");
    fs::create_symlink(dir / "outside/folder", shots / "linked-folder");
    // An instance whose screenshots folder itself is a link out of it.
    fs::create_directories(dir / "other");
    fs::create_symlink(dir / "outside/folder", dir / "other/screenshots");
    dir.write("inst/screenshots/big.png", std::string(2048, 'x'));

    AssetScope scope;
    ASSERT_TRUE(scope.allow_directory(shots));
    // Admission succeeds although this folder is itself a link, so the refusal has to come later,
    // when a file is read through it.
    ASSERT_TRUE(scope.allow_directory(dir / "other/screenshots"));

    const auto shot = scope.read((shots / "shot.png").string());
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(*shot, "png bytes");
    for (const fs::path& refused : {shots / "link.png", shots / "linked-folder/secret.png",
                                    dir / "other/screenshots/secret.png", dir / "outside/secret.txt"})
        EXPECT_FALSE(scope.read(refused.string()).has_value()) << refused;
    EXPECT_EQ(scope.read((shots / "missing.png").string()).error().kind, pellix::platform::IoKind::not_found);
    // The file does exist, so permission_denied shows that the scope decides before a caller can
    // learn whether an outside path is there.
    EXPECT_EQ(scope.read((dir / "outside/secret.txt").string()).error().kind,
              pellix::platform::IoKind::permission_denied);
    // The second argument is an inclusive limit in bytes. The file has 2048, so 1024 makes the
    // read fail instead of returning a shortened result, while 2048 is just enough.
    EXPECT_FALSE(scope.read((shots / "big.png").string(), 1024).has_value());
    EXPECT_TRUE(scope.read((shots / "big.png").string(), 2048).has_value());
}

}  // namespace
