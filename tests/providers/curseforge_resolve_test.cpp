/*
 * Serves made-up projects and files from a loopback CurseForge API and checks what the resolver
 * and the version listing make of them. A test fills the project and file tables, may edit the
 * JSON records through the references it gets back, and then resolves, which publishes the tables
 * to the service before calling the resolver. Edits made after that stay unseen until the next
 * publish. The assertions look at the plan, at the error, or at the requests the service recorded.
 */
#include "providers/curseforge/curseforge_resolve.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "curseforge_fixture.h"
#include "providers/content_resolve.h"
#include "providers/content_versions.h"

namespace {

using nlohmann::json;
using pellix::testing::CurseForgeBackend;
namespace providers = pellix::providers;
namespace content = pellix::content;

constexpr std::string_view kSha1 = "0123456789abcdef0123456789abcdef01234567";

// A CurseForge API holding projects and their files, on top of the loopback fixture.
struct Catalogue : CurseForgeBackend {
    // The base has already opened the backend when this body runs, so the key reaches it through
    // the environment callback and not as a value present at creation.
    Catalogue() { environment.set("PELLIX_CURSEFORGE_API_KEY", "key"); }

    // Stores a fresh record, replacing an earlier one with the same id, and returns a reference
    // for edits. Map entries do not move, so the reference stays good while further projects are
    // added.
    json& project(int id, int class_id = 6) {
        json& record = projects[id];
        record = {{"id", id},
                  {"classId", class_id},
                  {"name", "Project " + std::to_string(id)},
                  {"logo", {{"url", "https://media.forgecdn.net/" + std::to_string(id) + ".png"}}}};
        return record;
    }
    // The returned reference points into a vector, so use it before adding another file to the
    // same project, which may move the elements. The date keeps a single valid digit for
    // non-negative ids: file 11 gives 11 % 9 + 1 = 3, so 2024-01-03, and file 12 gives 2024-01-04.
    json& add_file(int project_id, int file_id, json dependencies = json::array()) {
        json& record = files[project_id].emplace_back(json{
            {"id", file_id},
            {"modId", project_id},
            {"displayName", "build " + std::to_string(file_id)},
            {"releaseType", 1},
            {"gameVersions", {"1.20.1", "Fabric"}},
            {"fileDate", "2024-01-0" + std::to_string(file_id % 9 + 1)},
            {"dependencies", std::move(dependencies)},
            {"fileName", "p" + std::to_string(project_id) + ".jar"},
            {"downloadUrl", "https://edge.forgecdn.net/files/" + std::to_string(file_id) + "/p.jar"},
            {"fileLength", 64},
            {"hashes", {{{"algo", 1}, {"value", kSha1}}}},
        });
        return record;
    }
    // Writes the tables to the service as serialised text without sending a request, so the
    // request count stays untouched. Calling it again overwrites the same paths. A project without
    // files gets no listing path, and its listing is answered with 404.
    void publish() {
        for (const auto& [id, record] : projects)
            api.set("/v1/mods/" + std::to_string(id), json{{"data", record}});
        for (const auto& [id, list] : files) {
            // The service looks this answer up by path alone, so the full list comes back whatever
            // page, game version or loader the query asks for. Narrowing the list is left to the
            // code under test.
            api.set("/v1/mods/" + std::to_string(id) + "/files",
                    json{{"data", list}, {"pagination", {{"totalCount", list.size()}}}});
            for (const json& file : list)
                api.set("/v1/mods/" + std::to_string(id) + "/files/" + std::to_string(file["id"].get<int>()),
                        json{{"data", file}});
        }
    }
    // The request as a command hands it on, its provider read from the name `provider`.
    pellix::core::Result<providers::ContentPlan> resolve(providers::ContentRequest request,
                                                         std::vector<content::Item> installed = {},
                                                         std::string_view provider = "curseforge") {
        publish();
        request.provider = pellix::core::parse_provider(provider);
        return providers::resolve_content(*backend, access(), instance, request, installed);
    }

    std::map<int, json> projects;
    std::map<int, std::vector<json>> files;
};

// Relation 3 is what the tests use for a required dependency. In their results 2 ends up in the
// plan's optional list, 5 in an item's conflicts, and 6 leaves no trace.
json dependency_on(int id, int relation = 3) {
    return {{"modId", id}, {"relationType", relation}};
}

TEST(CurseForgeResolve, PlansTheProjectAndItsRequiredDependenciesDepthFirst) {
    Catalogue api;
    api.project(10);
    api.project(20);
    api.project(30);
    // Project 40 has no file, and project 50 is not in the catalogue at all. The plan must still
    // succeed, because relations 2 and 6 add no item that needs a file.
    api.project(40);
    api.add_file(
        10, 101,
        json::array({dependency_on(20), dependency_on(30), dependency_on(40, 2), dependency_on(50, 6)}));
    api.add_file(20, 201, json::array({dependency_on(30)}));
    api.add_file(30, 301);
    const auto plan = api.resolve({.project = "10", .kind = pellix::core::ProjectKind::mod});
    ASSERT_TRUE(plan) << plan.error().message;
    std::vector<std::string> order;
    for (const auto& item : plan->items)
        order.push_back(item.project + "@" + item.version);
    // Project 30 is reached from both 10 and 20 but planned once. It stands before 20 although 10
    // names 20 first, so the expected order is not simply that of the dependency list.
    EXPECT_EQ(order, (std::vector<std::string>{"10@101", "30@301", "20@201"}));
    EXPECT_EQ(plan->optional, std::vector<std::string>{"40"});
    const auto& first = plan->items[0];
    EXPECT_EQ(first.provider, pellix::core::Provider::curseforge);
    EXPECT_EQ(first.name, "Project 10");
    EXPECT_EQ(first.number, "build 101");
    EXPECT_EQ(first.icon, "https://media.forgecdn.net/10.png");
    EXPECT_EQ(first.dependencies, (std::vector<std::string>{"20", "30"}));
    EXPECT_FALSE(first.required);
    EXPECT_TRUE(plan->items[1].required);
    EXPECT_EQ(first.file["hashes"]["sha1"], kSha1);
    EXPECT_EQ(plan->fingerprint.size(), 64u);
}

TEST(CurseForgeResolve, OneProjectWrittenTwoWaysIsPlannedOnce) {
    Catalogue api;
    api.project(7);
    api.project(8);
    api.add_file(7, 71, json::array({dependency_on(8)}));
    api.add_file(8, 81, json::array({dependency_on(7)}));
    // Just /v1/mods/7 is published, so "007" has to be turned into the number before the request.
    // When 8 leads back to 7, that number must match the root, or project 7 would be planned a
    // second time. The plan keeps the caller's spelling.
    const auto plan = api.resolve({.project = "007", .kind = pellix::core::ProjectKind::mod});
    ASSERT_TRUE(plan) << plan.error().message;
    ASSERT_EQ(plan->items.size(), 2u);
    EXPECT_EQ(plan->items[0].project, "007");
    EXPECT_EQ(plan->items[1].project, "8");
}

TEST(CurseForgeResolve, RefusesWhatCannotBeInstalled) {
    struct Case {
        std::string_view name;
        std::function<void(Catalogue&)> arrange;
        providers::ContentRequest request;
        std::string_view code;
        std::string_view message;
        std::string_view provider = "curseforge";
    };
    const std::string manual =
        "The author does not permit API downloads for this file. Download it from the author's official page "
        "and import it manually.";
    const std::vector<Case> cases{
        {"provider in capitals",
         [](Catalogue& c) {
             c.project(1);
             c.add_file(1, 11);
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "provider",
         "Unknown content provider",
         "CurseForge"},
        {"bad id",
         [](Catalogue&) {},
         {.project = "1x", .kind = pellix::core::ProjectKind::mod},
         "provider_project",
         "Invalid CurseForge ID"},
        {"modpack as mod",
         [](Catalogue& c) {
             // Class 4471 is known to the resolver but is not a mod, so the refusal is a mismatch.
             // Classes 17 and 99 below are refused as unsupported instead, and so is an answer
             // without project data.
             c.project(1, 4471);
             c.add_file(1, 11);
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "content_type",
         "Project content type does not match"},
        {"mod as resource pack",
         [](Catalogue& c) { c.project(1, 6); },
         {.project = "1", .kind = pellix::core::ProjectKind::resourcepack},
         "content_type",
         "Project content type does not match"},
        {"unknown class",
         [](Catalogue& c) { c.project(1, 17); },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "content_type",
         "Unsupported CurseForge project class"},
        {"no data",
         [](Catalogue& c) { c.api.set("/v1/mods/1", json::object()); },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "content_type",
         "Unsupported CurseForge project class"},
        {"distribution off, named file",
         [](Catalogue& c) {
             // The file itself keeps its downloadUrl, so the refusal has to come from the
             // project's flag, and naming the file does not change that.
             c.project(1)["allowModDistribution"] = false;
             c.add_file(1, 11);
         },
         {.project = "1", .version = "11", .kind = pellix::core::ProjectKind::mod},
         "manual_download_required",
         "The author disabled third-party downloads"},
        {"not available",
         [](Catalogue& c) {
             c.project(1)["isAvailable"] = false;
             c.add_file(1, 11);
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "manual_download_required",
         "The author disabled third-party downloads"},
        {"no download url",
         [](Catalogue& c) {
             c.project(1);
             c.add_file(1, 11)["downloadUrl"] = nullptr;
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "manual_download_required",
         manual},
        {"no sha1",
         [](Catalogue& c) {
             c.project(1);
             c.add_file(1, 11)["hashes"] = json::array({{{"algo", 2}, {"value", "x"}}});
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "checksum",
         "Publisher SHA-1 missing"},
        {"file of another project",
         [](Catalogue& c) {
             c.project(1);
             // Still served under project 1's path, because the path follows the table key and not
             // modId. The answer then names project 2, which the resolver must notice.
             c.add_file(1, 11)["modId"] = 2;
         },
         {.project = "1", .version = "11", .kind = pellix::core::ProjectKind::mod},
         "metadata",
         "CurseForge project/file mismatch"},
        {"no fitting release",
         [](Catalogue& c) {
             c.project(1);
             c.add_file(1, 11)["releaseType"] = 2;
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "content_incompatible",
         "Project 1: no stable release for Minecraft 1.20.1 / fabric"},
        {"named file for another game version",
         [](Catalogue& c) {
             c.project(1);
             c.add_file(1, 11)["gameVersions"] = {"1.19.2", "Fabric"};
         },
         {.project = "1", .version = "11", .kind = pellix::core::ProjectKind::mod},
         "content_incompatible",
         ""},
        {"required dependency of unknown class",
         [](Catalogue& c) {
             c.project(1);
             c.project(2, 99);
             c.add_file(1, 11, json::array({dependency_on(2)}));
         },
         {.project = "1", .kind = pellix::core::ProjectKind::mod},
         "content_type",
         "Unsupported CurseForge project class"},
        {"two files of one project",
         [](Catalogue& c) {
             c.project(1);
             c.project(2);
             c.add_file(1, 11, json::array({dependency_on(2)}));
             // Resolving starts at file 11, goes to project 2 and comes back to project 1, where
             // the listing yields file 12. Project 1 would then need both 11 and 12, which is
             // refused. A cycle that comes back to the same file is fine, as the test above shows.
             c.add_file(2, 21, json::array({dependency_on(1)}));
             c.add_file(1, 12);  // the newer file, which the dependency's listing picks
         },
         {.project = "1", .version = "11", .kind = pellix::core::ProjectKind::mod},
         "dependency",
         ""},
        {"datapack without world",
         [](Catalogue& c) { c.project(1, 6945); },
         {.project = "1", .kind = pellix::core::ProjectKind::datapack, .world = "Missing"},
         "world_required",
         "Select an existing world"},
        {"shader without loader",
         [](Catalogue& c) { c.project(1, 6552); },
         {.project = "1", .kind = pellix::core::ProjectKind::shader},
         "shader_support",
         "Install a compatible shader loader first"},
    };
    for (const Case& c : cases) {
        // Built anew for the case, since the cases reuse ids such as 1 and 11 and would otherwise
        // see records left by earlier ones.
        Catalogue api;
        c.arrange(api);
        const auto plan = api.resolve(c.request, {}, c.provider);
        ASSERT_FALSE(plan) << c.name;
        EXPECT_EQ(plan.error().code, c.code) << c.name << ": " << plan.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(plan.error().message, c.message) << c.name;
        }
    }
}

TEST(CurseForgeResolve, LocalChecksComeBeforeAnyRequest) {
    Catalogue api;
    api.project(1, 6552);
    content::Item iris;
    // A disabled Iris does not count as a shader loader, so the request fails as if none were
    // installed, before the project is looked up.
    iris.enabled = false;
    iris.mod_ids = {"iris"};
    const auto refused = api.resolve({.project = "1", .kind = pellix::core::ProjectKind::shader}, {iris});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "shader_support");
    EXPECT_EQ(api.api.count(), 0u);
}

TEST(CurseForgeResolve, DataPacksGoIntoAnExistingWorld) {
    Catalogue api;
    api.project(1, 6945);
    api.add_file(1, 11)["gameVersions"] = {"1.20.1"};
    // The world has to exist before resolving. A name with no folder is refused with
    // "world_required", as in the table above.
    std::filesystem::create_directories(api.instance_folder() / "saves/World");
    std::ofstream(api.instance_folder() / "saves/World/level.dat") << "level";
    const auto plan =
        api.resolve({.project = "1", .kind = pellix::core::ProjectKind::datapack, .world = "World"});
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->items[0].kind, pellix::core::ContentKind::datapack);
    EXPECT_EQ(plan->world, "World");
}

TEST(CurseForgeResolve, IncompatibilityWithEnabledInstalledContentFails) {
    Catalogue api;
    api.project(1);
    api.add_file(1, 11, json::array({dependency_on(9, 5)}));
    content::Item other;
    other.provider = "curseforge";
    other.project = "9";
    other.name = "Other";
    other.version = "2.0";
    other.enabled = true;
    const auto refused = api.resolve({.project = "1", .kind = pellix::core::ProjectKind::mod}, {other});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "dependency");

    // Disabled content no longer blocks the plan, but the conflict is still recorded on the item,
    // where check_dependency_versions can read it.
    other.enabled = false;
    const auto passed = api.resolve({.project = "1", .kind = pellix::core::ProjectKind::mod}, {other});
    ASSERT_TRUE(passed) << passed.error().message;
    ASSERT_EQ(passed->items[0].conflicts.size(), 1u);
    EXPECT_EQ(passed->items[0].conflicts[0]["project_id"], "9");
}

TEST(CurseForgeResolve, StopsAtSixtyFourProjects) {
    Catalogue api;
    // A chain in which project 1 needs 2, 2 needs 3 and so on up to 65, which needs nothing. That
    // is 65 projects, one more than the limit named in the message.
    for (int id = 1; id <= 65; ++id) {
        api.project(id);
        api.add_file(id, id * 10, id < 65 ? json::array({dependency_on(id + 1)}) : json::array());
    }
    const auto refused = api.resolve({.project = "1", .kind = pellix::core::ProjectKind::mod});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Dependency graph exceeds 64 projects");
}

TEST(CurseForgeResolve, FingerprintIgnoresOnlyALoneDownloadTicket) {
    // Resolves project 5 in a catalogue of its own, so equal results also show that the data
    // folder does not enter the fingerprint. A failed plan is reported and yields an empty string.
    const auto fingerprint_with = [](std::string url) {
        Catalogue api;
        api.project(5);
        api.add_file(5, 55)["downloadUrl"] = std::move(url);
        auto plan = api.resolve({.project = "5", .kind = pellix::core::ProjectKind::mod});
        EXPECT_TRUE(plan) << plan.error().message;
        return plan ? plan->fingerprint : std::string();
    };
    const std::string base = "https://cf-proxy.pellix.test/v1/download/5/55";
    const std::string one = fingerprint_with(base + "?ticket=aaa");
    EXPECT_EQ(one, fingerprint_with(base + "?ticket=bbb"));
    EXPECT_EQ(one, fingerprint_with(base));
    // A second parameter makes the whole query count, ticket included, so the next pair differs by
    // its ticket alone and still gives two fingerprints.
    EXPECT_NE(one, fingerprint_with(base + "?ticket=aaa&x=1"));
    EXPECT_NE(fingerprint_with(base + "?ticket=aaa&x=1"), fingerprint_with(base + "?ticket=bbb&x=1"));
    // The path names file 56 while the planned file is 55, and here the ticket counts. With the
    // path 5/55 the same change of ticket made no difference.
    EXPECT_NE(fingerprint_with("https://cf-proxy.pellix.test/v1/download/5/56?ticket=a"),
              fingerprint_with("https://cf-proxy.pellix.test/v1/download/5/56?ticket=b"));
}

TEST(ContentVersions, ListsCurseForgeFilesForTheInstance) {
    Catalogue api;
    api.project(3);
    api.add_file(3, 31);
    api.add_file(3, 32)["gameVersions"] = {"1.20.1", "Forge"};
    api.publish();
    const auto listed = providers::list_content_versions(pellix::core::Provider::curseforge, "3",
                                                         pellix::core::ProjectKind::mod, *api.backend,
                                                         api.access(), api.instance, false, {});
    ASSERT_TRUE(listed) << listed.error().message;
    // The service returned both files in spite of the query, so the Forge file must have been
    // dropped on this side.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0]["id"], "31");
    EXPECT_EQ(api.api.requests().back().query, "index=0&pageSize=50&gameVersion=1.20.1&modLoaderType=4");
}

}  // namespace
