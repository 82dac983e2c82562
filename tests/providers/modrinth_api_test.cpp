/*
 * Checks how Modrinth URLs are built, how version lists are fetched and filtered, and when a
 * refused request is sent again. The URL tests compare strings without any network. The others run
 * against ModrinthBackend: a test fills the fake API's tables, calls a fetch function with the
 * backend and access settings, then reads the recorded requests. Request counts include attempts
 * answered 429, since the fake API records a request before it decides on the answer.
 */
#include "providers/modrinth/modrinth_api.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "net/shared_clients.h"
#include "providers/content_versions.h"
#include "providers/modrinth_fixture.h"

namespace pellix::providers::modrinth {
namespace {

using nlohmann::json;
using testing::ModrinthBackend;

// A segment of one or two dots is dropped, because in a URL path it would mean "here" or "one
// level up"; "..." is an ordinary name and stays. The slash in "a b/c" becomes %2F, so it cannot
// open a further segment. Non-ASCII text is escaped byte by byte: the two UTF-8 bytes c3 a9 give
// %C3%A9.
TEST(ModrinthApiUrl, EncodesEachSegmentSoItStaysOneSegment) {
    const net::Endpoints endpoints;
    struct Case {
        std::initializer_list<std::string_view> segments;
        std::string_view url;
    };
    // The initializer lists stay valid because the aggregate is braced in place, which extends the
    // life of their backing arrays. Copying the cases into a std::vector would leave the lists
    // dangling.
    const std::array<Case, 7> cases{{
        {{"project", "abc"}, "https://api.modrinth.com/v2/project/abc"},
        {{"project", "a b/c"}, "https://api.modrinth.com/v2/project/a%20b%2Fc"},
        {{"project", ".."}, "https://api.modrinth.com/v2/project"},
        {{".", "version", "x"}, "https://api.modrinth.com/v2/version/x"},
        {{"project", "q?x#y%z"}, "https://api.modrinth.com/v2/project/q%3Fx%23y%25z"},
        {{"project", "\"<>\\`{}\x01\x7f"}, "https://api.modrinth.com/v2/project/%22%3C%3E%5C%60%7B%7D%01%7F"},
        {{"project", "caf\xc3\xa9-[1]|...", "version"},
         "https://api.modrinth.com/v2/project/caf%C3%A9-[1]|.../version"},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(modrinth_api_url(endpoints, c.segments).text(), c.url) << c.url;
}

// The parameter's value is the JSON array ["1.20.1"] after form encoding. The loader is not part
// of the query, so the answer may hold versions for other loaders and these have to be filtered
// out afterwards.
TEST(ModrinthVersionsUrl, CarriesOnlyTheGameVersionAsFormEncodedJson) {
    const net::Endpoints endpoints;
    EXPECT_EQ(modrinth_versions_url(endpoints, "AANobbMI", "1.20.1").text(),
              "https://api.modrinth.com/v2/project/AANobbMI/version?game_versions=%5B%221.20.1%22%5D");
    // Form encoding differs from the path encoding above: a space becomes "+" instead of %20.
    EXPECT_EQ(form_urlencode("a b*-._~/"), "a+b*-._%7E%2F");
}

// The defaults fit the fixture's instance, 1.20.1 on fabric. The project is fixed to "P", so the
// fake API lists these versions only once a project with that id has been added.
json release(std::string id, std::string date, std::string type = "release") {
    return json{{"id", std::move(id)},
                {"project_id", "P"},
                {"version_type", std::move(type)},
                {"date_published", std::move(date)},
                {"game_versions", {"1.20.1"}},
                {"loaders", {"fabric"}}};
}

// Two of the four versions survive: the beta is dropped because pre-releases are not asked for,
// and the forge build is dropped despite its newest date. "old" was added before "new", so the
// expected order shows that the result is sorted by date, newest first.
TEST(FetchModrinthVersions, SendsOneRequestWithTheProgramsUserAgentAndKeepsWhatFits) {
    ModrinthBackend env;
    env.api.add_project({{"id", "P"}, {"slug", "sodium"}});
    env.api.add_version(release("old", "2023-01-01T00:00:00Z"));
    env.api.add_version(release("beta", "2024-01-01T00:00:00Z", "beta"));
    env.api.add_version(release("new", "2023-06-01T00:00:00Z"));
    json forge = release("forge", "2025-01-01T00:00:00Z");
    forge["loaders"] = {"forge"};
    env.api.add_version(forge);

    const auto versions = fetch_modrinth_versions(*env.backend, env.access, "sodium", env.instance,
                                                  core::ContentKind::mod, false, {});
    ASSERT_TRUE(versions.has_value()) << versions.error().message;
    ASSERT_EQ(versions->size(), 2u);
    EXPECT_EQ((*versions)[0].at("id"), "new");
    EXPECT_EQ((*versions)[1].at("id"), "old");

    const auto requests = env.api.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The slug goes into the path as given. No lookup of the project id comes first, which is why
    // one request is enough.
    EXPECT_EQ(requests[0].path, "/v2/project/sodium/version");
    EXPECT_EQ(requests[0].query, "game_versions=%5B%221.20.1%22%5D");
    EXPECT_EQ(requests[0].user_agent, net::public_user_agent());
}

// The body is valid JSON but an object, which must count as an error and not as a project without
// versions. A real empty array is a success with zero entries.
TEST(FetchModrinthVersions, AnswerThatIsNoArrayIsRefused) {
    ModrinthBackend env;
    env.api.set_answer("project/P/version", 200, R"({"versions":[]})");
    const auto versions = fetch_modrinth_versions(*env.backend, env.access, "P", env.instance,
                                                  core::ContentKind::mod, true, {});
    ASSERT_FALSE(versions.has_value());
    EXPECT_EQ(versions.error().code, "metadata");
    EXPECT_EQ(versions.error().message, "Missing project versions");

    env.api.set_answer("project/P/version", 200, "[]");
    const auto empty = fetch_modrinth_versions(*env.backend, env.access, "P", env.instance,
                                               core::ContentKind::mod, true, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

// Both refusals are followed by a pause, 40 ms and then 80 ms, and the third attempt succeeds. The
// elapsed time must therefore reach at least 120 ms.
TEST(ModrinthRateLimit, TooManyRequestsIsAskedAgainAfterThePauses) {
    ModrinthBackend env;
    env.api.add_project({{"id", "P"}, {"title", "Sodium"}});
    env.api.throttle(2);
    env.access.retry_pauses = {std::chrono::milliseconds(40), std::chrono::milliseconds(80)};
    const auto started = std::chrono::steady_clock::now();
    const auto project = fetch_modrinth_project(*env.backend, env.access, "P");
    ASSERT_TRUE(project.has_value()) << project.error().message;
    EXPECT_EQ(project->at("title"), "Sodium");
    EXPECT_EQ(env.api.request_count(), 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));
}

// Two pauses allow three attempts, and the throttle covers exactly those three. A fourth attempt
// would have been answered normally, so the error also shows that the retries stop there.
TEST(ModrinthRateLimit, StillThrottledAfterThreeAttemptsIsAnErrorNeverAnEmptyList) {
    ModrinthBackend env;
    env.api.add_project({{"id", "P"}});
    env.api.add_version(release("v", "2023-01-01T00:00:00Z"));
    env.api.throttle(3);
    const auto versions = fetch_modrinth_versions(*env.backend, env.access, "P", env.instance,
                                                  core::ContentKind::mod, false, {});
    ASSERT_FALSE(versions.has_value());
    EXPECT_EQ(versions.error().code, "http_429");
    EXPECT_TRUE(versions.error().retryable);
    EXPECT_EQ(env.api.request_count(), 3u);
}

// The pauses of 30 seconds are far longer than the 5 second bound, so the test passes only if the
// cancel flag wakes the wait itself. The single recorded request shows that no attempt follows the
// cancellation.
TEST(ModrinthRateLimit, CancelDuringThePauseEndsTheRequest) {
    ModrinthBackend env;
    env.api.throttle(5);
    env.access.retry_pauses = {std::chrono::seconds(30), std::chrono::seconds(30)};
    env.access.cancel = core::CancelFlag();
    // The thread sets its own copy of the flag, so the test relies on copies sharing one state.
    std::thread canceller([flag = *env.access.cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flag.set();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto project = fetch_modrinth_project(*env.backend, env.access, "P");
    // Join before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable terminates the program.
    canceller.join();
    ASSERT_FALSE(project.has_value());
    EXPECT_EQ(project.error().code, "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(env.api.request_count(), 1u);
}

// The tables are empty, so the fake API answers 404. Unlike 429, that ends the request after one
// attempt.
TEST(ModrinthRequests, OtherRefusalsAreNotRetried) {
    ModrinthBackend env;
    const auto project = fetch_modrinth_project(*env.backend, env.access, "missing");
    ASSERT_FALSE(project.has_value());
    EXPECT_EQ(project.error().code, "http_404");
    EXPECT_EQ(env.api.request_count(), 1u);
}

TEST(ListContentVersions, ProviderNameIsComparedExactly) {
    ModrinthBackend env;
    env.api.add_project({{"id", "P"}});
    env.api.add_version(release("v", "2023-01-01T00:00:00Z"));
    const auto listed =
        list_content_versions(pellix::core::parse_provider("modrinth"), "P", core::ProjectKind::mod,
                              *env.backend, env.access, env.instance, false, {});
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    EXPECT_EQ(listed->size(), 1u);
    for (std::string_view provider : {"CurseForge", "Modrinth", "local", ""}) {
        const auto refused =
            list_content_versions(pellix::core::parse_provider(provider), "P", core::ProjectKind::mod,
                                  *env.backend, env.access, env.instance, false, {});
        ASSERT_FALSE(refused.has_value()) << provider;
        EXPECT_EQ(refused.error().code, "provider");
        EXPECT_EQ(refused.error().message, "Unknown content provider");
    }
    // The one request belongs to the accepted "modrinth" call; the four refused names were turned
    // down before anything was sent.
    EXPECT_EQ(env.api.request_count(), 1u);
}

}  // namespace
}  // namespace pellix::providers::modrinth
