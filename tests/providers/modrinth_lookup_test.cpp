/*
 * Tests the step that sends the SHA-512 digests of an instance's items to Modrinth and records
 * what it recognises. The items are built in memory with made-up digests, and the fixture answers
 * from a table of known ones while noting what was sent. The tests then compare three things: the
 * requests, the returned state and the state written to the instance folder. Success returns and
 * writes the same state, while a failed lookup returns an error instead.
 */
#include "providers/modrinth/modrinth_lookup.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "providers/modrinth_fixture.h"

namespace pellix::providers::modrinth {
namespace {

using nlohmann::json;
using testing::ModrinthBackend;

// Zero-padded to 128 hex digits, the length of a SHA-512 digest. Different numbers give different
// digests: 7 ends in "7" and 120 ends in "78".
std::string digest(int n) {
    return fmt::format("{:0128x}", n);
}

// No file is created for the path, so an item counts as present through its own fields and not
// through a check on disk.
content::Item local_item(int n) {
    content::Item item;
    item.provider = "local";
    item.source = "local";
    item.id = fmt::format("00000000-0000-4000-8000-{:012}", n);
    item.name = fmt::format("File {}", n);
    item.version = "as found";
    item.kind = core::ContentKind::mod;
    item.path = fmt::format("mods/file-{}.jar", n);
    item.hash = digest(n);
    return item;
}

// Replaces the fake API's lookup with one that notes the batches. The handler runs on a server
// thread and captures this, so the object must stay in place, and a test should read the vectors
// after the call under test has returned.
struct Lookup : ModrinthBackend {
    std::vector<std::size_t> batch_sizes;
    std::vector<std::string> sent;
    std::map<std::string, json> known;  // digest -> version object

    Lookup() {
        api.on_lookup([this](const json& body) {
            EXPECT_EQ(body.at("algorithm"), "sha512");
            batch_sizes.push_back(body.at("hashes").size());
            json answer = json::object();
            for (const json& hash : body.at("hashes")) {
                sent.push_back(hash);
                // Digests that are not known are omitted from the answer instead of being mapped
                // to null.
                if (auto found = known.find(hash); found != known.end())
                    answer[hash.get<std::string>()] = found->second;
            }
            return std::pair{200, answer};
        });
    }
};

TEST(RecordModrinthHashes, SendsPresentCandidatesInBatchesOfAHundredAndRecordsWhatModrinthKnows) {
    Lookup env;
    content::State state;
    for (int n = 0; n < 250; ++n)
        state.items.push_back(local_item(n));
    // Its digest is in the known table below, so a lookup that sent it would change the item and
    // the comparison at index 250 would fail.
    content::Item curseforge = local_item(900);
    curseforge.provider = "curseforge";
    curseforge.project = "123";
    state.items.push_back(curseforge);
    // Shares digest 7 with a present item. It is not sent itself, yet it receives the answer given
    // for that digest.
    content::Item gone = local_item(7);  // same file as item 7, but its own copy is missing
    gone.id = "00000000-0000-4000-8000-999999999999";
    gone.missing = true;
    state.items.push_back(gone);

    // Of these three dependencies only "LIB" is recorded: the first names no project and the
    // second is optional.
    env.known[digest(7)] = json{{"project_id", "P7"},
                                {"id", "V7"},
                                {"version_number", "7.0"},
                                {"dependencies",
                                 {{{"dependency_type", "required"}},
                                  {{"dependency_type", "optional"}, {"project_id", "OPT"}},
                                  {{"dependency_type", "required"}, {"project_id", "LIB"}}}}};
    // The version number is a JSON number here, not a string, so the item keeps its own version
    // text while the ids are still taken over.
    env.known[digest(120)] = json{{"project_id", "P120"}, {"id", "V120"}, {"version_number", 12}};
    env.known[digest(900)] = json{{"project_id", "CF"}, {"id", "never"}};

    const auto recorded = record_modrinth_hashes(*env.backend, env.access, env.instance_folder(), state);
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    // 252 items minus the CurseForge one and the missing copy leave 250 candidates: two full
    // batches and a rest of 50.
    EXPECT_EQ(env.batch_sizes, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(env.sent.size(), 250u);
    EXPECT_EQ(std::ranges::count(env.sent, digest(900)), 0)
        << "a CurseForge item with a project is never sent";
    EXPECT_EQ(std::ranges::count(env.sent, digest(7)), 1) << "the missing copy is not sent";

    // Items keep their positions, so the index is still the number used to build the item. Source
    // and name stay as they were, while the provider changes.
    const content::Item& seven = recorded->items[7];
    EXPECT_EQ(seven.provider, "modrinth");
    EXPECT_EQ(seven.project, "P7");
    EXPECT_EQ(seven.provider_version, "V7");
    EXPECT_EQ(seven.version, "7.0");
    EXPECT_EQ(seven.dependencies, std::vector<std::string>{"LIB"});
    EXPECT_EQ(seven.source, "local");
    EXPECT_EQ(seven.name, "File 7");
    const content::Item& missing_copy = recorded->items.back();
    EXPECT_EQ(missing_copy.project, "P7") << "a missing copy is updated from its present twin";
    EXPECT_EQ(recorded->items[120].version, "as found")
        << "a version number that is no text keeps the old one";
    EXPECT_EQ(recorded->items[120].provider_version, "V120");
    EXPECT_EQ(recorded->items[250], curseforge);
    // Digest 0 is unknown to Modrinth, so this item must come back unchanged.
    EXPECT_EQ(recorded->items[0], state.items[0]);

    const auto written = content::read_content_state(env.instance_folder());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, *recorded);
}

// 150 candidates make two batches. The first succeeds and recognises digest 3, the second is
// refused with 404. The partial result has to be dropped as a whole: the folder still holds the
// state written beforehand.
TEST(RecordModrinthHashes, RefusedBatchEndsTheLookupWithNothingWritten) {
    Lookup env;
    content::State before;
    before.items.push_back(local_item(1));
    ASSERT_TRUE(content::write_content_state(env.instance_folder(), before).has_value());

    content::State state;
    for (int n = 0; n < 150; ++n)
        state.items.push_back(local_item(n));
    env.known[digest(3)] = json{{"project_id", "P3"}, {"id", "V3"}};
    int calls = 0;
    // This takes the place of the handler set by Lookup, so batch_sizes and sent stay empty in
    // this test.
    env.api.on_lookup([&](const json&) {
        ++calls;
        if (calls == 1) return std::pair{200, json{{digest(3), env.known[digest(3)]}}};
        return std::pair{404, json{{"error", "not_found"}}};
    });
    const auto recorded = record_modrinth_hashes(*env.backend, env.access, env.instance_folder(), state);
    ASSERT_FALSE(recorded.has_value());
    EXPECT_EQ(recorded.error().code, "content_lookup");
    EXPECT_EQ(recorded.error().message, "Hash lookup failed");
    EXPECT_EQ(content::read_content_state(env.instance_folder()).value(), before);
}

TEST(RecordModrinthHashes, ThrottledLookupIsAskedAgainAndNoCandidatesSendNothing) {
    Lookup env;
    content::State state;
    state.items.push_back(local_item(5));
    env.known[digest(5)] = json{{"project_id", "P5"}, {"id", "V5"}};
    env.api.throttle(2);
    const auto recorded = record_modrinth_hashes(*env.backend, env.access, env.instance_folder(), state);
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message;
    EXPECT_EQ(recorded->items[0].project, "P5");
    // Two refusals and the successful attempt make three requests for a single batch.
    EXPECT_EQ(env.api.requests_for("/v2/version_files"), 3u);

    // The first call returned a new state and left this one untouched, so item 5 is still a
    // candidate. Three refusals use up the attempts, and the error carries the lookup's own
    // message.
    env.api.throttle(3);
    const auto throttled = record_modrinth_hashes(*env.backend, env.access, env.instance_folder(), state);
    ASSERT_FALSE(throttled.has_value());
    EXPECT_EQ(throttled.error().message, "Hash lookup failed");

    Lookup empty;
    content::State none;
    content::Item curseforge = local_item(1);
    curseforge.provider = "curseforge";
    curseforge.project = "9";
    none.items.push_back(curseforge);
    ASSERT_TRUE(
        record_modrinth_hashes(*empty.backend, empty.access, empty.instance_folder(), none).has_value());
    EXPECT_EQ(empty.api.request_count(), 0u);
    // The state is written even though there was nothing to ask.
    EXPECT_EQ(content::read_content_state(empty.instance_folder()).value(), none);
}

}  // namespace
}  // namespace pellix::providers::modrinth
