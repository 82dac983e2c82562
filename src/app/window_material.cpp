/*
 * Chooses a window backdrop and reports what was applied. apply_material_with_fallback checks its
 * settings, asks a MaterialEffects object what the window can do, then walks the chain built by
 * candidates until one material takes. The result records whether that differs from the request
 * and, if so, why. The name table and the JSON writers turn materials and results into text.
 * Nothing is kept between calls; the only lasting effect is on the window behind MaterialEffects.
 */
#include "app/window_material.h"

#include <algorithm>
#include <cmath>

namespace pellix::app {

namespace {

// Read in both directions, by serialize_window_material and parse_window_material. An enumerator
// without a row here would be written as "solid" and could not be parsed back.
constexpr std::pair<WindowMaterial, std::string_view> kNames[] = {
    {WindowMaterial::solid, "solid"},
    {WindowMaterial::transparent, "transparent"},
    {WindowMaterial::acrylic, "acrylic"},
    {WindowMaterial::mica, "mica"},
    {WindowMaterial::mica_alt, "mica-alt"}};

core::BackendError material_error(std::string_view message) {
    return core::BackendError(core::codes::kWindowMaterial, message);
}

struct Theme {
    webview::Rgba surface;
    bool dark;
};

// An empty answer is also how apply_material_with_fallback detects an unknown theme. The surfaces
// are opaque: solid uses them as they are, while acrylic keeps the colour and replaces the alpha.
std::optional<Theme> theme_of(std::string_view theme) {
    if (theme == "dark") return Theme{{23, 27, 31, 255}, true};
    if (theme == "amoled") return Theme{{2, 3, 4, 255}, true};
    if (theme == "light") return Theme{{245, 247, 249, 255}, false};
    return std::nullopt;
}

// The order is the order of attempts, and every chain ends in solid, the one material that needs
// nothing from behind the window.
std::vector<WindowMaterial> candidates(WindowMaterial requested, bool fullscreen) {
    using M = WindowMaterial;
    switch (requested) {
        case M::solid:
            return {M::solid};
        case M::transparent:
            return {M::transparent, M::solid};
        case M::acrylic:
            return {M::acrylic, M::transparent, M::solid};
        case M::mica:
            // In full screen both mica kinds are left out even when supported, so acrylic is tried
            // first and the result counts as a fallback.
            if (fullscreen) return {M::acrylic, M::transparent, M::solid};
            return {M::mica, M::acrylic, M::transparent, M::solid};
        case M::mica_alt:
            if (fullscreen) return {M::acrylic, M::transparent, M::solid};
            return {M::mica_alt, M::mica, M::acrylic, M::transparent, M::solid};
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return {M::solid};
}

}  // namespace

std::string_view serialize_window_material(WindowMaterial material) {
    for (const auto& [m, name] : kNames)
        if (m == material) return name;
    return "solid";
}

std::optional<WindowMaterial> parse_window_material(std::string_view name) {
    for (const auto& [m, n] : kNames)
        if (n == name) return m;
    return std::nullopt;
}

std::string window_material_capabilities_json(const WindowMaterialCapabilities& caps) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["platform"] = caps.platform;
    out["build"] = caps.build;
    // Created before the loop so that an empty list is written as [] and not as null.
    out["supported"] = nlohmann::ordered_json::array();
    for (const WindowMaterial m : caps.supported)
        out["supported"].push_back(serialize_window_material(m));
    return out.dump();
}

std::string window_material_result_json(const WindowMaterialResult& result) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["requested"] = serialize_window_material(result.requested);
    out["actual"] = serialize_window_material(result.actual);
    out["fallback"] = result.fallback;
    // The key is present even without a reason, with null as its value.
    out["reason"] = result.reason ? nlohmann::ordered_json(*result.reason) : nlohmann::ordered_json(nullptr);
    return out.dump();
}

std::uint8_t acrylic_alpha(std::uint32_t transparency, std::string_view tint) {
    // Capping transparency at 100 first keeps the difference from going negative. Single precision
    // matters at the halves: transparency 50 gives 127.5 here and so 128, while the same product
    // in double precision falls just below the half and would give 127.
    const float product =
        static_cast<float>(100 - static_cast<int>(std::min<std::uint32_t>(transparency, 100))) * 2.55f;
    const float rounded = std::round(product);  // halves away from zero
    int alpha = static_cast<int>(std::clamp(rounded, 0.0f, 255.0f));
    // At transparency 80 the alpha is 51 and "strong" lifts it to 150; at transparency 0 it is 255
    // and "neutral" cuts it to 100. Any other tint leaves it alone.
    if (tint == "strong") alpha = std::max(alpha, 150);
    if (tint == "neutral") alpha = std::min(alpha, 100);
    return static_cast<std::uint8_t>(alpha);
}

core::Result<WindowMaterialResult> apply_material_with_fallback(MaterialEffects& effects,
                                                                WindowMaterial requested,
                                                                std::string_view theme, std::string_view tint,
                                                                std::uint32_t transparency) {
    // Everything is validated before the first call on effects, so a refused request leaves the
    // window as it was.
    const std::optional<Theme> colours = theme_of(theme);
    if (!colours || (tint != "theme" && tint != "strong" && tint != "neutral") || transparency > 100)
        return std::unexpected(material_error("Invalid window material settings"));

    const WindowMaterialCapabilities caps = effects.capabilities();
    const bool fullscreen = effects.fullscreen().value_or(false);
    webview::Rgba acrylic = colours->surface;
    acrylic.alpha = acrylic_alpha(transparency, tint);

    // Becomes true only when a supported candidate was tried and did not take. Skipped candidates
    // leave it false, which later separates the reasons.
    bool native_failed = false;
    std::optional<WindowMaterial> actual;
    for (const WindowMaterial candidate : candidates(requested, fullscreen)) {
        if (std::find(caps.supported.begin(), caps.supported.end(), candidate) == caps.supported.end())
            continue;
        // Clears what an earlier material or a failed candidate left behind, so that effects do
        // not pile up.
        effects.clear_effects();
        // Every material but solid needs a fully transparent background, or the colour would cover
        // what lies behind.
        const webview::Rgba background =
            candidate == WindowMaterial::solid ? colours->surface : webview::Rgba{0, 0, 0, 0};
        bool ok = effects.set_background(background);
        if (ok) {
            // Solid and transparent are complete once the background is set; the others still need
            // their native effect.
            switch (candidate) {
                case WindowMaterial::solid:
                case WindowMaterial::transparent:
                    break;
                case WindowMaterial::acrylic:
                    ok = effects.apply_acrylic(acrylic);
                    break;
                case WindowMaterial::mica:
                    ok = effects.apply_mica(colours->dark);
                    break;
                case WindowMaterial::mica_alt:
                    ok = effects.apply_mica_alt(colours->dark);
                    break;
            }
        }
        if (ok) {
            actual = candidate;
            break;
        }
        native_failed = true;
    }
    // Also reached when solid itself fails or is not listed as supported. The last attempt's
    // effects are removed before the error is returned.
    if (!actual) {
        effects.clear_effects();
        return std::unexpected(material_error("Could not apply the native material; use the solid surface"));
    }

    WindowMaterialResult result;
    result.requested = requested;
    result.actual = *actual;
    result.fallback = *actual != requested;
    if (result.fallback) {
        // A failed attempt outranks full screen: mica in full screen whose acrylic fails and which
        // ends as transparent reports "native-effect-failed". If acrylic was merely unsupported,
        // the reason is "fullscreen-fallback".
        if (native_failed) {
            result.reason = "native-effect-failed";
        } else if (fullscreen &&
                   (requested == WindowMaterial::mica || requested == WindowMaterial::mica_alt)) {
            result.reason = "fullscreen-fallback";
        } else {
            result.reason = "unsupported-platform-version";
        }
    }
    return result;
}

WindowMaterialCapabilities ShellMaterialEffects::capabilities() {
    WindowMaterialCapabilities caps;
    caps.platform = "linux";
    caps.build = 0;
    caps.supported.push_back(WindowMaterial::solid);
    // Asked anew on each call, so the answer follows the display's present state. With at most
    // these two listed, the fallback loop skips acrylic and mica and never reaches their
    // overrides.
    if (shell_.compositing()) caps.supported.push_back(WindowMaterial::transparent);
    return caps;
}

}  // namespace pellix::app
