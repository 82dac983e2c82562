/*
 * Follows one instance from a jar on disk to a content request that depends on it. The hash lookup
 * finds the jar, asks the fake API about its SHA-512 and writes the result to the instance's
 * content state. The resolution is then called without a list of installed items, so it has to
 * learn about the shader loader from the instance itself.
 */
#include "providers/modrinth/modrinth_content.h"

#include <gtest/gtest.h>

#include "providers/content_cdn.h"

namespace pellix::providers::modrinth {
namespace {

using nlohmann::json;
using testing::fabric_jar;

TEST(ModrinthContent, StartFromTheInstanceAsItIsOnDisk) {
    testing::ContentProviders env;
    const std::string iris = fabric_jar("iris");
    std::filesystem::create_directories(env.instance_folder() / "mods");
    env.dir.write("data/instances/pack/mods/iris.jar", iris);
    // Hashes other than the jar's are left out of the answer, which is how an unknown file is
    // reported.
    env.api.on_lookup([&](const json& body) {
        json answer = json::object();
        for (const json& hash : body.at("hashes"))
            if (hash == testing::sha512_of(iris))
                answer[hash.get<std::string>()] = {
                    {"project_id", "IRIS"}, {"id", "iris-1"}, {"version_number", "1.7"}};
        return std::pair{200, answer};
    });

    const auto looked_up = lookup_content_hashes(*env.backend, env.access, "pack");
    ASSERT_TRUE(looked_up.has_value()) << looked_up.error().message;
    ASSERT_EQ(looked_up->items.size(), 1u);
    EXPECT_EQ(looked_up->items[0].project, "IRIS");
    EXPECT_EQ(content::read_content_state(env.instance_folder()).value(), *looked_up);

    env.api.add_project({{"id", "SHADE"}, {"title", "Shade"}, {"project_type", "shader"}});
    // The version carries no "files" entry on purpose: the resolution must stop there with
    // "metadata". Without a recognised shader loader it would end earlier, with "shader_support".
    env.api.add_version({{"id", "shade-iris"},
                         {"project_id", "SHADE"},
                         {"version_type", "release"},
                         {"game_versions", {"1.20.1"}},
                         {"loaders", {"iris"}}});

    // The resolution sees the scanned shader loader and gets as far as the chosen version's files.
    const auto plan = resolve_modrinth_content(
        *env.backend, env.access, env.instance,
        ContentRequest{core::Provider::modrinth, "SHADE", {}, core::ProjectKind::shader, {}, false});
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().code, "metadata") << plan.error().message;
}

}  // namespace
}  // namespace pellix::providers::modrinth
