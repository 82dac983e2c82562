/*
 * Checks, on hand-built plans and installed items, when a set of plans may be carried out
 * together. No backend or network is involved: the helpers build the records,
 * check_dependency_versions gets them, and the tests look at whether it returns a value or an
 * error. The cases cover two versions of one project, planned items that conflict with one
 * another, and installed content that stays in place and conflicts with a plan.
 */
#include "providers/dependency_agreement.h"

#include <gtest/gtest.h>

#include <array>

namespace pellix::providers {
namespace {

using nlohmann::json;

// Name and number derive from the ids, so expected messages can be read off the arguments: project
// LIB in version 1.2 becomes "Name LIB" and "n-1.2".
ContentPlanItem planned(std::string project, std::string version,
                        core::ContentKind kind = core::ContentKind::mod, bool required = false,
                        std::vector<json> conflicts = {}) {
    ContentPlanItem item;
    item.provider = core::Provider::modrinth;
    item.project = project;
    item.version = version;
    item.name = "Name " + project;
    item.number = "n-" + version;
    item.kind = kind;
    item.required = required;
    item.conflicts = std::move(conflicts);
    return item;
}

ContentPlan plan(std::vector<ContentPlanItem> items, std::optional<std::string> world = {}) {
    ContentPlan out;
    out.items = std::move(items);
    out.world = std::move(world);
    return out;
}

// The version argument goes to provider_version, which conflict records are matched against, while
// the display version is 9.9 for these items. The provider text has to name the same provider that
// planned() sets.
content::Item installed(std::optional<std::string> project, std::string path, bool enabled = true,
                        core::ContentKind kind = core::ContentKind::mod,
                        std::optional<std::string> version = {}) {
    content::Item item;
    item.provider = "modrinth";
    item.project = std::move(project);
    item.provider_version = std::move(version);
    item.name = "Installed";
    item.version = "9.9";
    item.kind = kind;
    item.path = std::move(path);
    item.enabled = enabled;
    return item;
}

// Both keys are present even when nothing is given, with null as the value. A record with two
// nulls names nothing and must match nothing.
json conflict_with(std::optional<std::string> project, std::optional<std::string> version = {}) {
    json record{{"dependency_type", "incompatible"}};
    record["project_id"] = project ? json(*project) : json(nullptr);
    record["version_id"] = version ? json(*version) : json(nullptr);
    return record;
}

TEST(CheckDependencyVersions, OneVersionPerProjectKindAndWorld) {
    const auto lib = [](std::string version, core::ContentKind kind = core::ContentKind::mod) {
        return planned("LIB", std::move(version), kind, true);
    };
    struct Case {
        std::string_view name;
        std::vector<ContentPlan> plans;
        bool ok;
    };
    // Two versions of LIB clash when the kind and the world are the same too. Data packs 1 and 2
    // may go into W1 and W2 but not both into W1, and mod 1 may stand beside data pack 2.
    const std::vector<Case> cases{
        {"no plans", {}, true},
        {"plans without items", {plan({}), plan({})}, true},
        {"same library version",
         {plan({planned("A", "a"), lib("1.2")}), plan({planned("B", "b"), lib("1.2")})},
         true},
        {"two library versions",
         {plan({planned("A", "a"), lib("1.2")}), plan({planned("B", "b"), lib("1.3")})},
         false},
        {"different worlds",
         {plan({lib("1", core::ContentKind::datapack)}, "W1"),
          plan({lib("2", core::ContentKind::datapack)}, "W2")},
         true},
        {"same world",
         {plan({lib("1", core::ContentKind::datapack)}, "W1"),
          plan({lib("2", core::ContentKind::datapack)}, "W1")},
         false},
        {"different kinds",
         {plan({lib("1", core::ContentKind::mod)}), plan({lib("2", core::ContentKind::datapack)}, "W1")},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_dependency_versions(c.plans, {}).has_value(), c.ok) << c.name;

    // The first plan's LIB 1.2 is worded as the requirement and the second plan's 1.3 as the
    // installed version, although the list of installed items is empty.
    const std::vector<ContentPlan> disagree{plan({planned("A", "a"), lib("1.2")}),
                                            plan({planned("B", "b"), lib("1.3")})};
    const auto error = check_dependency_versions(disagree, {}).error();
    EXPECT_EQ(error.code, "dependency");
    EXPECT_EQ(error.message, "Name LIB requires LIB n-1.2; installed: Name LIB n-1.3");
    EXPECT_EQ(error.context->at("reason"), "dependency_version");
}

TEST(CheckDependencyVersions, ActiveItemsMustNotConflictWithEachOther) {
    // The declaration is one-sided: B says nothing about A, and the two sit in different plans.
    // That is enough for a clash once both would be enabled.
    const ContentPlanItem a = planned("A", "a", core::ContentKind::mod, false, {conflict_with("B")});
    const ContentPlanItem b = planned("B", "b");
    const std::vector<ContentPlan> plans{plan({a}), plan({b})};
    const auto error = check_dependency_versions(plans, {}).error();
    EXPECT_EQ(error.message, "Name A conflicts with Name B n-b ()");
    EXPECT_EQ(error.context->at("reason"), "conflict");

    // B updates an installed, disabled copy and is no required dependency: it stays off.
    const std::array disabled_b{installed("B", "mods/b-old.jar", false)};
    EXPECT_TRUE(check_dependency_versions(plans, disabled_b).has_value());
    // A updates a disabled copy itself: its declarations do not matter.
    const std::array disabled_a{installed("A", "mods/a-old.jar", false)};
    EXPECT_TRUE(check_dependency_versions(plans, disabled_a).has_value());
    // Pulled in as a dependency, B is enabled whatever the installed copy says.
    const std::vector<ContentPlan> required{
        plan({a}), plan({planned("C", "c"), planned("B", "b", core::ContentKind::mod, true)})};
    EXPECT_FALSE(check_dependency_versions(required, disabled_b).has_value());
}

TEST(CheckDependencyVersions, InstalledContentThatStaysConflicts) {
    const auto with_conflict = [](json record) {
        return std::vector<ContentPlan>{
            plan({planned("A", "a", core::ContentKind::mod, false, {std::move(record)})})};
    };
    struct Case {
        std::string_view name;
        std::vector<ContentPlan> plans;
        std::vector<content::Item> present;
        bool ok;
    };
    // Still marked enabled, so the missing flag alone has to take it out of the check.
    auto missing = installed("X", "mods/x.jar");
    missing.missing = true;
    // The record names the installed version only, so the planned replacement itself does not match it.
    std::vector<ContentPlan> replaced = with_conflict(conflict_with("X", "x1"));
    replaced.push_back(plan({planned("X", "x2")}));
    // Both data packs are planned for W1, and the record names the old version x1. The two cases
    // using this differ in the installed path alone: a copy under saves/W1 is replaced by x2,
    // while one under saves/W2 stays and conflicts.
    std::vector<ContentPlan> other_world = {
        plan({planned("A", "a", core::ContentKind::datapack, false, {conflict_with("X", "x1")}),
              planned("X", "x2", core::ContentKind::datapack)},
             "W1")};
    // The cases "replaced by a plan" and "not replaced" have the same installed item and the same
    // record, and differ in the second plan that brings x2. A record with no project can still
    // match by version, even an item that has no project itself.
    const std::vector<Case> cases{
        {"enabled installed mod", with_conflict(conflict_with("X")), {installed("X", "mods/x.jar")}, false},
        {"disabled installed mod",
         with_conflict(conflict_with("X")),
         {installed("X", "mods/x.jar", false)},
         true},
        {"missing installed mod", with_conflict(conflict_with("X")), {missing}, true},
        {"replaced by a plan",
         replaced,
         {installed("X", "mods/x.jar", true, core::ContentKind::mod, "x1")},
         true},
        {"not replaced",
         with_conflict(conflict_with("X", "x1")),
         {installed("X", "mods/x.jar", true, core::ContentKind::mod, "x1")},
         false},
        {"data pack in another world stays",
         other_world,
         {installed("X", "saves/W2/datapacks/x.zip", true, core::ContentKind::datapack, "x1")},
         false},
        {"data pack in the planned world is replaced",
         other_world,
         {installed("X", "saves/W1/datapacks/x.zip", true, core::ContentKind::datapack, "x1")},
         true},
        {"record naming nothing",
         with_conflict(conflict_with(std::nullopt)),
         {installed("X", "mods/x.jar")},
         true},
        {"version only, item without project",
         with_conflict(conflict_with(std::nullopt, "xv")),
         {installed(std::nullopt, "mods/x.jar", true, core::ContentKind::mod, "xv")},
         false},
        {"version only, other version",
         with_conflict(conflict_with(std::nullopt, "xv")),
         {installed("X", "mods/x.jar", true, core::ContentKind::mod, "other")},
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_dependency_versions(c.plans, c.present).has_value(), c.ok) << c.name;
}

}  // namespace
}  // namespace pellix::providers
