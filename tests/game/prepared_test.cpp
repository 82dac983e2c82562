/*
 * Checks how a prepared launch record is written, read back, matched against files on disk and
 * judged fit for reuse. The first tests work on JSON text alone: one exact golden form, the looser
 * forms the reader accepts and a table of refused ones. The next group builds small file trees in
 * temporary folders and checks the walking, hashing and collecting helpers. The last group shares
 * a fixture that makes an intact record over two folders; its tests damage the record or the disk
 * and expect the reuse decision to change. That decision gets its file check as a callback,
 * supplied here by a plain hashing verifier.
 */
#include "game/prepared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/files.h"
#include "support/os_facts_fixtures.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using pellix::testing::read_file;
using pellix::testing::TempDir;

// The metadata keys are deliberately not in alphabetical order, and logging is left unset. The
// golden text shows what becomes of both: the keys come out sorted, because nlohmann::json keeps
// objects in key order, and logging is written as null.
Prepared sample() {
    Prepared p;
    p.platform = "linux";
    p.metadata = json::parse(R"({"mainClass":"M","id":"1.20.1","arguments":{"jvm":["-a"]}})");
    p.classpath = {"/d/cache/libraries/a.jar", "/d/cache/versions/1.20.1.jar"};
    p.natives = "/d/instances/x/natives";
    p.assets = "/d/cache/assets";
    p.asset_index = "5";
    p.java_major = 17;
    p.files = {{"/d/cache/libraries/a.jar", 3}};
    p.integrity = {{"/d/cache/libraries/a.jar", 3, std::string(64, 'b')}};
    return p;
}

// The comparison is byte for byte, so indentation, member order and the lack of a final newline
// are all part of the format. The outer members follow a fixed order that is not alphabetical,
// while those inside metadata are sorted. An entry of files is a two-element array, but an entry
// of integrity is an object with named fields.
constexpr std::string_view kGolden = R"({
  "platform": "linux",
  "metadata": {
    "arguments": {
      "jvm": [
        "-a"
      ]
    },
    "id": "1.20.1",
    "mainClass": "M"
  },
  "classpath": [
    "/d/cache/libraries/a.jar",
    "/d/cache/versions/1.20.1.jar"
  ],
  "natives": "/d/instances/x/natives",
  "assets": "/d/cache/assets",
  "asset_index": "5",
  "java_major": 17,
  "logging": null,
  "files": [
    [
      "/d/cache/libraries/a.jar",
      3
    ]
  ],
  "integrity": [
    {
      "path": "/d/cache/libraries/a.jar",
      "size": 3,
      "sha256": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
    }
  ]
})";

TEST(SerializePrepared, WritesTheRecordByteForByteAndReadsItBack) {
    TempDir dir;
    ASSERT_TRUE(write_prepared(dir / "runtime.json", sample()).has_value());
    EXPECT_EQ(read_file(dir / "runtime.json"), kGolden);
    auto back = deserialize_prepared(read_file(dir / "runtime.json"));
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, sample());

    // Covers what the golden text can't: empty lists stay on one line as [], and a set logging
    // value is a string. The C++ literal holds single backslashes, C:\x\client.xml, and the raw
    // string expects each of them doubled by JSON escaping.
    Prepared empty = sample();
    empty.files.clear();
    empty.integrity.clear();
    empty.logging = "-Dlog4j.configurationFile=C:\\x\\client.xml";
    const std::string text = print_prepared(empty).value();
    EXPECT_NE(text.find("\"files\": [],\n  \"integrity\": []\n}"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("logging": "-Dlog4j.configurationFile=C:\\x\\client.xml",)"), std::string::npos);
    EXPECT_EQ(deserialize_prepared(text).value(), empty);
}

TEST(DeserializePrepared, AcceptsOlderAndOtherwiseOrderedForms) {
    // No platform, files or integrity; members in key order (as a folder move rewrites them);
    // unknown members skipped; metadata null.
    auto old = deserialize_prepared(R"( {"asset_index":"5","assets":"/a","classpath":[],"extra":{"x":[1]},
        "java_major":4294967295,"metadata":null,"natives":"/n"} )");
    ASSERT_TRUE(old.has_value()) << old.error().message;
    // An absent platform reads as an empty string rather than an error. The reuse check later
    // refuses such a record, so it can be loaded but not reused.
    EXPECT_EQ(old->platform, "");
    EXPECT_TRUE(old->metadata.is_null());
    // 4294967295 is the largest value 32 unsigned bits hold. The refusal table tries the next
    // number, 4294967296, so the two tests pin the limit from both sides.
    EXPECT_EQ(old->java_major, 4294967295u);
    EXPECT_FALSE(old->logging.has_value());
    EXPECT_TRUE(old->files.empty());
    EXPECT_TRUE(old->integrity.empty());

    // The positional form, with files and integrity left out; receipts as arrays with extra members.
    auto positional = deserialize_prepared(R"(["linux",{},["/c.jar"],"/n","/a","5",8,null])");
    ASSERT_TRUE(positional.has_value()) << positional.error().message;
    EXPECT_EQ(positional->classpath, std::vector<std::string>{"/c.jar"});
    auto receipts = deserialize_prepared(R"({"metadata":{},"classpath":[],"natives":"/n","assets":"/a",
        "asset_index":"5","java_major":8,"integrity":[["/p",1,"ab"],{"sha256":"cd","size":2,"path":"/q","x":0}]})");
    ASSERT_TRUE(receipts.has_value()) << receipts.error().message;
    // Both receipt forms may be mixed in one list, and named fields may come in any order. Digests
    // as short as "ab" pass, so reading does not check their length.
    EXPECT_EQ(receipts->integrity, (std::vector<Receipt>{{"/p", 1, "ab"}, {"/q", 2, "cd"}}));
}

TEST(DeserializePrepared, RefusesWhatIsNoValidRecord) {
    // Holds the required members except metadata, without braces, so that a case can add members
    // before or after it. Wrapped in braces alone, it gives the missing metadata case.
    const std::string base =
        R"("classpath":[],"natives":"/n","assets":"/a","asset_index":"5","java_major":8)";
    // says is a fragment expected in the error message. An empty one is found in any string, so
    // those cases check only the refusal, the error code and the position.
    struct Case {
        std::string text;
        std::string_view says;
    };
    // Some pairs mark fine distinctions. A java_major of 8.0 is refused although it is a whole
    // number. Null is refused for files, integrity and platform, which may be left out, whereas
    // logging accepts null. Repeated members are errors both in the record and inside a receipt,
    // while unknown ones are skipped.
    const std::array cases{
        Case{"{" + base + "}", "missing field `metadata`"},
        Case{R"({"metadata":{},"natives":"/n"})", "missing field `classpath`"},
        Case{R"({"metadata":{},)" + base + R"(,"natives":"/m"})", "duplicate field `natives`"},
        Case{R"({"metadata":{},)" + base + "} x", ""},
        Case{R"({"metadata":{},)" + base + "}{}", ""},
        Case{
            R"({"metadata":{},"classpath":[],"natives":"/n","assets":"/a","asset_index":"5","java_major":4294967296})",
            "java_major"},
        Case{
            R"({"metadata":{},"classpath":[],"natives":"/n","assets":"/a","asset_index":"5","java_major":-1})",
            "java_major"},
        Case{
            R"({"metadata":{},"classpath":[],"natives":"/n","assets":"/a","asset_index":"5","java_major":8.0})",
            "java_major"},
        Case{R"({"metadata":{},)" + base + R"(,"files":null})", "files"},
        Case{R"({"metadata":{},)" + base + R"(,"integrity":null})", "a sequence"},
        Case{R"({"metadata":{},)" + base + R"(,"files":[["/a"]]})", "a tuple of size 2"},
        Case{R"({"metadata":{},)" + base + R"(,"files":[["/a",1,2]]})", "a tuple of size 2"},
        Case{R"({"metadata":{},)" + base + R"(,"files":[["/a",-1]]})", "files[0]"},
        Case{R"({"metadata":{},)" + base + R"(,"integrity":[{"path":"/a","size":1}]})",
             "missing field `sha256`"},
        Case{R"({"metadata":{},)" + base + R"(,"integrity":[["/a",1]]})", "struct Receipt with 3 elements"},
        Case{R"({"metadata":{},)" + base + R"(,"integrity":[{"path":"/a","size":1,"sha256":"x","size":2}]})",
             "duplicate field `size`"},
        Case{
            R"({"metadata":{},"classpath":[1],"natives":"/n","assets":"/a","asset_index":"5","java_major":8})",
            "classpath[0]"},
        Case{R"({"metadata":{},)" + base + R"(,"logging":5})", "logging"},
        Case{R"({"metadata":{},)" + base + R"(,"platform":null})", "platform"},
        Case{R"(["linux",{},[],"/n","/a","5",8])",
             "invalid length 7, expected struct Prepared with 10 elements"},
        Case{R"([])", "invalid length 0, expected struct Prepared with 10 elements"},
        Case{R"("runtime")", "expected struct Prepared"},
        Case{std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded"},
    };
    for (const Case& c : cases) {
        auto read = deserialize_prepared(c.text);
        // Must stop the test here, since error() may not be called on a result that holds a value.
        // The checks below only report, so the remaining cases still run.
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().code, "metadata") << c.text;
        EXPECT_NE(read.error().message.find(c.says), std::string::npos)
            << c.text << " -> " << read.error().message;
        EXPECT_NE(read.error().message.find(" at line "), std::string::npos) << read.error().message;
    }
}

TEST(ReceiptHelpers, HashWalkAndMeasureFiles) {
    TempDir dir;
    dir.write("natives/liblwjgl.so", "abc");
    dir.write("natives/sub/libopenal.so", "");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "natives/linked");

    std::vector<std::filesystem::path> found;
    ASSERT_TRUE(list_files_recursive(dir / "natives", found).has_value());
    // Directory iteration has no guaranteed order, so the list is sorted before it is compared.
    // The link to a folder is listed as an entry itself, while the real folder sub appears only
    // through the file in it.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::filesystem::path>{dir / "natives/liblwjgl.so", dir / "natives/linked",
                                                         dir / "natives/sub/libopenal.so"}));
    // A missing root is an error, not an empty list, so a caller can tell it from an empty folder.
    EXPECT_FALSE(list_files_recursive(dir / "missing", found).has_value());

    // The file holds the three bytes "abc", whose SHA-256 is a well-known test value, so the
    // digest is checked against a constant and not against the helper's own output.
    auto receipt = hash_file_sha256(dir / "natives/liblwjgl.so", nullptr);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(*receipt, (Receipt{(dir / "natives/liblwjgl.so").string(), 3,
                                 "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}));
    auto link = hash_file_sha256(dir / "natives/linked", nullptr);
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error().message, "Unsafe filesystem path or link");

    pellix::core::Runtime runtime;
    pellix::core::CancelFlag cancel;
    auto list = hash_receipt_list_task(
                    runtime, {dir / "natives/liblwjgl.so", dir / "natives/sub/libopenal.so"}, cancel)
                    .get();
    ASSERT_TRUE(list.has_value());
    // Results keep the order of the paths given: index 1 is the empty file, and this is the
    // SHA-256 of no input at all.
    EXPECT_EQ((*list)[1].sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The single-file task yields just the digest, not a whole receipt.
    EXPECT_EQ(hash_receipt_file_task(runtime, dir / "natives/liblwjgl.so", cancel).get().value(),
              receipt->sha256);
    // This comes after the successful runs because they share the same flag, and nothing here
    // clears it again.
    cancel.set();
    auto cancelled = hash_receipt_list_task(runtime, {dir / "natives/liblwjgl.so"}, cancel).get();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().code, "cancelled");

    std::vector<DownloadArtifact> artifacts{
        {3, "https://a/1", dir / "a", pellix::core::Checksum{"x", "sha1"}},
        {std::nullopt, "https://a/2", dir / "b", std::nullopt}};
    // The extra paths come first, then the artifacts' paths in their own order. Of the two
    // artifacts, only b lacks a checksum, so it alone counts as unchecked below.
    EXPECT_EQ(collect_artifact_paths(artifacts, {dir / "first"}),
              (std::vector<std::filesystem::path>{dir / "first", dir / "a", dir / "b"}));
    EXPECT_EQ(collect_unchecked_paths(artifacts), std::vector<std::filesystem::path>{dir / "b"});
}

TEST(ReceiptHelpers, KnownDigestsAreTakenButTheFilesStillChecked) {
    TempDir dir;
    dir.write("cache/a.jar", "abc");
    dir.write("cache/b.jar", "de");
    std::filesystem::create_symlink(dir / "cache/a.jar", dir / "cache/linked.jar");
    // Sixty-four f's are not the real digest of "abc". Finding them in a receipt therefore shows
    // that the given value was used and the file was not hashed.
    const std::string given(64, 'f');
    const KnownSha256 known = {{(dir / "cache/a.jar").native(), given},
                               {(dir / "cache/linked.jar").native(), given},
                               {(dir / "cache/gone.jar").native(), given}};

    // A known digest is taken as it is, beside the size on disk; another file is hashed.
    auto list = hash_receipt_list({dir / "cache/a.jar", dir / "cache/b.jar"}, nullptr, known);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ((*list)[0], (Receipt{(dir / "cache/a.jar").string(), 3, given}));
    EXPECT_EQ((*list)[1], *hash_file_sha256(dir / "cache/b.jar", nullptr));

    // A digest does not excuse a link or a missing file.
    auto link = hash_receipt_list({dir / "cache/b.jar", dir / "cache/linked.jar"}, nullptr, known);
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error().message, "Unsafe filesystem path or link");
    EXPECT_FALSE(hash_receipt_list({dir / "cache/gone.jar"}, nullptr, known).has_value());
}

// The recorded files against the disk, by their size and SHA-256, inside the given roots.
pellix::core::Result<bool> verify_by_hashing(std::vector<Receipt> receipts,
                                             std::vector<std::filesystem::path> roots,
                                             const pellix::core::CancelFlag& cancel) {
    // Without this, an empty list would skip the loop and count as verified, though nothing had
    // been checked.
    if (receipts.empty()) return false;
    for (const Receipt& receipt : receipts) {
        const bool inside = std::any_of(roots.begin(), roots.end(), [&](const auto& root) {
            // The added slash keeps a sibling out: with root /d/cache, the path
            // /d/cache-other/a.jar starts with the root's text but not with /d/cache/.
            return receipt.path.starts_with(root.string() + "/");
        });
        if (!inside) return false;
        auto actual = hash_file_sha256(receipt.path, &cancel);
        // Cancelling says nothing about the files, so it is passed on as an error. Any other
        // failure, such as a missing file or a link, means the record doesn't match and gives
        // false.
        if (!actual && actual.error().code == "cancelled") return std::unexpected(actual.error());
        if (!actual) return false;
        if (actual->size != receipt.size || actual->sha256 != receipt.sha256) return false;
    }
    return true;
}

// Builds a record that passes as it stands, so each test can change one thing and put the refusal
// down to it. The cache holds the jar and the instance folder holds the natives, which mirrors the
// two roots given to the reuse check.
class ReuseCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto jar = cache.write("libraries/a.jar", "jar");
        const auto native = instance.write("natives/liblwjgl.so", "so");
        prepared.platform = "linux";
        prepared.metadata = json::object();
        prepared.classpath = {jar.string()};
        prepared.natives = (instance / "natives").string();
        // The order matters to later tests: integrity[0] is the jar in the cache, integrity[1] the
        // library in the instance folder, which is also the one pop_back() removes.
        prepared.integrity = {hash_file_sha256(jar, nullptr).value(),
                              hash_file_sha256(native, nullptr).value()};
    }

    bool reusable() {
        auto answer = stored_receipt_reusable(prepared, cache.path(), instance.path(),
                                              pellix::testing::linux_facts(), cancel, verify_by_hashing);
        // An error also becomes false below, so without this line a test expecting false would
        // pass for the wrong reason. Tests that want an error call stored_receipt_reusable
        // directly.
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(false);
    }

    TempDir cache;
    TempDir instance;
    Prepared prepared;
    pellix::core::CancelFlag cancel;
};

TEST_F(ReuseCheck, IntactRecordIsReused) {
    EXPECT_TRUE(reusable());
    EXPECT_TRUE(receipts_cover_classpath(prepared));
}

TEST_F(ReuseCheck, EachFailedConditionMeansRebuild) {
    // Each block restores this copy first, so changes to the record do not add up.
    Prepared original = prepared;
    prepared.platform = "windows";
    EXPECT_FALSE(reusable());
    prepared = original;
    prepared.platform = "";
    EXPECT_FALSE(reusable());

    prepared = original;
    prepared.classpath.push_back((cache / "libraries/unrecorded.jar").string());
    EXPECT_FALSE(receipts_cover_classpath(prepared));
    EXPECT_FALSE(reusable());

    prepared = original;
    prepared.integrity.clear();
    prepared.classpath.clear();
    // With no classpath there is nothing left to cover, so this holds trivially, and the refusal
    // that follows must come from the empty integrity list.
    EXPECT_TRUE(receipts_cover_classpath(prepared));
    EXPECT_FALSE(reusable());

    prepared = original;
    // This folder exists but lies in the cache, not in the instance folder. The next path begins
    // with the instance folder's text, yet its two .. steps climb out to a sibling of that folder.
    prepared.natives = (cache / "libraries").string();
    EXPECT_FALSE(reusable());
    prepared.natives = (instance / "natives/../../elsewhere").string();
    EXPECT_FALSE(reusable());

    prepared = original;
    // Comes last because restoring the record would not undo a change on disk. The size is still
    // 3, so only the digest can reveal the damage.
    cache.write("libraries/a.jar", "jaR");  // same size, damaged
    EXPECT_FALSE(reusable());
}

TEST_F(ReuseCheck, MissingOrLinkedNativesFolderMeansRebuild) {
    std::filesystem::rename(instance / "natives", instance / "real-natives");
    // Drops the receipt for the library in natives. Otherwise its missing file would already cause
    // the refusal, and the state of the folder itself would go untested.
    prepared.integrity.pop_back();
    EXPECT_FALSE(reusable());
    std::filesystem::create_directory_symlink(instance / "real-natives", instance / "natives");
    EXPECT_FALSE(reusable());
    // Removes only the link, not the folder it points to. With the real folder back in place the
    // same shortened record passes, which shows that the folder caused both refusals.
    std::filesystem::remove(instance / "natives");
    std::filesystem::rename(instance / "real-natives", instance / "natives");
    EXPECT_TRUE(reusable());
}

TEST_F(ReuseCheck, ARecordReadInACopyOfItsFolderIsCheckedInTheCopy) {
    TempDir copy;
    std::filesystem::copy(instance.path(), copy.path(), std::filesystem::copy_options::recursive);
    const auto reusable_in_copy = [&](const Prepared& record) {
        return stored_receipt_reusable(record, cache.path(), copy.path(), pellix::testing::linux_facts(),
                                       cancel, verify_by_hashing)
            .value_or(false);
    };
    // The files were copied faithfully, but the record still names the original folder, which is
    // outside the copy's root.
    EXPECT_FALSE(reusable_in_copy(prepared));

    // A neighbour whose name merely starts with the folder's is not inside it.
    const std::string neighbour = instance.path().string() + "-other/x.jar";
    prepared.files = {{neighbour, 1}, {(instance / "natives/liblwjgl.so").string(), 2}};
    // Only paths inside the old folder are rewritten to the new one. The jar in the cache and the
    // neighbour keep theirs, and sizes and digests are carried over.
    const Prepared moved = relocate_prepared(prepared, instance.path(), copy.path());
    EXPECT_EQ(moved.natives, (copy / "natives").string());
    EXPECT_EQ(moved.integrity[1].path, (copy / "natives/liblwjgl.so").string());
    EXPECT_EQ(moved.files,
              (std::vector<PathSize>{{neighbour, 1}, {(copy / "natives/liblwjgl.so").string(), 2}}));
    EXPECT_EQ(moved.classpath, prepared.classpath);
    EXPECT_EQ(moved.integrity[0], prepared.integrity[0]);
    EXPECT_TRUE(reusable_in_copy(moved));

    // The check still reads the copy's own files.
    copy.write("natives/liblwjgl.so", "SO");
    EXPECT_FALSE(reusable_in_copy(moved));
}

TEST_F(ReuseCheck, VerificationErrorsArePassedOn) {
    // The set flag makes hashing fail with "cancelled", the verifier passes that on, and the reuse
    // check must return it rather than answer false, which would mean a rebuild.
    cancel.set();
    auto answer = stored_receipt_reusable(prepared, cache.path(), instance.path(),
                                          pellix::testing::linux_facts(), cancel, verify_by_hashing);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, "cancelled");
}

}  // namespace
