// The .mrpack inspection on archives written in the test: the refusals that only the index text,
// the archive's own structure or its limits can produce.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modpacks/mrpack_inspection.h"
#include "modpacks/pack_fixtures.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using pellix::testing::Pack;
using pellix::testing::ZipEntry;
namespace modpacks = pellix::modpacks;
namespace fs = std::filesystem;

// Writes archive bytes to a temporary file, has that file inspected, and compares the summary or
// the error code and message. Both tests go through inspect, and pack supplies a small valid pack
// to start from. Changes that a Pack cannot express are made in the index JSON or its text, which
// is then handed to mrpack, while make_zip builds archives whose entries themselves are at fault.
// No mirror or backend takes part, so a refusal comes from the inspection alone.
class InspectionTest : public ::testing::Test {
  protected:
    pellix::core::Result<modpacks::MrpackInspection> inspect(const std::string& bytes,
                                                             const std::string& name = "pack.mrpack") {
        const fs::path path = dir / name;
        // The temporary stream closes at the end of the statement, so the whole archive is on disk
        // before the inspection opens it. A repeated name overwrites the previous archive.
        std::ofstream(path, std::ios::binary) << bytes;
        return modpacks::inspect_mrpack_archive(path);
    }
    // One file for the client and one marked unsupported, so that a summary counting both would be
    // noticed.
    Pack pack() const {
        Pack pack;
        pack.files = {{"mods/a.jar", "jar bytes"}, {"mods/b.jar", "more", "unsupported"}};
        return pack;
    }
    pellix::testing::TempDir dir;
};

TEST_F(InspectionTest, SummarisesAValidPack) {
    Pack p = pack();
    p.entries = {{"overrides/config/a.toml", "a = 1\n"}, {"client-overrides/options.txt", "x"}};
    const std::string bytes = p.mrpack();
    // The upper-case extension has to be accepted here.
    const auto inspection = inspect(bytes, "Pack.MRPACK");
    ASSERT_TRUE(inspection) << inspection.error().message;
    EXPECT_EQ(inspection->loader, "fabric");
    EXPECT_EQ(inspection->loader_version, "0.15.0");
    EXPECT_EQ(inspection->minecraft, "1.20.1");
    EXPECT_EQ(inspection->files, 1u);
    // "jar bytes" is 9 bytes long; the 4 of the unsupported mods/b.jar are left out, as it is from
    // the file count.
    EXPECT_EQ(inspection->download_bytes, 9u);
    EXPECT_EQ(inspection->archive_bytes, bytes.size());
    EXPECT_EQ(inspection->sha256, pellix::testing::sha256_hex(bytes));
    // Sums the unpacked entries: the index as indented text, 6 bytes of a.toml and 1 of
    // options.txt. Files that the index only refers to are not in the archive and do not count.
    EXPECT_EQ(inspection->expanded_bytes, p.index().dump(2).size() + 6 + 1);

    // With no loader beside minecraft the pack counts as vanilla and has no loader version at all.
    p.dependencies = {{"minecraft", "1.20.1"}};
    const auto vanilla = inspect(p.mrpack());
    ASSERT_TRUE(vanilla);
    EXPECT_EQ(vanilla->loader, "vanilla");
    EXPECT_FALSE(vanilla->loader_version);
}

TEST_F(InspectionTest, RefusesBadIndexesAddressesAndArchives) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string code;
        std::string message;
    };
    // Applies one change to the valid index and packs the result as compact text. A json object
    // holds each key once, so the duplicate keys below need edits to the text instead.
    const auto with_index = [&](const std::function<void(json&)>& change) {
        json index = pack().index();
        change(index);
        return pack().mrpack(index.dump());
    };
    // An acceptable second address follows the tested one, so a case is refused only if one bad
    // address is enough to reject the file.
    const auto with_url = [&](std::string url) {
        return with_index([=](json& index) {
            index["files"][0]["downloads"] = {url, "https://cdn.modrinth.com/ok"};
        });
    };
    const std::string good = pack().index().dump();
    std::vector<ZipEntry> many;
    // Running to 50'000 inclusive makes 50,001 entries; with the index added later the archive has
    // 50,002.
    for (int i = 0; i <= 50'000; ++i)
        many.push_back({"overrides/f" + std::to_string(i), ""});
    // The code is mrpack_archive except for the bad loader version, which has mrpack_loader. The
    // duplicate top-level key comes from cutting off the closing brace and appending a second
    // "files" member. The blank version is a space and U+3000, the ideographic space, so Unicode
    // white space counts as blank too. The oversized index claims (16ull << 20) + 1 = 16,777,217
    // bytes, one more than 16 MiB, while its real text stays short.
    const std::vector<Case> cases = {
        {"not a zip", "plain text", "mrpack_archive", "Invalid or damaged MRPACK archive"},
        {"duplicate top-level key", pack().mrpack(good.substr(0, good.size() - 1) + R"(,"files":[]})"),
         "mrpack_archive", "Invalid Modrinth index JSON"},
        {"duplicate nested key", pack().mrpack([&] {
             std::string text = good;
             // The 6 covers sha1 with its two quotes. Its old value now follows a second sha512
             // key, so one object names that key twice. Without a sha1 in the text, find would
             // return npos and replace would throw.
             text.replace(text.find("\"sha1\""), 6, "\"sha512\":\"x\",\"sha512\"");
             return text;
         }()),
         "mrpack_archive", "Invalid Modrinth index JSON"},
        {"text after the index", pack().mrpack(good + " x"), "mrpack_archive", "Invalid Modrinth index JSON"},
        {"no dependencies", with_index([](json& i) { i.erase("dependencies"); }), "mrpack_archive",
         "Invalid Modrinth index JSON"},
        {"negative size", with_index([](json& i) { i["files"][0]["fileSize"] = -1; }), "mrpack_archive",
         "Invalid Modrinth index JSON"},
        {"fractional size", with_index([](json& i) { i["files"][0]["fileSize"] = 1.5; }), "mrpack_archive",
         "Invalid Modrinth index JSON"},
        {"format 2", with_index([](json& i) { i["formatVersion"] = 2; }), "mrpack_archive",
         "Unsupported or invalid Modrinth index"},
        {"other game", with_index([](json& i) { i["game"] = "Minecraft"; }), "mrpack_archive",
         "Unsupported or invalid Modrinth index"},
        {"blank version", with_index([](json& i) { i["versionId"] = " \u3000"; }), "mrpack_archive",
         "Unsupported or invalid Modrinth index"},
        {"bad game version", with_index([](json& i) { i["dependencies"]["minecraft"] = "1.20 1"; }),
         "mrpack_archive", "Minecraft version is missing or invalid"},
        {"bad loader version", with_index([](json& i) { i["dependencies"]["fabric-loader"] = "0.15/0"; }),
         "mrpack_loader", "Invalid loader version"},
        {"bad client env", with_index([](json& i) {
             i["files"][0]["env"] = {{"client", "maybe"}};
         }),
         "mrpack_archive", "Invalid client environment in the pack index"},
        {"short sha512",
         with_index([](json& i) { i["files"][0]["hashes"]["sha512"] = std::string(127, 'a'); }),
         "mrpack_archive", "Invalid file checksum"},
        {"no download", with_index([](json& i) { i["files"][0]["downloads"] = json::array(); }),
         "mrpack_archive", "A file has no download source"},
        {"plain http", with_url("http://cdn.modrinth.com/a.jar"), "mrpack_archive",
         std::string(pellix::net::kUnsafeUrlMessage)},
        {"credentials", with_url("https://user:pw@cdn.modrinth.com/a.jar"), "mrpack_archive",
         std::string(pellix::net::kUnsafeUrlMessage)},
        {"other port", with_url("https://cdn.modrinth.com:8443/a.jar"), "mrpack_archive",
         std::string(pellix::net::kUnsafeUrlMessage)},
        {"loopback", with_url("https://127.0.0.1/a.jar"), "mrpack_archive",
         std::string(pellix::net::kLocalDestinationMessage)},
        {"private network", with_url("https://10.1.2.3/a.jar"), "mrpack_archive",
         std::string(pellix::net::kLocalDestinationMessage)},
        {"local name", with_url("https://localhost/a.jar"), "mrpack_archive",
         std::string(pellix::net::kUnsafeUrlMessage)},
        {"not a url", with_url("cdn.modrinth.com a.jar"), "mrpack_archive", "Invalid file download URL"},
        {"index over 16 MiB",
         pellix::testing::make_zip({{"modrinth.index.json", good, false, (16ull << 20) + 1}}),
         "mrpack_archive", "Modrinth index exceeds 16 MiB"},
        {"no index", pellix::testing::make_zip({{"overrides/a.txt", "a"}}), "mrpack_archive",
         "The archive has no modrinth.index.json"},
        {"folder and file twins",
         pellix::testing::make_zip(
             {{"modrinth.index.json", good}, {"overrides/x/", ""}, {"overrides/x", "a"}}),
         "mrpack_archive", "Duplicate archive entries"},
        {"too many entries",
         [&] {
             // The index is valid and present, which leaves the number of entries as the reason
             // for the refusal.
             std::vector<ZipEntry> all{{"modrinth.index.json", good}};
             all.insert(all.end(), many.begin(), many.end());
             return pellix::testing::make_zip(all);
         }(),
         "mrpack_archive", "Too many archive entries"},
    };
    for (const Case& c : cases) {
        const auto inspection = inspect(c.bytes);
        // Ends the test when an archive is accepted, since the checks below need an error to read.
        ASSERT_FALSE(inspection) << c.name;
        EXPECT_EQ(inspection.error().code, c.code) << c.name;
        EXPECT_EQ(inspection.error().message, c.message) << c.name;
    }
    // Unsupported files need neither a checksum nor an address, and may repeat a path.
    const auto lenient = inspect(with_index([](json& i) {
        // Repeats mods/a.jar, which the pack already lists for the client, with no hash and no
        // address. For a supported file each of these would be a reason to refuse.
        i["files"].push_back({{"path", "mods/a.jar"},
                              {"hashes", json::object()},
                              {"downloads", json::array()},
                              {"fileSize", 1},
                              {"env", {{"client", "unsupported"}}}});
    }));
    EXPECT_TRUE(lenient) << lenient.error().message;
    // Only ".mrpack" files (any letter case) are inspected.
    for (const std::string name : {"pack.zip", ".mrpack", "pack"}) {
        // The archive is valid, so the name alone decides. In std::filesystem a leading dot
        // belongs to the stem, so ".mrpack" has an empty extension, just like "pack".
        const auto refused = inspect(pack().mrpack(), name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message, "Choose a .mrpack archive up to 16 GiB") << name;
    }
}

}  // namespace
