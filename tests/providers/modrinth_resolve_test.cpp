/*
 * Tests how a content request becomes a plan: the requested project, its required dependencies,
 * the chosen files and a fingerprint. A test registers projects and versions with the fake API
 * through Resolver, which then calls resolve_content with the instance and a list of installed
 * items. The builders below produce records that fit the instance, so a test changes just the
 * field it is about. Refusals are checked by code and message. Some must come before any request
 * is sent, so request counts matter there.
 */
#include "providers/modrinth/modrinth_resolve.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <array>

#include "providers/content_resolve.h"
#include "providers/modrinth_fixture.h"

namespace pellix::providers::modrinth {
namespace {

using nlohmann::json;
using testing::ModrinthBackend;

// A digest of valid length made from one repeated character. Files built with the default share
// the same digest, even across projects.
std::string digest(char c) {
    return std::string(128, c);
}

// The type is Modrinth's project_type. A client_side value of "unsupported" would get the project
// refused.
json project(std::string id, std::string title, std::string type = "mod") {
    return json{{"id", std::move(id)},
                {"title", std::move(title)},
                {"project_type", std::move(type)},
                {"client_side", "required"},
                {"icon_url", "https://cdn.modrinth.com/icon.png"}};
}

// Absent values are sent as explicit nulls, not left out, so the resolver has to treat null as
// "not given".
json dependency(std::string type, std::optional<std::string> project, std::optional<std::string> version = {},
                std::optional<std::string> file = {}) {
    return json{{"dependency_type", std::move(type)},
                {"project_id", project ? json(*project) : json(nullptr)},
                {"version_id", version ? json(*version) : json(nullptr)},
                {"file_name", file ? json(*file) : json(nullptr)}};
}

// The size of 1234 is the value that the fingerprint test later changes by one.
json file(std::string name, char hash = 'a', bool primary = true) {
    return json{{"url", "https://cdn.modrinth.com/data/" + name},
                {"filename", name},
                {"hashes", {{"sha512", digest(hash)}, {"sha1", std::string(40, hash)}}},
                {"size", 1234},
                {"primary", primary}};
}

// Fits 1.20.1 on fabric and holds one primary file named after the id: "m1" gives number "v-m1"
// and file "m1.jar". The id is copied and not moved because it is used several times.
json version(std::string id, std::string project, json dependencies = json::array(),
             std::string type = "release") {
    return json{{"id", id},
                {"project_id", std::move(project)},
                {"version_number", "v-" + id},
                {"version_type", std::move(type)},
                {"date_published", "2024-01-01T00:00:00Z"},
                {"game_versions", {"1.20.1"}},
                {"loaders", {"fabric"}},
                {"dependencies", std::move(dependencies)},
                {"files", json::array({file(id + ".jar")})}};
}

// Wraps resolve_content for the tests. The installed list is passed in by the test, so nothing is
// read from a stored content state to fill it.
struct Resolver : ModrinthBackend {
    std::vector<content::Item> installed;

    void add(const json& project_record, const json& version_record) {
        api.add_project(project_record);
        api.add_version(version_record);
    }

    // Takes the request by value to fill in the provider, and mod as the kind when the test named
    // none. Tests can then write just {.project = "M"}.
    core::Result<ContentPlan> resolve(ContentRequest request) {
        request.provider = pellix::core::Provider::modrinth;
        if (request.kind.name().empty()) request.kind = core::ProjectKind::mod;
        return resolve_content(*backend, access, instance, request, installed);
    }
    ContentPlan plan(ContentRequest request) {
        auto resolved = resolve(std::move(request));
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a
        // failure the test goes on with an empty plan.
        EXPECT_TRUE(resolved.has_value()) << resolved.error().message;
        return resolved.value_or(ContentPlan{});
    }
    core::BackendError failure(ContentRequest request) {
        auto resolved = resolve(std::move(request));
        EXPECT_FALSE(resolved.has_value());
        return resolved ? core::BackendError() : resolved.error();
    }
};

std::vector<std::string> projects_of(const ContentPlan& plan) {
    std::vector<std::string> out;
    for (const ContentPlanItem& item : plan.items)
        out.push_back(item.project);
    return out;
}

// The dependency listed last is followed first: M asks for A and B, B is planned before A, and A2
// follows its parent A. The main item still lists its dependencies in the order the version gives
// them. The embedded project E is neither planned nor named as optional.
TEST(ResolveModrinth, RequiredDependenciesFollowDepthFirstAndOptionalOnesAreNamed) {
    Resolver env;
    json main_project = project("M", "Main");
    main_project["slug"] = "main-mod";
    // Nothing from Z is installed, so the record does not block the plan. It is carried along
    // unchanged in the item's conflicts.
    const json conflict = dependency("incompatible", "Z");
    env.add(main_project,
            version("m1", "M",
                    {dependency("required", "A"), dependency("optional", std::nullopt, {}, "extra.jar"),
                     dependency("required", "B"), dependency("optional", std::nullopt), conflict,
                     dependency("embedded", "E")}));
    env.add(project("A", "Alpha"), version("a1", "A", {dependency("required", "A2")}));
    env.add(project("A2", "Alpha Two"), version("a2", "A2"));
    env.add(project("B", "Beta"), version("b1", "B", {dependency("optional", "Q")}));

    const ContentPlan plan = env.plan({.project = "main-mod"});
    EXPECT_EQ(projects_of(plan), (std::vector<std::string>{"M", "B", "A", "A2"}));
    const ContentPlanItem& main = plan.items[0];
    EXPECT_EQ(main.project, "M") << "the slug resolves to the canonical id";
    EXPECT_EQ(main.version, "m1");
    EXPECT_EQ(main.name, "Main");
    EXPECT_EQ(main.number, "v-m1");
    EXPECT_EQ(main.icon, "https://cdn.modrinth.com/icon.png");
    EXPECT_FALSE(main.required);
    EXPECT_EQ(main.dependencies, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(main.conflicts, std::vector<json>{conflict});
    EXPECT_EQ(main.file.at("filename"), "m1.jar");
    EXPECT_TRUE(plan.items[1].required);
    EXPECT_EQ(plan.items[2].dependencies, std::vector<std::string>{"A2"});
    // The names come from what the record offers: the file name when there is no project id, the
    // word "Dependency" when there is neither, and the project id for Q, which was found through
    // B.
    EXPECT_EQ(plan.optional, (std::vector<std::string>{"extra.jar", "Dependency", "Q"}));
    EXPECT_EQ(plan.fingerprint.size(), 64u);
}

// Y is followed before X, so C enters the plan as Y's dependency. When X asks for C later, it is
// not planned again, but X still lists it.
TEST(ResolveModrinth, SharedDependencyIsPlannedOnceAndDifferentPinsConflict) {
    Resolver env;
    env.add(project("M", "Main"),
            version("m1", "M", {dependency("required", "X"), dependency("required", "Y")}));
    env.add(project("X", "Ex"), version("x1", "X", {dependency("required", "C")}));
    env.add(project("Y", "Why"), version("y1", "Y", {dependency("required", "C")}));
    env.add(project("C", "Core"), version("c1", "C"));
    const ContentPlan plan = env.plan({.project = "M"});
    EXPECT_EQ(projects_of(plan), (std::vector<std::string>{"M", "Y", "C", "X"}));
    EXPECT_EQ(plan.items[1].dependencies, std::vector<std::string>{"C"});
    EXPECT_EQ(plan.items[3].dependencies, std::vector<std::string>{"C"});

    Resolver pinned;
    pinned.add(project("M", "Main"),
               version("m1", "M", {dependency("required", "X"), dependency("required", "Y")}));
    // Y's pin to c2 is planned first, so X's pin to c1 is the one that fails. "installed" in the
    // message therefore refers to the version already in the plan; nothing is installed in this
    // test.
    pinned.add(project("X", "Ex"), version("x1", "X", {dependency("required", "C", "c1")}));
    pinned.add(project("Y", "Why"), version("y1", "Y", {dependency("required", "C", "c2")}));
    pinned.add(project("C", "Core"), version("c1", "C"));
    pinned.api.add_version(version("c2", "C"));
    const core::BackendError error = pinned.failure({.project = "M"});
    EXPECT_EQ(error.code, "dependency");
    EXPECT_EQ(error.message, "Core requires Core v-c1; installed: Core v-c2");
    EXPECT_EQ(error.context->at("reason"), "dependency_version");
}

// A project that is already planned is skipped when no version is pinned, so the loop from A to B
// and back ends. A pin is still compared: a1 requires its own project at a0, which cannot hold
// while a1 is in the plan.
TEST(ResolveModrinth, CyclesAndSelfDependenciesEndAsRepeats) {
    Resolver env;
    env.add(project("A", "Alpha"),
            version("a1", "A", {dependency("required", "B"), dependency("required", "A")}));
    env.add(project("B", "Beta"), version("b1", "B", {dependency("required", "A")}));
    EXPECT_EQ(projects_of(env.plan({.project = "A"})), (std::vector<std::string>{"A", "B"}));

    Resolver pinned;
    pinned.add(project("A", "Alpha"), version("a1", "A", {dependency("required", "A", "a0")}));
    pinned.api.add_version(version("a0", "A"));
    // Both a1 and a0 fit the instance, so the version is named to fix which one is planned.
    EXPECT_EQ(pinned.failure({.project = "A", .version = "a1"}).code, "dependency");
}

// A chain of `length` projects, each requiring the next; the last requires `tail` when given.
void add_chain(Resolver& env, int length, std::optional<std::string> tail = {}) {
    // Length 3 gives P0, P1 and P2, where P0 requires P1 and P1 requires P2. The last link has no
    // dependency unless a tail is given.
    for (int i = 0; i < length; ++i) {
        const std::string id = fmt::format("P{}", i);
        json dependencies = json::array();
        if (i + 1 < length) dependencies.push_back(dependency("required", fmt::format("P{}", i + 1)));
        if (i + 1 == length && tail) dependencies.push_back(dependency("required", *tail));
        env.add(project(id, id), version(id + "v", id, std::move(dependencies)));
    }
}

// The limit includes the requested project: a chain of 64 passes and one of 65 does not.
TEST(ResolveModrinth, PlanHoldsAtMostSixtyFourProjects) {
    Resolver exact;
    add_chain(exact, 64);
    EXPECT_EQ(exact.plan({.project = "P0"}).items.size(), 64u);

    Resolver over;
    add_chain(over, 65);
    EXPECT_EQ(over.failure({.project = "P0"}).message, "Dependency graph exceeds 64 projects");

    // The last project requires P0, which is already planned. The plan would not grow, yet it is
    // refused, because the limit applies before a repeat is recognised.
    Resolver repeat;
    add_chain(repeat, 64, "P0");
    const core::BackendError error = repeat.failure({.project = "P0"});
    EXPECT_EQ(error.code, "dependency");
    EXPECT_EQ(error.message, "Dependency graph exceeds 64 projects");
}

// World and shader loader are checked before the provider is asked, so the request count stays
// zero. Project S is not even registered with the fake API.
TEST(ResolveModrinth, LocalRefusalsComeBeforeAnyRequest) {
    Resolver env;
    env.add(project("D", "Data", "datapack"), version("d1", "D"));
    const auto world = env.instance_folder() / "saves/World";
    // The world folder exists, but level.dat is a directory here. It must be refused just like the
    // folder without any level.dat.
    std::filesystem::create_directories(world / "level.dat");  // a folder is no level.dat
    std::filesystem::create_directories(env.instance_folder() / "saves/Empty");
    struct Case {
        ContentRequest request;
        std::string_view code;
        std::string_view message;
    };
    const std::array<Case, 6> cases{{
        {{.project = "D", .kind = core::ProjectKind::datapack}, "world_required", "Select an existing world"},
        {{.project = "D", .kind = core::ProjectKind::datapack, .world = "Empty"},
         "world_required",
         "Select an existing Minecraft world"},
        {{.project = "D", .kind = core::ProjectKind::datapack, .world = "World"},
         "world_required",
         "Select an existing Minecraft world"},
        {{.project = "D", .kind = core::ProjectKind::datapack, .world = "a/b"},
         "unsafe_path",
         "Invalid world name"},
        {{.project = "D", .kind = core::ProjectKind::datapack, .world = ".."},
         "unsafe_path",
         "Unsafe relative path"},
        {{.project = "S", .kind = core::ProjectKind::shader},
         "shader_support",
         "This instance needs compatible Iris, Oculus or OptiFine before installing shaders"},
    }};
    // An Iris that is installed but disabled must not satisfy the shader check.
    content::Item disabled_iris;
    disabled_iris.kind = core::ContentKind::mod;
    disabled_iris.mod_ids = {"iris"};
    disabled_iris.enabled = false;
    env.installed = {disabled_iris};
    for (const Case& c : cases) {
        const core::BackendError error = env.failure(c.request);
        EXPECT_EQ(error.code, c.code) << c.message;
        EXPECT_EQ(error.message, c.message);
    }
    EXPECT_EQ(env.api.request_count(), 0u);
}

// The project's type is "mod", but the request asks for a data pack and the version lists the
// loader "datapack". The plan follows the request, and the instance's fabric loader does not get
// in the way.
TEST(ResolveModrinth, DataPackGoesIntoAWorldWithLevelDat) {
    Resolver env;
    json data = version("d1", "D");
    data["loaders"] = {"datapack"};
    env.add(project("D", "Data", "mod"), data);
    env.dir.write("data/instances/pack/saves/World/level.dat", "level");
    const ContentPlan plan =
        env.plan({.project = "D", .kind = core::ProjectKind::datapack, .world = "World"});
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.items[0].kind, core::ContentKind::datapack);
    EXPECT_EQ(plan.world, "World");
}

// The forge and old-game versions each differ from the instance in one point, so each reaches its
// own message. These messages list what the version supports and then what the instance uses.
TEST(ResolveModrinth, NamedVersionMustBelongToTheProjectAndFitButMayBeABeta) {
    Resolver env;
    env.add(project("M", "Main"), version("m1", "M"));
    env.add(project("O", "Other"), version("o1", "O"));
    json forge = version("m-forge", "M");
    forge["loaders"] = {"forge", "neoforge"};
    env.api.add_version(forge);
    json old_game = version("m-old", "M");
    old_game["game_versions"] = {"1.19.4", "1.19.3"};
    env.api.add_version(old_game);
    env.api.add_version(version("m-beta", "M", json::array(), "beta"));

    EXPECT_EQ(env.failure({.project = "M", .version = "o1"}).message,
              "Main: the selected version belongs to another project");
    const core::BackendError loader = env.failure({.project = "M", .version = "m-forge"});
    EXPECT_EQ(loader.code, "content_incompatible");
    EXPECT_EQ(loader.message, "Main requires forge, neoforge; this instance uses fabric");
    EXPECT_EQ(env.failure({.project = "M", .version = "m-old"}).message,
              "Main requires 1.19.4, 1.19.3; this instance uses 1.20.1");
    // The request does not set beta. Naming a version is enough to accept a pre-release.
    EXPECT_EQ(env.plan({.project = "M", .version = "m-beta"}).items[0].version, "m-beta");
}

// "no stable release" is reported while pre-releases are excluded, and "no release" once they are
// allowed and still nothing fits.
TEST(ResolveModrinth, WithoutAFittingReleaseTheMessageSaysWhichKind) {
    Resolver env;
    env.add(project("M", "Main"), version("m-beta", "M", json::array(), "beta"));
    const core::BackendError stable = env.failure({.project = "M"});
    EXPECT_EQ(stable.code, "content_incompatible");
    EXPECT_EQ(stable.message, "Main: no stable release for Minecraft 1.20.1 / fabric");
    EXPECT_EQ(stable.context->at("reason"), "no_release");
    EXPECT_EQ(env.plan({.project = "M", .beta = true}).items[0].version, "m-beta");

    Resolver none;
    none.add(project("M", "Main"), version("m-beta", "M", json::array(), "beta"));
    // Switches to an instance on 1.18.2, for which the beta, made for 1.20.1, does not fit.
    none.instance = none.add_instance("other", "1.18.2", "fabric");
    EXPECT_EQ(none.failure({.project = "M", .beta = true}).message,
              "Main: no release for Minecraft 1.18.2 / fabric");
}

// Where several files are marked primary, the first of them wins: second.jar, not third.jar.
// Without a primary one, the first file is taken.
TEST(ResolveModrinth, ChoosesThePrimaryFileAndNeedsItsSha512) {
    json two = version("t1", "T");
    two["files"] = {file("first.jar", 'a', false), file("second.jar", 'b', true),
                    file("third.jar", 'c', true)};
    json none_primary = version("n1", "N");
    none_primary["files"] = {file("first.jar", 'a', false), file("second.jar", 'b', false)};
    json no_sha512 = version("s1", "S");
    // The primary file lacks its SHA-512 while the other file has one. The resolver must report
    // the missing digest and not fall back to good.jar.
    no_sha512["files"] = {file("good.jar", 'a', false), file("bad.jar", 'b', true)};
    no_sha512["files"][1]["hashes"].erase("sha512");
    json no_files = version("e1", "E");
    no_files["files"] = json::array();
    // An object in place of the array gets a different message from an empty array.
    json files_object = version("f1", "F");
    files_object["files"] = json::object();

    Resolver env;
    env.add(project("T", "T"), two);
    env.add(project("N", "N"), none_primary);
    env.add(project("S", "S"), no_sha512);
    env.add(project("E", "E"), no_files);
    env.add(project("F", "F"), files_object);
    EXPECT_EQ(env.plan({.project = "T"}).items[0].file.at("filename"), "second.jar");
    EXPECT_EQ(env.plan({.project = "N"}).items[0].file.at("filename"), "first.jar");
    const core::BackendError missing = env.failure({.project = "S"});
    EXPECT_EQ(missing.code, "checksum");
    EXPECT_EQ(missing.message, "Provider SHA-512 missing");
    EXPECT_EQ(env.failure({.project = "E"}).message, "Version file missing");
    EXPECT_EQ(env.failure({.project = "F"}).message, "Version has no files");
}

// Each case stops at a different check. RP and its version would fit the instance; it fails
// because the request asks for a mod and the project is a resource pack. For W it is the
// dependency, a modpack, that is refused.
TEST(ResolveModrinth, RefusesWhatTheInstanceCannotTake) {
    Resolver env;
    json server = project("SRV", "Server Tool");
    server["client_side"] = "unsupported";
    env.add(server, version("srv1", "SRV"));
    env.add(project("RP", "Pack", "resourcepack"), version("rp1", "RP"));
    env.add(project("M", "Main"), version("m1", "M", {dependency("incompatible", "OLD")}));
    env.add(project("W", "Weird"), version("w1", "W", {dependency("required", "MP")}));
    env.add(project("MP", "A Modpack", "modpack"), version("mp1", "MP"));
    env.add(project("L", "Lost"), version("l1", "L", {dependency("required", std::nullopt)}));
    // A fixed answer is needed here because add_project() files a record under its id and cannot
    // store one without it.
    json no_id = project("X", "X");
    no_id.erase("id");
    env.api.set_answer("project/NOID", 200, no_id.dump());

    // The item that M declares itself incompatible with. The match is by provider and project, and
    // it counts only while the item is enabled.
    content::Item old;
    old.provider = "modrinth";
    old.project = "OLD";
    old.name = "Old Mod";
    old.version = "2.0";
    old.kind = core::ContentKind::mod;
    env.installed = {old};

    struct Case {
        std::string_view project;
        std::string_view code;
        std::string_view message;
    };
    const std::array<Case, 6> cases{{
        {"SRV", "content_incompatible",
         "Server Tool is a server-only mod and cannot run in this client instance"},
        {"RP", "content_type", "Project content type does not match"},
        {"M", "dependency", "Main conflicts with Old Mod 2.0 ()"},
        {"W", "dependency", "Unsupported dependency content type"},
        {"L", "dependency", "Required dependency has no provider project"},
        {"NOID", "metadata", "Project ID missing"},
    }};
    for (const Case& c : cases) {
        const core::BackendError error = env.failure({.project = std::string(c.project)});
        EXPECT_EQ(error.code, c.code) << c.project;
        EXPECT_EQ(error.message, c.message) << c.project;
    }

    env.installed[0].enabled = false;
    EXPECT_EQ(env.plan({.project = "M"}).items.size(), 1u) << "a disabled copy does not conflict";
}

// The fingerprint identifies a plan, so equal input must give an equal value and a change in game,
// world or files a different one. Optional dependencies are only named to the user and leave it
// unchanged.
TEST(ResolveModrinth, FingerprintFollowsThePlanTheGameAndTheWorldButNotOptionals) {
    Resolver env;
    env.add(project("M", "Main"), version("m1", "M", {dependency("required", "A")}));
    env.add(project("A", "Alpha"), version("a1", "A"));
    const ContentPlan first = env.plan({.project = "M"});
    EXPECT_EQ(env.plan({.project = "M"}).fingerprint, first.fingerprint);
    // The world counts even for a mod request, which has no use for it.
    EXPECT_NE(env.plan({.project = "M", .world = "World"}).fingerprint, first.fingerprint);

    const ContentRequest request{.project = "M", .kind = core::ProjectKind::mod};
    core::Instance quilt = env.instance;
    quilt.loader = "quilt";
    // Computing it directly from the items, the instance and the empty world gives the value
    // stored in the plan, so these are its complete input.
    const std::string fabric_print = plan_fingerprint(first.items, env.instance, request.world).value_or("");
    EXPECT_EQ(fabric_print, first.fingerprint);
    EXPECT_NE(plan_fingerprint(first.items, quilt, request.world).value_or(""), first.fingerprint);

    std::vector<ContentPlanItem> changed = first.items;
    // One byte more in the size of A's file, 1235 instead of 1234, is enough to change the result.
    changed[1].file["size"] = 1235;
    EXPECT_NE(plan_fingerprint(changed, env.instance, std::nullopt).value_or(""), first.fingerprint);
    std::swap(changed[0], changed[1]);
    EXPECT_NE(plan_fingerprint(first.items, env.instance, std::nullopt).value_or(""),
              plan_fingerprint(changed, env.instance, std::nullopt).value_or(""));

    // A separate fixture with its own directory and server yields the same fingerprint, so neither
    // of them flows into it.
    Resolver with_optional;
    with_optional.add(project("M", "Main"),
                      version("m1", "M", {dependency("required", "A"), dependency("optional", "EXTRA")}));
    with_optional.add(project("A", "Alpha"), version("a1", "A"));
    const ContentPlan optional = with_optional.plan({.project = "M"});
    EXPECT_EQ(optional.optional, std::vector<std::string>{"EXTRA"});
    EXPECT_EQ(optional.fingerprint, first.fingerprint);
}

// Attempts are counted per request. Two refusals stay within one request's three attempts, so the
// walk finishes with the same plan as without throttling.
TEST(ResolveModrinth, ThrottledRequestsInTheWalkAreAskedAgain) {
    Resolver env;
    env.add(project("M", "Main"), version("m1", "M", {dependency("required", "A")}));
    env.add(project("A", "Alpha"), version("a1", "A"));
    env.api.throttle(2);
    EXPECT_EQ(projects_of(env.plan({.project = "M"})), (std::vector<std::string>{"M", "A"}));
}

}  // namespace
}  // namespace pellix::providers::modrinth
