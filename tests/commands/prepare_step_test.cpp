/*
 * Runs create_instance with the real preparation step in the command options and checks what it
 * leaves behind. served() stores a body in the publisher's file map and returns the descriptor
 * that publish_version() nests into the version document, so inner files are published before the
 * document that quotes them. One test publishes everything before the call and then reads the
 * written receipt back. The other publishes nothing and expects a failed answer with neither a
 * folder nor a catalog entry.
 */
#include <openssl/sha.h>

#include <filesystem>
#include <string>

#include "commands/program_steps.h"
#include "dispatch_fixture.h"
#include "game/prepared.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace fs = std::filesystem;

std::string sha1_hex(const std::string& bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        // The high half of the byte comes first: 0xA7 gives 10 and 7, so "a7" is appended. The 20
        // digest bytes become 40 lower-case digits.
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    return out;
}

// The program's own preparation step behind create_instance: the game files come from the loopback
// publisher and the receipt lands in the new instance.
class RealPreparationTest : public CommandTest {
  protected:
    // The base fixture is already constructed here, so its runtime and options can be used to
    // replace the preparation step before any command is called.
    RealPreparationTest() {
        options.prepare_version = pellix::commands::make_prepare_version_step(runtime, options);
    }

    json served(const std::string& path, const std::string& body) {
        // The file map is shared with the publisher and is changed only under its mutex, which is
        // held until the return.
        std::lock_guard lock(game.files_mutex);
        game.files[path] = body;
        // Hash and size are computed from the stored body, so a descriptor always fits the bytes
        // served for it.
        return {{"sha1", sha1_hex(body)},
                {"size", body.size()},
                {"url", "https://piston-meta.mojang.com" + path}};
    }

    void publish_version() {
        // An index without objects keeps asset downloads out of this test. The hash covers this
        // exact text, spaces included.
        const json index = served("/files/indexes/17.json", R"({"objects":{}})");
        json version = {
            {"id", "1.21.1"},
            {"type", "release"},
            {"mainClass", "net.minecraft.client.main.Main"},
            {"assets", "17"},
            {"assetIndex",
             {{"id", "17"},
              {"sha1", index["sha1"]},
              {"size", index["size"]},
              {"totalSize", 0},
              {"url", index["url"]}}},
            {"downloads", {{"client", served("/files/client.jar", "client jar bytes")}}},
            {"javaVersion", {{"component", "java-runtime-delta"}, {"majorVersion", 17}}},
            {"libraries", json::array()},
        };
        served("/v1/1.21.1.json", version.dump());
    }
};

TEST_F(RealPreparationTest, CreateInstanceDownloadsTheGameAndWritesItsReceipt) {
    publish_version();
    const auto answer = call("create_instance", {{"name", "Real"},
                                                 {"minecraft", "1.21.1"},
                                                 {"loader", "vanilla"},
                                                 {"requestId", "7d444840-9dc0-11d1-b245-5ffdce74fad2"},
                                                 {"taskId", "c56a4180-65aa-42ec-a945-5fd21dec0538"}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const std::string id = answer.json().value("id", "");
    ASSERT_FALSE(id.empty()) << answer.text;

    const fs::path folder = backend->data_dir / "instances" / id;
    const std::string receipt = pellix::testing::read_file(folder / "runtime.json");
    auto prepared = pellix::game::deserialize_prepared(receipt);
    ASSERT_TRUE(prepared.has_value()) << receipt;
    EXPECT_EQ(prepared->java_major, 17u);
    EXPECT_EQ(prepared->platform, "linux");
    // The version lists no libraries, so the client jar is the only entry. The check is fatal
    // because the next line indexes it.
    ASSERT_EQ(prepared->classpath.size(), 1u);
    EXPECT_EQ(pellix::testing::read_file(prepared->classpath[0]), "client jar bytes");
    // The size list names the receipts' files in their order, each with its size on disk.
    ASSERT_EQ(prepared->files.size(), prepared->integrity.size());
    // The fatal size check above lets one index run through both lists.
    for (std::size_t i = 0; i < prepared->files.size(); ++i) {
        EXPECT_EQ(prepared->files[i].first, prepared->integrity[i].path);
        EXPECT_EQ(prepared->files[i].second, fs::file_size(prepared->files[i].first)) << i;
    }
}

TEST_F(RealPreparationTest, AMissingVersionDocumentFailsTheCreationAndLeavesNoInstance) {
    const auto answer = call("create_instance", {{"name", "Broken"},
                                                 {"minecraft", "1.21.1"},
                                                 {"loader", "vanilla"},
                                                 {"requestId", "7d444840-9dc0-11d1-b245-5ffdce74fad2"},
                                                 {"taskId", "c56a4180-65aa-42ec-a945-5fd21dec0538"}});
    // publish_version() was not called, so this test has put no version document into the file
    // map.
    ASSERT_FALSE(answer.ok);
    std::error_code ec;
    // With an error code, is_empty answers false when the folder cannot be read, so a missing
    // instances folder would fail this expectation too.
    EXPECT_TRUE(fs::is_empty(backend->data_dir / "instances", ec));
    EXPECT_TRUE(backend->state.lock()->instance_catalog.empty());
}

}  // namespace
