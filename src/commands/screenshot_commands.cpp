/*
 * Lists the screenshots of the instances and opens one of them, or the instances folder, through
 * the system's opener. The scan gives each instance's screenshots folder to the asset scope and
 * then collects a record for each picture in it. Opening takes an instance id and a name, not a
 * path, and checks them anew, because the file may have changed or gone since the scan.
 */
#include "commands/screenshot_commands.h"

#include <filesystem>
#include <string>

#include "commands/window_commands.h"
#include "core/backend.h"
#include "core/instance_registry.h"
#include "core/paths.h"
#include "platform/fs.h"

namespace pellix::commands {
namespace fs = std::filesystem;

namespace {

// Looks at the name only, not at the file's content. The last dot decides and case is ignored for
// ASCII letters: "Shot.PNG" gives "png" and passes, "shot.png.txt" gives "txt" and fails. ".png"
// fails too, since nothing stands before its dot.
bool is_picture_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

core::BackendError screenshot_not_found() {
    return core::BackendError(core::codes::kScreenshot, "Screenshot not found");
}

}  // namespace

core::Result<nlohmann::ordered_json> scan_screenshots(core::Backend& backend, core::AssetScope& scope) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const core::Instance& instance : PELLIX_TRY(core::list_instances(backend))) {
        if (instance.status == "unavailable") continue;
        const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, instance.id));
        const fs::path screenshots = PELLIX_TRY(core::validate_relative_path(folder, "screenshots"));
        (void)scope.allow_directory(screenshots, true);
        std::error_code ec;
        fs::directory_iterator it(screenshots, ec);
        // An instance whose screenshots folder is absent or can't be read adds no records and
        // doesn't stop the scan.
        if (ec) continue;
        // Steps with an error code because ++ would throw. A failed step ends this folder's walk;
        // the records found so far stay and the next instance follows.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            // A name that no path of ours may hold (a reserved device name, a character Windows
            // refuses) leaves out that file alone; the asset protocol does not serve it either.
            if (!core::is_safe_relative_text("screenshots/" + name)) continue;
            // An error here ends the whole scan, which is why the text check above skips
            // unsuitable names first.
            const fs::path path = PELLIX_TRY(core::validate_relative_path(folder, "screenshots/" + name));
            if (!is_picture_name(name)) continue;
            // Links are not followed, so a link with a picture's name is reported as a link and
            // left out, as are folders. A file that vanished since the listing fails here and is
            // skipped too.
            const auto info = platform::path_info(path, platform::FollowLinks::no);
            if (!info || info->kind != platform::EntryKind::regular) continue;
            nlohmann::ordered_json record = nlohmann::ordered_json::object();
            record["instance"] = instance.id;
            record["name"] = instance.name;
            record["path"] = path.string();
            record["size"] = info->size;
            // A time before 1970 becomes null. Cast to unsigned, -1 would turn into
            // 18446744073709551615.
            record["timestamp"] =
                info->modified_seconds < 0
                    ? nlohmann::ordered_json(nullptr)
                    : nlohmann::ordered_json(static_cast<std::uint64_t>(info->modified_seconds));
            records.push_back(std::move(record));
        }
    }
    return records;
}

core::Result<nlohmann::json> open_screenshot(core::Backend& backend, core::PathOpener& opener,
                                             const OpenScreenshotArgs& args) {
    const std::string& id = args.id;
    const std::string_view name = args.name;
    const fs::path folder = PELLIX_TRY(core::resolve_instance_dir(backend, id));
    // The name is resolved against the screenshots folder itself, so it must be given relative to
    // that folder, as the last part of a scanned path is.
    const fs::path path = PELLIX_TRY(core::validate_relative_path(folder / "screenshots", name));
    const auto info = platform::path_info(path, platform::FollowLinks::no);
    // A missing file, a link, a folder and a name without a picture extension all get the same
    // answer.
    if (!info || info->kind == platform::EntryKind::link || info->kind == platform::EntryKind::folder ||
        !is_picture_name(name))
        return std::unexpected(screenshot_not_found());
    // Passes the opener's own error text on, whereas open_storage_folder answers with a fixed
    // message.
    if (auto opened = opener.open_path(path); !opened)
        return std::unexpected(core::BackendError(core::codes::kOpenFolder, opened.error().text));
    return nlohmann::json(nullptr);
}

core::Result<nlohmann::json> open_storage_folder(core::Backend& backend, ProgramWindow& window) {
    // The window serves as the path opener here; the reference selects that side of it.
    core::PathOpener& opener = window;
    if (!opener.open_path(core::instances_root(backend)))
        return std::unexpected(core::BackendError(core::codes::kOpenFolder, "Cannot open storage folder"));
    return nlohmann::json(nullptr);
}

}  // namespace pellix::commands
