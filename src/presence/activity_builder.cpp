/*
 * Turns the launcher's state into one presence activity and its JSON. build_activity takes a
 * single source in a fixed order: a game, then a running task, then the open page. The matching
 * subject function reduces it to a Subject and applies the user's preferences about names and
 * pages; assemble then adds the images and buttons that the configuration permits. assemble checks
 * no preferences, so a text that must stay hidden has to be left out of the Subject. Nothing is
 * kept between calls.
 */
#include "presence/activity_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "core/provider.h"
#include "presence/activity_record.h"

namespace pellix::presence {

namespace {

using core::ActivityTask;
using core::TaskKind;
using core::TaskStatus;

constexpr std::size_t kLineLimit = 128;
constexpr std::size_t kNameLimit = 64;

// One text in both languages.
struct Text {
    std::string_view en;
    std::string_view ru;
};

constexpr Text kPlayingNamed{"Playing through Pellix", "Играет через Pellix"};
constexpr Text kPlayingHidden{"Playing Minecraft", "Играет в Minecraft"};
constexpr Text kLaunching{"Launching Minecraft", "Запускает Minecraft"};
constexpr Text kDownloading{"Downloading", "Загружает"};
constexpr Text kInstalling{"Installing", "Устанавливает"};
constexpr Text kUpdating{"Updating", "Обновляет"};
constexpr Text kRepairing{"Repairing", "Восстанавливает"};
constexpr Text kHiddenTask{"content", "контент"};
constexpr Text kFiles{"files", "файлов"};
constexpr Text kInPellix{"In Pellix", "В Pellix"};
constexpr Text kHome{"On the home page", "На главной"};
constexpr Text kDiscover{"Browsing projects", "Просматривает проекты"};
constexpr Text kViewing{"Viewing", "Смотрит"};
constexpr Text kViewingHidden{"Viewing a project", "Смотрит проект"};
constexpr Text kLibrary{"Managing instances", "Управляет экземплярами"};
constexpr Text kSettings{"Configuring Pellix", "Настраивает Pellix"};
constexpr Text kWebsite{"Pellix website", "Сайт Pellix"};
constexpr Text kDownload{"Download Pellix", "Скачать Pellix"};
constexpr std::string_view kLargeText = "Pellix — Minecraft Launcher";

// The install stages that move files onto the disk.
constexpr std::array<std::string_view, 6> kDownloadStages = {
    "assets", "downloads", "libraries", "java_download", "content_download", "Downloading",
};

// The subject's texts before the activity is assembled.
struct Subject {
    std::string title;
    std::string second_line;
    ActivityKind kind = ActivityKind::idle;
    // Looked up in the configured small images: the loader for a game, the provider for a task's
    // instance or a page.
    std::optional<std::string> small_key;
    std::string small_label;
    // Set for a game only; other activities show no running time.
    std::optional<std::int64_t> start;
    // The instance id for a game, the task id for a task, and empty for a page.
    std::string key;
};

class Texts {
  public:
    explicit Texts(PresenceLocale locale) : locale_(locale) {}
    std::string operator()(const Text& text) const { return pick_presence_text(locale_, text.ru, text.en); }

  private:
    PresenceLocale locale_;
};

std::string provider_label(std::string_view name) {
    const std::optional<core::Provider> provider = core::parse_provider(name);
    // A name that parse_provider does not know gives an empty label, not the raw name.
    return provider ? std::string(core::provider_label(*provider)) : std::string();
}

// The newest game; equal start times go to the greatest instance id, a full tie to the later entry.
const PresenceGame* pick_game(std::span<const PresenceGame> games) {
    const PresenceGame* best = nullptr;
    for (const PresenceGame& game : games) {
        // Pairs compare by start time first: of ("a", 100) and ("b", 100) the second wins, and
        // ("a", 101) beats both. The >= is what lets a later entry win a full tie.
        if (best == nullptr ||
            std::tie(game.startedAt, game.instanceId) >= std::tie(best->startedAt, best->instanceId))
            best = &game;
    }
    return best;
}

// The running task to show: launches first, then the newest, then the greatest id, a full tie to
// the later entry. Without `downloads` only launches count.
const ActivityTask* pick_task(std::span<const ActivityTask> tasks, bool downloads) {
    const ActivityTask* best = nullptr;
    // false orders before true, so a launch started at 5 outranks a download started at 9; among
    // tasks of equal standing the start time decides, then the id.
    const auto rank = [](const ActivityTask& task) {
        return std::make_tuple(task.kind == TaskKind::launch, task.started_at, std::string_view(task.id));
    };
    for (const ActivityTask& task : tasks) {
        if (task.status != TaskStatus::running) continue;
        if (!downloads && task.kind != TaskKind::launch) continue;
        if (best == nullptr || rank(task) >= rank(*best)) best = &task;
    }
    return best;
}

std::string percentage(double percent) {
    // clamp does not repair a NaN, and converting one to int is undefined, so it is replaced
    // first. Infinity becomes 0% as well, while 250 gives 100% and 99.5 rounds to 100%.
    const double finite = std::isfinite(percent) ? percent : 0.0;
    const double rounded = std::round(std::clamp(finite, 0.0, 100.0));
    return fmt::format("{}%", static_cast<int>(rounded));
}

Subject playing_subject(const PresenceContext& context, const PresenceGame& game, const Texts& text) {
    const Preferences& flags = context.preferences;
    Subject subject;
    subject.kind = ActivityKind::playing;
    subject.title = text(flags.instanceNames ? kPlayingNamed : kPlayingHidden);
    // A hidden name stays empty and the join then drops the separator: "Home" with version 1.20.1
    // gives "Home · Minecraft 1.20.1", or just "Minecraft 1.20.1" when names are off.
    const std::string name = flags.instanceNames ? clean_presence_text(game.instanceName, kNameLimit) : "";
    const std::string version = clean_presence_text(game.gameVersion, 40);
    subject.second_line = join_presence_parts(name, version.empty() ? "Minecraft" : "Minecraft " + version);
    subject.small_key = game.loader;
    subject.small_label = join_presence_parts(game.loader, game.loaderVersion.value_or(""));
    // Capped before the cast, as a value above the signed range would turn negative.
    subject.start = static_cast<std::int64_t>(
        std::min<std::uint64_t>(game.startedAt, std::numeric_limits<std::int64_t>::max()));
    subject.key = game.instanceId;
    return subject;
}

Subject task_subject(const PresenceContext& context, const ActivityTask& task,
                     std::span<const PresenceInstance> instances, const Texts& text) {
    const Preferences& flags = context.preferences;
    // Stays null when the task names no instance or the list does not hold it; the subject then
    // has no small image.
    const PresenceInstance* instance = nullptr;
    if (task.instance_id) {
        const auto found = std::ranges::find(instances, *task.instance_id, &PresenceInstance::id);
        if (found != instances.end()) instance = &*found;
    }

    std::string name;
    // A launch depends on the instance-name preference alone and prefers the instance's name to
    // the task's title. Other tasks show their title only when project names and instance names
    // are both allowed.
    if (task.kind == TaskKind::launch) {
        if (flags.instanceNames)
            name = clean_presence_text(instance != nullptr ? instance->name : task.title, kNameLimit);
    } else if (flags.projectNames && flags.instanceNames) {
        name = clean_presence_text(task.title, kNameLimit);
    }

    Subject subject;
    subject.key = task.id;
    if (instance != nullptr) {
        subject.small_key = instance->provider;
        subject.small_label = provider_label(instance->provider);
    }
    if (task.kind == TaskKind::launch) {
        subject.kind = ActivityKind::launching;
        subject.title = text(kLaunching);
        // With a hidden name this is empty, and assemble then leaves the state line out.
        subject.second_line = name;
        return subject;
    }

    const Text* verb = &kInstalling;
    subject.kind = ActivityKind::installing;
    // An install counts as a download while its stage is in kDownloadStages: stage "libraries"
    // reads "Downloading", and any stage not listed reads "Installing". The comparison is exact,
    // including case. Kinds without a branch here also read "Installing".
    if (task.kind == TaskKind::download ||
        (task.kind == TaskKind::install &&
         std::ranges::find(kDownloadStages, task.stage) != kDownloadStages.end())) {
        verb = &kDownloading;
        subject.kind = ActivityKind::downloading;
    } else if (task.kind == TaskKind::update) {
        verb = &kUpdating;
        subject.kind = ActivityKind::updating;
    } else if (task.kind == TaskKind::repair) {
        verb = &kRepairing;
        subject.kind = ActivityKind::repairing;
    }
    subject.title = text(*verb) + " " + (name.empty() ? text(kHiddenTask) : name);
    // A total of 0 leaves only the percentage. The count is capped at the total, so 12 of 10 shows
    // as "10 / 10 files".
    const std::string files = task.total > 0 ? fmt::format("{} / {} {}", std::min(task.completed, task.total),
                                                           task.total, text(kFiles))
                                             : std::string();
    subject.second_line = join_presence_parts(percentage(task.percent), files);
    return subject;
}

Subject page_subject(const PresenceContext& context, const Texts& text) {
    Subject subject;
    // Returns before the view is looked at, so neither the page kind nor the provider's image gets
    // out; the kind stays idle.
    if (!context.preferences.currentPage) {
        subject.title = text(kInPellix);
        return subject;
    }
    const View& view = context.view;
    switch (view.kind) {
        case ViewKind::idle:
            subject.title = text(kInPellix);
            subject.kind = ActivityKind::idle;
            break;
        case ViewKind::home:
            subject.title = text(kHome);
            subject.kind = ActivityKind::home;
            break;
        case ViewKind::discover:
            subject.title = text(kDiscover);
            subject.kind = ActivityKind::discover;
            break;
        case ViewKind::project:
            subject.title = context.preferences.projectNames && !view.projectName.empty()
                                ? text(kViewing) + " " + clean_presence_text(view.projectName, 88)
                                : text(kViewingHidden);
            subject.kind = ActivityKind::project;
            break;
        case ViewKind::library:
            subject.title = text(kLibrary);
            subject.kind = ActivityKind::library;
            break;
        case ViewKind::settings:
            subject.title = text(kSettings);
            subject.kind = ActivityKind::settings;
            break;
        case ViewKind::error:
            subject.title = text(kInPellix);
            subject.kind = ActivityKind::error_page;
            break;
    }
    // Set for every page kind; whether an image follows depends on the provider having a mapped
    // and confirmed one.
    subject.small_key = view.provider;
    subject.small_label = provider_label(view.provider);
    return subject;
}

bool is_confirmed(const PresenceConfig& config, std::string_view asset) {
    return std::ranges::find(config.confirmedAssets, asset) != config.confirmedAssets.end();
}

RichPresenceActivity assemble(const Subject& subject, const PresenceConfig& config, const Texts& text) {
    RichPresenceActivity activity;
    activity.details = clean_presence_text(subject.title, kLineLimit);
    // Left unset when there is no second line, so the activity carries no empty state.
    if (!subject.second_line.empty()) activity.state = clean_presence_text(subject.second_line, kLineLimit);
    if (subject.start) activity.timestamps = ActivityTimestamps{.start = subject.start, .end = std::nullopt};

    ActivityAssets assets;
    bool any_image = false;
    if (is_confirmed(config, config.largeImage)) {
        assets.large_image = config.largeImage;
        assets.large_text = std::string(kLargeText);
        any_image = true;
    }
    if (subject.small_key) {
        const auto mapped = config.smallImages.find(*subject.small_key);
        // The small image needs both a mapping for the key and that image's name among the
        // confirmed assets. Its label goes along only with the image.
        if (mapped != config.smallImages.end() && is_confirmed(config, mapped->second)) {
            assets.small_image = mapped->second;
            assets.small_text = clean_presence_text(subject.small_label, kLineLimit);
            any_image = true;
        }
    }
    if (any_image) activity.assets = std::move(assets);

    std::vector<ActivityButton> buttons;
    // Each address is checked by itself, so refusing one keeps the other; the website comes first
    // when both pass.
    if (config.website && is_allowed_button_url(*config.website))
        buttons.push_back({text(kWebsite), *config.website});
    if (config.download && is_allowed_button_url(*config.download))
        buttons.push_back({text(kDownload), *config.download});
    if (!buttons.empty()) activity.buttons = std::move(buttons);
    return activity;
}

bool is_host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A host whose last label is a number is an IPv4 address to a URL parser (or no host at all).
bool ends_in_number(std::string_view host) {
    // One closing dot only marks a full name, so a last label "10" followed by a dot still counts
    // as a number.
    if (host.ends_with('.')) host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) return true;
    // Expects a host already in lower case, as is_allowed_button_url passes it; "0X7F" would not
    // be recognised here. A bare "0x" counts as a number, since all_of holds for an empty rest.
    if (!last.starts_with("0x")) return false;
    last.remove_prefix(2);
    return std::ranges::all_of(last, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string pick_presence_text(PresenceLocale locale, std::string_view russian, std::string_view english) {
    return std::string(locale == PresenceLocale::ru ? russian : english);
}

std::string join_presence_parts(std::string_view first, std::string_view second) {
    std::string joined(first);
    // The separator appears only between two non-empty parts: "A" and "B" give "A · B", while "A"
    // and an empty part give "A".
    if (!joined.empty() && !second.empty()) joined += " \u00B7 ";
    joined += second;
    return clean_presence_text(joined, kLineLimit);
}

// Accepts an https address with a plain host name. The checks build on each other: the byte check
// leaves only printable ASCII, then the scheme is compared, the authority cut out, and port and
// host judged from it.
bool is_allowed_button_url(std::string_view url) {
    if (url.size() > 512) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // Spaces, control characters and non-ASCII bytes are refused. So is the backslash, which
        // many URL parsers read as a slash and would thus end the host at another place than the
        // code below.
        if (byte <= 0x20 || byte >= 0x7F || c == '\\') return false;
    }
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kScheme[i]) return false;
    }
    std::string_view authority = url.substr(kScheme.size());
    // The authority ends at the first slash, question mark or hash; without one it is the whole
    // rest.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    if (authority.starts_with('[')) return false;

    std::string_view host_text = authority;
    if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        // At most five digits keep stoul from throwing or overflowing, so 70000 reaches the range
        // check and is refused there. Since the first colon splits the text, a second one lands in
        // the port and fails the digit check. An empty port is accepted.
        if (port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (!port.empty() && std::stoul(std::string(port)) > 65535) return false;
        host_text = authority.substr(0, colon);
    }
    std::string host;
    for (const char c : host_text)
        host += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Percent signs are not host characters, so an encoded host is refused rather than decoded.
    if (host.empty() || !std::ranges::all_of(host, is_host_character)) return false;
    if (ends_in_number(host)) return false;
    std::string_view name = host;
    // Without this, "localhost." would slip past the comparison with "localhost".
    if (name.ends_with('.')) name.remove_suffix(1);
    return name != "localhost" && !name.ends_with(".local") && name != "github.com";
}

std::optional<BuiltActivity> build_activity(const PresenceContext& context,
                                            std::span<const PresenceGame> games,
                                            std::span<const core::ActivityTask> tasks,
                                            std::span<const PresenceInstance> instances,
                                            const PresenceConfig& config) {
    // With presence switched off there is no activity at all, not even an idle one.
    if (!context.preferences.enabled) return std::nullopt;
    const Texts text(context.view.locale);
    Subject subject;
    if (const PresenceGame* game = pick_game(games)) {
        // A game hides any task, and a task hides the page, even when the task began later than
        // the game.
        subject = playing_subject(context, *game, text);
    } else if (const ActivityTask* task = pick_task(tasks, context.preferences.downloads)) {
        subject = task_subject(context, *task, instances, text);
    } else {
        subject = page_subject(context, text);
    }
    // A JSON exception ends here as "no activity" instead of reaching the caller; nlohmann's dump,
    // for one, throws on text that is not valid UTF-8.
    try {
        return BuiltActivity{subject.key, activity_to_json(assemble(subject, config, text)), subject.kind};
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace pellix::presence
