#include "core/settings.h"
#include "dispatch_fixture.h"

namespace {

using pellix::testing::CommandTest;
namespace core = pellix::core;

class SettingsCommandsTest : public CommandTest {};

TEST_F(SettingsCommandsTest, ResetKeepsTheFolderAndAccountAndSaves) {
    {
        auto state = backend->state.lock();
        state->settings.instances_path = "/games/pellix";
        state->settings.active_account = "acc-1";
        state->settings.java_path = "/opt/java/bin/java";
        state->settings.jvm_args = {"-XX:+UseG1GC"};
        state->settings.max_memory = 9000;
    }
    EXPECT_EQ(call("reset_backend_settings").text, "null");
    const core::Settings settings = core::current_settings(*backend);
    EXPECT_EQ(settings.instances_path, "/games/pellix");
    EXPECT_EQ(settings.active_account, "acc-1");
    EXPECT_FALSE(settings.java_path.has_value());
    EXPECT_TRUE(settings.jvm_args.empty());
    EXPECT_EQ(settings.max_memory, 4096u);
    const std::string saved = pellix::testing::read_file(backend->data_dir / "settings.json");
    EXPECT_NE(saved.find("/games/pellix"), std::string::npos);
    EXPECT_EQ(saved.find("/opt/java"), std::string::npos);
}

}  // namespace
