// Paints the interface's built-in wallpapers: layered landscapes, caves and night skies drawn from
// a few numbers per picture, each written as a WebP picture of 2048 x 1116 with a 400 x 218
// thumbnail. Everything is computed from fixed seeds, so every run writes the same pictures.
//
//   paint_wallpapers <output folder>   writes <id>.webp and thumbnails/<id>.webp
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <webp/encode.h>

namespace {

// Both sizes have nearly the same proportions (about 1.835), so shrink can scale the axes
// separately without visible stretching.
constexpr int kWidth = 2048;
constexpr int kHeight = 1116;
constexpr int kThumbWidth = 400;
constexpr int kThumbHeight = 218;

// Components are nominally 0..1, but added light may push them higher. They stay unclamped until
// to_rgb, so later darkening still works on the full value.
struct Colour {
    float r, g, b;
};

// Takes 0xRRGGBB: 0xffc46b becomes 1.0, 0.769, 0.420.
Colour hex(std::uint32_t v) {
    return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f};
}
// t is not clamped; values outside 0..1 run past the two colours.
Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour add(Colour a, Colour b, float k) {
    return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k};
}
// Eased step from 0 at e0 to 1 at e1. The edges may be given in falling order, which reverses the
// step: smooth(0.25, 0.235, d) is 1 for small d and 0 from 0.25 on. They must differ, or the
// division fails.
float smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Stateless integer scrambling with wrapping unsigned arithmetic. A value depends on its input
// alone, not on the order of calls, which is what makes the pictures repeatable.
std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
float random01(std::uint32_t x) {
    // Keeps 24 bits, which a float holds exactly; the divisor is 2^24 - 1, so both 0 and 1 can
    // come out.
    return static_cast<float>(hash(x) & 0xffffff) / 16777215.0f;
}

// Smooth one-dimensional value noise and its fractal sum, in 0..1.
float noise1(float x, std::uint32_t seed) {
    const float i = std::floor(x);
    const float f = x - i;
    // Going through int before the unsigned cast keeps negative positions defined. The right end
    // of one cell uses the same number as the left end of the next, so the curve has no jumps.
    const float a = random01(static_cast<std::uint32_t>(static_cast<int>(i)) * 2654435761U + seed);
    const float b = random01(static_cast<std::uint32_t>(static_cast<int>(i) + 1) * 2654435761U + seed);
    // Eases the blend so that the slope is zero at whole numbers, leaving no kinks where cells
    // meet.
    const float u = f * f * (3 - 2 * f);
    return a + (b - a) * u;
}
float fbm(float x, std::uint32_t seed) {
    float sum = 0, amp = 0.5f, total = 0;
    for (int o = 0; o < 5; ++o) {
        // Each octave has its own seed, half the weight of the one before and slightly more than
        // twice its frequency; the odd factor keeps their grid points from lining up regularly.
        sum += noise1(x, seed + static_cast<std::uint32_t>(o) * 977) * amp;
        total += amp;
        x *= 2.03f;
        amp *= 0.5f;
    }
    // The weights add up to 0.96875, so dividing by them brings the sum back to the full 0..1
    // range.
    return sum / total;
}

// A band of terrain: a ridge line across the picture (or hanging from the top for a cave ceiling),
// filled with its colour darkening downwards, optionally in blocks.
struct Ridge {
    std::uint32_t colour;
    // For a ceiling the same share is measured downwards from the top.
    float base;  // ridge height from the bottom, share of the picture
    // ridge_top multiplies this by up to 2.5 either way: 0.04 lets the line wander at most 0.1 of
    // the height.
    float amplitude;
    float frequency;  // features across the width
    std::uint32_t seed;
    int block = 0;  // pixels per block, 0 for smooth
    bool ceiling = false;
    // 0 keeps the ridge's own colour, 1 gives the horizon colour; it also weakens the light rim.
    float haze = 0;  // mixed towards the horizon colour
};

struct Glow {
    float x, y, radius;  // shares of the width and height; radius as share of the height
    std::uint32_t colour;
    float strength;
    bool disc = false;  // a solid body (sun, moon) inside the radius / 4
    // Takes precedence over disc: paint draws a ring around a dark body and skips the ordinary
    // halo.
    bool eclipse = false;
};

struct Shape {  // a glowing crystal, window or portal: an axis-aligned box or a diamond
    // Centre and full size, as shares of the width and height. w and h must be above zero, since
    // paint divides by half of each.
    float x, y, w, h;
    std::uint32_t colour;
    bool diamond;
    // How far the halo reaches beyond the shape, as a share of the height; 0 for none.
    float glow;
};

// Plain data for one picture, read by paint. The defaults leave the optional effects off, and a
// colour of 0 means "none" for aurora and ground_glow. The id becomes the file name.
struct Scene {
    std::string id;
    std::array<std::uint32_t, 3> sky;  // top, middle, horizon
    // Share of the height at which the sky reaches its last colour and the stars have faded out.
    // It is a divisor, so it must not be 0.
    float horizon = 0.62f;
    // Chance, 0..1, that a 3 x 3 pixel cell high in the sky holds a star.
    float stars = 0;
    std::uint32_t aurora = 0;
    // Colour towards the right edge; 0 uses the first colour throughout.
    std::uint32_t aurora2 = 0;
    std::vector<Glow> glows;
    std::vector<Ridge> ridges;
    std::vector<Shape> shapes;
    float water = 0;  // water line from the top, share of the height; 0 for none
    std::uint32_t water_tint = 0x000000;
    std::uint32_t ground_glow = 0;  // lava or light rising from below
    float petals = 0;               // flowers or sparks dotted on the front ridges
    std::uint32_t petal_colour = 0;
    bool fireworks = false;
};

using Image = std::vector<Colour>;

// Row of the ridge line in column x, possibly fractional or outside the picture. With base 0.3 and
// noise at 0.5 the line is at 0.7 * 1116 = 781.2; blocks of 16 round that to 784. Columns are
// snapped as well (37 becomes 32), so a block has one flat top.
float ridge_top(const Ridge& r, int x) {
    int sx = x;
    if (r.block > 0) sx = (x / r.block) * r.block;
    float h = r.base + r.amplitude * (fbm(static_cast<float>(sx) / kWidth * r.frequency, r.seed) - 0.5f) * 5;
    float y = r.ceiling ? h * kHeight : (1 - h) * kHeight;
    if (r.block > 0) y = std::round(y / static_cast<float>(r.block)) * static_cast<float>(r.block);
    return y;
}

// Paints in passes over one buffer, and their order decides what covers what: terrain hides sky
// and fireworks, the water mirrors what has been painted by then, and the light from below and the
// vignette fall on the water too.
Image paint(const Scene& s) {
    Image img(static_cast<std::size_t>(kWidth) * kHeight);
    const Colour top = hex(s.sky[0]), middle = hex(s.sky[1]), horizon = hex(s.sky[2]);
    // Horizontal distances are multiplied by this, so glows come out round and their radius is
    // measured in heights.
    const float aspect = static_cast<float>(kWidth) / kHeight;

    // Sky, glows, stars and aurora.
    for (int y = 0; y < kHeight; ++y) {
        const float v = static_cast<float>(y) / kHeight;
        // Exceeds 1 below the horizon, where smooth clamps and the last sky colour simply
        // continues.
        const float t = v / s.horizon;
        Colour sky =
            t < 0.55f ? mix(top, middle, smooth(0, 0.55f, t)) : mix(middle, horizon, smooth(0.55f, 1.0f, t));
        for (int x = 0; x < kWidth; ++x) {
            const float u = static_cast<float>(x) / kWidth;
            Colour c = sky;
            if (s.stars > 0) {
                // 4099 is more than the 683 cells in a row, so no two cells share a number.
                const std::uint32_t cell =
                    static_cast<std::uint32_t>(y / 3) * 4099U + static_cast<std::uint32_t>(x / 3);
                const float r = random01(cell * 31U + 7U);
                if (r < s.stars * (1 - smooth(0.2f, s.horizon, v))) {
                    const float bright = 0.35f + 0.65f * random01(cell * 17U + 3U);
                    // The middle pixel of the cell gets the full brightness and the eight around
                    // it a quarter, which makes a soft point.
                    c = add(c, hex(0xf4f7ff), bright * (x % 3 == 1 && y % 3 == 1 ? 1.0f : 0.25f));
                }
            }
            if (s.aurora) {
                // Curtains: a bright lower edge with rays fading upwards, in streaks along the width.
                const float edge = 0.3f + 0.06f * std::sin(u * 4.3f + 0.7f) + 0.03f * std::sin(u * 11.3f);
                // Positive above the curtain's lower edge. Rays exist only there and drop to about
                // half after 0.1 of the height, while the rim below is a narrow band on both sides
                // of the edge.
                const float above = edge - v;
                const float streak = 0.55f + 0.45f * std::sin(u * 150 + 4 * std::sin(u * 9));
                const float rays = above > 0 ? std::exp(-above * 7) * (0.35f + 0.65f * streak) : 0.0f;
                const float rim = std::exp(-above * above / 0.0006f);
                const float fade = 0.4f + 0.6f * smooth(0.0f, 0.3f, u) * smooth(1.0f, 0.75f, u);
                c = add(c, mix(hex(s.aurora), hex(s.aurora2 ? s.aurora2 : s.aurora), u),
                        (rays * 0.45f + rim * 0.5f) * fade);
            }
            for (const Glow& g : s.glows) {
                const float dx = (u - g.x) * aspect, dy = v - g.y;
                // Distance in radii: 1 at the radius, 0.25 at the rim of a disc or eclipse.
                const float d = std::sqrt(dx * dx + dy * dy) / g.radius;
                if (g.eclipse) {
                    const float ring = std::exp(-(d - 0.25f) * (d - 0.25f) / 0.0009f);
                    c = add(c, hex(g.colour), (ring * 1.2f + std::exp(-d * 2.2f) * 0.5f) * g.strength);
                    // Drawn after the ring and halo so that it covers their light, and slightly
                    // smaller than the ring so that the ring stays visible.
                    if (d < 0.245f) c = mix(c, hex(0x05030a), 0.97f);
                    continue;
                }
                c = add(c, hex(g.colour), std::exp(-d * 2.6f) * g.strength);
                // The falling edges fade the disc out between 0.235 and 0.25, avoiding a jagged
                // outline.
                if (g.disc && d < 0.25f)
                    c = mix(c, add(hex(g.colour), hex(0xffffff), 0.35f), smooth(0.25f, 0.235f, d));
            }
            img[static_cast<std::size_t>(y) * kWidth + x] = c;
        }
    }

    // Fireworks: rings of sparks.
    if (s.fireworks) {
        // Only position, radius and colour are used here; the strength of 1 is not read.
        const std::array<Glow, 4> bursts{{{0.22f, 0.22f, 0.13f, 0xffc46b, 1},
                                          {0.7f, 0.16f, 0.1f, 0x8fd4ff, 1},
                                          {0.52f, 0.3f, 0.08f, 0xff8fc8, 1},
                                          {0.86f, 0.34f, 0.07f, 0xb6ff9a, 1}}};
        for (const Glow& b : bursts) {
            for (int k = 0; k < 48; ++k) {
                const float a = k / 48.0f * 6.2831853f;
                for (int step = 3; step < 10; ++step) {
                    const float rr = b.radius * step / 9.0f;
                    const float px = b.x * kWidth + std::cos(a) * rr * kHeight;
                    // Sparks sag with the square of their step, from 2.25 pixels at step 3 to
                    // 20.25 at step 9.
                    const float py = b.y * kHeight + std::sin(a) * rr * kHeight + step * step * 0.25f;
                    for (int oy = -3; oy <= 3; ++oy)
                        for (int ox = -3; ox <= 3; ++ox) {
                            const int xx = static_cast<int>(px) + ox, yy = static_cast<int>(py) + oy;
                            // Without this test a spark past the side would land in a neighbouring
                            // row, and one past the top or bottom outside the buffer.
                            if (xx < 0 || yy < 0 || xx >= kWidth || yy >= kHeight) continue;
                            const float fall = std::exp(-(ox * ox + oy * oy) / 3.0f) * (step / 9.0f);
                            Colour& c = img[static_cast<std::size_t>(yy) * kWidth + xx];
                            c = add(c, hex(b.colour), fall * 1.4f);
                        }
                }
            }
        }
    }

    // Terrain, back to front, with a light rim on each ridge line.
    for (const Ridge& r : s.ridges) {
        const Colour base = mix(hex(r.colour), horizon, r.haze);
        for (int x = 0; x < kWidth; ++x) {
            const float edge = ridge_top(r, x);
            for (int y = 0; y < kHeight; ++y) {
                // Pixels inside the band, counted from the ridge line; negative outside it.
                const float depth = r.ceiling ? edge - y : y - edge;
                if (depth < -1) continue;
                // Share of the pixel covered, for a smooth edge. With the line at 781.2, row 781
                // has depth -0.2 and is covered by 0.8, row 782 fully, and row 780 is skipped.
                const float cover = std::clamp(depth + 1, 0.0f, 1.0f);
                const float fall = r.ceiling ? std::clamp(depth / (kHeight * 0.5f), 0.0f, 1.0f)
                                             : std::clamp(depth / (kHeight * 0.6f), 0.0f, 1.0f);
                Colour c = mix(base, mix(base, hex(0x000000), 0.45f), fall);
                c = add(c, horizon, 0.18f * std::exp(-std::max(0.0f, depth) / 5.0f) * (1 - r.haze * 0.5f));
                Colour& px = img[static_cast<std::size_t>(y) * kWidth + x];
                px = mix(px, c, cover);
            }
        }
    }

    // Glowing shapes: crystals, windows, portals.
    for (const Shape& sh : s.shapes) {
        const float cx = sh.x * kWidth, cy = sh.y * kHeight, hw = sh.w * kWidth / 2, hh = sh.h * kHeight / 2;
        const float reach = sh.glow * kHeight;
        // The box is clipped to the picture, so the loops below need no bounds test.
        const int x0 = std::max(0, static_cast<int>(cx - hw - reach)),
                  x1 = std::min(kWidth - 1, static_cast<int>(cx + hw + reach));
        const int y0 = std::max(0, static_cast<int>(cy - hh - reach)),
                  y1 = std::min(kHeight - 1, static_cast<int>(cy + hh + reach));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float dx = std::abs(x - cx) / hw, dy = std::abs(y - cy) / hh;
                // 1 on the outline for both kinds: the sum of the scaled distances describes a
                // diamond, the larger of them a box.
                const float inside = sh.diamond ? dx + dy : std::max(dx, dy);
                Colour& px = img[static_cast<std::size_t>(y) * kWidth + x];
                const float ex = std::max(0.0f, std::abs(x - cx) - hw),
                            ey = std::max(0.0f, std::abs(y - cy) - hh);
                // Distance to the outline in pixels: exact for a box, an estimate scaled by the
                // shorter half-size for a diamond.
                const float outside =
                    sh.diamond ? std::max(0.0f, inside - 1) * std::min(hw, hh) : std::sqrt(ex * ex + ey * ey);
                if (reach > 0) px = add(px, hex(sh.colour), std::exp(-outside / (reach * 0.35f)) * 0.55f);
                if (inside <= 1)
                    px = mix(px, add(hex(sh.colour), hex(0xffffff), 0.25f * (1 - inside)), 0.85f);
            }
    }

    // Flowers or sparks scattered over the lower third.
    if (s.petals > 0) {
        // Positions depend on k alone, so scenes share one pattern and a higher count adds to it
        // without moving the earlier dots.
        for (int k = 0; k < static_cast<int>(s.petals); ++k) {
            const float px = random01(static_cast<std::uint32_t>(k) * 3U + 11U) * kWidth;
            const float py = kHeight * (0.72f + 0.28f * random01(static_cast<std::uint32_t>(k) * 5U + 13U));
            // Dots grow towards the bottom, as if nearer. The radius is at most 6, so the 8 pixel
            // margin below holds the whole dot.
            const float rad =
                2.5f + 3.5f * random01(static_cast<std::uint32_t>(k) * 7U + 1U) * (py / kHeight);
            const Colour col =
                mix(hex(s.petal_colour), hex(0xffffff), 0.3f * random01(static_cast<std::uint32_t>(k) + 99U));
            for (int oy = -8; oy <= 8; ++oy)
                for (int ox = -8; ox <= 8; ++ox) {
                    const int xx = static_cast<int>(px) + ox, yy = static_cast<int>(py) + oy;
                    if (xx < 0 || yy < 0 || xx >= kWidth || yy >= kHeight) continue;
                    const float d = std::sqrt(static_cast<float>(ox * ox + oy * oy));
                    Colour& c = img[static_cast<std::size_t>(yy) * kWidth + xx];
                    c = mix(c, col, std::clamp(rad - d, 0.0f, 1.0f) * 0.9f);
                }
        }
    }

    // Water: the scene mirrored under the water line, rippled and tinted.
    if (s.water > 0) {
        const int line = static_cast<int>(s.water * kHeight);
        for (int y = line; y < kHeight; ++y) {
            const int d = y - line;
            for (int x = 0; x < kWidth; ++x) {
                // Sideways shift of about one pixel at the water line, growing by 0.02 per row
                // below it.
                const int ripple =
                    static_cast<int>(std::sin(y * 0.35f + std::sin(x * 0.01f) * 2) * (1 + d * 0.02f));
                // The first water row mirrors the row just above the line. With the line at 781,
                // row 781 reads row 780 and row 1115 reads row 446. A line in the upper half runs
                // out of rows, and the clamp then repeats the top one.
                const int sy = std::clamp(line - d - 1, 0, kHeight - 1);
                const int sx = std::clamp(x + ripple, 0, kWidth - 1);
                const Colour reflected = img[static_cast<std::size_t>(sy) * kWidth + sx];
                Colour c = mix(reflected, hex(s.water_tint),
                               0.35f + 0.4f * static_cast<float>(d) / (kHeight - line));
                img[static_cast<std::size_t>(y) * kWidth + x] = c;
            }
        }
    }

    // Light rising from below and a soft vignette.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float u = static_cast<float>(x) / kWidth - 0.5f, v = static_cast<float>(y) / kHeight - 0.5f;
            Colour& c = img[static_cast<std::size_t>(y) * kWidth + x];
            // The fifth power keeps the light low: 0.55 at the bottom, only about 0.017 at half
            // height.
            if (s.ground_glow)
                c = add(c, hex(s.ground_glow), std::pow(static_cast<float>(y) / kHeight, 5.0f) * 0.55f);
            // Nothing changes near the centre; the corners, at a distance of about 0.84, lose
            // nearly the full 35 percent.
            const float vignette = 1 - 0.35f * smooth(0.25f, 0.85f, std::sqrt(u * u * 1.2f + v * v * 1.6f));
            c = {c.r * vignette, c.g * vignette, c.b * vignette};
        }
    return img;
}

// Packs the rows without padding, which write_webp's stride of width * 3 relies on. img must hold
// at least width * height pixels.
std::vector<std::uint8_t> to_rgb(const Image& img, int width, int height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        // A little ordered noise keeps the gradients from banding.
        const float n = (random01(static_cast<std::uint32_t>(i) * 747796405U) - 0.5f) / 255.0f * 1.5f;
        const Colour c = img[static_cast<std::size_t>(i)];
        // Clamping comes before scaling, so the largest value is 255.5, which truncates to 255 and
        // cannot wrap around.
        out[static_cast<std::size_t>(i) * 3] =
            static_cast<std::uint8_t>(std::clamp(c.r + n, 0.0f, 1.0f) * 255 + 0.5f);
        out[static_cast<std::size_t>(i) * 3 + 1] =
            static_cast<std::uint8_t>(std::clamp(c.g + n, 0.0f, 1.0f) * 255 + 0.5f);
        out[static_cast<std::size_t>(i) * 3 + 2] =
            static_cast<std::uint8_t>(std::clamp(c.b + n, 0.0f, 1.0f) * 255 + 0.5f);
    }
    return out;
}

// Averages the block of source pixels under each thumbnail pixel, before any clamping.
Image shrink(const Image& img) {
    Image out(static_cast<std::size_t>(kThumbWidth) * kThumbHeight);
    for (int y = 0; y < kThumbHeight; ++y)
        for (int x = 0; x < kThumbWidth; ++x) {
            // Integer bounds make blocks of 5 or 6 pixels: column 7 covers 35..40, column 8 covers
            // 40..46. Neighbours share a bound, so no source pixel is skipped or counted twice.
            const int x0 = x * kWidth / kThumbWidth, x1 = (x + 1) * kWidth / kThumbWidth;
            const int y0 = y * kHeight / kThumbHeight, y1 = (y + 1) * kHeight / kThumbHeight;
            Colour sum{0, 0, 0};
            for (int yy = y0; yy < y1; ++yy)
                for (int xx = x0; xx < x1; ++xx)
                    sum = add(sum, img[static_cast<std::size_t>(yy) * kWidth + xx], 1);
            const float n = static_cast<float>((x1 - x0) * (y1 - y0));
            out[static_cast<std::size_t>(y) * kThumbWidth + x] = {sum.r / n, sum.g / n, sum.b / n};
        }
    return out;
}

bool write_webp(const std::filesystem::path& path, const Image& img, int width, int height, float quality) {
    const std::vector<std::uint8_t> rgb = to_rgb(img, width, height);
    std::uint8_t* encoded = nullptr;
    // The library allocates the output, which has to be released with WebPFree. A size of 0 means
    // encoding failed, and the function then returns before the file is opened or truncated.
    const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, quality, &encoded);
    if (size == 0) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded), static_cast<std::streamsize>(size));
    WebPFree(encoded);
    return static_cast<bool>(out);
}

// Declared ahead of main and defined in the unnamed namespace at the end, which is the same
// namespace within one translation unit.
std::vector<Scene> scenes();

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: paint_wallpapers <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Creates the output folder along the way and accepts folders that already exist.
    std::filesystem::create_directories(folder / "thumbnails");
    for (const Scene& scene : scenes()) {
        const Image img = paint(scene);
        // The thumbnail is made only once the large picture is written. The first failure ends the
        // run with 1, leaving earlier pictures in place; wrong usage returns 2.
        if (!write_webp(folder / (scene.id + ".webp"), img, kWidth, kHeight, 80) ||
            !write_webp(folder / "thumbnails" / (scene.id + ".webp"), shrink(img), kThumbWidth, kThumbHeight,
                        82)) {
            std::fprintf(stderr, "paint_wallpapers: cannot write %s\n", scene.id.c_str());
            return 1;
        }
    }
    return 0;
}

namespace {

#include "wallpaper_scenes.inc"

}  // namespace
