#include "platform/sdl/SdlRaster.h"

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/UsableCores.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kf::raster {

namespace {

// x / 255, exact for every x below 65536 (every product of two channels).
inline Uint32 Div255(Uint32 x) { return (x * 0x8081u) >> 23; }

bool Place(Uint32 mask, int& shift) {
    switch (mask) {
        case 0x000000ffu: shift = 0; return true;
        case 0x0000ff00u: shift = 8; return true;
        case 0x00ff0000u: shift = 16; return true;
        case 0xff000000u: shift = 24; return true;
        default: return false;
    }
}

// Floor of a / b, for b != 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct Point {
    int x = 0, y = 0;
};

inline int Cross(const Point& a, const Point& b, int cx, int cy) { return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x); }

inline bool TopLeft(const Point& a, const Point& b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

// The columns [from, to] of a row where an edge function `w` + x * `step` + `bias` stays at or above zero, narrowed.
inline void Narrow(int64_t w, int64_t step, int bias, int64_t& from, int64_t& to) {
    const int64_t need = -static_cast<int64_t>(bias) - w;   // step * x >= need
    if (step > 0) from = std::max(from, -FloorDiv(-need, step));
    else if (step < 0) to = std::min(to, FloorDiv(need, step));
    else if (need > 0) to = from - 1;
}

SDL_Rect Within(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& r) {
    const SDL_Rect bounds{0, 0, dst.w, dst.h};
    SDL_Rect in{0, 0, 0, 0}, out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&clip, &bounds, &in) || !SDL_IntersectRect(&r, &in, &out)) return {0, 0, 0, 0};
    return out;
}

// One row of a blended fill: every channel d * inva / 255 + c, where c is the colour's channel already multiplied
// by its alpha; the fourth byte as SDL writes it (the alpha blended alike, or zero on a surface without alpha).
void FillRow(Uint32* row, int n, const Pixels& dst, Uint32 r, Uint32 g, Uint32 b, Uint32 a, Uint32 inva) {
    if (inva == 0) {
        const Uint32 px = (r << dst.r) | (g << dst.g) | (b << dst.b) | (dst.alpha ? a << dst.a : 0u);
        std::fill(row, row + n, px);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    // The channels in the order they lie in the pixel, the fourth (alpha, or none) at its place.
    Uint16 add[4] = {0, 0, 0, 0};
    add[dst.r / 8] = static_cast<Uint16>(r);
    add[dst.g / 8] = static_cast<Uint16>(g);
    add[dst.b / 8] = static_cast<Uint16>(b);
    add[dst.a / 8] = static_cast<Uint16>(dst.alpha ? a : 0);
    const Uint16 inv4 = dst.alpha ? static_cast<Uint16>(inva) : 0;
    Uint16 mul[4] = {static_cast<Uint16>(inva), static_cast<Uint16>(inva), static_cast<Uint16>(inva), static_cast<Uint16>(inva)};
    mul[dst.a / 8] = inv4;
    const __m128i zero = _mm_setzero_si128(), by255 = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i addv = _mm_set_epi16(static_cast<short>(add[3]), static_cast<short>(add[2]), static_cast<short>(add[1]),
                                       static_cast<short>(add[0]), static_cast<short>(add[3]), static_cast<short>(add[2]),
                                       static_cast<short>(add[1]), static_cast<short>(add[0]));
    const __m128i mulv = _mm_set_epi16(static_cast<short>(mul[3]), static_cast<short>(mul[2]), static_cast<short>(mul[1]),
                                       static_cast<short>(mul[0]), static_cast<short>(mul[3]), static_cast<short>(mul[2]),
                                       static_cast<short>(mul[1]), static_cast<short>(mul[0]));
    auto half = [&](__m128i d16) { return _mm_add_epi16(_mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(d16, mulv), by255), 7), addv); };
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i out = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), out);
    }
#endif
    for (; i < n; ++i) {
        const Uint32 d = row[i];
        Uint32 px = ((Div255(inva * ((d >> dst.r) & 0xff)) + r) << dst.r) | ((Div255(inva * ((d >> dst.g) & 0xff)) + g) << dst.g) |
                    ((Div255(inva * ((d >> dst.b) & 0xff)) + b) << dst.b);
        if (dst.alpha) px |= (Div255(inva * ((d >> dst.a) & 0xff)) + a) << dst.a;
        row[i] = px;
    }
}

}  // namespace

namespace {
// Threads kept for ForBands, asleep between frames' large pictures: starting threads for every picture would cost
// more than a band saves. One job at a time; each worker takes the band of its number.
class BandWorkers {
public:
    explicit BandWorkers(int workers) {
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { Run(i + 1); });
    }
    ~BandWorkers() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    [[nodiscard]] int Workers() const { return static_cast<int>(threads_.size()); }
    // Bands 1 .. bands-1 on the workers, band 0 on the caller.
    void Run(int bands, const std::function<void(int)>& band) {
        std::lock_guard<std::mutex> one(running_);   // one job at a time, whichever thread asks
        {
            std::lock_guard<std::mutex> lock(m_);
            job_ = &band;
            bands_ = bands;
            left_ = bands - 1;
            ++generation_;
        }
        wake_.notify_all();
        band(0);
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [&] { return left_ == 0; });
        job_ = nullptr;
    }

private:
    void Run(int number) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
            if (number >= bands_) continue;
            const std::function<void(int)>* job = job_;
            lock.unlock();
            (*job)(number);
            lock.lock();
            if (--left_ == 0) done_.notify_one();
        }
    }

    std::mutex running_, m_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* job_ = nullptr;
    int bands_ = 0, left_ = 0;
    uint64_t generation_ = 0;
    bool stop_ = false;
};
}  // namespace

void ForBands(int rows, long pixels, const std::function<void(int, int)>& band) {
    // A band is at least a 1080 x 1920 screen's pixels (about a millisecond of copying): below that waking a thread
    // costs more than it saves, and a phone-sized window stays on one thread.
    constexpr long kBandPixels = 1080L * 1920;
    static const int cores = std::clamp(UsableCores(), 1, 4);
    const int n = static_cast<int>(std::clamp<long>(std::min<long>(pixels / kBandPixels, rows), 1, cores));
    if (n <= 1) {
        band(0, rows);
        return;
    }
    static BandWorkers workers(cores - 1);
    const int bands = std::min(n, workers.Workers() + 1);
    workers.Run(bands, [&](int i) { band(rows * i / bands, rows * (i + 1) / bands); });
}

bool PixelsOf(Uint32 format, void* pixels, int pitch, int w, int h, Pixels& out) {
    int bpp = 0;
    Uint32 rm = 0, gm = 0, bm = 0, am = 0;
    if (!pixels || SDL_ISPIXELFORMAT_FOURCC(format) || !SDL_PixelFormatEnumToMasks(format, &bpp, &rm, &gm, &bm, &am) || bpp != 32)
        return false;
    Pixels p;
    p.pixels = static_cast<Uint8*>(pixels);
    p.pitch = pitch;
    p.w = w;
    p.h = h;
    if (!Place(rm, p.r) || !Place(gm, p.g) || !Place(bm, p.b)) return false;
    p.alpha = am != 0;
    if (p.alpha && !Place(am, p.a)) return false;
    if (!p.alpha) p.a = 48 - p.r - p.g - p.b;   // the byte no channel uses (0 + 8 + 16 + 24 = 48)
    out = p;
    return true;
}

bool PixelsOf(const SDL_Surface* s, Pixels& out) {
    return s && s->format && PixelsOf(s->format->format, s->pixels, s->pitch, s->w, s->h, out);
}

void FillRect(const Pixels& dst, const SDL_Rect& clip, const SDL_Rect& rect, SDL_Color c) {
    const SDL_Rect in = Within(dst, clip, rect);
    if (in.w <= 0 || in.h <= 0) return;
    // The colour's channels are multiplied by its alpha first, then added to what is there times its complement.
    const Uint32 a = c.a, inva = 255 - a;
    const Uint32 r = Div255(c.r * a), g = Div255(c.g * a), b = Div255(c.b * a);
    ForBands(in.h, static_cast<long>(in.w) * in.h, [&](int first, int end) {
        for (int y = in.y + first; y < in.y + end; ++y) {
            auto* row = reinterpret_cast<Uint32*>(dst.pixels + static_cast<size_t>(y) * static_cast<size_t>(dst.pitch)) + in.x;
            FillRow(row, in.w, dst, r, g, b, a, inva);
        }
    });
}

void TexturedTriangle(const Pixels& dst, const SDL_Rect& clip, const Pixels& tex, const float xy[6], const float uv[6],
                      SDL_Color color) {
    // Corners cut to whole pixels, in halves; texel corners cut to whole texels.
    Point d[3], s[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = {static_cast<int>(xy[2 * i]) * 2, static_cast<int>(xy[2 * i + 1]) * 2};
        s[i] = {static_cast<int>(uv[2 * i] * static_cast<float>(tex.w)), static_cast<int>(uv[2 * i + 1] * static_cast<float>(tex.h))};
    }
    int area = Cross(d[0], d[1], d[2].x, d[2].y);
    if (area == 0) return;
    const int minX = std::min({d[0].x, d[1].x, d[2].x}), maxX = std::max({d[0].x, d[1].x, d[2].x});
    const int minY = std::min({d[0].y, d[1].y, d[2].y}), maxY = std::max({d[0].y, d[1].y, d[2].y});
    const SDL_Rect box = Within(dst, clip, {minX / 2, minY / 2, (maxX - minX) / 2, (maxY - minY) / 2});
    if (box.w <= 0 || box.h <= 0) return;
    // The texel corners on the right and bottom come one texel in: the interpolation reaches them.
    {
        const int sMaxX = std::max({s[0].x, s[1].x, s[2].x}), sMinX = std::min({s[0].x, s[1].x, s[2].x});
        const int sMaxY = std::max({s[0].y, s[1].y, s[2].y}), sMinY = std::min({s[0].y, s[1].y, s[2].y});
        for (Point& p : s) {
            if (sMaxX > sMinX && p.x == sMaxX) --p.x;
            if (sMaxY > sMinY && p.y == sMaxY) --p.y;
        }
    }
    const bool clockwise = area > 0;
    area = std::abs(area);
    const int sign = clockwise ? 1 : -1;
    // Edge functions at the first pixel's centre and their steps a column and a row on.
    const int px = box.x * 2 + 1, py = box.y * 2 + 1;
    int64_t row[3] = {sign * int64_t{Cross(d[1], d[2], px, py)}, sign * int64_t{Cross(d[2], d[0], px, py)},
                      sign * int64_t{Cross(d[0], d[1], px, py)}};
    const int64_t stepX[3] = {sign * int64_t{(d[1].y - d[2].y) * 2}, sign * int64_t{(d[2].y - d[0].y) * 2},
                              sign * int64_t{(d[0].y - d[1].y) * 2}};
    const int64_t stepY[3] = {sign * int64_t{(d[2].x - d[1].x) * 2}, sign * int64_t{(d[0].x - d[2].x) * 2},
                              sign * int64_t{(d[1].x - d[0].x) * 2}};
    const int bias[3] = {TopLeft(d[1], d[2], clockwise) ? 0 : -1, TopLeft(d[2], d[0], clockwise) ? 0 : -1,
                         TopLeft(d[0], d[1], clockwise) ? 0 : -1};
    // Texel = (w0 * (s0 - s2) + w1 * (s1 - s2) + s2 * area) / area, stepped along a row in whole texels and a remainder.
    const int64_t ax = s[0].x - s[2].x, bx = s[1].x - s[2].x, ay = s[0].y - s[2].y, by = s[1].y - s[2].y;
    const int64_t cx = int64_t{s[2].x} * area, cy = int64_t{s[2].y} * area;
    const int64_t dNx = stepX[0] * ax + stepX[1] * bx, dNy = stepX[0] * ay + stepX[1] * by;
    const int64_t dqx = FloorDiv(dNx, area), drx = dNx - dqx * area, dqy = FloorDiv(dNy, area), dry = dNy - dqy * area;
    // The tint and the alpha modulate the texel only when they are not full, as SDL's flags have it.
    const bool tint = color.r != 255 || color.g != 255 || color.b != 255, fade = color.a != 255;
    const Uint32 mr = color.r, mg = color.g, mb = color.b, ma = color.a;
    for (int y = 0; y < box.h; ++y, row[0] += stepY[0], row[1] += stepY[1], row[2] += stepY[2]) {
        int64_t from = 0, to = box.w - 1;
        for (int e = 0; e < 3; ++e) Narrow(row[e], stepX[e], bias[e], from, to);
        if (from > to) continue;
        const int64_t w0 = row[0] + from * stepX[0], w1 = row[1] + from * stepX[1];
        const int64_t nx = w0 * ax + w1 * bx + cx, ny = w0 * ay + w1 * by + cy;
        int64_t qx = nx / area, rx = nx - qx * area, qy = ny / area, ry = ny - qy * area;
        auto* out = reinterpret_cast<Uint32*>(dst.pixels + static_cast<size_t>(box.y + y) * static_cast<size_t>(dst.pitch)) + box.x;
        for (int64_t x = from; x <= to; ++x) {
            const Uint32 sp = reinterpret_cast<const Uint32*>(tex.pixels + qy * tex.pitch)[qx];
            Uint32 sr = (sp >> tex.r) & 0xff, sg = (sp >> tex.g) & 0xff, sb = (sp >> tex.b) & 0xff;
            Uint32 sa = tex.alpha ? (sp >> tex.a) & 0xff : 0xff;
            if (tint) {
                sr = Div255(sr * mr);
                sg = Div255(sg * mg);
                sb = Div255(sb * mb);
            }
            if (fade) sa = Div255(sa * ma);
            if (sa < 255) {
                sr = Div255(sr * sa);
                sg = Div255(sg * sa);
                sb = Div255(sb * sa);
            }
            const Uint32 inv = 255 - sa, dp = out[x];
            Uint32 px = ((sr + Div255(inv * ((dp >> dst.r) & 0xff))) << dst.r) | ((sg + Div255(inv * ((dp >> dst.g) & 0xff))) << dst.g) |
                        ((sb + Div255(inv * ((dp >> dst.b) & 0xff))) << dst.b);
            if (dst.alpha) px |= (sa + Div255(inv * ((dp >> dst.a) & 0xff))) << dst.a;
            out[x] = px;
            qx += dqx;
            rx += drx;
            if (rx >= area) {
                rx -= area;
                ++qx;
            }
            qy += dqy;
            ry += dry;
            if (ry >= area) {
                ry -= area;
                ++qy;
            }
        }
    }
}

bool DrawnAsRectangle(const float xy[8], SDL_FRect* rect) {
    // The second triangle (corners 0, 2, 3): its top left and bottom right corners, then the one left over of it and
    // of the first triangle (0, 1, 2); both right-angled at those, with their sides on the axes, make a rectangle.
    const int k[3] = {0, 2, 3};
    auto X = [&](int i) { return xy[2 * i]; };
    auto Y = [&](int i) { return xy[2 * i + 1]; };
    int a = 0, b = 0;
    if (X(k[0]) <= X(k[1]) && Y(k[0]) <= Y(k[1])) a = (X(k[0]) <= X(k[2]) && Y(k[0]) <= Y(k[2])) ? k[0] : k[2];
    else a = (X(k[1]) <= X(k[2]) && Y(k[1]) <= Y(k[2])) ? k[1] : k[2];
    if (X(k[0]) >= X(k[1]) && Y(k[0]) >= Y(k[1])) b = (X(k[0]) >= X(k[2]) && Y(k[0]) >= Y(k[2])) ? k[0] : k[2];
    else b = (X(k[1]) >= X(k[2]) && Y(k[1]) >= Y(k[2])) ? k[1] : k[2];
    const int c = (k[0] != a && k[0] != b) ? k[0] : (k[1] != a && k[1] != b) ? k[1] : k[2];
    const int first[3] = {0, 1, 2};
    const int c2 = (first[0] != a && first[0] != b) ? first[0] : (first[1] != a && first[1] != b) ? first[1] : first[2];
    auto right = [&](int o) { return (X(a) == X(o) && Y(b) == Y(o)) || (Y(a) == Y(o) && X(b) == X(o)); };
    if (!right(c) || !right(c2)) return false;
    if (rect) *rect = {X(a), Y(a), X(b) - X(a), Y(b) - Y(a)};
    return true;
}

SDL_Rect FilledPixels(const SDL_FRect& rect) {
    if (rect.w == 0 || rect.h == 0) return {0, 0, 0, 0};
    return {static_cast<int>(rect.x), static_cast<int>(rect.y), std::max(static_cast<int>(rect.w), 1), std::max(static_cast<int>(rect.h), 1)};
}

}  // namespace kf::raster
