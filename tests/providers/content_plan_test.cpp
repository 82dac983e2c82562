#include "providers/content_plan.h"

#include <gtest/gtest.h>

#include "core/hash.h"

namespace pellix::providers {
namespace {

using nlohmann::json;

TEST(PlanFingerprint, IsTheSha256OfTheCompactSortedDocument) {
    ContentPlanItem item;
    item.provider = core::Provider::modrinth;
    item.project = "P";
    item.version = "v1";
    item.name = "Tab\tand \"quote\" / caf\xc3\xa9 \x01";
    item.number = "1.0";
    item.kind = core::ContentKind::mod;
    item.file = json{{"url", "https://cdn.modrinth.com/a.jar"}, {"size", 12}, {"hashes", {{"sha512", "ab"}}}};
    item.required = true;
    item.dependencies = {"D"};
    item.conflicts = {json{{"project_id", "X"}, {"dependency_type", "incompatible"}}};
    core::Instance instance;
    instance.minecraft = "1.20.1";
    instance.loader = "fabric";

    const std::string expected =
        R"({"items":[{"conflicts":[{"dependency_type":"incompatible","project_id":"X"}],"dependencies":["D"],)"
        R"("file":{"hashes":{"sha512":"ab"},"size":12,"url":"https://cdn.modrinth.com/a.jar"},"icon":null,)"
        R"("kind":"mod","name":"Tab\tand \"quote\" / caf)"
        "\xc3\xa9"
        R"( \u0001","number":"1.0","project":"P","provider":"modrinth","required":true,"version":"v1"}],)"
        R"("loader":"fabric","minecraft":"1.20.1","world":"W"})";
    const auto fingerprint = plan_fingerprint(std::span(&item, 1), instance, "W");
    ASSERT_TRUE(fingerprint.has_value());
    EXPECT_EQ(*fingerprint, core::sha256_hex(expected));
}

TEST(ContentPlanToJson, KeepsFieldOrderAndWritesAbsentValuesAsNull) {
    ContentPlan plan;
    plan.items.push_back(ContentPlanItem{.provider = core::Provider::modrinth,
                                         .project = "P",
                                         .version = "v",
                                         .name = "N",
                                         .number = "1",
                                         .kind = core::ContentKind::mod,
                                         .icon = std::nullopt,
                                         .file = json::object(),
                                         .required = false,
                                         .dependencies = {},
                                         .conflicts = {}});
    plan.optional = {"O"};
    plan.fingerprint = std::string(64, '0');
    EXPECT_EQ(
        content_plan_to_json(plan).dump(),
        R"({"items":[{"provider":"modrinth","project":"P","version":"v","name":"N","number":"1","kind":"mod",)"
        R"("icon":null,"file":{},"required":false,"dependencies":[],"conflicts":[]}],"optional":["O"],)"
        R"("world":null,"fingerprint":"0000000000000000000000000000000000000000000000000000000000000000"})");
}

}  // namespace
}  // namespace pellix::providers
