/*
 * Drives the choice of window material against a fake windowing system whose supported list,
 * fullscreen state and failures are set per case. A request falls from one material to the next
 * until one is both offered and applied, and the result names the material reached and why it
 * differs. The fake records the colours it was handed, which lets the tests check painting
 * separately from the choice. Acrylic opacity is also checked directly as a plain calculation.
 */
#include "app/window_material.h"

#include <array>
#include <set>

#include <gtest/gtest.h>

namespace {

using pellix::app::WindowMaterial;
using M = WindowMaterial;

// A windowing system offering the given materials, whose native effects fail where told.
class FakeEffects final : public pellix::app::MaterialEffects {
  public:
    std::vector<M> supported;
    bool fullscreen_now = false;
    // Failing materials still appear in the supported list, which separates an effect that breaks
    // when applied from one that is not offered.
    std::set<M> failing;
    // Filled even when the call then reports failure, so an empty list proves that no painting was
    // attempted.
    std::vector<pellix::webview::Rgba> backgrounds;
    std::optional<pellix::webview::Rgba> acrylic_colour;
    int clears = 0;

    // The platform name and number stay fixed while the list varies, so the fallback must follow
    // the list and not the number.
    pellix::app::WindowMaterialCapabilities capabilities() override { return {"windows", 22621, supported}; }
    std::optional<bool> fullscreen() override { return fullscreen_now; }
    void clear_effects() override { ++clears; }
    bool set_background(pellix::webview::Rgba colour) override {
        backgrounds.push_back(colour);
        // Only an opaque colour counts as painting the solid surface. With solid failing, {23, 27,
        // 31, 255} is refused, while {0, 0, 0, 0} still succeeds and transparent keeps working.
        return !failing.contains(M::solid) || colour.alpha != 255;
    }
    bool apply_acrylic(pellix::webview::Rgba colour) override {
        acrylic_colour = colour;
        return !failing.contains(M::acrylic);
    }
    bool apply_mica(bool) override { return !failing.contains(M::mica); }
    bool apply_mica_alt(bool) override { return !failing.contains(M::mica_alt); }
};

const std::vector<M> kAll{M::solid, M::transparent, M::acrylic, M::mica, M::mica_alt};
const std::vector<M> kWin10{M::solid, M::transparent, M::acrylic};
const std::vector<M> kBuild22000{M::solid, M::transparent, M::acrylic, M::mica};

TEST(WindowMaterial, FallsBackAlongTheChainAndSaysWhy) {
    struct Case {
        std::vector<M> supported;
        bool fullscreen;
        std::set<M> failing;
        M requested;
        M actual;
        std::optional<std::string> reason;
    };
    // The chain runs mica_alt, mica, acrylic, transparent, solid. In fullscreen mica_alt skips the
    // supported mica and lands on acrylic, whereas acrylic itself is kept and gives no reason.
    // With mica and acrylic both failing, a mica request passes two broken steps and ends at
    // transparent.
    const std::vector<Case> cases{
        {kWin10, false, {}, M::mica, M::acrylic, "unsupported-platform-version"},
        {kBuild22000, false, {}, M::mica_alt, M::mica, "unsupported-platform-version"},
        {kAll, true, {}, M::mica, M::acrylic, "fullscreen-fallback"},
        {kAll, true, {}, M::mica_alt, M::acrylic, "fullscreen-fallback"},
        {kAll, true, {}, M::acrylic, M::acrylic, std::nullopt},
        {kAll, false, {}, M::solid, M::solid, std::nullopt},
        {kAll, false, {M::mica}, M::mica, M::acrylic, "native-effect-failed"},
        {kAll, false, {M::mica, M::acrylic}, M::mica, M::transparent, "native-effect-failed"},
        {{M::solid}, false, {}, M::mica_alt, M::solid, "unsupported-platform-version"},
        {{M::solid}, false, {}, M::transparent, M::solid, "unsupported-platform-version"},
    };
    for (const auto& c : cases) {
        FakeEffects effects;
        effects.supported = c.supported;
        effects.fullscreen_now = c.fullscreen;
        effects.failing = c.failing;
        const auto result =
            pellix::app::apply_material_with_fallback(effects, c.requested, "dark", "theme", 40);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->actual, c.actual) << pellix::app::serialize_window_material(c.requested);
        // The flag is tied to the outcome: it is set exactly when the material reached is not the
        // one requested.
        EXPECT_EQ(result->fallback, c.actual != c.requested);
        EXPECT_EQ(result->reason, c.reason) << pellix::app::serialize_window_material(c.requested);
    }
}

TEST(WindowMaterial, SolidPaintsTheThemeSurfaceAndOthersPaintNothing) {
    for (const auto& [theme, colour] : std::array<std::pair<const char*, pellix::webview::Rgba>, 3>{
             {{"dark", {23, 27, 31, 255}}, {"amoled", {2, 3, 4, 255}}, {"light", {245, 247, 249, 255}}}}) {
        FakeEffects effects;
        effects.supported = kAll;
        ASSERT_TRUE(
            pellix::app::apply_material_with_fallback(effects, M::solid, theme, "theme", 0).has_value());
        // Checks the last colour painted, because that is the one left showing.
        EXPECT_EQ(effects.backgrounds.back(), colour) << theme;
    }
    FakeEffects effects;
    effects.supported = kAll;
    ASSERT_TRUE(
        pellix::app::apply_material_with_fallback(effects, M::acrylic, "amoled", "strong", 50).has_value());
    // The window background must be fully clear here, or it would cover the effect; the theme
    // colour goes to the acrylic tint instead.
    EXPECT_EQ(effects.backgrounds.back(), (pellix::webview::Rgba{0, 0, 0, 0}));
    // At transparency 50 the plain alpha would be 128; the strong tint lifts it to 150.
    EXPECT_EQ(effects.acrylic_colour, (pellix::webview::Rgba{2, 3, 4, 150}));
}

TEST(WindowMaterial, RefusesBadSettingsAndTotalFailure) {
    FakeEffects effects;
    effects.supported = kAll;
    // One bad value per row: a transparency above 100, a theme in the wrong case, and an unknown
    // tint. Names are matched exactly, so "Dark" is not "dark".
    for (const auto& [theme, tint, transparency] : std::array<std::tuple<const char*, const char*, int>, 3>{
             {{"dark", "theme", 101}, {"Dark", "theme", 10}, {"dark", "bold", 10}}}) {
        const auto result =
            pellix::app::apply_material_with_fallback(effects, M::solid, theme, tint, transparency);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "window_material");
        EXPECT_EQ(result.error().message, "Invalid window material settings");
    }
    // The same fake served all three rows, so this shows that settings are checked before the
    // window is touched.
    EXPECT_TRUE(effects.backgrounds.empty());
    effects.supported = {M::solid};
    effects.failing = {M::solid};
    // Transparent is not offered, so the request drops to solid, which fails as well. Nothing lies
    // below solid, and the call returns an error instead of a result.
    const auto failed =
        pellix::app::apply_material_with_fallback(effects, M::transparent, "dark", "theme", 0);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "Could not apply the native material; use the solid surface");
}

TEST(WindowMaterial, AcrylicAlphaRoundsInSinglePrecision) {
    struct Case {
        int transparency;
        const char* tint;
        int alpha;
    };
    // The theme tint gives 255 * (100 - transparency) / 100, rounded: 10 gives 229.5 and so 230,
    // 50 gives 127.5 and so 128. In these rows neutral holds the value down to 100 (102 becomes
    // 100 at 60) and strong holds it up to 150 (128 becomes 150 at 50). Strong at 41 is the edge,
    // where 150.45 rounds to 150 by itself.
    for (const auto& c : std::array<Case, 10>{{{0, "theme", 255},
                                               {10, "theme", 230},
                                               {40, "theme", 153},
                                               {50, "theme", 128},
                                               {60, "theme", 102},
                                               {100, "theme", 0},
                                               {50, "neutral", 100},
                                               {50, "strong", 150},
                                               {41, "strong", 150},
                                               {60, "neutral", 100}}})
        EXPECT_EQ(pellix::app::acrylic_alpha(c.transparency, c.tint), c.alpha)
            << c.transparency << " " << c.tint;
}

}  // namespace
