/*
 * Tests the path from a game version's metadata to asset files on disk: finding the index, turning
 * its objects into downloads, and copying stored objects to readable names for older versions.
 * Names and hashes from the metadata become parts of paths, so many cases check that malformed
 * values are refused. The tests work in temporary folders and download nothing; stored objects are
 * written there under their real SHA-1 digests.
 */
#include "game/assets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/hash.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using pellix::testing::read_file;
using pellix::testing::TempDir;

const GameEndpoints kEndpoints;

// Real SHA-1 digests of the payloads the tests place in the object store.
std::string sha1_of(const TempDir& dir, std::string_view content) {
    // The digest is taken from a file because the hash function works on a path. The file is
    // removed afterwards so it does not stay among the cache's contents.
    const auto path = dir.write("payload.tmp", content);
    auto digest = pellix::core::hash_file_safe(path, "sha1");
    std::filesystem::remove(path);
    return digest.value();
}

// When both fields are present, assetIndex.id gives the name: "5" is used and "ignored" is not.
TEST(ResolveAssetIndex, NamesTheIndexByAssetIndexOrAssets) {
    TempDir cache;
    const json modern = json::parse(
        R"({"assets":"ignored","assetIndex":{"id":"5","sha1":"0123456789abcdef0123456789abcdef01234567",
        "size":420,"totalSize":1,"url":"https://piston-meta.mojang.com/v1/packages/x/5.json"}})");
    auto index = resolve_asset_index(modern, cache.path(), kEndpoints);
    ASSERT_TRUE(index.has_value()) << index.error().message;
    EXPECT_EQ(index->name, "5");
    EXPECT_EQ(index->file, cache / "assets/indexes/5.json");
    EXPECT_EQ(index->artifact.target, index->file);
    EXPECT_EQ(index->artifact.url, "https://piston-meta.mojang.com/v1/packages/x/5.json");
    EXPECT_EQ(index->artifact.size, 420u);

    // Only `assets`: the name is found, and the download fails as an entry without an object does.
    auto legacy = resolve_asset_index(json::parse(R"({"assets":"legacy"})"), cache.path(), kEndpoints);
    ASSERT_FALSE(legacy.has_value());
    EXPECT_EQ(legacy.error().message, "Invalid publisher URL");

    // An id or name of the wrong type counts as absent, so the numbers 3 and 1 end in the same
    // error as an empty document.
    for (const char* version : {R"({})", R"({"assetIndex":{"id":3}})", R"({"assets":1})"}) {
        auto missing = resolve_asset_index(json::parse(version), cache.path(), kEndpoints);
        ASSERT_FALSE(missing.has_value()) << version;
        EXPECT_EQ(missing.error().message, "Asset index missing");
    }
    // The id becomes a file name under assets/indexes, so "../../x" would climb out of that folder
    // and is refused as a path.
    auto escaping =
        resolve_asset_index(json::parse(R"({"assetIndex":{"id":"../../x","url":"https://a.example.org/"}})"),
                            cache.path(), kEndpoints);
    ASSERT_FALSE(escaping.has_value());
    EXPECT_EQ(escaping.error().code, "unsafe_path");
}

// Four names with two distinct hashes give two downloads, since the object store is addressed by
// hash.
TEST(ResolveAssetObjects, OneDownloadPerHashInKeyOrder) {
    TempDir cache;
    const std::string hash_a = sha1_of(cache, "sound a");
    std::string upper = sha1_of(cache, "lang");
    // The upper-case digest checks that letter case is kept as given in the URL, the target path
    // and the checksum.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(c));
    const json index = {{"objects",
                         {{"minecraft/sounds/b.ogg", {{"hash", hash_a}, {"size", 7}}},
                          {"minecraft/sounds/a.ogg", {{"hash", hash_a}, {"size", 7}}},
                          {"minecraft/lang/en_us.json", {{"hash", upper}, {"size", -4}}},
                          {"pack.mcmeta", {{"hash", hash_a}, {"size", 1.5}}}}}};
    auto objects = resolve_asset_objects(index, cache.path(), kEndpoints);
    ASSERT_TRUE(objects.has_value()) << objects.error().message;
    ASSERT_EQ(objects->size(), 2u);
    // Key order: minecraft/lang/en_us.json, then minecraft/sounds/a.ogg.
    EXPECT_EQ((*objects)[0].url,
              "https://resources.download.minecraft.net/" + upper.substr(0, 2) + "/" + upper);
    EXPECT_EQ((*objects)[0].target, cache / "assets/objects" / upper.substr(0, 2) / upper);
    // The size of -4 is not usable and is dropped, while the object itself is still downloaded.
    EXPECT_FALSE((*objects)[0].size.has_value());
    EXPECT_EQ((*objects)[0].checksum->algorithm, "sha1");
    EXPECT_EQ((*objects)[0].checksum->hex, upper);
    EXPECT_EQ((*objects)[1].target, cache / "assets/objects" / hash_a.substr(0, 2) / hash_a);
    // Three names share this hash. The size comes from an entry with 7, not from pack.mcmeta,
    // whose 1.5 is not a whole number and which sorts last.
    EXPECT_EQ((*objects)[1].size, 7u);
}

TEST(ResolveAssetObjects, RefusesBadHashesAndMissingObjects) {
    TempDir cache;
    // An empty array is refused like a missing member: objects has to be a JSON object.
    for (const char* index : {R"({})", R"({"objects":[]})"}) {
        auto objects = resolve_asset_objects(json::parse(index), cache.path(), kEndpoints);
        ASSERT_FALSE(objects.has_value());
        EXPECT_EQ(objects.error().message, "Asset objects missing");
    }
    const std::string good(40, 'a');
    // The lengths 39 and 41 miss the required 40 on either side. The last two values are 40
    // characters long but contain characters that are not hex digits, and "../" would otherwise
    // end up in a path.
    for (const std::string& hash : {std::string(39, 'a'), std::string(41, 'a'), std::string(39, 'a') + "g",
                                    std::string("../") + std::string(37, 'a')}) {
        // The valid entry sorts first, so the failure shows that one bad hash refuses the whole
        // index instead of being skipped.
        const json index = {{"objects", {{"a", {{"hash", good}}}, {"b", {{"hash", hash}}}}}};
        auto objects = resolve_asset_objects(index, cache.path(), kEndpoints);
        ASSERT_FALSE(objects.has_value()) << hash;
        EXPECT_EQ(objects.error().code, "metadata");
        EXPECT_EQ(objects.error().message, "Invalid asset hash");
    }
    auto not_object =
        resolve_asset_objects(json::parse(R"({"objects":{"a":"hash"}})"), cache.path(), kEndpoints);
    ASSERT_FALSE(not_object.has_value());
    EXPECT_EQ(not_object.error().message, "Invalid asset hash");
}

// Fills an object store with two payloads, each under a folder named by the first two digits of
// its hash. Two of the three names point at the same payload, so copies must be made per name and
// not per hash.
class VirtualAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        hash_a = sha1_of(cache, "sound a");
        hash_b = sha1_of(cache, "lang text");
        cache.write("assets/objects/" + hash_a.substr(0, 2) + "/" + hash_a, "sound a");
        cache.write("assets/objects/" + hash_b.substr(0, 2) + "/" + hash_b, "lang text");
        objects = {{"sound/a.ogg", {{"hash", hash_a}, {"size", 7}}},
                   {"sound/again.ogg", {{"hash", hash_a}, {"size", 7}}},
                   {"lang/en_US.lang", {{"hash", hash_b}, {"size", 9}}}};
    }

    TempDir cache;
    TempDir instance;
    std::string hash_a, hash_b;
    json objects;
    // GoogleTest builds a new fixture object for each test, so a flag set in one does not carry
    // over to another.
    pellix::core::CancelFlag cancel;
};

TEST_F(VirtualAssets, ModernIndexMakesNoCopies) {
    // The text "true" is not the boolean true, so this index counts as a modern one and neither
    // target folder appears.
    ASSERT_TRUE(copy_virtual_assets({{"objects", objects}, {"virtual", "true"}}, "5", cache.path(),
                                    instance.path(), cancel)
                    .has_value());
    EXPECT_FALSE(std::filesystem::exists(cache / "assets/virtual"));
    EXPECT_FALSE(std::filesystem::exists(instance / "resources"));
}

TEST_F(VirtualAssets, VirtualIndexCopiesByNameAndKeepsExistingCopies) {
    const json index = {{"objects", objects}, {"virtual", true}};
    ASSERT_TRUE(copy_virtual_assets(index, "legacy", cache.path(), instance.path(), cancel).has_value());
    EXPECT_EQ(read_file(cache / "assets/virtual/legacy/sound/a.ogg"), "sound a");
    EXPECT_EQ(read_file(cache / "assets/virtual/legacy/sound/again.ogg"), "sound a");
    EXPECT_EQ(read_file(cache / "assets/virtual/legacy/lang/en_US.lang"), "lang text");

    // A second run fills in only what is missing; a changed copy stays as it is.
    cache.write("assets/virtual/legacy/sound/a.ogg", "changed");
    // Removing one copy and altering another separates the two behaviours: the missing one is
    // restored from the store, the altered one is not overwritten.
    std::filesystem::remove(cache / "assets/virtual/legacy/lang/en_US.lang");
    ASSERT_TRUE(copy_virtual_assets(index, "legacy", cache.path(), instance.path(), cancel).has_value());
    EXPECT_EQ(read_file(cache / "assets/virtual/legacy/sound/a.ogg"), "changed");
    EXPECT_EQ(read_file(cache / "assets/virtual/legacy/lang/en_US.lang"), "lang text");
}

// With both flags set, map_to_resources wins: the copies go to the instance's resources folder and
// no virtual folder is made in the cache.
TEST_F(VirtualAssets, MapToResourcesCopiesIntoTheInstanceEvenWhenAlsoVirtual) {
    const json index = {{"objects", objects}, {"virtual", true}, {"map_to_resources", true}};
    ASSERT_TRUE(copy_virtual_assets(index, "pre-1.6", cache.path(), instance.path(), cancel).has_value());
    EXPECT_EQ(read_file(instance / "resources/sound/again.ogg"), "sound a");
    EXPECT_EQ(read_file(instance / "resources/lang/en_US.lang"), "lang text");
    EXPECT_FALSE(std::filesystem::exists(cache / "assets/virtual"));
}

TEST_F(VirtualAssets, NamesThatLeaveTheFolderAreRefused) {
    // Covers climbing out directly, an absolute path, which would replace the base folder when
    // joined to it, and a name that enters "a" before climbing out by two levels.
    for (const char* key : {"../../outside.txt", "/etc/passwd", "a/../../b"}) {
        const json index = {{"objects", {{key, {{"hash", hash_a}}}}}, {"map_to_resources", true}};
        auto copied = copy_virtual_assets(index, "pre-1.6", cache.path(), instance.path(), cancel);
        ASSERT_FALSE(copied.has_value()) << key;
        EXPECT_EQ(copied.error().code, "unsafe_path") << key;
    }
    // From the resources folder, "../../outside.txt" would land in the instance folder's parent,
    // so that is where a stray file is looked for.
    EXPECT_FALSE(std::filesystem::exists(instance.path().parent_path() / "outside.txt"));
}

TEST_F(VirtualAssets, CancelStopsBeforeTheNextCopy) {
    cancel.set();
    auto copied = copy_virtual_assets({{"objects", objects}, {"virtual", true}}, "legacy", cache.path(),
                                      instance.path(), cancel);
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().code, "cancelled");
    // This name sorts before the sound files and would be copied first in key order, so its
    // absence shows that the flag is checked before the first copy.
    EXPECT_FALSE(std::filesystem::exists(cache / "assets/virtual/legacy/lang/en_US.lang"));
}

}  // namespace
