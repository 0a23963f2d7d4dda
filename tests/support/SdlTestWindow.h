// The window of the SDL tests: SDL's offscreen driver, a hidden window drawn by the software renderer.
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/sdl/SdlWindow.h"

namespace kf::test {

// Starts SDL's video on the offscreen driver (no display needed); false with SDL's error when it cannot.
inline bool StartOffscreenVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    IMG_Init(IMG_INIT_PNG);
    return true;
}

inline std::unique_ptr<SdlWindow> HiddenSoftwareWindow(int width, int height) {
    SdlWindowOptions o;
    o.width = width;
    o.height = height;
    o.software = true;
    o.hidden = true;
    return std::make_unique<SdlWindow>(o);
}

// The window's whole output as RGBA bytes (all zero, with `ok` false, when SDL cannot read it).
inline std::vector<Uint8> ReadPixels(SdlWindow& window, bool& ok) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(window.Renderer(), &w, &h);
    std::vector<Uint8> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    ok = SDL_RenderReadPixels(window.Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) == 0;
    return rgba;
}

// Pixels whose colour differs between two pictures of the same size (pictures of different sizes differ wholly).
inline size_t DifferingPixels(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

}  // namespace kf::test
