// The renderer's own drawing of plain-colour rectangles and turned textured quads (platform/sdl/SdlRaster) against
// SDL's software renderer drawing the same geometry into the same pixels: byte for byte, over a table of quads that
// are turned both ways, scaled up and down, tinted, faded, cut by a clip rectangle and by the surface's edges, on
// surfaces with and without an alpha channel, over a background of noise (whose fourth byte is not zero either).
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/SdlRaster.h"

namespace kf {
namespace {

// The quad tables below are placed for this size: a 60 x 40 picture centred at (150, 115) hangs
// over the right and bottom edges. A smaller or larger surface would move those edge cases.
constexpr int kW = 160, kH = 120;

// Steps a linear congruential generator held in the caller's seed. The arithmetic is unsigned, so
// it wraps at 32 bits, and the same seed gives the same pixels on every run.
Uint32 Noise(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

// The format must have four bytes a pixel, as whole 32-bit words are written whatever channels
// they hold. The seed is taken by value, so two calls with equal arguments give equal surfaces.
// The caller frees the result.
SDL_Surface* NoiseSurface(Uint32 format, int w, int h, uint32_t seed) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = Noise(seed);
    return s;
}

// A texture's pixels: noise, with runs of fully clear and fully opaque texels among the see-through ones.
SDL_Surface* Texture(Uint32 format, int w, int h) {
    SDL_Surface* s = NoiseSurface(format, w, h, 7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto& p = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x];
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
            // The order of these two lines decides texels that meet both conditions: (1, 4) has
            // sum 5 and 3 + 4 = 7, so it is cleared first and ends opaque, while (5, 0) stays
            // clear.
            if ((x + y) % 5 == 0) a = 0;
            if ((x * 3 + y) % 7 == 0) a = 255;
            // A clear texel keeps its noisy colour, so a drawing that let the colour of clear
            // texels through would differ from SDL's.
            p = SDL_MapRGBA(s->format, r, g, b, a);
        }
    return s;
}

struct Quad {
    const char* name;
    // Four x, y pairs in order round the quad. Corner 0 takes (u0, v0), corner 1 (u1, v0), corner
    // 2 (u1, v1) and corner 3 (u0, v1); the triangles in both drawings rely on this order.
    float xy[8];
    float u0, v0, u1, v1;
    SDL_Color color;
    SDL_Rect clip;   // w == 0: none
};

// Corners of a w x h picture centred at (cx, cy), turned by `degrees`.
Quad Turned(const char* name, float cx, float cy, float w, float h, float degrees, SDL_Color c, SDL_Rect clip = {0, 0, 0, 0},
            float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const float rad = degrees * 3.14159265f / 180.f, cs = std::cos(rad), sn = std::sin(rad);
    Quad q{name, {}, u0, v0, u1, v1, c, clip};
    // Offsets from the centre, starting at the top left for positive sizes. A negative width swaps
    // left and right, which reverses the direction the corners run in and gives the mirrored case.
    const float px[4] = {-w / 2, w / 2, w / 2, -w / 2}, py[4] = {-h / 2, -h / 2, h / 2, h / 2};
    for (int k = 0; k < 4; ++k) {
        // With y growing downwards, a positive angle turns clockwise on screen. A 50 x 30 picture
        // at (80, 60) turned by 90 degrees has its first offset (-25, -15) become (15, -25), so
        // that corner lands at (95, 35).
        q.xy[2 * k] = cx + px[k] * cs - py[k] * sn;
        q.xy[2 * k + 1] = cy + px[k] * sn + py[k] * cs;
    }
    return q;
}

// The raster functions are always handed a clip, so a quad without one gets the whole surface,
// which is the area SDL draws to when no clip is set.
SDL_Rect SurfaceClip(const Quad& q) { return q.clip.w > 0 ? q.clip : SDL_Rect{0, 0, kW, kH}; }

// SDL's software renderer draws the quad (two triangles, as the game submits them) into `target`.
void DrawWithSdl(SDL_Surface* target, SDL_Surface* texels, const Quad& q) {
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    // A fatal assertion leaves only the function it stands in, and needs that function to return
    // void.
    ASSERT_NE(r, nullptr) << SDL_GetError();
    // Null texels mean a plain-colour quad: SDL then gets geometry without a texture and fills it
    // with the vertex colour alone.
    SDL_Texture* t = texels ? SDL_CreateTextureFromSurface(r, texels) : nullptr;
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    if (q.clip.w > 0) SDL_RenderSetClipRect(r, &q.clip);
    const float us[4] = {q.u0, q.u1, q.u1, q.u0}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
    SDL_Vertex v[4];
    for (int k = 0; k < 4; ++k) v[k] = {{q.xy[2 * k], q.xy[2 * k + 1]}, q.color, {us[k], vs[k]}};
    // Both triangles share the diagonal from corner 0 to corner 2. The textured test must split
    // its quads the same way, or pixels along the diagonal could be computed from another
    // triangle.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    // This mode governs geometry without a texture; with one, SDL uses the blend mode set on the
    // texture above.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    EXPECT_EQ(SDL_RenderGeometry(r, t, v, 4, order, 6), 0) << SDL_GetError();
    // SDL may queue draw commands, so they are carried out here, before the texture goes and the
    // caller reads the target's pixels.
    SDL_RenderFlush(r);
    if (t) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
}

// The first pixel where two surfaces differ, as text; empty when they are the same bytes.
std::string FirstDifference(const SDL_Surface* a, const SDL_Surface* b) {
    // Both surfaces must have the same size and 32-bit pixels. Each is walked by its own pitch,
    // and the scan goes row by row, so the topmost difference is reported, and the leftmost within
    // that row.
    for (int y = 0; y < a->h; ++y) {
        const auto* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
        const auto* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x)
            if (ra[x] != rb[x]) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): SDL %08x, here %08x", x, y, ra[x], rb[x]);
                return text;
            }
    }
    return "";
}

// Converting to the format it already has yields a separate surface with its own pixels, which the
// caller frees.
SDL_Surface* Copy(SDL_Surface* s) { return SDL_ConvertSurfaceFormat(s, s->format->format, 0); }

// Counts rows that differ, not pixels: each memcmp adds at most one. Bytes between the end of a
// row and the pitch are left out.
size_t Changed(const SDL_Surface* before, const SDL_Surface* after) {
    size_t n = 0;
    for (int y = 0; y < before->h; ++y)
        n += std::memcmp(static_cast<const Uint8*>(before->pixels) + y * before->pitch, static_cast<const Uint8*>(after->pixels) + y * after->pitch,
                         static_cast<size_t>(before->w) * 4) != 0;
    return n;
}

struct Raster : ::testing::TestWithParam<Uint32> {};   // the target surface's format

// As a vertex colour this multiplies each channel by one, so the texels are drawn with their own
// colour and alpha.
const SDL_Color kWhite{255, 255, 255, 255};

TEST_P(Raster, TurnedTexturedQuadsAreTheBytesSdlDraws) {
    const Quad quads[] = {
        Turned("turned a little", 80, 60, 50, 30, 7, kWhite),
        Turned("turned the other way", 80, 60, 50, 30, -33, kWhite),
        Turned("at 45 degrees, scaled up", 70, 55, 90, 90, 45, kWhite),
        Turned("scaled down", 40, 40, 9, 13, 71, kWhite),
        Turned("tinted", 90, 70, 40, 60, 120, {255, 211, 77, 255}),
        Turned("faded", 60, 50, 44, 44, 200, {255, 255, 255, 140}),
        Turned("tinted and faded", 60, 50, 44, 70, 300, {40, 180, 255, 17}),
        Turned("a part of the texture", 80, 60, 60, 40, 15, kWhite, {0, 0, 0, 0}, 0.25f, 0.5f, 0.75f, 0.875f),
        Turned("over the left and top edges", 5, 4, 60, 40, 25, kWhite),
        Turned("over the right and bottom edges", 150, 115, 60, 40, -25, {255, 255, 255, 200}),
        Turned("cut by a clip rectangle", 80, 60, 80, 80, 30, kWhite, {50, 35, 41, 37}),
        Turned("wholly outside the clip", 20, 20, 20, 20, 30, kWhite, {100, 80, 20, 20}),
        Turned("a sliver", 80, 60, 120, 1.5f, 10, kWhite),
        Turned("mirrored (corners the other way round)", 80, 60, -50, 30, 12, kWhite),
        {"corners off the pixel grid", {10.7f, 20.2f, 70.9f, 14.1f, 77.3f, 60.8f, 17.5f, 66.6f}, 0, 0, 1, 1, kWhite, {0, 0, 0, 0}},
        {"a kite", {80, 10, 120, 50, 80, 110, 40, 50}, 0, 0, 1, 1, {200, 255, 255, 230}, {0, 0, 0, 0}},
    };
    for (const SDL_Point tex : {SDL_Point{16, 16}, SDL_Point{37, 23}, SDL_Point{256, 128}})
        for (Uint32 texFormat : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888})
            for (const Quad& q : quads) {
                SCOPED_TRACE(std::string(q.name) + ", texture " + std::to_string(tex.x) + "x" + std::to_string(tex.y) + " " +
                             SDL_GetPixelFormatName(texFormat));
                ASSERT_FALSE(raster::DrawnAsRectangle(q.xy)) << "SDL draws this one as a rectangle";
                SDL_Surface* texels = Texture(texFormat, tex.x, tex.y);
                // One noise background serves three surfaces: SDL draws on the first, the raster
                // code on the second, and the third stays untouched to show whether anything was
                // drawn.
                SDL_Surface* sdl = NoiseSurface(GetParam(), kW, kH, 99);
                SDL_Surface* here = Copy(sdl);
                SDL_Surface* before = Copy(sdl);
                DrawWithSdl(sdl, texels, q);
                raster::Pixels dst, src;
                ASSERT_TRUE(raster::PixelsOf(here, dst));
                ASSERT_TRUE(raster::PixelsOf(texels, src));
                // Corners 0, 1, 2 and then 0, 2, 3, matching the index order given to SDL. The
                // texture coordinates below follow the same corners, and the second triangle
                // blends over whatever the first left.
                const float first[6] = {q.xy[0], q.xy[1], q.xy[2], q.xy[3], q.xy[4], q.xy[5]};
                const float second[6] = {q.xy[0], q.xy[1], q.xy[4], q.xy[5], q.xy[6], q.xy[7]};
                const float uvFirst[6] = {q.u0, q.v0, q.u1, q.v0, q.u1, q.v1}, uvSecond[6] = {q.u0, q.v0, q.u1, q.v1, q.u0, q.v1};
                raster::TexturedTriangle(dst, SurfaceClip(q), src, first, uvFirst, q.color);
                raster::TexturedTriangle(dst, SurfaceClip(q), src, second, uvSecond, q.color);
                EXPECT_EQ(FirstDifference(sdl, here), "");
                // Two untouched surfaces would also compare equal, so a change is required, except
                // here: a 20 x 20 square at (20, 20) turned by 30 degrees reaches about 33.7 on
                // each axis, well short of the clip at (100, 80).
                if (std::string(q.name) != "wholly outside the clip") {
                    EXPECT_GT(Changed(before, here), 0u) << "nothing was drawn";
                }
                for (SDL_Surface* s : {texels, sdl, here, before}) SDL_FreeSurface(s);
            }
}

TEST_P(Raster, PlainColourRectanglesAreTheBytesSdlFills) {
    auto rect = [](const char* name, float x, float y, float w, float h, SDL_Color c, SDL_Rect clip = {0, 0, 0, 0}) {
        // Corners run from the top left through the top right, the same order Turned uses. Texture
        // coordinates are placeholders, as these quads are drawn without a texture.
        return Quad{name, {x, y, x + w, y, x + w, y + h, x, y + h}, 0, 0, 1, 1, c, clip};
    };
    const Quad quads[] = {
        rect("opaque, the whole surface", 0, 0, kW, kH, {20, 12, 46, 255}),
        rect("the dim of a panel behind", 0, 0, kW, kH, {0, 0, 0, 153}),
        rect("almost clear", 10, 10, 50, 40, {255, 255, 255, 1}),
        rect("clear", 10, 10, 50, 40, {255, 0, 0, 0}),
        rect("almost opaque", 10, 10, 50, 40, {13, 10, 38, 254}),
        rect("corners off the pixel grid", 10.6f, 20.3f, 33.8f, 17.9f, {90, 200, 30, 99}),
        rect("narrower than a pixel", 30.5f, 5.2f, 0.4f, 50.f, {255, 255, 0, 128}),
        rect("over the edges", -20.5f, -10.f, 200.f, 40.f, {0, 128, 255, 77}),
        rect("cut by a clip rectangle", 0, 0, kW, kH, {255, 128, 0, 200}, {13, 17, 61, 29}),
        rect("odd widths for the four-pixel steps", 3, 3, 7, 5, {1, 2, 3, 250}),
    };
    for (const Quad& q : quads) {
        SCOPED_TRACE(q.name);
        SDL_FRect r{0, 0, 0, 0};
        // Besides confirming the shape, this call fills in the float rectangle that the fill below
        // starts from.
        ASSERT_TRUE(raster::DrawnAsRectangle(q.xy, &r));
        SDL_Surface* sdl = NoiseSurface(GetParam(), kW, kH, 5);
        SDL_Surface* here = Copy(sdl);
        DrawWithSdl(sdl, nullptr, q);
        raster::Pixels dst;
        ASSERT_TRUE(raster::PixelsOf(here, dst));
        raster::FillRect(dst, SurfaceClip(q), raster::FilledPixels(r), q.color);
        EXPECT_EQ(FirstDifference(sdl, here), "");
        SDL_FreeSurface(sdl);
        SDL_FreeSurface(here);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Raster, ::testing::Values(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores; the part
                             // after the last underscore is enough, so SDL_PIXELFORMAT_ARGB8888
                             // becomes ARGB8888.
                             std::string name = SDL_GetPixelFormatName(info.param);
                             return name.substr(name.rfind('_') + 1);
                         });

// Bands: every row once, whether the work stays on the caller or is split over the cores, and all of it done when
// the call returns; again and again, as frame after frame asks.
TEST(RasterBands, EveryRowIsDoneOnceBeforeTheCallReturns) {
    // The pixel count is set apart from the row count, so a few rows can claim a huge amount of
    // work: 3 rows with 1 << 26 = 67,108,864 pixels. No pixels are touched; the callback only
    // counts rows.
    const struct {
        int rows;
        long pixels;
    } cases[] = {{1, 1}, {7, 100}, {3, 1L << 26}, {3840, 2160L * 3840}, {1920, 1080L * 1920}, {10, 1L << 25}};
    for (const auto& c : cases)
        for (int round = 0; round < 20; ++round) {
            // Bands may run on several threads, so the counters are atomic. They are made afresh
            // each round and start at zero.
            std::vector<std::atomic<int>> seen(static_cast<size_t>(c.rows));
            // Each band is a half-open range, and an empty one is allowed. Bands [0, 4) and [4, 7)
            // would count 7 rows once each; an overlap would leave a 2 and a gap a 0.
            raster::ForBands(c.rows, c.pixels, [&](int first, int end) {
                ASSERT_LE(0, first);
                ASSERT_LE(first, end);
                ASSERT_LE(end, c.rows);
                for (int y = first; y < end; ++y) seen[static_cast<size_t>(y)].fetch_add(1);
            });
            // Read straight after the call with no waiting, so a band still running could show up
            // as a row not yet counted.
            for (int y = 0; y < c.rows; ++y) ASSERT_EQ(seen[static_cast<size_t>(y)].load(), 1) << c.rows << " rows, row " << y;
        }
}

// Which quads SDL's geometry takes as rectangles: upright ones, whichever corner the list starts from; never a turned
// one, nor one whose corners only nearly line up.
TEST(RasterShapes, SdlTakesUprightQuadsAsRectangles) {
    struct Case {
        const char* name;
        float xy[8];
        bool rectangle;
    } cases[] = {
        {"upright", {10, 20, 50, 20, 50, 60, 10, 60}, true},
        {"upright, off the pixel grid", {10.5f, 20.25f, 50.5f, 20.25f, 50.5f, 60.75f, 10.5f, 60.75f}, true},
        {"turned slightly", {10, 20, 50, 20.01f, 50, 60, 10, 60}, false},
        {"a parallelogram", {10, 20, 50, 20, 60, 60, 20, 60}, false},
        {"turned 45 degrees", {30, 0, 60, 30, 30, 60, 0, 30}, false},
    };
    // The comparison has to be strict: a corner at y 20.01 instead of 20 already rules a quad out,
    // and so does the parallelogram, whose top and bottom are level but whose left side runs from
    // x 10 to 20.
    for (const Case& c : cases) EXPECT_EQ(raster::DrawnAsRectangle(c.xy), c.rectangle) << c.name;
}

}  // namespace
}  // namespace kf
