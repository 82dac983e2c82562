/*
 * Builds small test images in memory: one helper fills an RGBA gradient, and the PNG, JPEG and
 * WebP helpers each encode such an image into a byte string a test can write to disk. An encoder
 * failure is thrown as std::runtime_error, so a caller never receives unusable bytes. The
 * remaining helpers read back a WebP's size and supply a tiny GIF.
 */
#pragma once

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "media/image_codec.h"

namespace pellix::testing {

// A gradient with an opaque alpha, so every format stores it without loss of shape.
inline media::RgbaImage gradient_image(std::uint32_t width, std::uint32_t height) {
    // Widening to size_t before multiplying keeps the byte count from wrapping in 32 bits.
    media::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixels.data() + (std::size_t{y} * width + x) * 4;
            // Red runs from 0 at the left edge to 255 at the right: for width 100, x = 50 gives 50
            // * 255 / 99 = 128. The divisor is at least 1, so an image one pixel wide does not
            // divide by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1u));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1u));
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

inline std::string png_bytes(const media::RgbaImage& image) {
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = image.width;
    info.height = image.height;
    info.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing. A
    // row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&info, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png size");
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&info, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
        throw std::runtime_error("png write");
    // The second call sets size to the bytes really written, so any spare room is cut off.
    bytes.resize(size);
    return bytes;
}

inline std::string jpeg_bytes(const media::RgbaImage& image, bool progressive = false) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    const int rc = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
                               static_cast<int>(image.height), TJPF_RGBA, &out, &size, TJSAMP_420, 90, flags);
    // The bytes are copied out before TurboJPEG's buffer is freed, and the error is thrown only
    // after both the buffer and the handle are released, so a failed compression leaks neither.
    std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("jpeg write");
    return bytes;
}

inline std::string webp_bytes(const media::RgbaImage& image) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
                               static_cast<int>(image.height), static_cast<int>(image.width * 4), &out);
    std::string bytes(reinterpret_cast<char*>(out), size);
    WebPFree(out);
    if (size == 0) throw std::runtime_error("webp write");
    return bytes;
}

// The width and height a WebP file declares, or (0, 0) when it is not one.
inline std::pair<int, int> webp_size(const std::string& bytes) {
    int width = 0, height = 0;
    // WebPGetInfo reads the header without decoding pixels, so a size from here does not prove
    // that the picture itself decodes.
    if (!WebPGetInfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &width, &height))
        return {0, 0};
    return {width, height};
}

// A minimal GIF87a of one pixel.
inline std::string gif_bytes() {
    static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x01, 0x00, 0x01,
                                         0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                         0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                         0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // The length is passed explicitly because the array contains zero bytes, where a plain
    // C-string conversion would stop.
    return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

}  // namespace pellix::testing
