// PngImage.h in the browser: the packed assets' PNGs are decoded by the page while it loads, so a picture file
// reads back as pixels at once. (Downloads are decoded by the browser in WebHttp; there is no DecodePng here.)
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/PngImage.h"
#include "platform/web/WebGlue.h"

namespace kf {

TexturePtr LoadPng(const std::filesystem::path& file, int maxSide, std::string* error) {
    int w = 0, h = 0;
    uint8_t* pixels = kfweb_image_pixels(file.c_str(), &w, &h);
    if (!pixels) {
        if (error) *error = "cannot read " + file.string() + " (the page did not decode it)";
        return nullptr;
    }
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
        std::free(pixels);
        if (error) *error = file.string() + ": image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return nullptr;
    }
    auto t = std::make_shared<Texture>();
    t->width = w;
    t->height = h;
    t->name = file.string();
    t->rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::free(pixels);
    return t;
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
