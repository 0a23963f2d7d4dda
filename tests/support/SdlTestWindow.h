// The window of the SDL tests: SDL's offscreen driver, a hidden window drawn by the software renderer.
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <memory>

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

}  // namespace kf::test
