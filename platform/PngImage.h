// PNG decoding into engine textures, with no window or renderer: downloads are decoded on the HTTP client's thread,
// and on the headless backend as on the real one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/Sprites.h"

namespace kf {

// Straight RGBA pixels of a PNG; nullptr and `error` when the bytes are not a readable PNG or a side is 0 or over
// `maxSide` (checked from the header, before any pixel memory is taken).
[[nodiscard]] TexturePtr DecodePng(std::span<const uint8_t> bytes, std::string name, int maxSide, std::string* error = nullptr);

// A PNG file, as DecodePng.
[[nodiscard]] TexturePtr LoadPng(const std::filesystem::path& file, int maxSide, std::string* error = nullptr);

// A copy of a rectangle of `source` (pixels, top-left origin), clipped to the source; nullptr when nothing is left.
[[nodiscard]] TexturePtr CropTexture(const Texture& source, int x, int y, int w, int h, std::string name);

}  // namespace kf
