/*
 * Checks the way of a picture through the codec: its format is recognised from its bytes, it is
 * decoded within limits, scaled to fit a box and encoded again as WebP. The source pictures are
 * generated, so the decoded pixels can be compared with known ones. Pixels are held as rows of
 * four bytes, red, green, blue and alpha, and the expected values below are written in that order.
 */
#include "media/image_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "image_fixtures.h"

namespace pellix::media {
namespace {

using testing::gradient_image;

// The scale is the smaller of the two ratios between box and picture, and it may enlarge: 100 x 50
// in a box of 320 grows by 3.2 to 320 x 160. A side does not drop below one pixel, so 5000 x 1
// keeps its height of 1 although the scaled value is 0.064.
TEST(ImageCodec, FitsIntoTheBoxKeepingTheAspectRatio) {
    struct Case {
        std::uint32_t w, h, box;
        std::uint32_t out_w, out_h;
    };
    for (const Case& c : std::array<Case, 7>{{{1920, 1080, 3840, 3840, 2160},
                                              {1920, 1080, 320, 320, 180},
                                              {100, 50, 3840, 3840, 1920},
                                              {100, 50, 320, 320, 160},
                                              {5000, 1, 3840, 3840, 1},
                                              {5000, 1, 320, 320, 1},
                                              {3, 2, 5, 5, 3}}}) {  // 3.33 rounds down, 2 * 5/3 = 3.33
        const auto [w, h] = fit_size(c.w, c.h, c.box, c.box);
        EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h << " in " << c.box;
        EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h << " in " << c.box;
    }
    // A half rounds away from zero: 3 * 1.5 = 4.5 -> 5.
    EXPECT_EQ(fit_size(3, 2, 6, 3), (std::pair<std::uint32_t, std::uint32_t>{5, 3}));
}

TEST(ImageCodec, AreaAveragingMeansTheCoveredPixels) {
    RgbaImage image{2, 2, {0, 0, 0, 255, 200, 100, 40, 255, 100, 0, 0, 255, 100, 100, 200, 255}};
    // Each channel is the mean of the four pixels: red (0 + 200 + 100 + 100) / 4 = 100, green 200
    // / 4 = 50 and blue 240 / 4 = 60.
    const RgbaImage one = resize_area_average(image, 1, 1);
    EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{100, 50, 60, 255}));

    // A transparent pixel does not darken its opaque neighbour.
    RgbaImage mixed{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
    // Colour is weighted by alpha, so the clear pixel adds nothing to the red. Alpha itself is a
    // plain mean, 255 / 2 = 127.5, rounded to 128.
    EXPECT_EQ(resize_area_average(mixed, 1, 1).pixels, (std::vector<std::uint8_t>{255, 0, 0, 128}));

    // Enlarging a one-colour image keeps the colour everywhere.
    RgbaImage flat{1, 1, {10, 20, 30, 255}};
    const RgbaImage big = resize_area_average(flat, 7, 3);
    // The loop reads four bytes at a time and relies on this size.
    ASSERT_EQ(big.pixels.size(), 7u * 3 * 4);
    for (std::size_t i = 0; i < big.pixels.size(); i += 4)
        EXPECT_EQ(
            (std::array<int, 4>{big.pixels[i], big.pixels[i + 1], big.pixels[i + 2], big.pixels[i + 3]}),
            (std::array<int, 4>{10, 20, 30, 255}));

    // Downscaling 3 -> 2 weights the middle pixel half into each side.
    RgbaImage row{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255}};
    // Each new pixel covers one and a half old ones. The left is (0 + 90 * 0.5) / 1.5 = 30 and the
    // right (90 * 0.5 + 180) / 1.5 = 150.
    EXPECT_EQ(resize_area_average(row, 2, 1).pixels,
              (std::vector<std::uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));
}

TEST(ImageCodec, DecodesEachFormatItRecognises) {
    // Neither side is a multiple of eight, so the JPEG cases also cover blocks that reach past the
    // edge of the picture.
    const RgbaImage source = gradient_image(37, 21);
    struct Case {
        std::string name;
        std::string bytes;
        ImageFormat format;
        // The largest difference allowed in any one byte. The PNG and WebP cases must match
        // exactly, while JPEG loses detail and gets some room.
        int tolerance;
    };
    for (const Case& c :
         {Case{"png", testing::png_bytes(source), ImageFormat::png, 0},
          Case{"webp", testing::webp_bytes(source), ImageFormat::webp, 0},
          Case{"jpeg", testing::jpeg_bytes(source), ImageFormat::jpeg, 40},
          Case{"progressive jpeg", testing::jpeg_bytes(source, true), ImageFormat::jpeg, 40}}) {
        EXPECT_EQ(sniff_image_format(c.bytes), c.format) << c.name;
        const auto decoded = decode_image(c.bytes, c.format);
        ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error();
        EXPECT_EQ(decoded->width, 37u) << c.name;
        EXPECT_EQ(decoded->height, 21u) << c.name;
        // Has to hold before the loop, which uses one index for both pictures.
        ASSERT_EQ(decoded->pixels.size(), source.pixels.size()) << c.name;
        int worst = 0;
        for (std::size_t i = 0; i < source.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int{decoded->pixels[i]} - int{source.pixels[i]}));
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
    // A real picture in a format the codec does not handle is treated like plain text: no format
    // at all.
    EXPECT_EQ(sniff_image_format(testing::gif_bytes()), std::nullopt);
    EXPECT_EQ(sniff_image_format("plain text"), std::nullopt);
}

TEST(ImageCodec, RefusesDamagedAndForeignData) {
    const RgbaImage source = gradient_image(64, 64);
    const std::string png = testing::png_bytes(source);
    const std::string jpeg = testing::jpeg_bytes(source);
    const std::string webp = testing::webp_bytes(source);
    struct Case {
        std::string name;
        std::string bytes;
        ImageFormat format;
    };
    // The caller names the format, so the decoder has to cope with bytes that do not fit it, with
    // half a file and with none, and report a failure each time.
    for (const Case& c : {Case{"truncated png", png.substr(0, png.size() / 2), ImageFormat::png},
                          Case{"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), ImageFormat::jpeg},
                          Case{"truncated webp", webp.substr(0, webp.size() / 2), ImageFormat::webp},
                          Case{"gif as png", testing::gif_bytes(), ImageFormat::png},
                          Case{"text as jpeg", "not an image at all", ImageFormat::jpeg},
                          Case{"empty webp", "", ImageFormat::webp}}) {
        EXPECT_FALSE(decode_image(c.bytes, c.format).has_value()) << c.name;
    }
}

TEST(ImageCodec, RefusesImagesOverTheLimitsBeforeDecoding) {
    // 20000 x 10 is over the width limit though its pixels would fit in memory.
    const std::string wide = testing::png_bytes(gradient_image(20000, 10));
    const auto refused = decode_image(wide, ImageFormat::png);
    ASSERT_FALSE(refused.has_value());
    // The wording tells a refusal over the limits from a failure to decode.
    EXPECT_NE(refused.error().find("exceeds"), std::string::npos) << refused.error();

    // A memory bound below the decoded size refuses every format; one above it accepts.
    const RgbaImage source = gradient_image(100, 100);  // 40,000 bytes of pixels
    for (const auto& [bytes, format] : {std::pair{testing::png_bytes(source), ImageFormat::png},
                                        std::pair{testing::jpeg_bytes(source), ImageFormat::jpeg},
                                        std::pair{testing::webp_bytes(source), ImageFormat::webp}}) {
        // One byte less than the 100 * 100 * 4 = 40,000 that the pixels take.
        EXPECT_FALSE(decode_image(bytes, format, DecodeLimits{16384, 16384, 39'999}).has_value());
        EXPECT_TRUE(decode_image(bytes, format, DecodeLimits{16384, 16384, 200'000}).has_value());
        // Here the memory bound is ample and the width is one pixel over, so only the width can be
        // the reason.
        EXPECT_FALSE(decode_image(bytes, format, DecodeLimits{99, 16384, 1u << 30}).has_value());
    }
}

TEST(ImageCodec, EncodesLosslessWebP) {
    const RgbaImage source = gradient_image(50, 30);
    const auto encoded = encode_webp_lossless(source);
    ASSERT_TRUE(encoded.has_value()) << encoded.error();
    // The size is read by a helper of the tests, so it does not rest on the decoder used next.
    EXPECT_EQ(testing::webp_size(*encoded), (std::pair<int, int>{50, 30}));
    const auto decoded = decode_image(*encoded, ImageFormat::webp);
    ASSERT_TRUE(decoded.has_value());
    // Lossless means that each byte is equal, so no tolerance is given.
    EXPECT_EQ(decoded->pixels, source.pixels);
}

}  // namespace
}  // namespace pellix::media
