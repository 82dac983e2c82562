#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "webview/manifest.h"
#include "webview/shell.h"

// The material behind the main window's web content: an opaque surface, a see-through window, or
// one of the native backdrops. Requests that cannot be met fall back along a fixed chain towards
// the solid surface, and the answer says what was applied and why.
namespace pellix::app {

enum class WindowMaterial { solid, transparent, acrylic, mica, mica_alt };

std::string_view serialize_window_material(WindowMaterial material);
std::optional<WindowMaterial> parse_window_material(std::string_view name);

struct WindowMaterialCapabilities {
    std::string platform;
    std::uint32_t build = 0;
    std::vector<WindowMaterial> supported;  // in enumeration order
};

struct WindowMaterialResult {
    WindowMaterial requested = WindowMaterial::solid;
    WindowMaterial actual = WindowMaterial::solid;
    bool fallback = false;
    // "native-effect-failed", "fullscreen-fallback" or "unsupported-platform-version"; empty when
    // the request was met.
    std::optional<std::string> reason;
};

// {"platform", "build", "supported"} and {"requested", "actual", "fallback", "reason"}, in that order.
std::string window_material_capabilities_json(const WindowMaterialCapabilities& caps);
std::string window_material_result_json(const WindowMaterialResult& result);

// What the windowing system can do for the main window. Each effect reports whether it took.
class MaterialEffects {
  public:
    virtual ~MaterialEffects() = default;
    virtual WindowMaterialCapabilities capabilities() = 0;
    // Empty when the question fails (taken as not in full screen).
    virtual std::optional<bool> fullscreen() = 0;
    // Removes every backdrop effect; failures are ignored.
    virtual void clear_effects() = 0;
    // The window's and the web view's background colour.
    virtual bool set_background(webview::Rgba colour) = 0;
    virtual bool apply_acrylic(webview::Rgba colour) = 0;
    virtual bool apply_mica(bool dark) = 0;
    virtual bool apply_mica_alt(bool dark) = 0;
};

// The acrylic colour's alpha: (100 - transparency) * 2.55 in single precision, rounded half away
// from zero and clamped to 0..255; tint "strong" raises it to at least 150, "neutral" lowers it to
// at most 100.
std::uint8_t acrylic_alpha(std::uint32_t transparency, std::string_view tint);

// Validates theme ("dark", "light", "amoled"), tint ("theme", "strong", "neutral") and transparency
// (at most 100), then tries the candidates of the requested material in order. Failures have code
// "window_material".
core::Result<WindowMaterialResult> apply_material_with_fallback(MaterialEffects& effects,
                                                                WindowMaterial requested,
                                                                std::string_view theme, std::string_view tint,
                                                                std::uint32_t transparency);

// The Linux truth: platform "linux", build 0, "solid" always and "transparent" when the display
// composites. The native backdrops do not exist here and are never offered.
class ShellMaterialEffects final : public MaterialEffects {
  public:
    explicit ShellMaterialEffects(webview::Shell& shell) : shell_(shell) {}
    WindowMaterialCapabilities capabilities() override;
    std::optional<bool> fullscreen() override { return shell_.main_window_fullscreen(); }
    void clear_effects() override {}
    bool set_background(webview::Rgba colour) override { return shell_.set_main_window_background(colour); }
    bool apply_acrylic(webview::Rgba) override { return false; }
    bool apply_mica(bool) override { return false; }
    bool apply_mica_alt(bool) override { return false; }

  private:
    webview::Shell& shell_;
};

}  // namespace pellix::app
