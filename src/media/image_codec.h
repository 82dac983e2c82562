#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellix::media {

// An 8-bit RGBA image, rows top to bottom without padding (straight, not premultiplied, alpha).
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

enum class ImageFormat { png, jpeg, webp };

// Bounds of one decode. The memory bound counts the decoded pixels and the decoder's own buffers
// for the whole image; anything over it is refused before the pixels are allocated.
struct DecodeLimits {
    std::uint32_t max_width = 16384;
    std::uint32_t max_height = 16384;
    std::uint64_t max_memory = 256ull * 1024 * 1024;
};

// The format named by the first bytes of a file, when they belong to one of the three formats.
std::optional<ImageFormat> sniff_image_format(std::string_view bytes);

// Decodes a whole PNG, JPEG or WebP file held in memory. A truncated or damaged file, an animated
// WebP and an image over a limit are refused; the error text says why (for diagnostics).
std::expected<RgbaImage, std::string> decode_image(std::string_view bytes, ImageFormat format,
                                                   const DecodeLimits& limits = {});

// The size of an image of `width` x `height` scaled to fit `box_width` x `box_height` with its
// aspect ratio kept: each side times min(box_w / w, box_h / h), rounded half away from zero, at least 1.
// Smaller images are enlarged to the box.
std::pair<std::uint32_t, std::uint32_t> fit_size(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t box_width, std::uint32_t box_height);

// Resamples to exactly `width` x `height` by area averaging: every output pixel is the mean of the
// source area it covers (fractional pixels weighted by their share), colours weighted by alpha.
RgbaImage resize_area_average(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

// The image as a lossless WebP file in memory.
std::expected<std::string, std::string> encode_webp_lossless(const RgbaImage& image);

}  // namespace pellix::media
