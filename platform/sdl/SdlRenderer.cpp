// The scene walk and the geometry: every rectangle goes through its object's transform to output pixels as two
// triangles, batched by texture, so rotation, scale and fractional positions come out exact. Sheet textures come
// from the sheet decoder, ahead of their first draw where the game asked for them.
#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Engine.h"
#include "platform/ImagePieces.h"
#include "platform/Log.h"
#include "platform/Particles.h"
#include "platform/ScreenPlacement.h"
#include "platform/UI.h"
#include "platform/sdl/SdlTexture.h"

namespace kf {

namespace {
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
SDL_Color ToSdl(Color c, float alpha) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * alpha)}; }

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
// A picture drawn at ever new sizes or alphas (a tween) gets no more new copies than this in a second: it is
// stretched as drawn until it settles.
constexpr int kNewCopiesPerSecond = 4;
constexpr uint64_t kSecondFrames = 60;

// Straight-alpha ARGB over the window's XRGB, as SDL's blitter does it (each channel d + (s - d) * a / 256, an
// opaque pixel copied, a clear one left), four pixels at a time; the window's own alpha byte is kept. The source's
// alpha is first scaled by `alpha` (0..255) as SDL's modulation does it (a * alpha / 255), or taken as `alpha`
// itself for a copy without an alpha channel (`solid`).
void BlendRow(const Uint32* src, Uint32* dst, int n, Uint32 alpha = 255, bool solid = false) {
    int i = 0;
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

SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&a, &b, &out)) out = {a.x, a.y, 0, 0};
    return out;
}
}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer)
    : renderer_(renderer), alive_(std::make_shared<bool>(true)),
      decoder_(std::make_unique<SheetDecoder>(std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 3))),
      text_(renderer) {
    vertices_.reserve(4096);
    indices_.reserve(6144);
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    fast_ = software_;
}

void SdlRenderer::AdoptDecoder(std::unique_ptr<SheetDecoder> decoder) {
    if (decoder) decoder_ = std::move(decoder);
}

SdlRenderer::~SdlRenderer() {
    DropScaled();
    *alive_ = false;
}

// Sheet loading: pixels come from the decoder (decoded ahead on its workers, or here at the first draw), at the
// scale the canvas draws them; each sheet keeps one texture and no other copy of its pixels.
namespace {
constexpr double kMs = 1000.0;
double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }
// A texture is decoded again when the canvas needs it this much sharper, or this much smaller.
constexpr float kSharperBy = 1.1f, kSmallerBy = 0.6f;
constexpr float kSmallestScale = 0.05f;
constexpr double kFinishBudgetMs = 1e9;   // FinishPrefetch's: every decode, whenever it is called

std::vector<SDL_Rect> FrameRects(const SpriteSheet& sheet) {
    std::vector<SDL_Rect> rects;
    rects.reserve(sheet.frames.size());
    for (const SpriteFrame& f : sheet.frames) rects.push_back({f.x, f.y, f.w, f.h});
    return rects;
}
}  // namespace

void SdlRenderer::SetCanvasHeight(int pixels) {
    const float unit = pixels > 0 ? static_cast<float>(pixels) / 1280.f : 0.f;   // the canvas is 1280 UI units tall
    if (unit == canvasUnitPixels_) return;
    canvasUnitPixels_ = unit;
    text_.SetCanvasScale(unit);
    ++viewportGeneration_;
}

float SdlRenderer::ScaleFor(const SpriteSheet& sheet) const {
    if (canvasUnitPixels_ <= 0 || sheet.pixelsPerUnit <= 0) return 1.f;
    return std::clamp(canvasUnitPixels_ / sheet.pixelsPerUnit, kSmallestScale, 1.f);
}

std::shared_ptr<SdlTextureHolder> SdlRenderer::MakeSheetTexture(DecodedSheet&& pixels) {
    auto holder = std::make_shared<SdlTextureHolder>();
    holder->rendererAlive = alive_;
    holder->width = pixels.width;
    holder->height = pixels.height;
    holder->scale = pixels.scale;
    if (pixels.surface) {
        holder->texture = SDL_CreateTextureFromSurface(renderer_, pixels.surface);
        if (holder->texture) {
            SDL_SetTextureBlendMode(holder->texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(holder->texture, SDL_ScaleModeLinear);
        } else {
            holder->error = SDL_GetError();
        }
    } else {
        holder->error = pixels.error;
    }
    // The texture has its own copy: the decoded pixels go now.
    pixels = DecodedSheet{};
    return holder;
}

void SdlRenderer::Install(const std::string& file, DecodedSheet&& pixels) {
    std::shared_ptr<SdlTextureHolder> fresh = MakeSheetTexture(std::move(pixels));
    auto live = live_.find(file);
    std::shared_ptr<SdlTextureHolder> holder = live != live_.end() ? live->second.lock() : nullptr;
    if (holder && holder->rendererAlive == alive_) {
        // A sheet already drawn gets the pixels at its new scale in place; a failed decode keeps the old ones.
        if (fresh->texture) {
            if (holder->texture) SDL_DestroyTexture(holder->texture);
            holder->texture = std::exchange(fresh->texture, nullptr);
            holder->scale = fresh->scale;
            ++sheetStats_.rescaled;
        }
        holder->checkedAt = -1;
        return;
    }
    fresh->checkedAt = -1;
    ahead_[file] = std::move(fresh);
    ++sheetStats_.madeAhead;
}

size_t SdlRenderer::SheetBytes(int* count) const {
    size_t bytes = 0;
    int n = 0;
    auto add = [&](const SdlTextureHolder* h) {
        int w = 0, hgt = 0;
        if (!h || !h->texture || SDL_QueryTexture(h->texture, nullptr, nullptr, &w, &hgt) != 0) return;
        bytes += static_cast<size_t>(w) * static_cast<size_t>(hgt) * 4;
        ++n;
    };
    for (const auto& [file, holder] : ahead_) add(holder.get());
    for (const auto& [file, weak] : live_)
        if (auto holder = weak.lock(); holder && holder->rendererAlive == alive_) add(holder.get());
    if (count) *count = n;
    return bytes;
}

void SdlRenderer::Prefetch(SpriteLibrary& library, double budgetMs) {
    for (const SpriteSheet* sheet : library.TakePrefetches())
        if (!sheet->imageFile.empty()) decoder_->Request(sheet->imageFile, ScaleFor(*sheet), FrameRects(*sheet));
    // The window's first picture goes out as soon as it can; what a decoder started before the window has finished
    // becomes textures from the next frame on.
    if (frame_ == 0 && budgetMs < kFinishBudgetMs) return;
    const double start = Now();
    for (;;) {
        auto ready = decoder_->TakeFinished(1);
        if (ready.empty()) break;
        Install(ready.front().first, std::move(ready.front().second));
        if ((Now() - start) * kMs >= budgetMs) break;
    }
    sheetStats_.uploadMs += (Now() - start) * kMs;
}

void SdlRenderer::FinishPrefetch(SpriteLibrary& library) {
    Prefetch(library, kFinishBudgetMs);
    while (decoder_->Outstanding() > 0) {
        SDL_Delay(1);
        Prefetch(library, kFinishBudgetMs);
    }
}

std::shared_ptr<SdlTextureHolder> SdlRenderer::LoadSheet(const SpriteSheet& sheet) {
    const std::string& file = sheet.imageFile;
    std::shared_ptr<SdlTextureHolder> holder;
    if (!file.empty()) {
        if (auto it = ahead_.find(file); it != ahead_.end()) {
            holder = std::move(it->second);
            ahead_.erase(it);
        } else if (auto l = live_.find(file); l != live_.end()) {
            holder = l->second.lock();   // another library's sheet of the same image
            if (holder && holder->rendererAlive != alive_) holder.reset();
        }
        if (!holder) {
            const double start = Now();
            bool wasReady = false;
            holder = MakeSheetTexture(decoder_->Take(file, ScaleFor(sheet), FrameRects(sheet), &wasReady));
            sheetStats_.drawWaitMs += (Now() - start) * kMs;
            ++(wasReady ? sheetStats_.readyAtDraw : sheetStats_.decodedAtDraw);
        }
        live_[file] = holder;
    } else {
        holder = std::make_shared<SdlTextureHolder>();
        holder->rendererAlive = alive_;
        holder->error = "the sheet names no image";
    }
    if (!holder->texture)
        Log::Error("sprite sheet " + sheet.name + ": image \"" + sheet.imageFile + "\" not loaded (" + holder->error +
                   "); its pictures show as plain colour");
    return holder;
}

void SdlRenderer::RecheckScale(const SpriteSheet& sheet, SdlTextureHolder& holder) {
    holder.checkedAt = viewportGeneration_;
    if (!holder.texture || sheet.imageFile.empty()) return;
    const float want = ScaleFor(sheet);
    if (want > holder.scale * kSharperBy || want < holder.scale * kSmallerBy) decoder_->Request(sheet.imageFile, want, FrameRects(sheet));
}

SDL_Texture* SdlRenderer::SheetTexture(const SpriteSheet& sheet, int& w, int& h) {
    auto* holder = dynamic_cast<SdlTextureHolder*>(sheet.texture.get());
    if (!holder || holder->rendererAlive != alive_) {
        std::shared_ptr<SdlTextureHolder> loaded = LoadSheet(sheet);
        holder = loaded.get();
        sheet.texture = std::move(loaded);
    }
    if (holder->checkedAt != viewportGeneration_) RecheckScale(sheet, *holder);
    w = holder->width;
    h = holder->height;
    return holder->texture;
}

SDL_Texture* SdlRenderer::RawTexture(const Texture& t) {
    auto* holder = dynamic_cast<SdlTextureHolder*>(t.backend.get());
    if (!holder || holder->rendererAlive != alive_) {
        auto fresh = std::make_shared<SdlTextureHolder>();
        fresh->rendererAlive = alive_;
        const size_t want = static_cast<size_t>(std::max(0, t.width)) * static_cast<size_t>(std::max(0, t.height)) * 4;
        if (t.width > 0 && t.height > 0 && t.rgba.size() == want) {
            fresh->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
            if (fresh->texture) {
                SDL_UpdateTexture(fresh->texture, nullptr, t.rgba.data(), t.width * 4);
                SDL_SetTextureBlendMode(fresh->texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(fresh->texture, SDL_ScaleModeLinear);
                fresh->width = t.width;
                fresh->height = t.height;
            }
        }
        if (!fresh->texture)
            Log::Error("texture " + t.name + " (" + std::to_string(t.width) + "x" + std::to_string(t.height) +
                       ") cannot be shown; drawn as plain colour");
        holder = fresh.get();
        t.backend = std::move(fresh);
    }
    return holder->texture;
}

void SdlRenderer::SetFastPaths(bool on) {
    fast_ = on && software_;
    if (!fast_) DropScaled();
}

void SdlRenderer::DropScaled() {
    for (auto& [key, f] : scaled_)
        if (f.texture) SDL_DestroyTexture(f.texture);
    scaled_.clear();
    scaledBytes_ = 0;
    newCopies_.clear();
    asked_.clear();
}

// What of each row of a see-through copy must be drawn, and the longest opaque run in it, which is copied.
std::vector<SdlRenderer::Span> SdlRenderer::RowSpans(const Uint32* px, int w, int h) {
    std::vector<SdlRenderer::Span> rows(static_cast<size_t>(h));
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

SdlRenderer::ScaledFrame* SdlRenderer::Scaled(SDL_Texture* sheet, const SDL_Rect& src, int w, int h, SDL_Color tint) {
    const Uint32 packed = (Uint32{tint.r} << 24) | (Uint32{tint.g} << 16) | (Uint32{tint.b} << 8) | tint.a;
    const ScaledKey key{sheet, src.x, src.y, src.w, src.h, w, h, packed};
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture ? &it->second : nullptr;
    }
    // A picture that keeps changing size would get a copy every frame: past a few a second it is drawn as is.
    const ScaledBase base{sheet, src.x, src.y, src.w, src.h, packed & 0xffffff00u};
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
    ScaledFrame& f = scaled_[key];
    f.lastUsed = f.madeAt = frame_;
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
    scaledBytes_ += f.bytes;
    return &f;
}

size_t SdlRenderer::ScaledBudget() const {
    const size_t screen = static_cast<size_t>(std::max(0, viewport_.w)) * static_cast<size_t>(std::max(0, viewport_.h)) * 4;
    return std::max(kMinScaledBytes, kScaledScreens * screen);
}

bool SdlRenderer::MakeRoom(size_t bytes) {
    // Copies drawn only in the frame that made them (a fade's, at an alpha already gone) go first, then the ones
    // used longest ago; none drawn in this frame does, so a frame that needs more than the budget stretches the rest
    // of its pictures as drawn rather than making and dropping copies over and over, and a fade does not push out
    // the copies of the pictures drawn every frame.
    const size_t budget = ScaledBudget();
    while (scaledBytes_ + bytes > budget) {
        auto oldest = scaled_.end();
        auto before = [](const ScaledFrame& a, const ScaledFrame& b) {
            const bool onceA = a.lastUsed == a.madeAt, onceB = b.lastUsed == b.madeAt;
            return onceA != onceB ? onceA : a.lastUsed < b.lastUsed;
        };
        for (auto it = scaled_.begin(); it != scaled_.end(); ++it)
            if (it->second.lastUsed < frame_ && (oldest == scaled_.end() || before(it->second, oldest->second))) oldest = it;
        if (oldest == scaled_.end()) return false;
        if (oldest->second.texture) SDL_DestroyTexture(oldest->second.texture);
        scaledBytes_ -= oldest->second.bytes;
        scaled_.erase(oldest);
    }
    return true;
}

void SdlRenderer::Use(SDL_Texture* tex, SDL_BlendMode blend, const ScaledFrame* own, Uint8 alpha) {
    if (batches_.size() > noMergeBefore_ && !batches_.empty()) {
        const Batch& b = batches_.back();
        if (b.label < 0 && b.texture == tex && b.blend == blend && b.own == own && b.alpha == alpha && b.part == part_ && SDL_RectEquals(&b.clip, &clip_))
            return;
    }
    Batch b;
    b.texture = tex;
    b.blend = blend;
    b.own = own;
    b.alpha = alpha;
    b.clip = clip_;
    b.part = part_;
    b.firstVertex = vertices_.size();
    b.firstIndex = indices_.size();
    batches_.push_back(b);
}

void SdlRenderer::Flush() {
    // Ends the current batch: the next picture starts a new one even with the same texture.
    if (batches_.size() > noMergeBefore_ && !batches_.empty() && batches_.back().indexCount == 0 && batches_.back().label < 0)
        batches_.pop_back();
    Batch b;
    b.texture = reinterpret_cast<SDL_Texture*>(static_cast<uintptr_t>(1));   // matches no texture
    b.clip = clip_;
    b.firstVertex = vertices_.size();
    b.firstIndex = indices_.size();
    batches_.push_back(b);
}

void SdlRenderer::SetClip(const SDL_Rect& clip) { clip_ = clip; }

void SdlRenderer::Quad(const Affine& m, Rect r, float u0, float v0, float u1, float v1, SDL_Texture* tex, SDL_Color c,
                       const Rect* clip, bool scalable) {
    if (r.w <= 0 || r.h <= 0 || c.a == 0) return;
    if (clip) {
        const float x0 = std::max(r.x, clip->x), x1 = std::min(r.x + r.w, clip->x + clip->w);
        const float y0 = std::max(r.y, clip->y), y1 = std::min(r.y + r.h, clip->y + clip->h);
        if (x1 <= x0 || y1 <= y0) return;
        const float du = u1 - u0, dv = v1 - v0;
        const float nu0 = u0 + (x0 - r.x) / r.w * du, nu1 = u0 + (x1 - r.x) / r.w * du;
        const float nv0 = v0 + (r.y + r.h - y1) / r.h * dv, nv1 = v0 + (r.y + r.h - y0) / r.h * dv;
        r = {x0, y0, x1 - x0, y1 - y0};
        u0 = nu0; u1 = nu1; v0 = nv0; v1 = nv1;
    }
    // Corners top left, top right, bottom right, bottom left on screen (object space is y up).
    const Vector2 p[4] = {m({r.x, r.y + r.h}), m({r.x + r.w, r.y + r.h}), m({r.x + r.w, r.y}), m({r.x, r.y})};
    const bool upright = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x && p[0].x < p[2].x &&
                         p[0].y < p[2].y;
    // SDL draws an upright quad as a rectangle copy, its corners cut to whole pixels: the same rectangle here.
    SDL_Rect dst{0, 0, 0, 0};
    if (upright)
        dst = {static_cast<int>(p[0].x), static_cast<int>(p[0].y), std::max(static_cast<int>(p[2].x - p[0].x), 1),
               std::max(static_cast<int>(p[2].y - p[0].y), 1)};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    bool opaque = tex == nullptr;
    const ScaledFrame* own = nullptr;
    if (fast_ && upright && tex && scalable && u0 >= 0 && u1 <= 1 && v0 >= 0 && v1 <= 1) {
        int tw = 0, th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
        SDL_Rect src{static_cast<int>(u0 * fw), static_cast<int>(v0 * fh), 0, 0};
        src.w = static_cast<int>(u1 * fw - static_cast<float>(src.x));
        src.h = static_cast<int>(v1 * fh - static_cast<float>(src.y));
        const SDL_Rect whole{0, 0, tw, th};
        SDL_IntersectRect(&src, &whole, &src);
        // Stretched pictures are scaled once; unstretched ones are copied once too (all but the smallest), which
        // tells their opaque rows and columns from the see-through ones.
        const bool stretched = src.w != dst.w || src.h != dst.h;
        const bool small = static_cast<long>(dst.w) * dst.h < kSmallestCopyPixels;
        if ((stretched || !small) && src.w > 0 && src.h > 0 && dst.w <= kMaxScaledSide && dst.h <= kMaxScaledSide) {
            // One copy at full alpha serves every alpha the picture is drawn at, which is applied as it is drawn.
            if (ScaledFrame* f = Scaled(tex, src, dst.w, dst.h, {c.r, c.g, c.b, 255})) {
                own = f;
                tex = f->texture;
                u0 = v0 = 0;
                u1 = v1 = 1;
                c = {255, 255, 255, c.a};   // the tint is in the copy
                opaque = f->opaque && c.a == 255;
                if (opaque) blend = SDL_BLENDMODE_NONE;
            }
        }
    }
    if (fast_ && !emittingLabels_ && upright && opaque && c.a == 255 && SDL_RectEquals(&clip_, &viewport_) && dst.x <= clip_.x &&
        dst.y <= clip_.y && dst.x + dst.w >= clip_.x + clip_.w && dst.y + dst.h >= clip_.y + clip_.h) {
        // Everything drawn so far is hidden: drawing starts again from this picture.
        Flush();
        firstShown_ = batches_.size() - 1;
        covered_ = true;
    }
    Use(tex, blend, own, own ? c.a : Uint8{255});
    Batch& b = batches_.back();
    const int base = static_cast<int>(vertices_.size() - b.firstVertex);
    vertices_.push_back({{p[0].x, p[0].y}, c, {u0, v0}});
    vertices_.push_back({{p[1].x, p[1].y}, c, {u1, v0}});
    vertices_.push_back({{p[2].x, p[2].y}, c, {u1, v1}});
    vertices_.push_back({{p[3].x, p[3].y}, c, {u0, v1}});
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
    b.indexCount += 6;
    if (upright) {
        SDL_Rect seen{0, 0, 0, 0};
        if (SDL_IntersectRect(&dst, &clip_, &seen)) b.pixels += static_cast<double>(seen.w) * seen.h;
    } else {
        const Vector2 e1 = p[1] - p[0], e2 = p[3] - p[0];
        b.pixels += std::abs(e1.x * e2.y - e1.y * e2.x);
    }
}

void SdlRenderer::DrawParticles(const Affine& m, const ParticleSystem& ps, float alpha) {
    const SpriteSheet* sheet = nullptr;
    SDL_Texture* tex = nullptr;
    float fw = 1, fh = 1;
    for (const Particle& p : ps.Particles()) {
        const Sprite s = ps.SpriteOf(p);
        const SpriteFrame* f = s.Frame();
        if (s.sheet != sheet) {
            sheet = s.sheet;
            int tw = 0, th = 0;
            tex = sheet ? SheetTexture(*sheet, tw, th) : nullptr;
            fw = static_cast<float>(std::max(tw, 1));
            fh = static_cast<float>(std::max(th, 1));
        }
        const SDL_Color c = ToSdl(ps.ColorOf(p), alpha);
        const float size = ps.SizeOf(p);
        if (c.a == 0 || size <= 0) continue;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        float aspect = 1;
        if (tex && f && f->w > 0 && f->h > 0) {
            u0 = f->x / fw; v0 = f->y / fh; u1 = (f->x + f->w) / fw; v1 = (f->y + f->h) / fh;
            aspect = static_cast<float>(f->h) / static_cast<float>(f->w);
        }
        // The size is the picture's width; its height keeps the frame's proportions.
        const float rad = p.rotation * 3.14159265f / 180.f;
        const Vector2 ux = Vector2{std::cos(rad), std::sin(rad)} * (size / 2);
        const Vector2 uy = Vector2{-std::sin(rad), std::cos(rad)} * (size * aspect / 2);
        Use(tex, SDL_BLENDMODE_BLEND);
        Batch& b = batches_.back();
        const int base = static_cast<int>(vertices_.size() - b.firstVertex);
        auto vert = [&](Vector2 q, float u, float v) {
            const Vector2 sp = m(q);
            vertices_.push_back({{sp.x, sp.y}, c, {u, v}});
        };
        vert(p.position - ux + uy, u0, v0);
        vert(p.position + ux + uy, u1, v0);
        vert(p.position + ux - uy, u1, v1);
        vert(p.position - ux - uy, u0, v1);
        for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
        b.indexCount += 6;
        b.pixels += static_cast<double>(4 * std::abs(ux.x * uy.y - ux.y * uy.x)) * std::abs(m.ax.x * m.ay.y - m.ax.y * m.ay.x);
    }
}

void SdlRenderer::DrawObject(Engine& engine, GameObject& o, const SDL_Rect& viewport) {
    ScreenPlacement place;
    if (!PlaceOnScreen(engine, o, {static_cast<float>(viewport.x), static_cast<float>(viewport.y)}, place)) return;
    const float alpha = place.alpha;
    SDL_Rect clip = viewport;
    if (place.clipped) {
        const SDL_Rect list{static_cast<int>(std::floor(place.clipMinX)), static_cast<int>(std::floor(place.clipMinY)),
                           static_cast<int>(std::ceil(place.clipMaxX) - std::floor(place.clipMinX)),
                           static_cast<int>(std::ceil(place.clipMaxY) - std::floor(place.clipMinY))};
        clip = Intersect(viewport, list);
    }
    if (clip.w <= 0 || clip.h <= 0) return;
    SetClip(clip);

    part_ = profile_ && profile_->partOf ? profile_->partOf(o) : 0;
    const Affine& m = place.map;
    const Rect r = o.LocalRect();

    for (const auto& comp : o.Components()) {
        if (!comp->enabled) continue;
        if (auto* img = dynamic_cast<const Image*>(comp.get())) {
            const SDL_Color c = ToSdl(img->color, alpha);
            if (c.a == 0) continue;
            Rect fill;
            bool clips = false;
            if (!ImageFill(*img, r, fill, clips)) continue;
            const Rect* fillClip = clips ? &fill : nullptr;
            int tw = 0, th = 0;
            SDL_Texture* tex = img->sprite.Valid() ? SheetTexture(*img->sprite.sheet, tw, th) : nullptr;
            if (!tex || tw <= 0 || th <= 0) {
                Quad(m, r, 0, 0, 1, 1, nullptr, c, fillClip);
                continue;
            }
            ImageSpritePieces(*img, *img->sprite.Frame(), r, tw, th, [&](const Rect& piece, float u0, float v0, float u1, float v1) {
                Quad(m, piece, u0, v0, u1, v1, tex, c, fillClip, true);
            });
        } else if (auto* ps = dynamic_cast<const ParticleSystem*>(comp.get())) {
            DrawParticles(m, *ps, alpha);
        } else if (auto* raw = dynamic_cast<const RawImage*>(comp.get())) {
            const SDL_Color c = ToSdl(raw->color, alpha);
            SDL_Texture* tex = raw->texture ? RawTexture(*raw->texture) : nullptr;
            Quad(m, r, 0, 0, 1, 1, tex, c);
        } else if (auto* label = dynamic_cast<const Label*>(comp.get())) {
            if (label->text().empty() || label->color.a * alpha <= 0) continue;
            DeferLabel(*label, m, r, o.Size(), alpha);
        }
    }
}

void SdlRenderer::DeferLabel(const Label& label, const Affine& m, Rect r, Vector2 size, float alpha) {
    PendingLabel p;
    p.label = &label;
    p.map = m;
    p.rect = r;
    p.size = size;
    p.alpha = alpha;
    p.clip = clip_;
    p.part = profile_ ? profile_->textPart : part_;
    // Its own batch marks the place, so that whatever follows it in the walk does not merge into what precedes it.
    Batch b;
    b.clip = clip_;
    b.part = p.part;
    b.label = static_cast<int>(labels_.size());
    b.firstVertex = vertices_.size();
    b.firstIndex = indices_.size();
    batches_.push_back(b);
    p.batch = batches_.size() - 1;
    labels_.push_back(p);
}

void SdlRenderer::EmitLabel(const PendingLabel& p) {
    const Label& label = *p.label;
    const Affine& m = p.map;
    const Rect& r = p.rect;
    const float alpha = p.alpha;
    clip_ = p.clip;
    part_ = p.part;
    const auto& layout = text_.LayOut(label, p.size, m.ay.Length());
    for (const auto& item : layout.items) {
        const Rect at{r.x + item.rect.x, r.y + item.rect.y, item.rect.w, item.rect.h};
        if (item.word) {
            const Color col = item.color ? item.color->WithAlpha(item.color->a * label.color.a) : label.color;
            Quad(m, at, 0, 0, 1, 1, item.word->texture, ToSdl(col, alpha));
        } else if (label.spriteSheet) {
            int tw = 0, th = 0;
            SDL_Texture* tex = SheetTexture(*label.spriteSheet, tw, th);
            if (!tex || tw <= 0 || th <= 0) continue;
            const SpriteFrame& f = label.spriteSheet->frames[static_cast<size_t>(item.sprite)];
            const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
            Quad(m, at, f.x / fw, f.y / fh, (f.x + f.w) / fw, (f.y + f.h) / fh, tex,
                 ToSdl(Color::White().WithAlpha(label.color.a), alpha), nullptr, true);
        }
    }
}

void SdlRenderer::CloseBatches(size_t from, size_t to, size_t end) {
    for (size_t i = from; i < to; ++i) batches_[i].vertexEnd = i + 1 < to ? batches_[i + 1].firstVertex : end;
}

void SdlRenderer::EmitLabels() {
    walkBatches_ = batches_.size();
    CloseBatches(0, walkBatches_, vertices_.size());
    emittingLabels_ = true;
    const double start = Now();
    bool budgetLeft = true;
    for (const PendingLabel& p : labels_) {
        if (p.batch < firstShown_) {
            // Hidden this frame: nothing is drawn, but its words are made now if the budget allows, and a label
            // made earlier is kept while it stays hidden.
            const Vector2 size = p.size;
            const float ppu = p.map.ay.Length();
            if (text_.IsLaidOut(*p.label, size, ppu) || !budgetLeft) continue;
            (void)text_.LayOut(*p.label, size, ppu);
            ++preparedAhead_;
            budgetLeft = (Now() - start) * kMs < kPrepareBudgetMs;
            continue;
        }
        const size_t first = batches_.size();
        noMergeBefore_ = first;
        EmitLabel(p);
        CloseBatches(first, batches_.size(), vertices_.size());
        batches_[p.batch].labelFirst = first;
        batches_[p.batch].labelEnd = batches_.size();
    }
    emittingLabels_ = false;
    noMergeBefore_ = 0;
}

void SdlRenderer::Draw(Engine& engine, const SDL_Rect& viewport) {
    ++frame_;
    if (!SDL_RectEquals(&viewport, &viewport_)) DropScaled();   // a resize: every picture is drawn at a new size
    viewport_ = viewport;
    vertices_.clear();
    indices_.clear();
    batches_.clear();
    firstShown_ = 0;
    covered_ = false;
    clip_ = viewport;
    labels_.clear();
    engine.VisitActive([&](GameObject& o) {
        if (o.isUI) DrawObject(engine, o, viewport);
    });
    EmitLabels();
    Submit(viewport);
    labels_.clear();
    text_.EndFrame();
    // Pictures not drawn for a couple of seconds go; so do the oldest while the kept ones take too much memory.
    std::erase_if(scaled_, [&](auto& kv) {
        if (frame_ - kv.second.lastUsed <= kKeepScaledFrames) return false;
        if (kv.second.texture) SDL_DestroyTexture(kv.second.texture);
        scaledBytes_ -= kv.second.bytes;
        return true;
    });
    std::erase_if(newCopies_, [&](const auto& kv) { return frame_ - kv.second.since > kKeepScaledFrames; });
    std::erase_if(asked_, [&](const auto& kv) { return frame_ - kv.second > kKeepScaledFrames; });
}

void SdlRenderer::Submit(const SDL_Rect& viewport) {
    using Clock = std::chrono::steady_clock;
    auto started = Clock::now();
    auto lap = [&](double& into) {
        SDL_RenderFlush(renderer_);
        const auto now = Clock::now();
        into += std::chrono::duration<double>(now - started).count();
        started = now;
    };
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (!covered_) {
        SDL_RenderClear(renderer_);
    } else {
        // Only the bars around the viewport still need their black.
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        const SDL_Rect bars[4] = {{0, 0, ow, viewport.y},
                                  {0, viewport.y + viewport.h, ow, oh - viewport.y - viewport.h},
                                  {0, viewport.y, viewport.x, viewport.h},
                                  {viewport.x + viewport.w, viewport.y, ow - viewport.x - viewport.w, viewport.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
    if (profile_) lap(profile_->clearSeconds);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_Rect clip = viewport;
    SDL_RenderSetClipRect(renderer_, &clip);
    size_t triangles = 0, calls = 0;
    double pixels = 0;
    int part = -1;
    auto submit = [&](const Batch& b) {
        if (b.indexCount == 0) return;
        if (profile_ && b.part != part) {
            if (part >= 0 && static_cast<size_t>(part) < profile_->seconds.size()) lap(profile_->seconds[static_cast<size_t>(part)]);
            else started = Clock::now();
            part = b.part;
        }
        if (!SDL_RectEquals(&b.clip, &clip)) {
            clip = b.clip;
            SDL_RenderSetClipRect(renderer_, &clip);
        }
        const size_t vertexEnd = b.vertexEnd;
        if (b.own && DrawOwn(b, vertexEnd)) {
            triangles += b.indexCount / 3;
            ++calls;
            pixels += b.pixels;
            return;
        }
        if (b.texture && b.blend != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(b.texture, b.blend);
        SDL_RenderGeometry(renderer_, b.texture, vertices_.data() + b.firstVertex, static_cast<int>(vertexEnd - b.firstVertex),
                           indices_.data() + b.firstIndex, static_cast<int>(b.indexCount));
        // A pre-scaled picture goes back to blending, so that a faded draw of it later blends.
        if (b.texture && b.blend != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
        triangles += b.indexCount / 3;
        ++calls;
        pixels += b.pixels;
    };
    for (size_t i = firstShown_; i < walkBatches_; ++i) {
        const Batch& b = batches_[i];
        if (b.label < 0) submit(b);
        else
            for (size_t j = b.labelFirst; j < b.labelEnd; ++j) submit(batches_[j]);
    }
    if (profile_ && part >= 0 && static_cast<size_t>(part) < profile_->seconds.size()) lap(profile_->seconds[static_cast<size_t>(part)]);
    SDL_RenderSetClipRect(renderer_, nullptr);
    lastTriangles_ = triangles;
    lastBatches_ = calls;
    const double area = static_cast<double>(viewport.w) * viewport.h;
    lastOverdraw_ = area > 0 ? pixels / area : 0;
}

bool SdlRenderer::DrawOwn(const Batch& b, size_t vertexEnd) {
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window && !SDL_GetRenderTarget(renderer_) ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0x00ff0000 ||
        surface->format->Gmask != 0x0000ff00 || surface->format->Bmask != 0x000000ff)
        return false;
    const ScaledFrame& f = *b.own;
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
    SDL_IntersectRect(&b.clip, &bounds, &clip);
    for (size_t v = b.firstVertex; v + 3 < vertexEnd; v += 4) {
        // The rectangle SDL would copy the picture to: its top left corner cut to whole pixels.
        const SDL_FPoint& p0 = vertices_[v].position;
        const SDL_Rect dst{static_cast<int>(p0.x), static_cast<int>(p0.y), f.w, f.h};
        SDL_Rect seen;
        if (!SDL_IntersectRect(&dst, &clip, &seen)) continue;
        const int x0 = seen.x - dst.x, x1 = x0 + seen.w;   // the columns of the copy that show
        for (int y = seen.y; y < seen.y + seen.h; ++y) {
            const auto* src = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(locked) + static_cast<size_t>(y - dst.y) * static_cast<size_t>(pitch));
            auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch));
            if (f.opaque) {
                if (b.alpha == 255) std::memcpy(line + seen.x, src + x0, static_cast<size_t>(seen.w) * 4);
                else BlendRow(src + x0, line + seen.x, seen.w, b.alpha, true);
                continue;
            }
            // Clear pixels leave the window as it is, and opaque ones replace it (the window's fourth byte is
            // never shown), exactly as blending them would; only the rest is blended.
            const Span& row = f.rows[static_cast<size_t>(y - dst.y)];
            auto part = [&](int from, int to, bool solid) {
                from = std::max(from, x0);
                to = std::min(to, x1);
                if (from >= to) return;
                Uint32* at = line + (dst.x + from);
                if (solid) std::memcpy(at, src + from, static_cast<size_t>(to - from) * 4);
                else BlendRow(src + from, at, to - from, b.alpha);
            };
            if (b.alpha == 255) {
                part(row.begin, row.solidBegin, false);
                part(row.solidBegin, row.solidEnd, true);
                part(row.solidEnd, row.end, false);
            } else {
                part(row.begin, row.end, false);
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UnlockTexture(f.texture);
    return true;
}

bool SdlRenderer::SavePng(const SDL_Rect& viewport, const std::string& file, std::string& error) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, viewport.w, viewport.h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        error = std::string("screenshot: ") + SDL_GetError();
        return false;
    }
    bool ok = SDL_RenderReadPixels(renderer_, &viewport, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    if (!ok) error = std::string("screenshot: cannot read the picture (") + SDL_GetError() + ")";
    // Read back as opaque: the canvas is what the player sees, not a layer.
    if (ok) {
        auto* px = static_cast<Uint8*>(s->pixels);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) px[y * s->pitch + x * 4 + 3] = 255;
    }
    if (ok && IMG_SavePNG(s, file.c_str()) != 0) {
        ok = false;
        error = "screenshot: cannot write " + file + " (" + IMG_GetError() + ")";
    }
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace kf
