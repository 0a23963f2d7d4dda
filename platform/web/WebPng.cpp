// PngImage.h in the browser: the packed assets' PNGs are decoded by the page while it loads, so a picture file
// reads back as pixels at once. (Downloads are decoded by the browser in WebHttp; there is no DecodePng here.)
#include <cstdlib>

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

}  // namespace kf
