// The update check of an instance's provider content through the command layer, against the
// loopback Modrinth and CurseForge APIs, and an update found there installed through the preview
// and the install.

#include "commands/content_update_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "content/inventory.h"
#include "content/state.h"
#include "provider_content_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pellix::testing::fabric_jar;
namespace content = pellix::content;

// Builds one entry of CurseForge's file listing. Entries differ in id, display name, date and the
// id inside the download URL; file name, length, hash, game version and loader stay the same, so a
// newer file can be told from an older one only by its id and date.
json curseforge_file(int id, std::string_view date) {
    return {{"id", id},
            {"modId", 10},
            {"displayName", "build " + std::to_string(id)},
            {"releaseType", 1},
            {"gameVersions", {"1.20.1", "Fabric"}},
            {"fileDate", date},
            {"dependencies", json::array()},
            {"fileName", "cf.jar"},
            {"downloadUrl", "https://edge.forgecdn.net/files/" + std::to_string(id) + "/cf.jar"},
            {"fileLength", 64},
            {"hashes", {{{"algo", 1}, {"value", std::string(40, 'b')}}}}};
}

// Starts a test with four files in `mods`: two Modrinth mods at their newest version, a CurseForge
// item at file 101 while 102 is on offer, and a jar without a provider.
class ContentUpdatesTest : public pellix::testing::ProviderContentTest {
  protected:
    // The mods are published before they are installed, and all four jars are on disk before the
    // inventory scan, so that the scan can list them. Google Test does not allow fatal assertions
    // in a constructor, hence EXPECT here and ASSERT inside install().
    ContentUpdatesTest() {
        providers.publish_mod("AAA", "a-1", fabric_jar("aaa"));
        providers.publish_mod("BBB", "b-1", fabric_jar("bbb"));
        for (std::string_view project : {"AAA", "BBB"})
            install(project, std::nullopt);
        // A file from CurseForge at its file 101, and a file nobody knows.
        fs::create_directories(folder() / "mods");
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the scan reads the folder.
        std::ofstream(folder() / "mods/cf.jar", std::ios::binary) << fabric_jar("cf");
        std::ofstream(folder() / "mods/own.jar", std::ios::binary) << fabric_jar("own");
        content::State state = content::scan_content_inventory(*backend, "pack").value();
        for (content::Item& item : state.items)
            if (item.path == "mods/cf.jar") {
                // This jar was copied in rather than installed, so its origin is written into the
                // state by hand. Project 10 has to match the path of the listing set below.
                item.provider = item.source = "curseforge";
                item.project = "10";
                item.provider_version = "101";
            }
        EXPECT_TRUE(content::write_content_state(folder(), state));
        curseforge.set(
            "/v1/mods/10/files",
            json{{"data", {curseforge_file(101, "2024-01-01"), curseforge_file(102, "2024-02-01")}},
                 {"pagination", {{"totalCount", 2}}}});
    }

    // Runs the two steps an installation needs: the preview yields a fingerprint, and the install
    // sends the same arguments with that fingerprint added. Without a version the key is left out
    // of both.
    void install(std::string_view project, std::optional<std::string> version) {
        json args{{"id", "pack"}, {"project", project}, {"kind", "mod"}, {"beta", false}};
        if (version) args["version"] = *version;
        const auto preview = call("content_preview", args);
        ASSERT_TRUE(preview.ok) << preview.text;
        args["fingerprint"] = preview.json()["fingerprint"];
        const auto installed = call("install_content", args);
        ASSERT_TRUE(installed.ok) << installed.text;
    }

    // With null the provider list is left out of the request; a list such as ["modrinth"] is
    // passed on. A failed check is recorded and yields a null value, on which updates_of() throws.
    json check(json allowed = nullptr) {
        json args{{"id", "pack"}, {"beta", false}};
        if (!allowed.is_null()) args["allowedProviders"] = std::move(allowed);
        const auto answer = call("content_updates", args);
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.ok ? answer.json() : json();
    }

    // path → update of each item, as `state` holds them.
    static std::map<std::string, json> updates_of(const json& state) {
        std::map<std::string, json> updates;
        // at() throws when an item lacks its `update` key, so "no update" has to be an explicit
        // null.
        for (const json& item : state.at("items"))
            updates[item.at("path")] = item.at("update");
        return updates;
    }
    // Reads the state back from the instance folder, so it shows what a check saved and not what
    // it replied.
    std::map<std::string, json> stored_updates() const {
        return updates_of(content::content_state_to_json(content::read_content_state(folder()).value()));
    }
};

TEST_F(ContentUpdatesTest, ListsNewerVersionsPerProviderAndTheUpdateInstalls) {
    providers.publish_mod("AAA", "a-2", fabric_jar("aaa", "2.0"));

    const std::map<std::string, json> found = updates_of(check());
    // CurseForge's numeric file id 102 appears as the string "102", in the same form as the stored
    // version "101".
    EXPECT_EQ(found, (std::map<std::string, json>{{"mods/AAA-a-1.jar", "a-2"},
                                                  {"mods/BBB-b-1.jar", nullptr},
                                                  {"mods/cf.jar", "102"},
                                                  {"mods/own.jar", nullptr}}));
    EXPECT_EQ(stored_updates(), found);

    // Only Modrinth asked: the CurseForge item has no update and CurseForge is not asked.
    const std::size_t asked = curseforge.count();
    EXPECT_EQ(updates_of(check(json::array({"modrinth"})))["mods/cf.jar"], nullptr);
    EXPECT_EQ(curseforge.count(), asked);

    // The update found is installed by its version id and is then the newest.
    install("AAA", "a-2");
    // The file name carries the version, so the update moves the item from mods/AAA-a-1.jar to
    // mods/AAA-a-2.jar. With no provider list CurseForge is asked again, and 102 returns.
    const std::map<std::string, json> after = updates_of(check());
    EXPECT_FALSE(after.contains("mods/AAA-a-1.jar"));
    EXPECT_EQ(after.at("mods/AAA-a-2.jar"), nullptr);
    EXPECT_EQ(after.at("mods/cf.jar"), "102");
}

TEST_F(ContentUpdatesTest, OneFailedLookupFailsTheCheckAndStoresNothingOfIt) {
    const std::map<std::string, json> before = updates_of(check());
    curseforge.set("/v1/mods/10/files", json{{"error", "down"}}, 500);
    // Called directly, because check() would count the expected failure as an error of the test.
    const auto failed = call("content_updates", {{"id", "pack"}, {"beta", false}});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(stored_updates(), before);
    // Leaving CurseForge out, the check goes through.
    EXPECT_EQ(updates_of(check(json::array({"modrinth"})))["mods/cf.jar"], nullptr);
}

}  // namespace
