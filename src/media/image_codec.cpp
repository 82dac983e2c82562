/*
 * Turns PNG, JPEG or WebP bytes held in memory into straight-alpha RGBA pixels, resamples such
 * pixels, and packs them as lossless WebP. decode_image picks a decoder by the format it is given;
 * the decoders read the header first, pass its dimensions through check_size, and allocate the
 * pixel buffer only after that, so a huge declared size costs nothing. Decoder errors come back as
 * text in the unexpected value. Resizing works from two lists of spans, one per axis, that say
 * which source pixels an output pixel covers; fit_size can supply the target dimensions. Nothing
 * is kept between calls.
 */
#include "media/image_codec.h"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace pellix::media {
namespace {

using Decoded = std::expected<RgbaImage, std::string>;

// Refuses a size over the dimension limits, or whose estimated decoder memory exceeds the bound.
std::expected<void, std::string> check_size(std::uint64_t width, std::uint64_t height,
                                            std::uint64_t bytes_per_pixel, const DecodeLimits& limits) {
    // A zero side is refused here, so later steps such as the divisions in fit_size can rely on
    // non-zero sides in a decoded image.
    if (width == 0 || height == 0) return std::unexpected("image has no pixels");
    if (width > limits.max_width || height > limits.max_height)
        return std::unexpected(
            fmt::format("image of {}x{} exceeds {}x{}", width, height, limits.max_width, limits.max_height));
    // The dimension check comes first so that this product stays small: at the default limits the
    // largest case is 16384 * 16384 * 12 = 3,221,225,472, far inside 64 bits. A need equal to the
    // limit still passes, for example 8192 x 8192 at 4 bytes, which is exactly 256 MiB.
    const std::uint64_t needed = width * height * bytes_per_pixel;
    if (needed > limits.max_memory)
        return std::unexpected(
            fmt::format("decoding needs {} bytes, more than {}", needed, limits.max_memory));
    return {};
}

// Uses libpng's two-step simplified API: the begin call parses the header and fills in the
// dimensions, the finish call decodes the pixels. An exit between the two has to free the read
// state by hand, because the finish call is what otherwise releases it.
Decoded decode_png(std::string_view bytes, const DecodeLimits& limits) {
    png_image image;
    // libpng requires the structure to be zeroed and the version set before the first call; it
    // treats the cleared fields as "no read in progress".
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected("png: " + message);
    }
    // The pixels plus a few rows of the decoder's own buffers.
    if (auto fits = check_size(image.width, image.height, 4, limits); !fits) {
        png_image_free(&image);
        return std::unexpected(fits.error());
    }
    // Adds 16 bytes per column for the row buffers. An 8192 x 8192 image passes check_size exactly
    // at 256 MiB, but the extra 131,072 bytes take it over the limit here.
    if (std::uint64_t{image.width} * image.height * 4 + std::uint64_t{image.width} * 16 > limits.max_memory) {
        png_image_free(&image);
        return std::unexpected("png: decoder buffers exceed the memory limit");
    }
    // Must be set before PNG_IMAGE_SIZE is evaluated, since the size follows from the format. It
    // also makes libpng convert palette, grey and 16-bit files to four 8-bit channels.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out{image.width, image.height, {}};
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // The null background leaves the alpha channel in place, and a row stride of 0 means tightly
    // packed rows, as RgbaImage expects.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected("png: " + message);
    }
    // Damage after the image data (a bad CRC in a trailing chunk) is reported as a warning only.
    if ((image.warning_or_error & PNG_IMAGE_ERROR) != 0)
        return std::unexpected(std::string("png: ") + image.message);
    return out;
}

// Both flags stay false when the scan ends without a frame header.
struct JpegFrame {
    bool found = false;
    bool progressive = false;
};

// Finds the frame header, to tell a progressive file (whose decoder holds every coefficient of the
// whole image) from a sequential one (a few rows at a time).
JpegFrame scan_jpeg_frame(std::string_view bytes) {
    // Walks the marker segments by their lengths without decoding anything. The loop needs four
    // bytes ahead: two for a marker and two for its length.
    std::size_t at = 2;  // after SOI
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return {};
        // A marker may be preceded by any number of 0xFF fill bytes, so the whole run is skipped
        // and the first other byte is the marker code.
        while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF)
            ++at;
        if (at >= bytes.size()) return {};
        const unsigned marker = static_cast<unsigned char>(bytes[at++]);
        // These markers stand alone, with no length field after them; reading one would take
        // unrelated bytes as a length and lose the segment boundaries.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        // Start of scan or end of image: a frame header has to come before either, and the
        // compressed data after a scan header cannot be walked by lengths.
        if (marker == 0xDA || marker == 0xD9) return {};
        // The range C0 to CF holds the frame headers, except C4 (Huffman tables), C8 (reserved)
        // and CC (arithmetic conditioning). Of the rest, C2, C6, CA and CE are the progressive
        // kinds.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {true, marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE};
        if (at + 2 > bytes.size()) return {};
        // The length is big-endian and counts its own two bytes but not the marker: 00 10 means
        // 16, so the step below passes the length field and 14 bytes of payload.
        const std::size_t length = (std::size_t{static_cast<unsigned char>(bytes[at])} << 8) |
                                   static_cast<unsigned char>(bytes[at + 1]);
        // A length below 2 cannot even cover its own field, so the segment is malformed and the
        // walk stops.
        if (length < 2) return {};
        at += length;
    }
    return {};
}

Decoded decode_jpeg(std::string_view bytes, const DecodeLimits& limits) {
    // Owns the TurboJPEG handle, so each return below destroys it. The error text is copied into a
    // string before that happens.
    const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    if (!handle) return std::unexpected("jpeg: cannot start the decoder");
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return std::unexpected(std::string("jpeg: ") + tjGetErrorStr2(handle.get()));
    const JpegFrame frame = scan_jpeg_frame(bytes);
    // Up to four components of 16-bit coefficients per pixel for a progressive file.
    const std::uint64_t per_pixel = frame.progressive ? 4 + 8 : 4;
    if (auto fits = check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                               per_pixel, limits);
        !fits)
        return std::unexpected(fits.error());
    RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    // Rows are packed without padding, which matches the pitch of 0 in the call below. JPEG has no
    // alpha, and TJPF_RGBA makes the decoder fill that byte with 255.
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // A premature end of the data or a corrupt segment is a warning for libjpeg; it still fails here.
    if (tjDecompress2(handle.get(), data, size, out.pixels.data(), width, 0, height, TJPF_RGBA,
                      TJFLAG_ACCURATEDCT) != 0)
        return std::unexpected(std::string("jpeg: ") + tjGetErrorStr2(handle.get()));
    return out;
}

Decoded decode_webp(std::string_view bytes, const DecodeLimits& limits) {
    auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK)
        return std::unexpected("webp: bad header");
    // The one-shot decoding call below handles single still images, so an animation is turned away
    // with its own message instead of a misleading "damaged" one.
    if (features.has_animation) return std::unexpected("webp: animated images are not supported");
    // A lossless stream is decoded into a whole-image buffer of its own before it is converted.
    const std::uint64_t per_pixel = features.format == 2 ? 8 : 4;
    if (auto fits = check_size(static_cast<std::uint64_t>(features.width),
                               static_cast<std::uint64_t>(features.height), per_pixel, limits);
        !fits)
        return std::unexpected(fits.error());
    RgbaImage out{
        static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height), {}};
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    if (WebPDecodeRGBAInto(data, bytes.size(), out.pixels.data(), out.pixels.size(),
                           static_cast<int>(out.width * 4)) == nullptr)
        return std::unexpected("webp: damaged or truncated image data");
    return out;
}

// The source pixels that one output pixel covers along one axis, with their shares. Positions are
// counted in units of 1 / (source * target) pixel, so the shares are exact integers and two output
// pixels that cover their sources alike compare equal.
struct Span {
    // weights[k] belongs to source pixel first + k; the covered pixels are contiguous.
    std::uint32_t first = 0;
    std::vector<double> weights;
    double total = 0;
};

// Scaling both axes by source * target keeps the borders whole. From 3 pixels to 2, output 0
// covers units 0 to 3 and gets weights 2 and 1 on pixels 0 and 1; output 1 covers 3 to 6 and gets
// 1 and 2 on pixels 1 and 2. The total is 3 both times, the source length.
std::vector<Span> area_spans(std::uint32_t source, std::uint32_t target) {
    std::vector<Span> spans(target);
    for (std::uint32_t o = 0; o < target; ++o) {
        const std::uint64_t start = std::uint64_t{o} * source;
        const std::uint64_t end = std::uint64_t{o + 1} * source;
        Span& span = spans[o];
        span.first = static_cast<std::uint32_t>(start / target);
        for (std::uint64_t i = span.first; i < source && i * target < end; ++i) {
            // The overlap of two intervals: the output pixel [start, end) and source pixel i,
            // which spans [i * target, (i + 1) * target).
            const std::uint64_t weight = std::min(end, (i + 1) * target) - std::max(start, i * target);
            span.weights.push_back(static_cast<double>(weight));
            span.total += static_cast<double>(weight);
        }
    }
    return spans;
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::string_view bytes) {
    static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    if (bytes.starts_with(kPng)) return ImageFormat::png;
    if (bytes.size() >= 3 && bytes.starts_with("\xFF\xD8\xFF")) return ImageFormat::jpeg;
    // The four bytes between the two tags hold the RIFF size and are not compared. The length test
    // must come first, because substr throws when its start lies past the end.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
        return ImageFormat::webp;
    return std::nullopt;
}

std::expected<RgbaImage, std::string> decode_image(std::string_view bytes, ImageFormat format,
                                                   const DecodeLimits& limits) {
    switch (format) {
        case ImageFormat::png:
            return decode_png(bytes, limits);
        case ImageFormat::jpeg:
            return decode_jpeg(bytes, limits);
        case ImageFormat::webp:
            return decode_webp(bytes, limits);
    }
    // Reached only with a value outside the enumeration, as the switch returns for each named
    // format.
    return std::unexpected("unknown image format");
}

std::pair<std::uint32_t, std::uint32_t> fit_size(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t box_width, std::uint32_t box_height) {
    // The smaller ratio makes both sides fit. 3000 x 2000 in a 3840 box gives 1.28 and so 3840 x
    // 2560. The sides must be non-zero.
    const double ratio =
        std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
    auto side = [ratio](std::uint32_t length) {
        const long long scaled = std::llround(length * ratio);
        // A very thin image would otherwise lose a side: 10000 x 1 in a 320 box scales the height
        // to 0.032, which rounds to 0 and is raised to 1.
        return static_cast<std::uint32_t>(std::max<long long>(scaled, 1));
    };
    return {side(width), side(height)};
}

// Works in two passes: source rows are first resampled across to the output width, then blended
// down the columns. Premultiplied doubles are kept in between, and rounding to bytes happens once
// at the end.
RgbaImage resize_area_average(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    const std::vector<Span> columns = area_spans(image.width, width);
    const std::vector<Span> rows = area_spans(image.height, height);

    // One source row resampled across, premultiplied by alpha; the last two are kept, since
    // neighbouring output rows share their edge rows.
    struct CachedRow {
        // -1 matches no row number, so an unused slot is never taken for a hit.
        std::int64_t source = -1;
        std::vector<double> values;
    };
    std::array<CachedRow, 2> cache;
    std::size_t next_slot = 0;
    // The returned reference points into the cache and holds good until its slot is refilled; the
    // loop below uses it up before asking for the next row. Shrinking 3 rows to 2 reads rows 0 and
    // 1, then 1 and 2, and row 1 is found in the cache the second time.
    auto across = [&](std::uint32_t source_row) -> const std::vector<double>& {
        for (const CachedRow& row : cache)
            if (row.source == source_row) return row.values;
        CachedRow& row = cache[next_slot];
        next_slot = (next_slot + 1) % cache.size();
        row.source = source_row;
        row.values.assign(std::size_t{width} * 4, 0.0);
        const std::uint8_t* line = image.pixels.data() + std::size_t{source_row} * image.width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Span& span = columns[x];
            std::array<double, 4> sum{};
            for (std::size_t k = 0; k < span.weights.size(); ++k) {
                const std::uint8_t* pixel = line + (std::size_t{span.first} + k) * 4;
                // Colours are scaled by alpha as 0 to 1 while the alpha sum stays in 0 to 255, so
                // the hidden colour of a transparent pixel does not bleed into its neighbours.
                const double alpha = pixel[3] / 255.0;
                const double w = span.weights[k];
                sum[0] += w * pixel[0] * alpha;
                sum[1] += w * pixel[1] * alpha;
                sum[2] += w * pixel[2] * alpha;
                sum[3] += w * pixel[3];
            }
            for (int c = 0; c < 4; ++c)
                row.values[std::size_t{x} * 4 + c] = sum[c] / span.total;
        }
        return row.values;
    };

    RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    std::vector<double> sum(std::size_t{width} * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Span& span = rows[y];
        std::uint8_t* line = out.pixels.data() + std::size_t{y} * width * 4;
        // When enlarging, neighbouring output rows often cover the same source rows in the same
        // shares; such a row is a copy of the one above.
        if (y > 0 && rows[y - 1].first == span.first && rows[y - 1].weights == span.weights) {
            // The row above is already finished output, and y > 0 guarantees that it exists.
            std::memcpy(line, line - std::size_t{width} * 4, std::size_t{width} * 4);
            continue;
        }
        std::fill(sum.begin(), sum.end(), 0.0);
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::vector<double>& values = across(span.first + static_cast<std::uint32_t>(k));
            const double w = span.weights[k];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += w * values[i];
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const double alpha = sum[std::size_t{x} * 4 + 3] / span.total;
            // Undoes the premultiplication. Averaging an opaque red of 200 with a fully
            // transparent pixel gives colour 100 and alpha 127.5; the factor 2 restores 200, and
            // alpha is stored as 128. With zero alpha the factor is 0, which gives transparent
            // black instead of a division by zero.
            const double straight = alpha > 0 ? 255.0 / alpha : 0.0;
            for (int c = 0; c < 3; ++c) {
                const double value = sum[std::size_t{x} * 4 + c] / span.total * straight;
                line[std::size_t{x} * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
            line[std::size_t{x} * 4 + 3] =
                static_cast<std::uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
        }
    }
    return out;
}

std::expected<std::string, std::string> encode_webp_lossless(const RgbaImage& image) {
    WebPConfig config;
    // Level 1 is near the fast end of libwebp's 0 to 9 scale: less effort for a somewhat larger
    // file, with no effect on the pixels.
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 1))
        return std::unexpected("webp: cannot set up the encoder");
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return std::unexpected("webp: cannot set up the picture");
    // Lossless encoding works from ARGB samples; without this flag the import would convert to YUV
    // and lose precision.
    picture.use_argb = 1;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    std::string bytes;
    std::string failure;
    if (!WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width * 4))) {
        failure = "webp: cannot import the pixels";
    } else if (!WebPEncode(&config, &picture)) {
        failure = fmt::format("webp: encoding failed with error {}", static_cast<int>(picture.error_code));
    } else {
        // Copies the file out of the writer's memory, which is released just below.
        bytes.assign(reinterpret_cast<const char*>(writer.mem), writer.size);
    }
    // Both releases run on success and failure alike, which is why the steps above record a
    // failure instead of returning. Freeing the picture does not free the writer's buffer.
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    if (!failure.empty()) return std::unexpected(failure);
    return bytes;
}

}  // namespace pellix::media
