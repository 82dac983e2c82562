/*
 * Forwards the window commands to the shell and the material effects, and turns their answers into
 * the JSON text and error types the commands return. Both are held by reference, so they must
 * outlive this object.
 */
#include "app/program_window.h"

#include "webview/manifest.h"

namespace pellix::app {

std::expected<void, std::string> ShellProgramWindow::show_main_window() {
    return shell_.show_main_window();
}

bool ShellProgramWindow::is_main_window(std::string_view window_label) const {
    return window_label == webview::app_manifest().window.label;
}

commands::JsonText ShellProgramWindow::material_capabilities() {
    return {window_material_capabilities_json(material_.capabilities())};
}

core::Result<commands::JsonText> ShellProgramWindow::apply_material(std::string_view requested,
                                                                    std::string_view theme,
                                                                    std::string_view tint,
                                                                    std::uint8_t transparency) {
    // The argument decoder accepts exactly the names of the materials.
    const std::optional<WindowMaterial> material = parse_window_material(requested);
    // A name the parser does not know fails this check instead of becoming an error for the page,
    // so the decoder and the parser must change together.
    PELLIX_CHECK(material.has_value());
    const WindowMaterialResult applied =
        PELLIX_TRY(apply_material_with_fallback(material_, *material, theme, tint, transparency));
    // Built from the result of the call, not from the requested name.
    return commands::JsonText{window_material_result_json(applied)};
}

platform::IoResult<void> ShellProgramWindow::open_path(const std::filesystem::path& path) {
    if (shell_.open_path(path)) return {};
    return std::unexpected(platform::IoError::custom(platform::IoKind::other, "Cannot open the file"));
}

}  // namespace pellix::app
