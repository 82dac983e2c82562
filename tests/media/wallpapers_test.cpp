/*
 * Exercises the wallpaper store from the file dialog to the disk: a scripted dialog answers with a
 * file, the import checks, scales and saves it, and the tests inspect the returned record, the
 * image pair and index.json. Each test gets its own backend and dialogs from the fixture. Refused
 * imports are checked for what they leave on disk as well as for their message. Listing, removal,
 * name cleaning and a malformed index are covered too.
 */
#include "media/wallpapers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../core/fs_fixtures.h"
#include "../core/long_ops_fixture.h"
#include "core/backend.h"
#include "core/files_testing.h"
#include "core/hash.h"
#include "image_fixtures.h"
#include "support/scripted_dialogs.h"

namespace pellix::media {
namespace {

namespace fs = std::filesystem;
namespace files_testing = core::files_testing;
using core::DialogChoice;
using core::hash_file_safe;
using core::Result;
using testing::gradient_image;
using testing::read_file;

class WallpaperStore : public ::testing::Test {
  protected:
    testing::LongOpsBackend env;
    testing::ScriptedDialogs dialogs;
    // Initialised from env, so it must stay declared after it: members are constructed in
    // declaration order.
    fs::path pictures = env.dir / "pictures";

    fs::path wallpapers() const { return env.data_dir() / "wallpapers"; }

    // Queues the file as the dialog's answer first, because the import asks the dialog during the
    // call. The result has three outcomes: an error, a success without a wallpaper when the dialog
    // was cancelled, or a record.
    Result<std::optional<Wallpaper>> import(const fs::path& file, std::string_view target) {
        dialogs.choose(file);
        return import_wallpaper_blocking(dialogs, *env.backend, target);
    }

    // Uses EXPECT because the ASSERT macros need a function returning void. After a failure the
    // caller gets a default record, so its later checks fail as well instead of reading an absent
    // value.
    Wallpaper import_ok(const fs::path& file, std::string_view target) {
        auto imported = import(file, target);
        EXPECT_TRUE(imported.has_value()) << (imported ? "" : imported.error().message);
        if (!imported || !*imported) return {};
        return **imported;
    }
};

TEST_F(WallpaperStore, ListsNothingWithoutAFolder) {
    const auto listed = list_wallpapers(*env.backend);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->dump(), "[]");
    // Listing must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(wallpapers()));
}

TEST_F(WallpaperStore, ScalesEachFormatIntoImageAndThumbnail) {
    struct Case {
        std::string file;
        std::string bytes;
        std::pair<int, int> image, thumbnail;
    };
    // Small pictures are enlarged as well as large ones reduced: 100x50 grows by 38.4 to
    // 3840x1920, and its thumbnail by 3.2 to 320x160. The 5000x1 line would scale to a height of
    // 0.768, and 0.064 for the thumbnail, so it shows that a side never drops below one pixel.
    for (const Case& c :
         {Case{"wide.png", testing::png_bytes(gradient_image(1920, 1080)), {3840, 2160}, {320, 180}},
          Case{"small.jpg", testing::jpeg_bytes(gradient_image(100, 50)), {3840, 1920}, {320, 160}},
          Case{"line.webp", testing::webp_bytes(gradient_image(5000, 1)), {3840, 1}, {320, 1}}}) {
        const fs::path file = env.dir.write("pictures/" + c.file, c.bytes);
        const Wallpaper wallpaper = import_ok(file, "app");
        // The 10 characters of "wallpaper-" plus 36 more make 46.
        ASSERT_EQ(wallpaper.id.size(), 46u) << c.file;
        EXPECT_TRUE(wallpaper.id.starts_with("wallpaper-"));
        EXPECT_EQ(wallpaper.image, (wallpapers() / (wallpaper.id + ".webp")).string());
        EXPECT_EQ(wallpaper.thumbnail, (wallpapers() / (wallpaper.id + "-thumbnail.webp")).string());
        EXPECT_EQ(testing::webp_size(read_file(wallpaper.image)), c.image) << c.file;
        EXPECT_EQ(testing::webp_size(read_file(wallpaper.thumbnail)), c.thumbnail) << c.file;
        EXPECT_EQ(wallpaper.name, fs::path(c.file).stem().string());
        // The hash is that of the chosen file, not of the scaled WebP.
        EXPECT_EQ(wallpaper.hash, *hash_file_safe(file, "sha256"));
    }
    const auto index = read_wallpaper_index(env.data_dir());
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->size(), 3u);
    // Records stay in import order, the newest last.
    EXPECT_EQ((*index)[0].name, "wide");
    EXPECT_EQ((*index)[2].name, "line");
    // The stored index is pretty JSON with the members in record order and no final newline.
    const std::string text = read_file(wallpapers() / "index.json");
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"id\": \"wallpaper-")) << text.substr(0, 40);
    std::vector<std::string> keys;
    // ordered_json keeps members as they stand in the text; the plain json type would sort them by
    // key and hide a wrong order. The parsed value is also kept in a variable so that it outlives
    // the loop over items().
    const auto stored = nlohmann::ordered_json::parse(text);
    for (const auto& [key, value] : stored.at(0).items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "hash", "target", "image", "thumbnail"}));
    EXPECT_EQ(text.back(), ']');
}

TEST_F(WallpaperStore, TheSameFileAgainOnlyWidensTheTarget) {
    const fs::path file = env.dir.write("pictures/sky.png", testing::png_bytes(gradient_image(8, 8)));
    const Wallpaper first = import_ok(file, "app");
    EXPECT_EQ(first.target, "app");
    // Repeating both file and target gives back an equal record, id included.
    const Wallpaper again = import_ok(file, "app");
    EXPECT_EQ(again, first);
    // The same bytes under another name keep the first name and widen to "both".
    const fs::path copy = env.dir.write("pictures/other.png", read_file(file));
    const Wallpaper widened = import_ok(copy, "sidebar");
    EXPECT_EQ(widened.id, first.id);
    EXPECT_EQ(widened.name, "sky");
    // "app" joined with "sidebar" becomes "both"; the existing record is changed rather than a
    // second one added.
    EXPECT_EQ(widened.target, "both");
    const auto index = read_wallpaper_index(env.data_dir());
    ASSERT_EQ(index->size(), 1u);
    EXPECT_EQ((*index)[0].target, "both");
    // Only the one pair of images was ever written.
    EXPECT_EQ(std::distance(fs::directory_iterator(wallpapers()), fs::directory_iterator()), 3);
}

// Most of these files hold a valid PNG, so the refusal has to come from the name, the size or the
// kind of file rather than from decoding. For std::filesystem ".png" is a name without an
// extension, and "trailing." has only a dot as its extension.
TEST_F(WallpaperStore, RefusesFilesBeforeReadingThem) {
    const std::string png = testing::png_bytes(gradient_image(4, 4));
    fs::create_directories(pictures / "folder.png");
    // The link points at a good PNG, so it is refused for being a link.
    fs::create_symlink(env.dir.write("pictures/real.png", png), pictures / "link.png");
    // Opening a pipe for reading normally blocks until a writer appears, so an import that opened
    // it before checking its kind could hang the test.
    ASSERT_EQ(::mkfifo((pictures / "pipe.png").c_str(), 0600), 0);
    std::string big = png;
    // One byte over 32 * 1024 * 1024 = 33,554,432. The padding follows a complete PNG, so only the
    // size is wrong.
    big.resize(33'554'433, '\0');
    struct Case {
        std::string file;
        std::string bytes;  // empty: already made above
    };
    for (const Case& c :
         {Case{"picture.gif", png}, Case{".png", png}, Case{"noext", png}, Case{"huge.png", big},
          Case{"folder.png", ""}, Case{"link.png", ""}, Case{"pipe.png", ""}, Case{"trailing.", png}}) {
        const fs::path file =
            c.bytes.empty() ? pictures / c.file : env.dir.write("pictures/" + c.file, c.bytes);
        const auto refused = import(file, "app");
        ASSERT_FALSE(refused.has_value()) << c.file;
        EXPECT_EQ(refused.error().code, "wallpaper") << c.file;
        EXPECT_EQ(refused.error().message, "Choose a PNG, JPEG or WebP image up to 32 MB") << c.file;
    }
    EXPECT_FALSE(fs::exists(wallpapers()));

    // Exactly 32 MiB is accepted (the PNG decoder ignores what follows the image's end), and so is
    // an extension in capitals.
    std::string limit = png;
    limit.resize(33'554'432, '\0');
    const auto at_limit = import(env.dir.write("pictures/limit.PNG", limit), "app");
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message;
    EXPECT_EQ((*at_limit)->name, "limit");
}

// These files have an accepted extension and size, so they get as far as the decoder. The 20000x10
// picture is a valid PNG of only 200,000 pixels, far fewer than the 1920x1080 one accepted above,
// so it is its width that exceeds the limit.
TEST_F(WallpaperStore, RefusesImagesThatDoNotDecode) {
    const std::string png = testing::png_bytes(gradient_image(64, 64));
    for (const auto& [file, bytes] : {std::pair<std::string, std::string>{"gif.png", testing::gif_bytes()},
                                      {"cut.png", png.substr(0, png.size() / 2)},
                                      {"text.jpg", "hello"},
                                      {"wide.png", testing::png_bytes(gradient_image(20000, 10))}}) {
        const auto refused = import(env.dir.write("pictures/" + file, bytes), "both");
        ASSERT_FALSE(refused.has_value()) << file;
        EXPECT_EQ(refused.error().message, "Image is invalid or exceeds the decoding limit") << file;
    }
    // Only the index is checked here, so the wallpapers folder itself may exist.
    EXPECT_FALSE(fs::exists(wallpapers() / "index.json"));
}

TEST_F(WallpaperStore, AnsweringTheDialogBadlyChangesNothing) {
    const fs::path file = env.dir.write("pictures/a.png", testing::png_bytes(gradient_image(4, 4)));
    dialogs.cancel();
    // Called directly, since the import helper would queue a file as another answer. Cancelling
    // counts as success with no wallpaper, not as an error.
    const auto cancelled = import_wallpaper_blocking(dialogs, *env.backend, "app");
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_FALSE(cancelled->has_value());
    ASSERT_EQ(dialogs.shown_filters.size(), 1u);
    EXPECT_EQ(dialogs.shown_filters[0][0].name, "Background image");
    EXPECT_EQ(dialogs.shown_filters[0][0].extensions,
              (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));

    // A choice that carries a URI but no local path is refused.
    dialogs.answers.push_back(DialogChoice{std::nullopt, "content://elsewhere"});
    EXPECT_EQ(import_wallpaper_blocking(dialogs, *env.backend, "app").error().message, "Invalid image path");
    // Targets are case-sensitive: "app" is accepted elsewhere, "App" is not.
    EXPECT_EQ(import(file, "App").error().message, "Invalid background target");
    EXPECT_FALSE(fs::exists(wallpapers()));
}

TEST_F(WallpaperStore, CleansTheName) {
    // The tab, DEL and U+0085 are control characters and are dropped. The literal is split after
    // \x7F because the following c is a hex digit and would be read as part of the escape.
    EXPECT_EQ(clean_wallpaper_name("a\tb\x7F"
                                   "c\u0085d"),
              "abcd");
    EXPECT_EQ(clean_wallpaper_name(std::string(100, 'x')), std::string(80, 'x'));
    // Characters, not bytes, are counted.
    std::string cyrillic;
    for (int i = 0; i < 90; ++i)
        cyrillic += "\u0436";
    // Each letter takes two bytes in UTF-8, so 80 of the 90 characters make 160 bytes.
    EXPECT_EQ(clean_wallpaper_name(cyrillic).size(), 160u);

    const std::string stem = std::string(50, 'n') + "\t" + std::string(50, 'm');
    const Wallpaper wallpaper = import_ok(
        env.dir.write("pictures/" + stem + ".png", testing::png_bytes(gradient_image(3, 3))), "app");
    // Control characters go before the cut to 80: 50 n plus 30 m. Cutting first would count the
    // tab and leave only 29 m.
    EXPECT_EQ(wallpaper.name, std::string(50, 'n') + std::string(30, 'm'));
}

// Fails the atomic write at the step named written and lets the other steps pass.
files_testing::AtomicStepHook fail_written = [](files_testing::AtomicStep step) -> platform::IoResult<void> {
    if (step == files_testing::AtomicStep::written)
        return std::unexpected(platform::IoError::custom(platform::IoKind::other, "disk full"));
    return {};
};

TEST_F(WallpaperStore, AFailedSaveLeavesNoFileBehind) {
    const fs::path file = env.dir.write("pictures/a.png", testing::png_bytes(gradient_image(16, 9)));
    fs::create_directories(wallpapers());
    files_testing::set_atomic_step_hook(fail_written);
    const auto refused = import(file, "app");
    // The hook is cleared before any assertion, because a failing ASSERT returns at once and would
    // leave it set for later tests.
    files_testing::set_atomic_step_hook(nullptr);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Cannot save background image");
    EXPECT_TRUE(testing::snapshot_tree(wallpapers()).empty());
}

TEST_F(WallpaperStore, AFailedIndexWriteRemovesBothImages) {
    const fs::path file = env.dir.write("pictures/a.png", testing::png_bytes(gradient_image(16, 9)));
    fs::create_directories(wallpapers() / "index.json");  // a folder the index cannot replace
    const auto refused = import(file, "app");
    ASSERT_FALSE(refused.has_value());
    // The blocking folder is the sole entry left, so neither the image nor the thumbnail stayed
    // behind.
    EXPECT_EQ(testing::snapshot_tree(wallpapers()),
              (std::map<std::string, std::string>{{"index.json", "dir"}}));
}

TEST_F(WallpaperStore, RemovesARecordAndItsFiles) {
    const Wallpaper kept =
        import_ok(env.dir.write("pictures/a.png", testing::png_bytes(gradient_image(4, 4))), "app");
    // A different width gives different bytes; an identical picture would return the first record,
    // and removing it would take away kept too.
    const Wallpaper gone =
        import_ok(env.dir.write("pictures/b.png", testing::png_bytes(gradient_image(5, 4))), "app");
    ASSERT_TRUE(remove_wallpaper(*env.backend, gone.id).has_value());
    EXPECT_FALSE(fs::exists(gone.image));
    EXPECT_FALSE(fs::exists(gone.thumbnail));
    EXPECT_TRUE(fs::exists(kept.image));
    // Dropping one record leaves the other unchanged in the index.
    EXPECT_EQ(*read_wallpaper_index(env.data_dir()), std::vector<Wallpaper>{kept});

    // Files already deleted by hand are skipped.
    fs::remove(kept.image);
    fs::remove(kept.thumbnail);
    EXPECT_TRUE(remove_wallpaper(*env.backend, kept.id).has_value());
    EXPECT_TRUE(read_wallpaper_index(env.data_dir())->empty());

    // Right prefix and right length (10 + 35 + 1 = 46), so only the underscore makes this id
    // unacceptable.
    const std::string underscore = "wallpaper-" + std::string(35, 'a') + "_";
    EXPECT_EQ(remove_wallpaper(*env.backend, underscore).error().message,
              "Only imported backgrounds can be removed");
    EXPECT_EQ(remove_wallpaper(*env.backend, "background-1").error().message,
              "Only imported backgrounds can be removed");
    // A well-formed id whose record is already gone gets its own message, distinct from that of a
    // malformed id.
    EXPECT_EQ(remove_wallpaper(*env.backend, kept.id).error().message, "Imported background not found");
}

TEST_F(WallpaperStore, AMalformedIndexIsAMetadataError) {
    // The record has an id and a name but no hash, and the error message must mention that missing
    // member.
    env.dir.write("data/wallpapers/index.json", R"([{"id": "wallpaper-x", "name": "n"}])");
    const auto listed = list_wallpapers(*env.backend);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().code, "metadata");
    EXPECT_NE(listed.error().message.find("hash"), std::string::npos) << listed.error().message;
    // The id has the accepted form, so the error comes from the index: removal reports a damaged
    // index instead of treating it as empty.
    EXPECT_EQ(remove_wallpaper(*env.backend, "wallpaper-" + std::string(36, 'a')).error().code, "metadata");
}

}  // namespace
}  // namespace pellix::media
