/*
 * Checks how a loader installation is recorded on disk and when that record lets a later run skip
 * the installer. The LoaderRecord tests take the pieces alone: the written bytes, the parsing of
 * the file list and the comparison with an instance. The ReusableLoaderProfile tests start from
 * Installed, which lays out a library and its matching record, then change something and ask for
 * the profile. Three outcomes are kept apart: a profile, an empty optional that means install
 * again, and an error. The verification counter tells whether a refusal came before or after the
 * files were looked at.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "game/loaders/loader_record.h"
#include "loader_fixtures.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using namespace pellix::game;
using namespace pellix::game::loaders;
using pellix::core::CancelFlag;
using pellix::core::Instance;
using pellix::core::Runtime;
using pellix::testing::CheckingVerifier;
using pellix::testing::read_file;
using pellix::testing::TempDir;

// The defaults equal what Installed records, so a test passes just the field that should differ.
// Passing std::nullopt means no loader version, while leaving the argument out means 47.2.0.
Instance forge_instance(std::string minecraft = "1.20.1", std::string loader = "forge",
                        std::optional<std::string> version = "47.2.0") {
    Instance instance;
    instance.id = "test";
    instance.minecraft = std::move(minecraft);
    instance.loader = std::move(loader);
    instance.loader_version = std::move(version);
    return instance;
}

TEST(LoaderRecord, WritesMembersInByteOrderOfTheirNames) {
    TempDir dir;
    LoaderRecord record;
    record.files = {{"/data/cache/libraries/a.jar", 3, std::string(64, 'a')}};
    record.loader = "forge";
    record.minecraft = "1.20.1";
    record.loader_version = "47.2.0";
    // mainClass stands before id and jvm before game here, and the expected text has them the
    // other way round, so the sorting must reach nested objects too.
    record.profile = json::parse(R"({"mainClass":"M","id":"x","arguments":{"jvm":[],"game":["g"]}})");
    ASSERT_TRUE(write_loader_record(dir / "loader.json", record));
    // The whole file is compared, so the two-space indent, the empty array as [] and the absence
    // of a final newline belong to the format.
    EXPECT_EQ(read_file(dir / "loader.json"), R"({
  "files": [
    {
      "path": "/data/cache/libraries/a.jar",
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "size": 3
    }
  ],
  "loader": "forge",
  "loader_version": "47.2.0",
  "minecraft": "1.20.1",
  "profile": {
    "arguments": {
      "game": [
        "g"
      ],
      "jvm": []
    },
    "id": "x",
    "mainClass": "M"
  }
})");
}

TEST(LoaderRecord, ReadsReceiptsAllOrNothing) {
    struct Case {
        const char* files;
        // nullopt means the list must be refused, while 0 is an accepted list without entries.
        std::optional<std::size_t> count;
    };
    // A receipt may be an object or an array in the order path, size, sha256. One receipt without
    // its digest spoils the good one beside it, and a bare object is no list.
    const std::array<Case, 5> cases{{
        {R"([{"path":"/a","sha256":"00","size":1},["/b",2,"11"]])", 2},
        {R"([])", 0},
        {R"([{"path":"/a","sha256":"00","size":1},{"path":"/b","size":2}])", std::nullopt},
        {R"([{"path":"/a","sha256":"00","size":1,"size":2}])", std::nullopt},
        {R"({"path":"/a"})", std::nullopt},
    }};
    for (const Case& c : cases) {
        pellix::core::JsonParseOptions options;
        // Keeping the last duplicate lets the text with two size members through the parser, so
        // its refusal has to come from deserialize_receipts.
        options.duplicates = pellix::core::DuplicateKeys::keep_last;
        auto document = pellix::core::parse_json_strict(c.files, options);
        ASSERT_TRUE(document);
        const auto receipts = deserialize_receipts(document->root());
        ASSERT_EQ(receipts.has_value(), c.count.has_value()) << c.files;
        if (receipts) {
            EXPECT_EQ(receipts->size(), *c.count) << c.files;
        }
    }
}

TEST(LoaderRecord, MatchesOnlyTheSameLoaderGameVersionAndLoaderVersion) {
    const json stored = json::parse(R"({"loader":"forge","minecraft":"1.20.1","loader_version":"47.2.0"})");
    struct Case {
        json record;
        Instance instance;
        bool match;
    };
    // The first refusals each change one field of the matching pair. A version absent on both
    // sides counts as equal, and the number 7 is a mismatch rather than an error.
    const std::array<Case, 8> cases{{
        {stored, forge_instance(), true},
        {stored, forge_instance("1.20.2"), false},
        {stored, forge_instance("1.20.1", "neoforge"), false},
        {stored, forge_instance("1.20.1", "forge", "47.2.1"), false},
        {stored, forge_instance("1.20.1", "forge", std::nullopt), false},
        // Records from before the loader and game version were stored never match.
        {json::parse(R"({"loader_version":"47.2.0"})"), forge_instance(), false},
        {json::parse(R"({"loader":"forge","minecraft":"1.20.1"})"),
         forge_instance("1.20.1", "forge", std::nullopt), true},
        {json::parse(R"({"loader":"forge","minecraft":"1.20.1","loader_version":7})"), forge_instance(),
         false},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(loader_record_matches(c.record, c.instance), c.match)
            << c.record.dump() << " vs " << c.instance.minecraft << "/" << c.instance.loader;
}

// An installed loader: one library in the cache and its record.
struct Installed {
    // Declared first because the initializers of the paths below use it, and members are
    // initialized in declaration order.
    TempDir dir;
    std::filesystem::path libraries = dir / "cache/libraries";
    std::filesystem::path record = dir / "instances/test/loader.json";
    // Writes the library while the members are being initialized, so the file exists when the
    // constructor body hashes it.
    std::filesystem::path library = dir.write("cache/libraries/net/forge/forge.jar", "forge library");
    Runtime runtime;
    CancelFlag cancel;
    int verifications = 0;

    Installed() {
        LoaderRecord stored;
        stored.files = {*hash_file_sha256(library, nullptr)};
        stored.loader = "forge";
        stored.minecraft = "1.20.1";
        stored.loader_version = "47.2.0";
        stored.profile = json{{"id", "forge-47.2.0"}};
        EXPECT_TRUE(write_loader_record(record, stored));
    }

    // Each call hands a new verifier the same counter, so the count adds up over the calls of one
    // test. The outer Result carries errors, the inner optional says whether there is a profile to
    // reuse.
    pellix::core::Result<std::optional<json>> reuse(const Instance& instance = forge_instance()) {
        return reusable_loader_profile(runtime, record, instance, libraries, cancel,
                                       CheckingVerifier{&verifications});
    }
    // Edits the record as parsed JSON, so the file stays readable and a refusal must come from its
    // content, not from a parse error.
    void rewrite(const std::function<void(json&)>& change) {
        json value = json::parse(read_file(record));
        change(value);
        ASSERT_TRUE(pellix::core::write_json_pretty(record, value));
    }
};

TEST(ReusableLoaderProfile, ReturnsTheStoredProfileWhileItsFilesVerify) {
    Installed installed;
    auto profile = installed.reuse();
    ASSERT_TRUE(profile) << profile.error().message;
    ASSERT_TRUE(profile->has_value());
    EXPECT_EQ(**profile, json({{"id", "forge-47.2.0"}}));
    EXPECT_EQ(installed.verifications, 1);

    // Another game version or the other loader with the same version text: installed again.
    for (const Instance& other : {forge_instance("1.20.2"), forge_instance("1.20.1", "neoforge")}) {
        auto again = installed.reuse(other);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->has_value()) << other.minecraft << " " << other.loader;
    }
    // Still 1: a record for another game version or loader is turned down before its files are
    // verified.
    EXPECT_EQ(installed.verifications, 1);
}

TEST(ReusableLoaderProfile, InstallsAgainWhenTheRecordNoLongerHolds) {
    struct Case {
        const char* what;
        std::function<void(Installed&)> change;
        // 1 where the library itself had to be checked, 0 where the content of the record already
        // rules it out.
        int verifications;
    };
    const std::array<Case, 6> cases{{
        {"library changed",
         [](Installed& i) { i.dir.write("cache/libraries/net/forge/forge.jar", "forge librarY"); }, 1},
        {"library removed", [](Installed& i) { std::filesystem::remove(i.library); }, 1},
        {"empty file list", [](Installed& i) { i.rewrite([](json& v) { v["files"] = json::array(); }); }, 0},
        {"no file list", [](Installed& i) { i.rewrite([](json& v) { v.erase("files"); }); }, 0},
        {"receipt without sha256",
         [](Installed& i) { i.rewrite([](json& v) { v["files"][0].erase("sha256"); }); }, 0},
        {"file outside the library cache",
         [](Installed& i) {
             // The copy holds the same bytes, so size and digest still agree and the location is
             // the one reason to refuse it.
             const auto outside = i.dir.write("elsewhere/forge.jar", "forge library");
             i.rewrite([&](json& v) { v["files"][0]["path"] = outside.string(); });
         },
         0},
    }};
    for (const Case& c : cases) {
        Installed installed;
        c.change(installed);
        auto profile = installed.reuse();
        // A record that no longer holds is no error; the caller gets an empty optional and can
        // install again.
        ASSERT_TRUE(profile) << c.what << ": " << profile.error().message;
        EXPECT_FALSE(profile->has_value()) << c.what;
        EXPECT_EQ(installed.verifications, c.verifications) << c.what;
    }
}

TEST(ReusableLoaderProfile, FailsOnAnUnreadableRecordAndSkipsAMissingOne) {
    Installed installed;
    // Cut-off JSON gives an error, whereas the missing file further down just means that nothing
    // is installed yet.
    installed.dir.write("instances/test/loader.json", "{\"files\": [");
    auto broken = installed.reuse();
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, "metadata");

    std::filesystem::remove(installed.record);
    auto missing = installed.reuse();
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST(ReusableLoaderProfile, ReportsAVerifierThatBreaksAsVerification) {
    Installed installed;
    auto result = reusable_loader_profile(installed.runtime, installed.record, forge_instance(),
                                          installed.libraries, installed.cancel,
                                          [](std::vector<Receipt>, std::vector<std::filesystem::path>,
                                             const CancelFlag&) -> pellix::core::Result<bool> {
                                              // The verifier throws instead of returning an error.
                                              // The exception must not escape; its text becomes
                                              // the message of the result.
                                              throw std::runtime_error("verification worker crashed");
                                          });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "verification");
    EXPECT_EQ(result.error().message, "verification worker crashed");
}

}  // namespace
