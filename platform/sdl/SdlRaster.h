// Drawing straight into a window surface of four bytes a pixel what SDL's software renderer would draw there, to the
// same bytes, without its per-pixel work: a rectangle filled with a blended colour (SDL blends each pixel through a
// generic pixel routine), and a textured triangle as its geometry draws one (SDL tests every pixel of the triangle's
// box against its three edges and divides twice a pixel to find the texel). Here each row's run inside the triangle
// is found once from the edge functions, the texel is stepped along the row in whole and remainder parts, and the
// divisions by 255 of the blend are exact multiplications. The rules followed are SDL's: corners cut to whole pixels
// (kept in halves), the top-left fill rule, texel coordinates from the corners' (the right and bottom ones one texel
// in), the tint and alpha applied to the texel, then the texel blended over what is there.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>

namespace kf::raster {

// A surface of four-byte pixels with eight-bit channels, the channels' places as shifts.
struct Pixels {
    Uint8* pixels = nullptr;
    int pitch = 0;   // bytes
    int w = 0, h = 0;
    int r = 16, g = 8, b = 0, a = 24;
    bool alpha = false;   // the surface keeps an alpha channel (else the fourth byte is left zero, as SDL leaves it)
};
// The pixels of `s` when its format is one drawn here (four bytes, eight-bit channels); false otherwise.
bool PixelsOf(const SDL_Surface* s, Pixels& out);
// The same for pixels in `format` (a texture's, as locked), `w` x `h`, `pitch` bytes a row.
bool PixelsOf(Uint32 format, void* pixels, int pitch, int w, int h, Pixels& out);

// Runs `band(first, end)` over the rows [0, rows) split into bands, on as many threads as the process has cores (at
// most four, the caller's own among them) when the work (`pixels`) is large enough to be worth a thread's start, else
// on the caller alone; returns once every band is done. The bands must touch rows of their own only.
void ForBands(int rows, long pixels, const std::function<void(int, int)>& band);

// SDL_RenderFillRect in SDL_BLENDMODE_BLEND of `color` over `rect`, inside `clip`.
void FillRect(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect, SDL_Color color);

// One triangle of SDL_RenderGeometry with a texture in SDL_BLENDMODE_BLEND: corners `xy` (output pixels, as given to
// SDL), texture coordinates `uv` (0..1), every corner the colour `color`; inside `clip`.
void TexturedTriangle(const Pixels& dst, const SDL_Rect& clip, const Pixels& texture, const float xy[6], const float uv[6],
                      SDL_Color color);

// Whether SDL's geometry draws the quad of corners `xy` (four, as top left, top right, bottom right, bottom left; drawn
// as the triangles 0 1 2 and 0 2 3) as one rectangle copy or fill instead of as two triangles; `rect`, when given,
// gets that rectangle as SDL takes it (its top left corner and size, not yet cut to whole pixels).
bool DrawnAsRectangle(const float xy[8], SDL_FRect* rect = nullptr);
// The pixels SDL fills for that rectangle (none when its width or height is 0).
SDL_Rect FilledPixels(const SDL_FRect& rect);

}  // namespace kf::raster
