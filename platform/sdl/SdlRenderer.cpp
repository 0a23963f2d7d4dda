// The draw list's quads as SDL geometry, batched by texture, blend and clip. Sheet textures come from the sheet
// decoder, ahead of their first draw where the game asked for them.
#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Sprites.h"
#include "platform/Time.h"
#include "platform/UsableCores.h"
#include "platform/sdl/SdlRaster.h"
#include "platform/sdl/SdlTexture.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kf {


SdlRenderer::SdlRenderer(SDL_Renderer* renderer)
    : renderer_(renderer), alive_(std::make_shared<bool>(true)),
      decoder_(std::make_unique<SheetDecoder>(std::clamp(UsableCores() - 1, 1, 3))),
      fonts_(renderer), copies_(renderer) {
    vertices_.reserve(4096);
    indices_.reserve(6144);
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    fast_ = software_;
}

void SdlRenderer::AdoptDecoder(std::unique_ptr<SheetDecoder> decoder) {
    if (decoder) decoder_ = std::move(decoder);
}

SdlRenderer::~SdlRenderer() { *alive_ = false; }

// Sheet loading: pixels come from the decoder (decoded ahead on its workers, or here at the first draw), at the
// scale the canvas draws them; each sheet keeps one texture and no other copy of its pixels.
namespace {
constexpr double kMs = 1000.0;
double Now() { return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency()); }
// A texture is decoded again when the canvas needs it this much sharper, or this much smaller.
constexpr float kSharperBy = 1.1f, kSmallerBy = 0.6f;
constexpr float kSmallestScale = 0.05f;
// Opaque sheet art at its own size of at least this many pixels (a backdrop, not a tile's inside: a copy of that
// batches with its rims) is drawn from the sheet's rows rather than from a pre-scaled copy.
constexpr long kSheetRowsPixels = 256 * 256;
constexpr double kFinishBudgetMs = 1e9;   // FinishPrefetch's: every decode, whenever it is called

// A texture of the surface's pixels. On the software renderer, where a streaming texture is the same surface as a
// static one, a sheet in a format the renderer takes as it is becomes a streaming texture, so that its turned
// pictures can be drawn from its pixels (SdlRenderer::Rasterise); the same bytes as SDL_CreateTextureFromSurface.
SDL_Texture* TextureFrom(SDL_Renderer* renderer, SDL_Surface* surface, bool software) {
    SDL_RendererInfo info{};
    const Uint32 format = surface->format->format;
    bool takes = false;
    if (software && !SDL_MUSTLOCK(surface) && SDL_GetRendererInfo(renderer, &info) == 0)
        for (Uint32 i = 0; i < info.num_texture_formats; ++i) takes = takes || info.texture_formats[i] == format;
    raster::Pixels probe;
    if (!takes || !raster::PixelsOf(surface, probe)) return SDL_CreateTextureFromSurface(renderer, surface);
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, surface->w, surface->h);
    if (texture && SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch) != 0) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    return texture ? texture : SDL_CreateTextureFromSurface(renderer, surface);
}

std::vector<SDL_Rect> FrameRects(const SpriteSheet& sheet) {
    std::vector<SDL_Rect> rects;
    rects.reserve(sheet.frames.size());
    for (const SpriteFrame& f : sheet.frames) rects.push_back({f.x, f.y, f.w, f.h});
    return rects;
}
}  // namespace

void SdlRenderer::SetFastPaths(bool on) {
    fast_ = on && software_;
    if (!fast_) copies_.Drop();
}

DrawTexture SdlRenderer::Sheet(const SpriteSheet& sheet) {
    DrawTexture t;
    t.id = reinterpret_cast<uintptr_t>(SheetTexture(sheet, t.w, t.h));
    return t;
}

DrawTexture SdlRenderer::Raw(const Texture& texture) { return {reinterpret_cast<uintptr_t>(RawTexture(texture)), texture.width, texture.height}; }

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
        holder->texture = TextureFrom(renderer_, pixels.surface, software_);
        ++texturesMade_;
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
    auto current = [&](const SdlTextureHolder& h) { return h.rendererAlive == alive_; };
    return RawBackendTexture<SdlTextureHolder>(t, current, [&](SdlTextureHolder& h, bool pixels) {
        h.rendererAlive = alive_;
        if (!pixels) return false;
        h.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
        ++texturesMade_;
        if (!h.texture) return false;
        SDL_UpdateTexture(h.texture, nullptr, t.rgba.data(), t.width * 4);
        SDL_SetTextureBlendMode(h.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(h.texture, SDL_ScaleModeLinear);
        h.width = t.width;
        h.height = t.height;
        return true;
    }).texture;
}

bool SdlRenderer::Prepare(size_t i) {
    const DrawQuad& q = list_.Quads()[i];
    Prepared& out = prepared_[i];
    out = Prepared{};
    out.texture = reinterpret_cast<SDL_Texture*>(q.texture);
    out.color = {q.color.r, q.color.g, q.color.b, q.color.a};
    out.u0 = q.u0;
    out.v0 = q.v0;
    out.u1 = q.u1;
    out.v1 = q.v1;
    const Vector2* p = q.corner;
    const SDL_Rect clip{q.clip.x, q.clip.y, q.clip.w, q.clip.h};
    const bool upright = q.kind != DrawQuad::Kind::Particle && q.Upright();
    if (!upright) {
        const Vector2 e1 = p[1] - p[0], e2 = p[3] - p[0];
        out.pixels = std::abs(e1.x * e2.y - e1.y * e2.x);
        return false;
    }
    // SDL draws an upright quad as a rectangle copy, its corners cut to whole pixels: the same rectangle here.
    const SDL_Rect dst{static_cast<int>(p[0].x), static_cast<int>(p[0].y), std::max(static_cast<int>(p[2].x - p[0].x), 1),
                       std::max(static_cast<int>(p[2].y - p[0].y), 1)};
    SDL_Rect seen{0, 0, 0, 0};
    if (SDL_IntersectRect(&dst, &clip, &seen)) out.pixels = static_cast<double>(seen.w) * seen.h;
    bool opaque = out.texture == nullptr;
    if (fast_ && out.texture && q.FromSheet() && out.color.r == 255 && out.color.g == 255 && out.color.b == 255 && out.color.a == 255 &&
        q.u0 >= 0 && q.u1 <= 1 && q.v0 >= 0 && q.v1 <= 1) {
        // The part of the sheet SDL copies for these texture coordinates; drawn at its own size, large and opaque, its
        // rows are copied straight from the sheet (the sky, a field's background) and no pre-scaled copy is made of it.
        int tw = 0, th = 0;
        SDL_QueryTexture(out.texture, nullptr, nullptr, &tw, &th);
        const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
        SDL_Rect src{static_cast<int>(q.u0 * fw), static_cast<int>(q.v0 * fh), 0, 0};
        src.w = static_cast<int>(q.u1 * fw - static_cast<float>(src.x));
        src.h = static_cast<int>(q.v1 * fh - static_cast<float>(src.y));
        const SDL_Rect whole{0, 0, tw, th};
        SDL_IntersectRect(&src, &whole, &src);
        if (src.w == dst.w && src.h == dst.h && static_cast<long>(src.w) * src.h >= kSheetRowsPixels) {
            const OpaquePart& part = SheetPart(out.texture, src);
            if (part.opaque) {
                out.direct = true;
                out.src = src;
                out.windowOrder = part.windowOrder.empty() ? nullptr : &part.windowOrder;
                opaque = true;
            }
        }
    }
    if (fast_ && out.texture && q.FromSheet() && !out.direct) {
        if (const SdlScaledCopies::Copy* f = copies_.For(out.texture, q.u0, q.v0, q.u1, q.v1, dst, out.color)) {
            out.own = f;
            out.alpha = out.color.a;
            out.texture = f->texture;
            out.u0 = out.v0 = 0;
            out.u1 = out.v1 = 1;
            out.color = {255, 255, 255, out.color.a};   // the tint is in the copy
            opaque = f->opaque && out.color.a == 255;
            if (opaque) out.blend = SDL_BLENDMODE_NONE;
        }
    }
    return fast_ && !q.OfLabel() && opaque && out.color.a == 255 && SDL_RectEquals(&clip, &viewport_) && dst.x <= clip.x &&
           dst.y <= clip.y && dst.x + dst.w >= clip.x + clip.w && dst.y + dst.h >= clip.y + clip.h;
}

void SdlRenderer::Draw(Engine& engine, const SDL_Rect& viewport) {
    ++frame_;
    copies_.BeginFrame(viewport);
    viewport_ = viewport;
    DrawList::ProfileGroups parts;
    if (profile_) parts = {profile_->partOf, profile_->textPart};
    list_.Build(engine, {viewport.x, viewport.y, viewport.w, viewport.h}, *this, profile_ ? &parts : nullptr);
    // Everything before the last full-window opaque picture is hidden: drawing starts again from it.
    size_t cover = DrawList::kNoCover;
    prepared_.resize(list_.WalkQuads());
    for (size_t i = 0; i < list_.WalkQuads(); ++i)
        if (Prepare(i)) cover = i;
    list_.LayOutLabels(text_, *this, cover, kPrepareBudgetMs);
    prepared_.resize(list_.Quads().size());
    for (size_t i = list_.WalkQuads(); i < list_.Quads().size(); ++i) (void)Prepare(i);
    lastWhole_ = !FindChanges(viewport, Time::time());
    if (lastWhole_) {
        Submit(viewport, cover != DrawList::kNoCover, nullptr);
        lastRedrawn_ = 1;
    } else {
        double area = 0;
        for (const SDL_Rect& r : dirty_) {
            Submit(viewport, cover != DrawList::kNoCover, &r);
            area += static_cast<double>(r.w) * r.h;
        }
        lastRedrawn_ = viewport.w > 0 && viewport.h > 0 ? area / (static_cast<double>(viewport.w) * viewport.h) : 0;
    }
    if (list_.Quads().empty() && !engine.app.backdrop.empty()) {
        DrawBackdrop(engine, viewport);
        lastWhole_ = true;
    }
    text_.EndFrame();
    copies_.EndFrame();
    retiredParts_.clear();
    constexpr uint64_t kKeepPartFrames = 120;
    std::erase_if(opaqueParts_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > kKeepPartFrames; });
}

void SdlRenderer::DrawBackdrop(Engine& engine, const SDL_Rect& viewport) {
    const Sprite sprite = engine.sprites.Get(engine.app.backdrop);
    const SpriteFrame* f = sprite.Frame();
    if (!f) return;
    const SpriteSheet& sheet = *sprite.sheet;
    auto* held = dynamic_cast<SdlTextureHolder*>(sheet.texture.get());
    const bool ready = (held && held->rendererAlive == alive_) || ahead_.count(sheet.imageFile) > 0;
    if (!ready) return;
    int w = 0, h = 0;
    SDL_Texture* texture = SheetTexture(sheet, w, h);
    if (!texture || w <= 0 || h <= 0) return;
    const float u0 = static_cast<float>(f->x) / static_cast<float>(w), v0 = static_cast<float>(f->y) / static_cast<float>(h);
    const float u1 = static_cast<float>(f->x + f->w) / static_cast<float>(w), v1 = static_cast<float>(f->y + f->h) / static_cast<float>(h);
    const float x0 = static_cast<float>(viewport.x), y0 = static_cast<float>(viewport.y);
    const float x1 = x0 + static_cast<float>(viewport.w), y1 = y0 + static_cast<float>(viewport.h);
    const SDL_Color white{255, 255, 255, 255};
    const SDL_Vertex v[4] = {{{x0, y0}, white, {u0, v0}}, {{x1, y0}, white, {u1, v0}}, {{x1, y1}, white, {u1, v1}}, {{x0, y1}, white, {u0, v1}}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderSetClipRect(renderer_, &viewport);
    SDL_RenderGeometry(renderer_, texture, v, 4, order, 6);
    SDL_RenderSetClipRect(renderer_, nullptr);
}

namespace {
// How a quad is drawn, as a hash: the same hash in two frames draws the same pixels (textures that stay the same).
struct Hash {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Add(const T& v) {
        Bytes(&v, sizeof v);
    }
};

bool Near(const SDL_Rect& a, const SDL_Rect& b, int gap) {
    return a.x - gap < b.x + b.w && b.x - gap < a.x + a.w && a.y - gap < b.y + b.h && b.y - gap < a.y + a.h;
}
}  // namespace

bool SdlRenderer::OnlyOrnamentsChanged(const std::vector<Drawn>& before, const std::vector<Drawn>& now, size_t head, size_t tail) {
    if (before.size() != now.size()) return false;   // quads came or went
    bool changed = false;
    for (size_t i = head; i < now.size() - tail; ++i) {
        if (before[i].hash == now[i].hash) continue;
        if (!before[i].ornament || !now[i].ornament) return false;
        changed = true;
    }
    return changed;
}

bool SdlRenderer::FindChanges(const SDL_Rect& viewport, double now) {
    // The quads in drawing order (every one from the cover on), each with its hash and the pixels it can touch: its
    // corners' box, a pixel wider for the filtering at its edges, inside its clip.
    drawn_.clear();
    const auto& quads = list_.Quads();
    drawnAt_.assign(quads.size(), 0);
    list_.Batches([](const DrawQuad&, const DrawQuad&) { return true; }, [&](std::span<const uint32_t> batch) {
        for (uint32_t i : batch) {
            const DrawQuad& q = quads[i];
            const Prepared& d = prepared_[i];
            Hash h;
            if (q.kind != DrawQuad::Kind::Particle && q.Upright()) {
                // Drawn as a rectangle with its corners cut to whole pixels: a move within a pixel changes nothing.
                const Vector2* p = q.corner;
                const int rect[4] = {static_cast<int>(p[0].x), static_cast<int>(p[0].y), static_cast<int>(p[2].x - p[0].x),
                                     static_cast<int>(p[2].y - p[0].y)};
                h.Add(rect);
            } else {
                h.Add(q.corner);
            }
            h.Add(q.clip);
            h.Add(q.kind);
            h.Add(d.texture);
            h.Add(d.blend);
            h.Add(d.own ? d.own->serial : 0);
            h.Add(d.alpha);
            h.Add(d.color);
            h.Add(d.u0);
            h.Add(d.v0);
            h.Add(d.u1);
            h.Add(d.v1);
            float x0 = q.corner[0].x, x1 = x0, y0 = q.corner[0].y, y1 = y0;
            for (const Vector2& c : q.corner) {
                x0 = std::min(x0, c.x);
                x1 = std::max(x1, c.x);
                y0 = std::min(y0, c.y);
                y1 = std::max(y1, c.y);
            }
            const SDL_Rect box{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                               static_cast<int>(std::ceil(x1) - std::floor(x0)) + 2, static_cast<int>(std::ceil(y1) - std::floor(y0)) + 2};
            const SDL_Rect clip{q.clip.x, q.clip.y, q.clip.w, q.clip.h};
            drawnAt_[i] = static_cast<uint32_t>(drawn_.size());
            Drawn drawn{h.h, {0, 0, 0, 0}, q.ornament};
            if (!SDL_IntersectRect(&box, &clip, &drawn.box)) drawn.box = {0, 0, 0, 0};
            drawn_.push_back(drawn);
        }
    });
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const uint64_t textures = texturesMade_ + text_.Rasterised();
    // The whole frame: the first, a new size, a texture made since (it may stand where a freed one was), or the
    // renderer's back buffer not kept from one frame to the next.
    const bool whole = !partial_ || !software_ || !SDL_RectEquals(&viewport, &lastViewport_) || ow != lastOutput_.x ||
                       oh != lastOutput_.y || textures != lastTextures_ || lastDrawn_.empty();
    lastViewport_ = viewport;
    lastOutput_ = {ow, oh};
    lastTextures_ = textures;
    const bool showAll = std::exchange(showAll_, false);
    lastHeld_ = false;
    std::swap(drawn_, lastDrawn_);   // lastDrawn_ is this frame's from here on, drawn_ the one before
    if (whole) {
        ornamentsShownAt_ = now;
        return false;
    }
    // The quads the same at the start and at the end of both lists; between them, the old ones' pixels and the new
    // ones' are drawn again (quads come and go: a spinner shown, a row scrolled in).
    const std::vector<Drawn>& before = drawn_;
    const std::vector<Drawn>& current = lastDrawn_;
    size_t head = 0;
    while (head < before.size() && head < current.size() && before[head].hash == current[head].hash) ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < current.size() - head &&
           before[before.size() - 1 - tail].hash == current[current.size() - 1 - tail].hash)
        ++tail;
    dirty_.clear();
    if (head < current.size() - tail || head < before.size() - tail) {
        // Ornaments alone changed, and their last picture is younger than about a period (a little less, so that
        // frames a period apart all show them): nothing is drawn, and what the window shows stays the list to
        // compare with.
        constexpr double kEarly = 0.85;
        if (ornamentPeriod_ > 0 && !showAll && now - ornamentsShownAt_ < kEarly * ornamentPeriod_ &&
            OnlyOrnamentsChanged(before, current, head, tail)) {
            std::swap(drawn_, lastDrawn_);
            lastHeld_ = true;
            return true;
        }
        ornamentsShownAt_ = now;
    }
    auto add = [&](const SDL_Rect& r) {
        if (r.w <= 0 || r.h <= 0) return;
        SDL_Rect in{0, 0, 0, 0};
        if (SDL_IntersectRect(&r, &viewport, &in)) dirty_.push_back(in);
    };
    if (before.size() == current.size()) {
        // The same quads (in number) between: only those that differ, where they were and where they are.
        for (size_t i = head; i < current.size() - tail; ++i)
            if (before[i].hash != current[i].hash) {
                // A picture that moved a little: one rectangle over where it was and where it is.
                if (Near(before[i].box, current[i].box, 0)) {
                    SDL_Rect both;
                    SDL_UnionRect(&before[i].box, &current[i].box, &both);
                    add(both);
                } else {
                    add(before[i].box);
                    add(current[i].box);
                }
            }
    } else {
        for (size_t i = head; i < before.size() - tail; ++i) add(before[i].box);
        for (size_t i = head; i < current.size() - tail; ++i) add(current[i].box);
    }
    // Rectangles that overlap or nearly touch become one; a handful at most.
    constexpr int kGap = 16;
    constexpr size_t kMostRects = 8;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < dirty_.size() && !merged; ++i)
            for (size_t j = i + 1; j < dirty_.size(); ++j)
                if (Near(dirty_[i], dirty_[j], kGap)) {
                    SDL_UnionRect(&dirty_[i], &dirty_[j], &dirty_[i]);
                    dirty_.erase(dirty_.begin() + static_cast<long>(j));
                    merged = true;
                    break;
                }
    }
    if (dirty_.size() > kMostRects) {
        for (size_t i = 1; i < dirty_.size(); ++i) SDL_UnionRect(&dirty_[0], &dirty_[i], &dirty_[0]);
        dirty_.resize(1);
    }
    double area = 0;
    for (const SDL_Rect& r : dirty_) area += static_cast<double>(r.w) * r.h;
    // Most of the viewport changed: one whole frame is cheaper than its pieces.
    return area < 0.6 * static_cast<double>(viewport.w) * viewport.h;
}

void SdlRenderer::SubmitBatch(std::span<const uint32_t> quads, SDL_Rect& clip, const SDL_Rect* only, size_t& triangles,
                              size_t& calls, double& pixels) {
    if (only) {
        // Only the quads that reach the rectangle.
        picked_.clear();
        for (uint32_t i : quads) {
            const Drawn& d = lastDrawn_[drawnAt_[i]];
            if (SDL_HasIntersection(&d.box, only)) picked_.push_back(i);
        }
        if (picked_.empty()) return;
        quads = picked_;
    }
    const DrawQuad& first = list_.Quads()[quads.front()];
    const Prepared& b = prepared_[quads.front()];
    SDL_Rect batchClip{first.clip.x, first.clip.y, first.clip.w, first.clip.h};
    if (only && !SDL_IntersectRect(&batchClip, only, &batchClip)) return;
    if (!SDL_RectEquals(&batchClip, &clip)) {
        clip = batchClip;
        SDL_RenderSetClipRect(renderer_, &clip);
    }
    for (uint32_t i : quads) pixels += prepared_[i].pixels;
    triangles += quads.size() * 2;
    ++calls;
    if (b.own) {
        at_.clear();
        for (uint32_t i : quads) {
            const Vector2& p0 = list_.Quads()[i].corner[0];
            at_.push_back({static_cast<int>(p0.x), static_cast<int>(p0.y)});
        }
        if (copies_.DrawInto(*b.own, b.alpha, clip, at_)) return;
    }
    if (b.direct && CopySheetRows(quads, clip)) return;
    if (fast_ && Rasterise(quads, clip)) return;
    vertices_.clear();
    indices_.clear();
    for (uint32_t i : quads) {
        const DrawQuad& q = list_.Quads()[i];
        const Prepared& d = prepared_[i];
        const int base = static_cast<int>(vertices_.size());
        const float us[4] = {d.u0, d.u1, d.u1, d.u0}, vs[4] = {d.v0, d.v0, d.v1, d.v1};
        for (int k = 0; k < 4; ++k) vertices_.push_back({{q.corner[k].x, q.corner[k].y}, d.color, {us[k], vs[k]}});
        for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
    }
    if (b.texture && b.blend != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(b.texture, b.blend);
    SDL_RenderGeometry(renderer_, b.texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    // A pre-scaled picture goes back to blending, so that a faded draw of it later blends.
    if (b.texture && b.blend != SDL_BLENDMODE_BLEND) SDL_SetTextureBlendMode(b.texture, SDL_BLENDMODE_BLEND);
}

bool SdlRenderer::Rasterise(std::span<const uint32_t> quads, const SDL_Rect& clip) {
    const Prepared& b = prepared_[quads.front()];
    if (b.blend != SDL_BLENDMODE_BLEND || SDL_GetRenderTarget(renderer_)) return false;
    SDL_Rect view{0, 0, 0, 0};
    float sx = 0, sy = 0;
    SDL_RenderGetViewport(renderer_, &view);
    SDL_RenderGetScale(renderer_, &sx, &sy);
    if (view.x != 0 || view.y != 0 || sx != 1 || sy != 1) return false;
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    raster::Pixels dst;
    if (!surface || !raster::PixelsOf(surface, dst)) return false;
    // A texture's pixels: a streaming one in a format drawn here, drawn unmodulated in blending (as the sheets are).
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    if (b.texture) {
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        Uint8 r = 0, g = 0, bl = 0, a = 0;
        if (SDL_QueryTexture(b.texture, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
            SDL_GetTextureBlendMode(b.texture, &mode) != 0 || mode != SDL_BLENDMODE_BLEND || SDL_GetTextureColorMod(b.texture, &r, &g, &bl) != 0 ||
            SDL_GetTextureAlphaMod(b.texture, &a) != 0 || (r & g & bl & a) != 255)
            return false;
    }
    // Every quad of the batch drawn here, or none: plain colours SDL fills as rectangles, and textured quads SDL
    // draws as two triangles (small enough that SDL's own texel arithmetic stays within its integers).
    for (uint32_t i : quads) {
        const DrawQuad& q = list_.Quads()[i];
        const float xy[8] = {q.corner[0].x, q.corner[0].y, q.corner[1].x, q.corner[1].y, q.corner[2].x, q.corner[2].y, q.corner[3].x, q.corner[3].y};
        if (raster::DrawnAsRectangle(xy) != !b.texture) return false;
        if (b.texture) {
            float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
            for (int k = 1; k < 4; ++k) {
                x0 = std::min(x0, xy[2 * k]);
                x1 = std::max(x1, xy[2 * k]);
                y0 = std::min(y0, xy[2 * k + 1]);
                y1 = std::max(y1, xy[2 * k + 1]);
            }
            if (8.0 * (x1 - x0 + 1) * (y1 - y0 + 1) * std::max(tw, th) >= 2147483647.0) return false;
        }
    }
    SDL_RenderFlush(renderer_);   // what SDL has queued lies under these
    void* texels = nullptr;
    int pitch = 0;
    raster::Pixels tex;
    if (b.texture && (SDL_LockTexture(b.texture, nullptr, &texels, &pitch) != 0 || !raster::PixelsOf(format, texels, pitch, tw, th, tex))) {
        if (texels) SDL_UnlockTexture(b.texture);
        return false;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        if (texels) SDL_UnlockTexture(b.texture);
        return false;
    }
    dst.pixels = static_cast<Uint8*>(surface->pixels);
    for (uint32_t i : quads) {
        const DrawQuad& q = list_.Quads()[i];
        const Prepared& d = prepared_[i];
        const float xy[8] = {q.corner[0].x, q.corner[0].y, q.corner[1].x, q.corner[1].y, q.corner[2].x, q.corner[2].y, q.corner[3].x, q.corner[3].y};
        if (!b.texture) {
            SDL_FRect r{0, 0, 0, 0};
            (void)raster::DrawnAsRectangle(xy, &r);
            raster::FillRect(dst, clip, raster::FilledPixels(r), d.color);
            continue;
        }
        const float first[6] = {xy[0], xy[1], xy[2], xy[3], xy[4], xy[5]}, second[6] = {xy[0], xy[1], xy[4], xy[5], xy[6], xy[7]};
        const float uvFirst[6] = {d.u0, d.v0, d.u1, d.v0, d.u1, d.v1}, uvSecond[6] = {d.u0, d.v0, d.u1, d.v1, d.u0, d.v1};
        raster::TexturedTriangle(dst, clip, tex, first, uvFirst, d.color);
        raster::TexturedTriangle(dst, clip, tex, second, uvSecond, d.color);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (texels) SDL_UnlockTexture(b.texture);
    return true;
}

namespace {
// A sheet's pixel format whose red, green and blue come out as the window's (XRGB8888) by a copy (`swap` false) or by
// swapping the red and the blue bytes (`swap` true); false for any other.
bool CopiesToWindow(Uint32 format, bool& swap) {
    swap = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_BGR888;
    return swap || format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}


// Copies `n` pixels, swapping their first and third bytes (ABGR8888 to ARGB8888 and back); eight at a time where
// the processor has AVX2.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) int SwapRedBlueAvx2(const Uint32* __restrict from, Uint32* __restrict to, int n) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14,
                                           13, 12, 15);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)), order));
    return i;
}
#endif

void SwapRedBlue(const Uint32* __restrict from, Uint32* __restrict to, int n) {
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) i = SwapRedBlueAvx2(from, to, n);
#endif
    for (; i < n; ++i) {
        const Uint32 p = from[i];
        to[i] = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    }
}
}  // namespace

const SdlRenderer::OpaquePart& SdlRenderer::SheetPart(SDL_Texture* sheet, const SDL_Rect& src) {
    if (opaquePartsTextures_ != texturesMade_) {
        for (auto& kv : opaqueParts_) retiredParts_.insert(std::move(kv));
        opaqueParts_.clear();
        opaquePartsTextures_ = texturesMade_;
    }
    const PartKey key{sheet, src.x, src.y, src.w, src.h};
    if (auto it = opaqueParts_.find(key); it != opaqueParts_.end()) {
        it->second.lastUsed = frame_;
        return it->second;
    }
    OpaquePart& part = opaqueParts_[key];
    part.lastUsed = frame_;
    Uint32 format = 0;
    int access = 0, tw = 0, th = 0;
    bool swap = false;
    if (src.w <= 0 || src.h <= 0 || SDL_QueryTexture(sheet, &format, &access, &tw, &th) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
        !CopiesToWindow(format, swap))
        return part;
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sheet, nullptr, &texels, &pitch) != 0) return part;
    auto row = [&](int y) {
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(texels) + static_cast<size_t>(y) * static_cast<size_t>(pitch)) + src.x;
    };
    part.opaque = true;
    if (SDL_ISPIXELFORMAT_ALPHA(format))
        for (int y = src.y; y < src.y + src.h && part.opaque; ++y)
            part.opaque = std::all_of(row(y), row(y) + src.w, [](Uint32 p) { return (p >> 24) == 0xff; });
    if (part.opaque && swap) {
        part.windowOrder.resize(static_cast<size_t>(src.w) * static_cast<size_t>(src.h));
        for (int y = 0; y < src.h; ++y) SwapRedBlue(row(src.y + y), part.windowOrder.data() + static_cast<size_t>(y) * static_cast<size_t>(src.w), src.w);
    }
    SDL_UnlockTexture(sheet);
    return part;
}

bool SdlRenderer::CopySheetRows(std::span<const uint32_t> quads, const SDL_Rect& drawClip) {
    SDL_Texture* sheet = prepared_[quads.front()].texture;
    SDL_Window* window = SDL_RenderGetWindow(renderer_);
    SDL_Surface* surface = window && !SDL_GetRenderTarget(renderer_) ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0x00ff0000 ||
        surface->format->Gmask != 0x0000ff00 || surface->format->Bmask != 0x000000ff)
        return false;
    SDL_Rect view{0, 0, 0, 0};
    float sx = 0, sy = 0;
    SDL_RenderGetViewport(renderer_, &view);
    SDL_RenderGetScale(renderer_, &sx, &sy);
    if (view.x != 0 || view.y != 0 || sx != 1 || sy != 1) return false;
    Uint32 format = 0;
    bool swap = false;
    if (SDL_QueryTexture(sheet, &format, nullptr, nullptr, nullptr) != 0 || !CopiesToWindow(format, swap)) return false;
    for (uint32_t i : quads)
        if (swap && !prepared_[i].windowOrder) return false;
    SDL_RenderFlush(renderer_);   // what SDL has queued lies under these
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sheet, nullptr, &texels, &pitch) != 0) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        SDL_UnlockTexture(sheet);
        return false;
    }
    const SDL_Rect bounds{0, 0, surface->w, surface->h};
    SDL_Rect clip{0, 0, 0, 0};
    SDL_IntersectRect(&drawClip, &bounds, &clip);
    for (uint32_t i : quads) {
        const Prepared& d = prepared_[i];
        const Vector2& p0 = list_.Quads()[i].corner[0];
        const SDL_Rect dst{static_cast<int>(p0.x), static_cast<int>(p0.y), d.src.w, d.src.h};
        SDL_Rect seen;
        if (!SDL_IntersectRect(&dst, &clip, &seen)) continue;
        const int x0 = d.src.x + (seen.x - dst.x);
        raster::ForBands(seen.h, static_cast<long>(seen.w) * seen.h, [&](int first, int end) {
            for (int y = seen.y + first; y < seen.y + end; ++y) {
                const Uint32* from = d.windowOrder ? d.windowOrder->data() + static_cast<size_t>(y - dst.y) * static_cast<size_t>(d.src.w) + (x0 - d.src.x)
                                                   : reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(texels) +
                                                                                     static_cast<size_t>(d.src.y + (y - dst.y)) * static_cast<size_t>(pitch)) + x0;
                auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch)) + seen.x;
                std::memcpy(to, from, static_cast<size_t>(seen.w) * 4);
            }
        });
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UnlockTexture(sheet);
    return true;
}

void SdlRenderer::Submit(const SDL_Rect& viewport, bool covered, const SDL_Rect* only) {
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
    if (only) {
        // The bars stay as drawn; a rectangle nothing covers starts black.
        if (!covered) SDL_RenderFillRect(renderer_, only);
    } else if (!covered) {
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
    const auto& quads = list_.Quads();
    auto same = [&](const DrawQuad& a, const DrawQuad& b) {
        const Prepared& pa = prepared_[static_cast<size_t>(&a - quads.data())];
        const Prepared& pb = prepared_[static_cast<size_t>(&b - quads.data())];
        return pa.texture == pb.texture && pa.blend == pb.blend && pa.own == pb.own && pa.direct == pb.direct && pa.alpha == pb.alpha &&
               a.part == b.part &&
               a.clip == b.clip;
    };
    list_.Batches(same, [&](std::span<const uint32_t> batch) {
        const int batchPart = quads[batch.front()].part;
        if (profile_ && batchPart != part) {
            if (part >= 0 && static_cast<size_t>(part) < profile_->seconds.size()) lap(profile_->seconds[static_cast<size_t>(part)]);
            else started = Clock::now();
            part = batchPart;
        }
        SubmitBatch(batch, clip, only, triangles, calls, pixels);
    });
    if (profile_ && part >= 0 && static_cast<size_t>(part) < profile_->seconds.size()) lap(profile_->seconds[static_cast<size_t>(part)]);
    SDL_RenderSetClipRect(renderer_, nullptr);
    lastTriangles_ = triangles;
    lastBatches_ = calls;
    const double area = static_cast<double>(viewport.w) * viewport.h;
    lastOverdraw_ = area > 0 ? pixels / area : 0;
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
