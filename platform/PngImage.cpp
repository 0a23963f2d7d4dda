// PNG decoding through libpng's simplified reader: any colour type and bit depth comes out as 8-bit straight RGBA.
#include "platform/PngImage.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kf {

TexturePtr DecodePng(std::span<const uint8_t> bytes, std::string name, int maxSide, std::string* error) {
    auto fail = [&](std::string why) -> TexturePtr {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (bytes.empty()) return fail("no image data");
    png_image image;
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
    image.format = PNG_FORMAT_RGBA;
    auto t = std::make_shared<Texture>();
    t->width = static_cast<int>(w);
    t->height = static_cast<int>(h);
    t->name = std::move(name);
    t->rgba.resize(PNG_IMAGE_SIZE(image));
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

TexturePtr CropTexture(const Texture& source, int x, int y, int w, int h, std::string name) {
    const int x0 = std::clamp(x, 0, source.width), y0 = std::clamp(y, 0, source.height);
    const int x1 = std::clamp(x + w, 0, source.width), y1 = std::clamp(y + h, 0, source.height);
    if (x1 <= x0 || y1 <= y0 || source.rgba.size() != static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4)
        return nullptr;
    auto t = std::make_shared<Texture>();
    t->width = x1 - x0;
    t->height = y1 - y0;
    t->name = std::move(name);
    t->rgba.resize(static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4);
    for (int row = 0; row < t->height; ++row)
        std::memcpy(t->rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(t->width) * 4,
                    source.rgba.data() + (static_cast<size_t>(y0 + row) * static_cast<size_t>(source.width) + static_cast<size_t>(x0)) * 4,
                    static_cast<size_t>(t->width) * 4);
    return t;
}

}  // namespace kf
