// Textures of the SDL renderer, cached inside the engine's Texture and SpriteSheet, and PNG decoding for downloads.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Sprites.h"

namespace kf {

// One SDL texture, tied to the renderer that made it. When that renderer goes, the texture is no longer used (SDL
// freed it with the renderer), so a later renderer makes its own.
struct SdlTextureHolder final : Texture::Backend {
    SDL_Texture* texture = nullptr;   // null: loading failed (remembered so it is tried and logged once)
    int width = 0, height = 0;
    std::shared_ptr<bool> rendererAlive;
    ~SdlTextureHolder() override;
};

// Decodes PNG (or any format SDL_image reads) bytes into straight RGBA pixels; nullptr and `error` on bad data.
[[nodiscard]] TexturePtr DecodeImage(std::span<const uint8_t> bytes, std::string name, std::string* error = nullptr);

}  // namespace kf
