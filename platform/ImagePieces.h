// How an Image is cut into textured pieces over its rectangle: the part a filled image shows, the kept aspect, and the
// nine slices of a frame with borders. Shared by the backends' renderers, which draw each piece as a quad.
#pragma once
#include "platform/Math.h"
#include "platform/Sprites.h"
#include "platform/UI.h"

namespace kf {

// The part of `r` a filled image shows (all of it when not filled); false when it shows nothing. `clips` is true when
// only that part shows, so the pieces drawn over `r` are to be clipped to `fill`.
inline bool ImageFill(const Image& img, const Rect& r, Rect& fill, bool& clips) {
    fill = r;
    clips = false;
    if (!img.filled) return true;
    const float amount = Clamp01(img.fillAmount);
    if (amount <= 0) return false;
    if (img.fillMethod == FillMethod::Vertical) fill.h *= amount;
    else fill.w *= amount;
    clips = img.fillAmount < 1;
    return true;
}

// The nine slices of a sliced, unfilled image whose frame `f` (of a sheet texture `tw` x `th` pixels) has borders:
// the edges across (`xs`, left to right) and up (`ys`, bottom to top) of `r` in object space, with the texture
// coordinates at them (`us`; `vs` at `ys`, v down). The borders keep their size in UI units, shrunk only where the
// rectangle is too small for them. `dst` is where the picture goes (`r`, or its part that keeps the frame's aspect);
// false when the image is one piece over `dst`.
struct ImageSlices {
    float xs[4], ys[4], us[4], vs[4];
};
inline bool SliceImage(const Image& img, const SpriteFrame& f, const Rect& r, int tw, int th, Rect& dst, ImageSlices& out) {
    const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
    dst = r;
    if (img.preserveAspect && f.w > 0 && f.h > 0) {
        const float aspect = static_cast<float>(f.w) / static_cast<float>(f.h);
        if (r.w / r.h > aspect) {
            dst.w = r.h * aspect;
            dst.x = r.x + (r.w - dst.w) / 2;
        } else {
            dst.h = r.w / aspect;
            dst.y = r.y + (r.h - dst.h) / 2;
        }
    }
    const bool borders = f.border[0] || f.border[1] || f.border[2] || f.border[3];
    if (!img.sliced || img.filled || !borders) return false;
    const float ppu = img.sprite.sheet->pixelsPerUnit;
    float L = static_cast<float>(f.border[0]) / ppu, T = static_cast<float>(f.border[1]) / ppu;
    float R = static_cast<float>(f.border[2]) / ppu, B = static_cast<float>(f.border[3]) / ppu;
    if (L + R > dst.w && L + R > 0) {
        const float k = dst.w / (L + R);
        L *= k;
        R *= k;
    }
    if (T + B > dst.h && T + B > 0) {
        const float k = dst.h / (T + B);
        T *= k;
        B *= k;
    }
    out = {{dst.x, dst.x + L, dst.x + dst.w - R, dst.x + dst.w},
           {dst.y, dst.y + B, dst.y + dst.h - T, dst.y + dst.h},
           {f.x / fw, (f.x + f.border[0]) / fw, (f.x + f.w - f.border[2]) / fw, (f.x + f.w) / fw},
           {(f.y + f.h) / fh, (f.y + f.h - f.border[3]) / fh, (f.y + f.border[1]) / fh, f.y / fh}};
    return true;
}

// The pieces of frame `f` of a sheet texture `tw` x `th` pixels drawn over `r`: `emit(rect, u0, v0, u1, v1)` once, or
// nine times for a sliced image (SliceImage).
template <class Emit>
void ImageSpritePieces(const Image& img, const SpriteFrame& f, const Rect& r, int tw, int th, Emit&& emit) {
    Rect dst;
    ImageSlices s;
    if (!SliceImage(img, f, r, tw, th, dst, s)) {
        const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
        emit(dst, f.x / fw, f.y / fh, (f.x + f.w) / fw, (f.y + f.h) / fh);
        return;
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            emit(Rect{s.xs[i], s.ys[j], s.xs[i + 1] - s.xs[i], s.ys[j + 1] - s.ys[j]}, s.us[i], s.vs[j + 1], s.us[i + 1], s.vs[j]);
}

}  // namespace kf
