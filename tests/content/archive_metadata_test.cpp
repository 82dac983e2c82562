/*
 * Builds small archives in temporary folders and checks what the metadata reader reports for them,
 * or the code and message it refuses them with. Tables pair archive entries with the expected
 * outcome, and a trace label names the row that failed. File names are part of the input: the
 * extension decides whether a file is considered, and the stem names shader, resource and data
 * packs.
 */
#include "content/archive_metadata.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error_codes.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace pellix::content {
namespace {

namespace fs = std::filesystem;
using pellix::testing::TempDir;
using pellix::testing::write_zip;
using pellix::testing::ZipEntry;

using Dependencies = std::vector<std::pair<std::string, std::string>>;

struct Expected {
    std::string kind;
    std::string name;
    // For resource and data packs this holds the description as plain text; for a shader pack it
    // is empty.
    std::string version;
    // Unset means the archive names no loader, which is not the same as an empty string.
    std::optional<std::string> loader;
    std::optional<std::string> minecraft;
    std::vector<std::string> mod_ids;
    // Order matters in the comparison. The Fabric row writes minecraft first but expects
    // fabricloader first, whereas the Quilt row keeps the order of its array.
    Dependencies dependencies;
};

struct Case {
    const char* label;
    const char* file_name;
    std::vector<ZipEntry> entries;
    Expected expected;
};

// Fabric text may hold raw line breaks and tabs inside strings, which strict JSON forbids, or
// start with a byte-order mark. An array of ranges is joined, so [">=1.20", "<1.21"] becomes
// ">=1.20 || <1.21", and a range given as an object becomes an empty one. A Quilt dependency given
// as a bare string also has an empty range.
TEST(ArchiveMetadata, ReadsEachFormatAndItsOddities) {
    // Optional dependencies are left out, whether marked by optional, type or mandatory=false. In
    // the NeoForge row the empty mods.toml does not decide the loader, and ${file.jarVersion} is
    // replaced by the manifest's Implementation-Version, 3.4.5. The Forge row lists no minecraft
    // dependency, so its game version stays unset. Text components are flattened, turning ["a",
    // {"text": "b"}] into "ab". The shape of supported_formats must not disturb the reading, and a
    // data folder is what sets the data pack apart.
    const std::vector<Case> cases = {
        {"fabric with raw newline, tab and string or array depends",
         "sodium.jar",
         {{"fabric.mod.json",
           "{\"id\": \"sodium\", \"name\": \"Sodium\", \"version\": \"0.5.8\",\n"
           " \"description\": \"Fast\n\trendering\",\n"
           " \"depends\": {\"minecraft\": [\">=1.20\", \"<1.21\"], \"fabricloader\": \">=0.15\"}}"},
          {"META-INF/jars/lib.jar", "PK\x05\x06", true}},
         {"mod",
          "Sodium",
          "0.5.8",
          "fabric",
          ">=1.20 || <1.21",
          {"sodium"},
          {{"fabricloader", ">=0.15"}, {"minecraft", ">=1.20 || <1.21"}}}},
        {"fabric with byte-order mark, CRLF and depends as an object value",
         "bom.jar",
         {{"fabric.mod.json",
           "\xEF\xBB\xBF{\r\n\"id\": \"bom\",\r\n\"version\": \"1\",\r\n\"depends\": {\"x\": {\"odd\": "
           "1}}\r\n}",
           true}},
         {"mod", "bom", "1", "fabric", std::nullopt, {"bom"}, {{"x", ""}}}},
        {"quilt with string and object depends",
         "q.jar",
         {{"quilt.mod.json",
           R"({"quilt_loader": {"id": "qmod", "version": "2.0", "metadata": {"name": "Q Mod"},
            "depends": ["quilt_loader", {"id": "minecraft", "versions": "1.20.1"},
                        {"id": "extra", "optional": true}]}})"}},
         {"mod",
          "Q Mod",
          "2.0",
          "quilt",
          "1.20.1",
          {"qmod"},
          {{"quilt_loader", ""}, {"minecraft", "1.20.1"}}}},
        {"neoforge beside an empty mods.toml, placeholder version from the manifest",
         "neo.jar",
         {{"META-INF/mods.toml", ""},
          {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nImplementation-Version: 3.4.5\r\n"},
          {"META-INF/neoforge.mods.toml",
           "modLoader='javafml'\n[[mods]]\nmodId='neo'\nversion='${file.jarVersion}'\n"
           "displayName='''Neo\nMod'''\n"
           "[[dependencies.neo]]\nmodId=\"minecraft\"\ntype=\"required\"\n"
           "versionRange=\"[1.21,1.22)\"\n"
           "[[dependencies.neo]]\nmodId=\"jei\"\ntype=\"optional\"\n"}},
         {"mod", "Neo\nMod", "3.4.5", "neoforge", "[1.21,1.22)", {"neo"}, {{"minecraft", "[1.21,1.22)"}}}},
        {"forge with mandatory=true and CRLF",
         "forge.jar",
         {{"META-INF/mods.toml",
           "modLoader=\"javafml\"\r\n[[mods]]\r\nmodId=\"fm\"\r\nversion=\"1.0\"\r\n"
           "[[dependencies.fm]]\r\nmodId=\"forge\"\r\nmandatory=true\r\nversionRange=\"[47,)\"\r\n"
           "[[dependencies.fm]]\r\nmodId=\"opt\"\r\nmandatory=false\r\n"}},
         {"mod", "fm", "1.0", "forge", std::nullopt, {"fm"}, {{"forge", "[47,)"}}}},
        {"legacy mcmod.info with modList",
         "old.zip",
         {{"mcmod.info",
           R"({"modListVersion": 2, "modList": [{"modid": "old", "name": "Old", "version": "1.7",
            "mcversion": "1.7.10"}]})"}},
         {"mod", "Old", "1.7", "forge", "1.7.10", {"old"}, {}}},
        {"shader pack",
         "BSL.zip",
         {{"shaders/composite.fsh", "void main(){}"}},
         {"shader", "BSL", "", std::nullopt, std::nullopt, {}, {}}},
        {"resource pack with supported_formats as an object",
         "Faithful.zip",
         {{"pack.mcmeta",
           R"({"pack": {"pack_format": 34, "description": {"text": "32x"}, "supported_formats": {"min_inclusive": 1}}})"},
          {"assets/minecraft/textures/a.png", "x"}},
         {"resourcepack", "Faithful", "32x", std::nullopt, std::nullopt, {}, {}}},
        {"resource pack with supported_formats as an array",
         "Array.zip",
         {{"pack.mcmeta",
           R"({"pack": {"pack_format": 15, "description": ["a", {"text": "b"}], "supported_formats": [15, 34]}})"}},
         {"resourcepack", "Array", "ab", std::nullopt, std::nullopt, {}, {}}},
        {"data pack with supported_formats as a number",
         "tweaks.zip",
         {{"pack.mcmeta",
           R"({"pack": {"pack_format": 48, "description": "Tweaks", "supported_formats": 48}})"},
          {"data/tweaks/function/a.mcfunction", "say hi"}},
         {"datapack", "tweaks", "Tweaks", std::nullopt, std::nullopt, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path path = write_zip(dir / c.file_name, c.entries);
        const auto found = read_archive_metadata(path);
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(core::content_kind_name(found->kind), c.expected.kind);
        EXPECT_EQ(found->name, c.expected.name);
        EXPECT_EQ(found->version, c.expected.version);
        EXPECT_EQ(found->loader, c.expected.loader);
        EXPECT_EQ(found->minecraft, c.expected.minecraft);
        EXPECT_EQ(found->mod_ids, c.expected.mod_ids);
        EXPECT_EQ(found->dependencies, c.expected.dependencies);
        // The reader is given no instance to compare with, so the verdict is the same for all
        // rows.
        EXPECT_EQ(found->compatibility, "possible");
        EXPECT_EQ(found->file, path.string());
    }
}

TEST(ArchiveMetadata, NotesNestedModJars) {
    const std::string fabric = R"({"id": "a", "version": "1"})";
    const std::string forge = "[[mods]]\nmodId=\"a\"\nversion=\"1\"\n";
    struct Case {
        const char* label;
        std::vector<ZipEntry> entries;
        bool bundles;
    };
    // The folder decides: jars under META-INF/jars or META-INF/jarjar count as bundled, those
    // under libs do not. The extension matches in any letter case, as lib.JAR shows, and a body of
    // "x" is enough because the nested jar need not be readable.
    const Case cases[] = {
        {"fabric jar-in-jar",
         {{"fabric.mod.json", fabric}, {"META-INF/jars/lib-1.0.jar", "PK\x05\x06"}},
         true},
        {"forge jar-in-jar", {{"META-INF/mods.toml", forge}, {"META-INF/jarjar/lib.JAR", "x"}}, true},
        {"other jars inside", {{"fabric.mod.json", fabric}, {"libs/lib.jar", "x"}}, false},
        {"no jars inside", {{"fabric.mod.json", fabric}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const auto found = read_archive_metadata(write_zip(dir / "a.jar", c.entries));
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(found->bundles_jars, c.bundles);
    }
}

TEST(ArchiveMetadata, RefusesWhatItCannotInspect) {
    TempDir dir;
    struct Refusal {
        const char* label;
        fs::path path;
        std::string message;
    };
    const fs::path plain = write_zip(dir / "plain.jar", {{"README.txt", "hello"}});
    // This is not a zip either, yet the extension is what gets reported, so that check comes
    // before the archive is opened.
    const fs::path text = dir.write("notes.txt", "hello");
    const fs::path broken = dir.write("broken.jar", "not a zip at all");
    // The target is a readable zip that earns a different message in the table, so the link is
    // refused for being a link.
    fs::create_symlink(plain, dir / "link.jar");
    // Opening a FIFO for reading normally blocks until a writer appears, so the file type has to
    // be checked before the open or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.jar").c_str(), 0600), 0);
    const fs::path bad_json = write_zip(dir / "bad.jar", {{"fabric.mod.json", "{\"id\": \"x\",}"}});
    const fs::path bad_toml = write_zip(dir / "badtoml.jar", {{"META-INF/mods.toml", "[[mods]\nmodId="}});
    // One byte over the limit. Blank text is not valid JSON either, so the expected message also
    // shows that size is checked before parsing.
    const fs::path huge_meta =
        write_zip(dir / "huge.jar", {{"fabric.mod.json", std::string(kMetadataEntryLimit + 1, ' '), true}});
    const Refusal refusals[] = {
        {"no metadata", plain, "No supported mod, shader or pack metadata found"},
        {"extension", text, "Unsupported file type"},
        {"not a zip", broken, "Invalid archive"},
        {"link", dir / "link.jar", "Select a regular JAR or ZIP smaller than 512 MB"},
        {"fifo", dir / "pipe.jar", "Select a regular JAR or ZIP smaller than 512 MB"},
        {"folder",
         [&] {
             // The folder is created while the table is being built. Its .zip name gets it past
             // the extension check, so the file type is what refuses it.
             fs::create_directory(dir / "folder.zip");
             return dir / "folder.zip";
         }(),
         "Select a regular JAR or ZIP smaller than 512 MB"},
        {"metadata too large", huge_meta, "Archive metadata is too large"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        const auto found = read_archive_metadata(r.path);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().code, core::codes::kContentArchive);
        EXPECT_EQ(found.error().message, r.message);
    }
    // Broken metadata is refused with the reader's own account of it.
    const std::pair<fs::path, std::string> broken_metadata[] = {
        {bad_json, "Invalid mod metadata: "},
        {bad_toml, "Invalid mods.toml: "},
    };
    for (const auto& [path, prefix] : broken_metadata) {
        SCOPED_TRACE(path.filename().string());
        const auto found = read_archive_metadata(path);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().code, core::codes::kContentArchive);
        EXPECT_TRUE(found.error().message.starts_with(prefix)) << found.error().message;
        // Some parser detail must follow the prefix; its wording is left open.
        EXPECT_GT(found.error().message.size(), prefix.size());
    }
}

TEST(ArchiveMetadata, RefusesAnArchiveWithTooManyEntries) {
    TempDir dir;
    std::vector<ZipEntry> entries;
    // Goes in first so that pop_back() below removes a filler and not the metadata.
    entries.push_back({"fabric.mod.json", R"({"id": "many", "version": "1"})"});
    // The fillers alone reach the limit, so the metadata entry makes it one too many. With a limit
    // of 10 there would be 11 entries.
    for (std::uint64_t i = 0; i < kArchiveEntryLimit; ++i)
        entries.push_back({"f/" + std::to_string(i), ""});
    const auto found = read_archive_metadata(write_zip(dir / "many.jar", entries));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, core::codes::kContentArchive);
    EXPECT_EQ(found.error().message, "Archive has too many entries");
    // One entry fewer is inspected.
    entries.pop_back();
    // Now exactly at the limit, which is still accepted, so the bound is inclusive.
    const auto fewer = read_archive_metadata(write_zip(dir / "fewer.jar", entries));
    ASSERT_TRUE(fewer) << fewer.error().message;
    EXPECT_EQ(fewer->mod_ids, std::vector<std::string>{"many"});
}

}  // namespace
}  // namespace pellix::content
