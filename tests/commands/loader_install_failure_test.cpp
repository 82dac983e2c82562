// A loader whose official installer fails while create_instance prepares the new instance: the
// creation leaves no instance behind, but the installer's log stays where the error says.

#include "modpack_fixture.h"

namespace {

using namespace pellix::testing::modpack_commands;

constexpr std::string_view kRequest = "7d444840-9dc0-11d1-b245-5ffdce74fad2";
constexpr std::string_view kPrefix = "Official loader installer failed; see ";

// Each round puts an installer that exits with 3 on the mirror, creates an instance with it and
// follows the path in the error message to the kept log. Both rounds use the same request id, so
// the second also relies on the first having left no instance under it; the task ids differ.
TEST_F(ModpackCommandsTest, AFailedLoaderInstallerKeepsItsLogWhereTheErrorSays) {
    struct Case {
        std::string loader;
        std::string version;
        std::string host;
        std::string path;
        std::string metadata;
        std::string task;
    };
    // The versions carry the Minecraft version in front, and the installer's path repeats that
    // full form as folder and in the file name: 1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar.
    const std::vector<Case> cases = {
        {"forge", "1.20.1-47.2.0", "maven.minecraftforge.net",
         "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
         "/net/minecraftforge/forge/maven-metadata.xml", std::string(kTask)},
        {"neoforge", "1.20.1-47.1.106", "maven.neoforged.net",
         "/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar",
         "/releases/net/neoforged/forge/maven-metadata.xml", "0b6c1e5e-7d16-4f3c-9a2e-3f1f4c5b6a7d"}};
    for (const Case& c : cases) {
        // This installer exits before it writes its generated file, so the name given for that
        // file does not matter.
        const std::string jar = official_installer("1.20.1-" + c.loader, "unused.jar", true);
        mirror.put(c.host, c.path, jar);
        // The checksum is taken from the failing jar itself, so the download is accepted and the
        // error comes from running the installer.
        mirror.put(c.host, c.path + ".sha1", sha1_hex(jar));
        mirror.put(c.host, c.metadata,
                   "<metadata><versioning><versions><version>" + c.version +
                       "</version></versions></versioning></metadata>");

        const auto answer = call("create_instance", {{"name", "Broken " + c.loader},
                                                     {"minecraft", "1.20.1"},
                                                     {"loader", c.loader},
                                                     {"loaderVersion", c.version},
                                                     {"requestId", kRequest},
                                                     {"taskId", c.task}});
        ASSERT_FALSE(answer.ok) << c.loader;
        const json error = answer.json();
        EXPECT_EQ(error.value("code", ""), "loader") << c.loader;
        const std::string message = error.value("message", "");
        ASSERT_TRUE(message.starts_with(kPrefix)) << message;

        // The named file is in the data folder's logs, named after the instance, and holds what the
        // installer printed on both streams; the instance itself is gone.
        const fs::path kept = message.substr(kPrefix.size());
        EXPECT_EQ(kept.parent_path(), backend->data_dir / "logs") << message;
        EXPECT_TRUE(kept.filename().string().starts_with("loader-" + std::string(kRequest) + "-")) << kept;
        const std::string log = read(kept);
        EXPECT_NE(log.find("processor failed: missing mappings\n"), std::string::npos) << log;
        EXPECT_NE(log.find("java.lang.IllegalStateException: broken processor\n"), std::string::npos) << log;
        // A missing folder also gives an empty list, so this holds whether the folder was emptied
        // or not made at all.
        EXPECT_EQ(entries(instances()), std::vector<std::string>{}) << c.loader;
        EXPECT_FALSE(catalogued(kRequest)) << c.loader;
        EXPECT_EQ(entries(backend->data_dir / "temp"), std::vector<std::string>{}) << c.loader;
        // The log outlives the failed creation by design, so the test removes it before the next
        // round.
        fs::remove(kept);
    }
}

}  // namespace
