#include "platform/sdl/SdlScaledCopies.h"

#include <algorithm>
#include <cstring>

#include "platform/sdl/SdlRaster.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KF_BLEND_AVX2 1
#endif

namespace kf {

namespace {
constexpr int kMaxScaledSide = 4096;
// Unstretched pictures smaller than this are drawn from their sheet: a copy would gain them little.
constexpr long kSmallestCopyPixels = 32 * 32;
// A run of opaque pixels in a see-through copy's row shorter than this is blended with the rest of the row.
constexpr int kShortestSolidRun = 16;
constexpr uint64_t kKeepScaledFrames = 120;
// Pre-scaled copies may take this many screens' worth of pixels (at least kMinScaledBytes): a mid-game frame at
// 1080 x 1920 needs a little over one; on a small window the minimum holds what the results and the menu draw, or
// one opaque picture overhanging the window on every side (so what is under it is still left out). More only keeps
// copies of pictures no longer drawn for a while: memory, not speed.
constexpr size_t kScaledScreens = 2;
constexpr size_t kMinScaledBytes = size_t{6} << 20;
// On a screen of more pixels than this (a 4K phone's 2160 x 3840 and up) a picture SDL stretches as drawn costs a
// couple of milliseconds, and the results and the shop (a full-screen backdrop and a full-height panel among their
// pictures) need more than two screens of copies: there they may take one screen more.
constexpr size_t kLargeScreenPixels = size_t{4} << 20;
// A picture drawn at ever new sizes or alphas (a tween) gets no more new copies than this in a second: it is
// stretched as drawn until it settles.
constexpr int kNewCopiesPerSecond = 4;
constexpr uint64_t kSecondFrames = 60;

// Straight-alpha ARGB over the window's XRGB, as SDL's blitter does it (each channel d + (s - d) * a / 256, an
// opaque pixel copied, a clear one left), four pixels at a time; the window's own alpha byte is kept. The source's
// alpha is first scaled by `alpha` (0..255) as SDL's modulation does it (a * alpha / 255), or taken as `alpha`
// itself for a copy without an alpha channel (`solid`).
#if defined(KF_BLEND_AVX2)
// The same, eight pixels at a time where the processor has AVX2 (each 128-bit half as the four-pixel step does it);
// returns how many pixels it blended.
__attribute__((target("avx2"))) inline __m256i BlendHalfAvx2(__m256i s16, __m256i d16, __m256i mod, Uint32 alpha, bool solid) {
    const __m256i full = _mm256_set1_epi16(256), by255 = _mm256_set1_epi16(static_cast<short>(0x8081));
    __m256i a = mod;
    if (!solid) {
        a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        if (alpha != 255) a = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(a, mod), by255), 7);   // x / 255
    }
    a = _mm256_add_epi16(a, _mm256_srli_epi16(a, 7));   // 0..256: an opaque pixel comes out exact
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(s16, a), _mm256_mullo_epi16(d16, _mm256_sub_epi16(full, a)));
    return _mm256_srli_epi16(sum, 8);
}

__attribute__((target("avx2"))) int BlendRowAvx2(const Uint32* src, Uint32* dst, int n, Uint32 alpha, bool solid) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256(), rgb = _mm256_set1_epi32(0x00ffffff);
    const __m256i mod = _mm256_set1_epi16(static_cast<short>(alpha));
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lo = BlendHalfAvx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), mod, alpha, solid);
        const __m256i hi = BlendHalfAvx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), mod, alpha, solid);
        const __m256i out = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb), _mm256_andnot_si256(rgb, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void BlendRow(const Uint32* src, Uint32* dst, int n, Uint32 alpha = 255, bool solid = false) {
    int i = 0;
#if defined(KF_BLEND_AVX2)
    if (n >= 8 && HasAvx2()) i = BlendRowAvx2(src, dst, n, alpha, solid);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), rgb = _mm_set1_epi32(0x00ffffff);
    const __m128i mod = _mm_set1_epi16(static_cast<short>(alpha)), by255 = _mm_set1_epi16(static_cast<short>(0x8081));
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        auto half = [&](__m128i s16, __m128i d16) {
            __m128i a = mod;
            if (!solid) {
                a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
                if (alpha != 255) a = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(a, mod), by255), 7);   // x / 255
            }
            a = _mm_add_epi16(a, _mm_srli_epi16(a, 7));   // 0..256: an opaque pixel comes out exact
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
            return _mm_srli_epi16(sum, 8);
        };
        const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        const __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), rgb), _mm_andnot_si128(rgb, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < n; ++i) {
        const Uint32 s = src[i], d = dst[i];
        Uint32 a = solid ? alpha : (s >> 24) * alpha / 255;
        a += a >> 7;
        Uint32 out = d & 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const Uint32 sc = (s >> shift) & 0xff, dc = (d >> shift) & 0xff;
            out |= (((sc * a + dc * (256 - a)) >> 8) & 0xff) << shift;
        }
        dst[i] = out;
    }
}

}  // namespace

void SdlScaledCopies::BeginFrame(const SDL_Rect& viewport) {
    ++frame_;
    if (!SDL_RectEquals(&viewport, &viewport_)) Drop();   // a resize: every picture is drawn at a new size
    viewport_ = viewport;
}

void SdlScaledCopies::EndFrame() {
    std::erase_if(copies_, [&](auto& kv) {
        if (frame_ - kv.second.lastUsed <= kKeepScaledFrames) return false;
        if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
        bytes_ -= kv.second.bytes;
        return true;
    });
    std::erase_if(newCopies_, [&](const auto& kv) { return frame_ - kv.second.since > kKeepScaledFrames; });
    std::erase_if(asked_, [&](const auto& kv) { return frame_ - kv.second > kKeepScaledFrames; });
}

void SdlScaledCopies::Drop() {
    for (auto& [key, f] : copies_)
        if (f.texture) SDL_DestroyTexture(f.texture);
    copies_.clear();
    bytes_ = 0;
    newCopies_.clear();
    asked_.clear();
}

const SdlScaledCopies::Copy* SdlScaledCopies::For(SDL_Texture* sheet, float u0, float v0, float u1, float v1, const SDL_Rect& dst,
                                                  SDL_Color tint) {
    if (u0 < 0 || u1 > 1 || v0 < 0 || v1 > 1) return nullptr;
    int tw = 0, th = 0;
    SDL_QueryTexture(sheet, nullptr, nullptr, &tw, &th);
    const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
    SDL_Rect src{static_cast<int>(u0 * fw), static_cast<int>(v0 * fh), 0, 0};
    src.w = static_cast<int>(u1 * fw - static_cast<float>(src.x));
    src.h = static_cast<int>(v1 * fh - static_cast<float>(src.y));
    const SDL_Rect whole{0, 0, tw, th};
    SDL_IntersectRect(&src, &whole, &src);
    // Stretched pictures are scaled once; unstretched ones are copied once too (all but the smallest), which tells
    // their opaque rows and columns from the see-through ones.
    const bool stretched = src.w != dst.w || src.h != dst.h;
    const bool small = static_cast<long>(dst.w) * dst.h < kSmallestCopyPixels;
    if ((!stretched && small) || src.w <= 0 || src.h <= 0 || dst.w > kMaxScaledSide || dst.h > kMaxScaledSide) return nullptr;
    // One copy at full alpha serves every alpha the picture is drawn at, which is applied as it is drawn.
    return Scaled(sheet, src, dst.w, dst.h, {tint.r, tint.g, tint.b, 255});
}

// What of each row of a see-through copy must be drawn, and the longest opaque run in it, which is copied.
std::vector<SdlScaledCopies::Span> SdlScaledCopies::RowSpans(const Uint32* px, int w, int h) {
    std::vector<Span> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const Uint32* row = px + static_cast<size_t>(y) * static_cast<size_t>(w);
        int begin = 0, end = w;
        while (begin < end && (row[begin] >> 24) == 0) ++begin;
        while (end > begin && (row[end - 1] >> 24) == 0) --end;
        int solidBegin = end, solidEnd = end;
        for (int x = begin; x < end;) {
            if ((row[x] >> 24) != 0xff) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < end && (row[x] >> 24) == 0xff) ++x;
            if (x - from > solidEnd - solidBegin) {
                solidBegin = from;
                solidEnd = x;
            }
        }
        if (solidEnd - solidBegin < kShortestSolidRun) solidBegin = solidEnd = end;
        rows[static_cast<size_t>(y)] = {static_cast<Uint16>(begin), static_cast<Uint16>(solidBegin), static_cast<Uint16>(solidEnd),
                                        static_cast<Uint16>(end)};
    }
    return rows;
}

SdlScaledCopies::Copy* SdlScaledCopies::Scaled(SDL_Texture* sheet, const SDL_Rect& src, int w, int h, SDL_Color tint) {
    const Uint32 packed = (Uint32{tint.r} << 24) | (Uint32{tint.g} << 16) | (Uint32{tint.b} << 8) | tint.a;
    const Key key{sheet, src.x, src.y, src.w, src.h, w, h, packed};
    if (auto it = copies_.find(key); it != copies_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    // A picture that keeps changing size would get a copy every frame: past a few a second it is drawn as is.
    const Base base{sheet, src.x, src.y, src.w, src.h, packed & 0xffffff00u};
    NewCopies& made = newCopies_[base];
    if (frame_ - made.since >= kSecondFrames) made = {frame_, 0};
    if (made.count >= kNewCopiesPerSecond) return nullptr;
    // Copied at its second draw alike within the time copies are kept: a picture passing through sizes once (a bar
    // that grows) is stretched as drawn, one that comes back to them (a pulse on every hit) is copied.
    if (auto [at, first] = asked_.try_emplace(key, frame_); first) return nullptr;
    asked_.erase(key);
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (!MakeRoom(bytes + static_cast<size_t>(h) * sizeof(Span))) return nullptr;   // the pixels and, at most, the row spans
    ++made.count;
    Copy& f = copies_[key];
    f.lastUsed = f.madeAt = frame_;
    f.serial = ++made_;
    // Stretched into a target in the window's channel order, then kept as a streaming texture, whose pixels the
    // renderer reads when it draws the copy itself. A copy that cannot be made is remembered as missing: the
    // picture keeps being stretched as drawn.
    SDL_Texture* stretch = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!stretch) return nullptr;
    // The sheet's pixels with this tint (not blended, nor tinted as the last picture drawn from it was), through the
    // same stretch and the same modulation SDL applies when it draws the picture.
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureBlendMode(sheet, &blend);
    SDL_GetTextureColorMod(sheet, &r, &g, &b);
    SDL_GetTextureAlphaMod(sheet, &a);
    SDL_SetTextureBlendMode(sheet, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(sheet, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(sheet, tint.a);
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    bool ok = SDL_SetRenderTarget(renderer_, stretch) == 0 && SDL_RenderCopy(renderer_, sheet, &src, nullptr) == 0;
    std::vector<Uint32> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    ok = ok && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, target);
    SDL_DestroyTexture(stretch);
    SDL_SetTextureBlendMode(sheet, blend);
    SDL_SetTextureColorMod(sheet, r, g, b);
    SDL_SetTextureAlphaMod(sheet, a);
    if (!ok) return nullptr;
    // Art without transparency is copied over what is under it instead of blended, in the window's own format
    // where it has one of four bytes, so that SDL copies its rows too when it draws it.
    f.opaque = tint.a == 255 && std::all_of(px.begin(), px.end(), [](Uint32 p) { return (p >> 24) == 0xff; });
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    if (f.opaque) {
        SDL_Window* window = SDL_RenderGetWindow(renderer_);
        const Uint32 windowFormat = window ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
        if (windowFormat != SDL_PIXELFORMAT_UNKNOWN && SDL_BYTESPERPIXEL(windowFormat) == 4 && !SDL_ISPIXELFORMAT_ALPHA(windowFormat) &&
            !SDL_ISPIXELFORMAT_FOURCC(windowFormat))
            format = windowFormat;
    } else {
        f.rows = RowSpans(px.data(), w, h);
    }
    f.texture = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    void* out = nullptr;
    int pitch = 0;
    ok = f.texture && SDL_LockTexture(f.texture, nullptr, &out, &pitch) == 0;
    if (ok) {
        ok = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4, format, out, pitch) == 0;
        SDL_UnlockTexture(f.texture);
    }
    if (!ok) {
        if (f.texture) SDL_DestroyTexture(f.texture);
        f.texture = nullptr;
        f.rows.clear();
        return nullptr;
    }
    SDL_SetTextureBlendMode(f.texture, SDL_BLENDMODE_BLEND);
    f.w = w;
    f.h = h;
    f.format = format;
    f.bytes = bytes + f.rows.size() * sizeof(Span);
    bytes_ += f.bytes;
    return &f;
}

size_t SdlScaledCopies::Budget() const {
    const size_t screen = static_cast<size_t>(std::max(0, viewport_.w)) * static_cast<size_t>(std::max(0, viewport_.h)) * 4;
    const size_t screens = screen / 4 > kLargeScreenPixels ? kScaledScreens + 1 : kScaledScreens;
    return std::max(kMinScaledBytes, screens * screen);
}

bool SdlScaledCopies::MakeRoom(size_t bytes) {
    // Copies drawn only in the frame that made them (a fade's, at an alpha already gone) go first, then the ones
    // used longest ago; none drawn in this frame does, so a frame that needs more than the budget stretches the rest
    // of its pictures as drawn rather than making and dropping copies over and over, and a fade does not push out
    // the copies of the pictures drawn every frame.
    const size_t budget = Budget();
    while (bytes_ + bytes > budget) {
        auto oldest = copies_.end();
        auto before = [](const Copy& a, const Copy& b) {
            const bool onceA = a.lastUsed == a.madeAt, onceB = b.lastUsed == b.madeAt;
            if (onceA != onceB) return onceA;
            return a.lastUsed != b.lastUsed ? a.lastUsed < b.lastUsed : a.serial < b.serial;   // then the first made
        };
        for (auto it = copies_.begin(); it != copies_.end(); ++it)
            if (it->second.lastUsed < frame_ && (oldest == copies_.end() || before(it->second, oldest->second))) oldest = it;
        if (oldest == copies_.end()) return false;
        if (oldest->second.texture) SDL_DestroyTexture(oldest->second.texture);
        bytes_ -= oldest->second.bytes;
        copies_.erase(oldest);
    }
    return true;
}

bool SdlScaledCopies::DrawInto(const Copy& f, Uint8 alpha, const SDL_Rect& drawClip, std::span<const SDL_Point> at) {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window && !SDL_GetRenderTarget(renderer_) ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0x00ff0000 ||
        surface->format->Gmask != 0x0000ff00 || surface->format->Bmask != 0x000000ff)
        return false;
    // The copy's red, green and blue sit where the window's do (ARGB8888, or the window's own format).
    if (f.format != SDL_PIXELFORMAT_ARGB8888 && f.format != surface->format->format) return false;
    SDL_RenderFlush(renderer_);   // what SDL has queued lies under these pictures
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(f.texture, nullptr, &locked, &pitch) != 0) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        SDL_UnlockTexture(f.texture);
        return false;
    }
    SDL_Rect bounds{0, 0, surface->w, surface->h};
    SDL_Rect clip{0, 0, 0, 0};
    SDL_IntersectRect(&drawClip, &bounds, &clip);
    for (const SDL_Point& p0 : at) {
        // The rectangle SDL would copy the picture to, its top left corner cut to whole pixels.
        const SDL_Rect dst{p0.x, p0.y, f.w, f.h};
        SDL_Rect seen;
        if (!SDL_IntersectRect(&dst, &clip, &seen)) continue;
        const int x0 = seen.x - dst.x, x1 = x0 + seen.w;   // the columns of the copy that show
        // A large picture's rows go in bands over the cores, each band its own rows of the window.
        raster::ForBands(seen.h, static_cast<long>(seen.w) * seen.h, [&](int first, int end) {
            for (int y = seen.y + first; y < seen.y + end; ++y) {
                const auto* src = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(locked) + static_cast<size_t>(y - dst.y) * static_cast<size_t>(pitch));
                auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch));
                if (f.opaque) {
                    if (alpha == 255) std::memcpy(line + seen.x, src + x0, static_cast<size_t>(seen.w) * 4);
                    else BlendRow(src + x0, line + seen.x, seen.w, alpha, true);
                    continue;
                }
                // Clear pixels leave the window as it is, and opaque ones replace it (the window's fourth byte is
                // never shown), exactly as blending them would; only the rest is blended.
                const Span& row = f.rows[static_cast<size_t>(y - dst.y)];
                auto part = [&](int from, int to, bool solid) {
                    from = std::max(from, x0);
                    to = std::min(to, x1);
                    if (from >= to) return;
                    Uint32* out = line + (dst.x + from);
                    if (solid) std::memcpy(out, src + from, static_cast<size_t>(to - from) * 4);
                    else BlendRow(src + from, out, to - from, alpha);
                };
                if (alpha == 255) {
                    part(row.begin, row.solidBegin, false);
                    part(row.solidBegin, row.solidEnd, true);
                    part(row.solidEnd, row.end, false);
                } else {
                    part(row.begin, row.end, false);
                }
            }
        });
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UnlockTexture(f.texture);
    return true;
}

}  // namespace kf
