// PNG decoding through libpng's simplified reader: any colour type and bit depth comes out as 8-bit straight RGBA.
#include "platform/PngImage.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kf {

// Turns PNG bytes into a Texture in two stages: the header read gives the size, then the pixel
// read fills a buffer sized from it. LoadPng takes a whole file into memory and passes it on with
// its path as the texture's name. Failures return nullptr, with the reason in `error` if the
// caller gave one.
TexturePtr DecodePng(std::span<const uint8_t> bytes, std::string name, int maxSide, std::string* error) {
    auto fail = [&](std::string why) -> TexturePtr {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (bytes.empty()) return fail("no image data");
    png_image image;
    // libpng needs the struct zeroed and its version set before the first read call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string why = std::string("not a readable PNG (") + image.message + ")";
        png_image_free(&image);
        return fail(std::move(why));
    }
    const auto w = static_cast<long long>(image.width), h = static_cast<long long>(image.height);
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
        png_image_free(&image);
        return fail("image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels; at most " +
                    std::to_string(maxSide) + " a side is shown");
    }
    // Must be set before PNG_IMAGE_SIZE, which works from it: at four bytes a pixel, a 2 x 3 image
    // takes 24.
    image.format = PNG_FORMAT_RGBA;
    auto t = std::make_shared<Texture>();
    t->width = static_cast<int>(w);
    t->height = static_cast<int>(h);
    t->name = std::move(name);
    t->rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, matching the buffer's size.
    if (!png_image_finish_read(&image, nullptr, t->rgba.data(), 0, nullptr)) {
        std::string why = std::string("not a readable PNG (") + image.message + ")";
        png_image_free(&image);
        return fail(std::move(why));
    }
    png_image_free(&image);
    return t;
}

TexturePtr LoadPng(const std::filesystem::path& file, int maxSide, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return nullptr;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodePng(bytes, file.string(), maxSide, error);
}

}  // namespace kf
