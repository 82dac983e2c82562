#include "presence/activity_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "presence/activity_record.h"

namespace pellix::presence {
namespace {

using core::ActivityTask;
using core::TaskKind;
using core::TaskStatus;
using nlohmann::json;

PresenceConfig confirmed_config() {
    PresenceConfig config = parse_presence_config(built_in_presence_config_text());
    config.confirmedAssets = {"pellix_logo", "fabric", "modrinth", "minecraft"};
    return config;
}

ActivityTask task(std::string id, TaskKind kind, std::string title, std::uint64_t started = 100) {
    ActivityTask out;
    out.id = std::move(id);
    out.kind = kind;
    out.title = std::move(title);
    out.started_at = started;
    return out;
}

PresenceGame game(std::string id, std::uint64_t started, std::string loader = "fabric") {
    return {id, "Game " + id, "1.21.1", std::move(loader), "0.16.5", started};
}

struct Inputs {
    PresenceContext context;
    std::vector<PresenceGame> games;
    std::vector<ActivityTask> tasks;
    std::vector<PresenceInstance> instances;
    PresenceConfig config = confirmed_config();

    std::optional<BuiltActivity> build() const {
        return build_activity(context, games, tasks, instances, config);
    }
};

TEST(ActivityBuilder, ShowsNothingWhenTurnedOffEvenWhileAGameRuns) {
    Inputs in;
    in.context.preferences.enabled = false;
    in.games = {game("a", 1)};
    EXPECT_FALSE(in.build().has_value());
}

TEST(ActivityBuilder, PicksTheGameThenALaunchThenAnyTaskThenThePage) {
    struct Case {
        const char* name;
        std::vector<PresenceGame> games;
        std::vector<ActivityTask> tasks;
        bool downloads;
        std::string key;
        ActivityKind kind;
    };
    ActivityTask cancelling = task("t-cancel", TaskKind::download, "x", 900);
    cancelling.status = TaskStatus::cancelling;
    ActivityTask done = task("t-done", TaskKind::download, "x", 900);
    done.status = TaskStatus::completed;
    const std::vector<Case> cases = {
        {"game over launch",
         {game("a", 5)},
         {task("t1", TaskKind::launch, "L")},
         true,
         "a",
         ActivityKind::playing},
        {"newest game", {game("a", 5), game("b", 9), game("c", 7)}, {}, true, "b", ActivityKind::playing},
        {"same second: greatest id",
         {game("b", 5), game("ab", 5), game("a", 5)},
         {},
         true,
         "b",
         ActivityKind::playing},
        {"launch over a later download",
         {},
         {task("t1", TaskKind::launch, "L", 10), task("t2", TaskKind::download, "D", 50)},
         true,
         "t1",
         ActivityKind::launching},
        {"newest task",
         {},
         {task("t1", TaskKind::update, "U", 10), task("t2", TaskKind::repair, "R", 50)},
         true,
         "t2",
         ActivityKind::repairing},
        {"only finished or cancelling tasks", {}, {cancelling, done}, true, "", ActivityKind::home},
        {"downloads hidden", {}, {task("t1", TaskKind::install, "I")}, false, "", ActivityKind::home},
        {"downloads hidden, launch shown",
         {},
         {task("t1", TaskKind::install, "I", 90), task("t2", TaskKind::launch, "L", 10)},
         false,
         "t2",
         ActivityKind::launching},
    };
    for (const Case& test : cases) {
        Inputs in;
        in.context.view.kind = ViewKind::home;
        in.context.preferences.downloads = test.downloads;
        in.games = test.games;
        in.tasks = test.tasks;
        const auto built = in.build();
        ASSERT_TRUE(built.has_value()) << test.name;
        EXPECT_EQ(built->key, test.key) << test.name;
        EXPECT_EQ(built->kind, test.kind) << test.name;
    }
}

TEST(ActivityBuilder, WritesTheTextsOfEachSubjectInBothLanguages) {
    struct Case {
        const char* name;
        PresenceLocale locale;
        ViewKind view;
        Preferences flags;
        std::string projectName;
        std::vector<ActivityTask> tasks;
        std::string details;
        std::optional<std::string> state;
        ActivityKind kind;
    };
    Preferences all;
    Preferences no_instances;
    no_instances.instanceNames = false;
    Preferences no_page;
    no_page.currentPage = false;
    ActivityTask install = task("t", TaskKind::install, "Sodium");
    install.stage = "content_download";
    install.percent = 33.5;
    install.completed = 25;
    install.total = 20;
    ActivityTask preparing = task("t", TaskKind::install, "Sodium");
    preparing.percent = std::nan("");
    ActivityTask launch = task("t", TaskKind::launch, "Fallback title");
    launch.instance_id = "missing";
    using L = PresenceLocale;
    using V = ViewKind;
    const std::vector<Case> cases = {
        {"home", L::en, V::home, all, "", {}, "On the home page", std::nullopt, ActivityKind::home},
        {"home ru", L::ru, V::home, all, "", {}, "На главной", std::nullopt, ActivityKind::home},
        {"idle", L::en, V::idle, all, "", {}, "In Pellix", std::nullopt, ActivityKind::idle},
        {"discover ru",
         L::ru,
         V::discover,
         all,
         "",
         {},
         "Просматривает проекты",
         std::nullopt,
         ActivityKind::discover},
        {"project",
         L::en,
         V::project,
         all,
         "Sodium",
         {},
         "Viewing Sodium",
         std::nullopt,
         ActivityKind::project},
        {"project ru",
         L::ru,
         V::project,
         all,
         "Sodium",
         {},
         "Смотрит Sodium",
         std::nullopt,
         ActivityKind::project},
        {"project without name",
         L::en,
         V::project,
         all,
         "",
         {},
         "Viewing a project",
         std::nullopt,
         ActivityKind::project},
        {"library ru",
         L::ru,
         V::library,
         all,
         "",
         {},
         "Управляет экземплярами",
         std::nullopt,
         ActivityKind::library},
        {"settings",
         L::en,
         V::settings,
         all,
         "",
         {},
         "Configuring Pellix",
         std::nullopt,
         ActivityKind::settings},
        {"error page ru", L::ru, V::error, all, "", {}, "В Pellix", std::nullopt, ActivityKind::error_page},
        {"page hidden",
         L::en,
         V::project,
         no_page,
         "Sodium",
         {},
         "In Pellix",
         std::nullopt,
         ActivityKind::idle},
        {"install downloading",
         L::en,
         V::home,
         all,
         "",
         {install},
         "Downloading Sodium",
         "34% · 20 / 20 files",
         ActivityKind::downloading},
        {"install downloading ru",
         L::ru,
         V::home,
         all,
         "",
         {install},
         "Загружает Sodium",
         "34% · 20 / 20 файлов",
         ActivityKind::downloading},
        {"install hidden name",
         L::en,
         V::home,
         no_instances,
         "",
         {install},
         "Downloading content",
         "34% · 20 / 20 files",
         ActivityKind::downloading},
        {"install preparing ru",
         L::ru,
         V::home,
         no_instances,
         "",
         {preparing},
         "Устанавливает контент",
         "0%",
         ActivityKind::installing},
        {"update ru",
         L::ru,
         V::home,
         all,
         "",
         {task("t", TaskKind::update, "Pack")},
         "Обновляет Pack",
         "0%",
         ActivityKind::updating},
        {"repair",
         L::en,
         V::home,
         all,
         "",
         {task("t", TaskKind::repair, "Pack")},
         "Repairing Pack",
         "0%",
         ActivityKind::repairing},
        {"launch without instance",
         L::en,
         V::home,
         all,
         "",
         {launch},
         "Launching Minecraft",
         "Fallback title",
         ActivityKind::launching},
        {"launch ru, names hidden",
         L::ru,
         V::home,
         no_instances,
         "",
         {launch},
         "Запускает Minecraft",
         std::nullopt,
         ActivityKind::launching},
    };
    for (const Case& test : cases) {
        Inputs in;
        in.context.view.kind = test.view;
        in.context.view.locale = test.locale;
        in.context.view.projectName = test.projectName;
        in.context.preferences = test.flags;
        in.tasks = test.tasks;
        const auto built = in.build();
        ASSERT_TRUE(built.has_value()) << test.name;
        EXPECT_EQ(built->activity["details"], test.details) << test.name;
        EXPECT_EQ(built->activity.contains("state"), test.state.has_value()) << test.name;
        EXPECT_EQ(built->activity.value("state", ""), test.state.value_or("")) << test.name;
        EXPECT_EQ(built->kind, test.kind) << test.name;
        EXPECT_EQ(built->activity["assets"]["large_text"], "Pellix — Minecraft Launcher") << test.name;
    }
}

TEST(ActivityBuilder, RoundsAndBoundsTaskProgress) {
    struct Case {
        double percent;
        std::uint64_t completed, total;
        const char* state;
    };
    const std::array<Case, 7> cases{{
        {std::nan(""), 0, 0, "0%"},
        {std::numeric_limits<double>::infinity(), 0, 0, "0%"},
        {150, 0, 0, "100%"},
        {-3, 0, 0, "0%"},
        {33.5, 0, 0, "34%"},
        {2.4, 3, 10, "2% · 3 / 10 files"},
        {50, 25, 20, "50% · 20 / 20 files"},
    }};
    for (const auto& [percent, completed, total, state] : cases) {
        Inputs in;
        ActivityTask download = task("t", TaskKind::download, "Pack");
        download.percent = percent;
        download.completed = completed;
        download.total = total;
        in.tasks = {download};
        EXPECT_EQ(in.build()->activity["state"], state) << percent;
    }
}

TEST(ActivityBuilder, ShowsAPlayedGameWithItsLoaderAndStartTime) {
    struct Case {
        const char* name;
        PresenceLocale locale;
        bool instance_names;
        std::string version;
        std::optional<std::string> loader_version;
        std::string details, state, small_text;
    };
    const std::array<Case, 4> cases{{
        {"named", PresenceLocale::en, true, "1.21.1", "0.16.5", "Playing through Pellix",
         "Game a · Minecraft 1.21.1", "fabric · 0.16.5"},
        {"named ru", PresenceLocale::ru, true, "", std::nullopt, "Играет через Pellix", "Game a · Minecraft",
         "fabric"},
        {"hidden", PresenceLocale::en, false, "", "0.16.5", "Playing Minecraft", "Minecraft",
         "fabric · 0.16.5"},
        {"hidden ru", PresenceLocale::ru, false, "1.20.4", std::nullopt, "Играет в Minecraft",
         "Minecraft 1.20.4", "fabric"},
    }};
    for (const Case& test : cases) {
        Inputs in;
        in.context.view.locale = test.locale;
        in.context.preferences.instanceNames = test.instance_names;
        PresenceGame played = game("a", 1'700'000'000);
        played.gameVersion = test.version;
        played.loaderVersion = test.loader_version;
        in.games = {played};
        const json activity = in.build()->activity;
        EXPECT_EQ(activity["details"], test.details) << test.name;
        EXPECT_EQ(activity["state"], test.state) << test.name;
        EXPECT_EQ(activity["timestamps"], json({{"start", 1'700'000'000}})) << test.name;
        EXPECT_EQ(activity["assets"]["small_image"], "fabric") << test.name;
        EXPECT_EQ(activity["assets"]["small_text"], test.small_text) << test.name;
    }
    Inputs far;
    far.games = {game("a", std::numeric_limits<std::uint64_t>::max())};
    EXPECT_EQ(far.build()->activity["timestamps"]["start"], std::numeric_limits<std::int64_t>::max());
}

TEST(ActivityBuilder, NamesOnlyConfirmedImagesAndQualifyingButtons) {
    Inputs in;
    in.context.view.kind = ViewKind::project;
    in.context.view.provider = "modrinth";
    EXPECT_EQ(in.build()->activity["assets"], json({{"large_image", "pellix_logo"},
                                                    {"large_text", "Pellix — Minecraft Launcher"},
                                                    {"small_image", "modrinth"},
                                                    {"small_text", "Modrinth"}}));

    in.config.confirmedAssets = {"modrinth"};
    EXPECT_EQ(in.build()->activity["assets"],
              json({{"small_image", "modrinth"}, {"small_text", "Modrinth"}}));
    in.config.confirmedAssets = {};
    EXPECT_FALSE(in.build()->activity.contains("assets"));
    EXPECT_FALSE(in.build()->activity.contains("buttons"));

    in.context.view.locale = PresenceLocale::ru;
    in.config.website = "https://pellix.example.org/";
    in.config.download = "https://downloads.pellix.example.org/latest";
    EXPECT_EQ(
        in.build()->activity["buttons"],
        json::array({{{"label", "Сайт Pellix"}, {"url", "https://pellix.example.org/"}},
                     {{"label", "Скачать Pellix"}, {"url", "https://downloads.pellix.example.org/latest"}}}));
    in.config.website = "http://pellix.example.org/";
    EXPECT_EQ(in.build()->activity["buttons"].size(), 1u);
}

TEST(ActivityBuilder, ShowsAPackInstanceWithItsProvider) {
    Inputs in;
    in.instances = {{"other", "Other", "custom"}, {"pack", "Fabulously Optimized", "modrinth"}};
    ActivityTask launch = task("t", TaskKind::launch, "ignored");
    launch.instance_id = "pack";
    in.tasks = {launch};
    json activity = in.build()->activity;
    EXPECT_EQ(activity["state"], "Fabulously Optimized");
    EXPECT_EQ(activity["assets"]["small_image"], "modrinth");
    EXPECT_EQ(activity["assets"]["small_text"], "Modrinth");

    in.context.preferences.currentPage = false;
    in.tasks.clear();
    in.context.view.provider = "modrinth";
    activity = in.build()->activity;
    EXPECT_EQ(activity["details"], "In Pellix");
    EXPECT_FALSE(activity["assets"].contains("small_image")) << "a hidden page shows no provider";
}

TEST(ActivityBuilder, AcceptsOnlyPublicHttpsButtonAddresses) {
    struct Case {
        std::string url;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"https://pellix.example.org/", true},
        {"https://Pellix.Example.org:8443/path?q=1#x", true},
        {"https://pellix.github.io/", true},
        {"http://pellix.example.org/", false},
        {"ftp://pellix.example.org/", false},
        {"https://localhost/", false},
        {"https://LOCALHOST./", false},
        {"https://printer.local/", false},
        {"https://user@pellix.example.org/", false},
        {"https://user:pass@pellix.example.org/", false},
        {"https://github.com/pellix", false},
        {"https://127.0.0.1/", false},
        {"https://2130706433/", false},
        {"https://0x7f.1/", false},
        {"https://[::1]/", false},
        {"https://", false},
        {"https:///path", false},
        {"https://pellix.example.org:99999/", false},
        {"https://pel lix.example.org/", false},
        {"https://pellix.example.org\\@evil/", false},
        {"https://" + std::string(512 - 9, 'a') + "/", true},
        {"https://" + std::string(512 - 8, 'a') + "/", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(is_allowed_button_url(url), ok) << url;
}

TEST(ActivityBuilder, JoinsAndPicksTexts) {
    EXPECT_EQ(join_presence_parts("a", "b"), "a · b");
    EXPECT_EQ(join_presence_parts("", "b"), "b");
    EXPECT_EQ(join_presence_parts("a", ""), "a");
    EXPECT_EQ(join_presence_parts("", ""), "");
    EXPECT_EQ(join_presence_parts(std::string(200, 'x'), "y").size(), 128u);
    EXPECT_EQ(pick_presence_text(PresenceLocale::ru, "да", "yes"), "да");
    EXPECT_EQ(pick_presence_text(PresenceLocale::en, "да", "yes"), "yes");
}

TEST(ActivityRecord, WritesPresentMembersOnlyInNameOrder) {
    RichPresenceActivity page;
    page.details = "In Pellix";
    EXPECT_EQ(activity_to_json(page).dump(), R"({"details":"In Pellix"})");

    RichPresenceActivity full;
    full.details = "Playing";
    full.state = "";
    full.timestamps = ActivityTimestamps{.start = 5, .end = std::nullopt};
    full.assets.emplace();
    full.assets->small_image = "fabric";
    full.assets->small_text = "";
    full.buttons = std::vector<ActivityButton>{{"Pellix website", "https://a.example/"},
                                               {"Download Pellix", "https://b.example/"}};
    full.party = ActivityParty{.id = std::nullopt, .size = std::array<std::int32_t, 2>{1, 4}};
    EXPECT_EQ(activity_to_json(full).dump(),
              R"({"assets":{"small_image":"fabric","small_text":""},"buttons":[{"label":"Pellix website",)"
              R"("url":"https://a.example/"},{"label":"Download Pellix","url":"https://b.example/"}],)"
              R"("details":"Playing","party":{"size":[1,4]},"state":"","timestamps":{"start":5}})");
}

TEST(PresenceConfig, ReadsTheBuiltInTextAndFallsBackToEmptyOnAnyFault) {
    const PresenceConfig built_in = load_presence_config();
    EXPECT_EQ(built_in.largeImage, "pellix_logo");
    EXPECT_EQ(built_in.smallImages.size(), 7u);
    EXPECT_EQ(built_in.smallImages.at("vanilla"), "minecraft");
    EXPECT_TRUE(built_in.confirmedAssets.empty());
    EXPECT_FALSE(built_in.download.has_value());
    EXPECT_NE(built_in_presence_config_text().find("\r\n  \"applicationId\""), std::string::npos);

    const std::string rest = R"("largeImage":"L","smallImages":{},"confirmedAssets":[])";
    struct Case {
        std::string text;
        bool parses;
    };
    const std::vector<Case> cases = {
        {R"({"applicationId":"1",)" + rest + "}", true},
        {R"({"applicationId":"1","extra":true,)" + rest + "}", true},
        {R"({"applicationId":"1","website":null,)" + rest + "} \r\n", true},
        {R"({"applicationId":"1","applicationId":"2",)" + rest + "}", false},
        {R"({"applicationId":"1","smallImages":{},"confirmedAssets":[]})", false},
        {R"({"applicationId":1,)" + rest + "}", false},
        {R"({"applicationId":"1",)" + rest + "} x", false},
        {R"(["1",null,null,"L",{},[]])", false},
    };
    for (const auto& [text, parses] : cases) {
        const PresenceConfig config = parse_presence_config(text);
        EXPECT_EQ(config.largeImage == "L", parses) << text;
        if (!parses) {
            EXPECT_EQ(config, PresenceConfig{}) << text;
        }
        if (parses) {
            EXPECT_FALSE(config.website.has_value()) << text;
        }
    }
}

}  // namespace
}  // namespace pellix::presence
