// Cropping an engine texture: plain pixel copies, shared by the desktop's and the browser's picture code.
#include <algorithm>
#include <cstring>

#include "platform/PngImage.h"

namespace kf {

// Clips the asked rectangle to the source and copies what is left, row by row, into a new texture,
// or returns null when nothing is left.
TexturePtr CropTexture(const Texture& source, int x, int y, int w, int h, std::string name) {
    // Both edges are clamped, so the result can be smaller than asked: x -10 and w 30 on a wide
    // source give columns 0 to 20.
    const int x0 = std::clamp(x, 0, source.width), y0 = std::clamp(y, 0, source.height);
    const int x1 = std::clamp(x + w, 0, source.width), y1 = std::clamp(y + h, 0, source.height);
    // The size test keeps the row copies from reading past a pixel buffer that does not match its
    // width and height.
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
