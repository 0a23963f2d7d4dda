// The sheet decoder's averaging down, against a box average worked out here in doubles: each output pixel the mean
// of the file pixels it covers (in part at its edges), colour weighted by alpha, on odd sizes and uneven alphas.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/sdl/SdlTexture.h"
#include "support/SdlTestWindow.h"

namespace kf {
namespace {

TEST(SheetShrink, EachOutputPixelIsTheAlphaWeightedMeanOfWhatItCovers) {
    ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
    const auto file = std::filesystem::temp_directory_path() / ("kf-shrink-" + std::to_string(getpid()) + ".png");
    constexpr int kW = 37, kH = 23;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    auto at = [&](int x, int y) { return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4; };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Uint8* p = at(x, y);
            p[0] = static_cast<Uint8>(x * 7 + y * 3);
            p[1] = static_cast<Uint8>(255 - x * 5);
            p[2] = static_cast<Uint8>(y * 11);
            // Clear, opaque and in between, so that a clear pixel's colour must not show.
            p[3] = (x + y) % 5 == 0 ? 0 : static_cast<Uint8>(std::min(255, 60 + ((x * 13 + y * 29) % 200)));
        }
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0);

    for (float scale : {0.3f, 0.5f, 0.77f}) {
        SCOPED_TRACE(scale);
        DecodedSheet d = DecodeSheetFile(file.string(), scale);
        ASSERT_NE(d.surface, nullptr) << d.error;
        const int w = d.surface->w, h = d.surface->h;
        ASSERT_EQ(w, std::lround(kW * scale));
        ASSERT_EQ(h, std::lround(kH * scale));
        const double kx = static_cast<double>(kW) / w, ky = static_cast<double>(kH) / h;
        for (int oy = 0; oy < h; ++oy)
            for (int ox = 0; ox < w; ++ox) {
                double sum[3] = {0, 0, 0}, cover = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const double wx = std::max(0.0, std::min(x + 1.0, (ox + 1) * kx) - std::max<double>(x, ox * kx));
                        const double wy = std::max(0.0, std::min(y + 1.0, (oy + 1) * ky) - std::max<double>(y, oy * ky));
                        const Uint8* p = at(x, y);
                        const double a = wx * wy * p[3] / 255.0;
                        for (int c = 0; c < 3; ++c) sum[c] += a * p[c];
                        cover += a;
                    }
                const Uint8* got = static_cast<const Uint8*>(d.surface->pixels) + oy * d.surface->pitch + ox * 4;
                EXPECT_NEAR(got[3], cover * 255.0 / (kx * ky), 1.0) << "alpha at " << ox << "," << oy;
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], sum[c] / cover, 1.0) << "channel " << c << " at " << ox << "," << oy;
            }
    }
    SDL_FreeSurface(s);
    std::filesystem::remove(file);
    IMG_Quit();
    SDL_Quit();
}

}  // namespace
}  // namespace kf
