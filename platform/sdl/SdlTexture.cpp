// Texture holders and image decoding through SDL_image.
#include "platform/sdl/SdlTexture.h"

#include <SDL_image.h>

#include <cstring>

namespace kf {

SdlTextureHolder::~SdlTextureHolder() {
    if (texture && rendererAlive && *rendererAlive) SDL_DestroyTexture(texture);
}

TexturePtr DecodeImage(std::span<const uint8_t> bytes, std::string name, std::string* error) {
    auto fail = [&](const std::string& why) -> TexturePtr {
        if (error) *error = why;
        return nullptr;
    };
    if (bytes.empty()) return fail("no image data");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return fail(SDL_GetError());
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return fail(std::string("not a readable image: ") + IMG_GetError());
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return fail(SDL_GetError());
    auto t = std::make_shared<Texture>();
    t->width = rgba->w;
    t->height = rgba->h;
    t->name = std::move(name);
    t->rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(t->rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return t;
}

}  // namespace kf
