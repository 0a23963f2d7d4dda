// The scene walk and the geometry: every rectangle goes through its object's transform to output pixels as two
// triangles, batched by texture, so rotation, scale and fractional positions come out exact. Sheet textures come
// from the sheet decoder, ahead of their first draw where the game asked for them.
#include "platform/sdl/SdlRenderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Particles.h"
#include "platform/ScrollList.h"
#include "platform/UI.h"
#include "platform/sdl/SdlTexture.h"

namespace kf {

namespace {
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
SDL_Color ToSdl(Color c, float alpha) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * alpha)}; }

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

void SdlRenderer::Prefetch(SpriteLibrary& library, double budgetMs) {
    for (const SpriteSheet* sheet : library.TakePrefetches())
        if (!sheet->imageFile.empty()) decoder_->Request(sheet->imageFile, ScaleFor(*sheet), FrameRects(*sheet));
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
    Prefetch(library, 1e9);
    while (decoder_->Outstanding() > 0) {
        SDL_Delay(1);
        Prefetch(library, 1e9);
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

void SdlRenderer::Flush() {
    if (!indices_.empty()) {
        SDL_RenderGeometry(renderer_, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
        triangles_ += indices_.size() / 3;
        ++batches_;
    }
    vertices_.clear();
    indices_.clear();
}

void SdlRenderer::SetClip(const SDL_Rect& clip) {
    if (SDL_RectEquals(&clip, &clip_)) return;
    Flush();
    clip_ = clip;
    SDL_RenderSetClipRect(renderer_, &clip_);
}

void SdlRenderer::Quad(const Affine& m, Rect r, float u0, float v0, float u1, float v1, SDL_Texture* tex, SDL_Color c,
                       const Rect* clip) {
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
    if (tex != batchTexture_) {
        Flush();
        batchTexture_ = tex;
    }
    const int base = static_cast<int>(vertices_.size());
    auto vert = [&](Vector2 p, float u, float v) {
        const Vector2 s = m(p);
        vertices_.push_back({{s.x, s.y}, c, {u, v}});
    };
    vert({r.x, r.y + r.h}, u0, v0);
    vert({r.x + r.w, r.y + r.h}, u1, v0);
    vert({r.x + r.w, r.y}, u1, v1);
    vert({r.x, r.y}, u0, v1);
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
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
        if (tex != batchTexture_) {
            Flush();
            batchTexture_ = tex;
        }
        const int base = static_cast<int>(vertices_.size());
        auto vert = [&](Vector2 q, float u, float v) {
            const Vector2 sp = m(q);
            vertices_.push_back({{sp.x, sp.y}, c, {u, v}});
        };
        vert(p.position - ux + uy, u0, v0);
        vert(p.position + ux + uy, u1, v0);
        vert(p.position + ux - uy, u1, v1);
        vert(p.position - ux - uy, u0, v1);
        for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
    }
}

void SdlRenderer::DrawObject(Engine& engine, GameObject& o, const SDL_Rect& viewport) {
    // Group alphas multiply down the tree; a clipping list above the object clips it to the list's view.
    float alpha = 1.f;
    const GameObject* clipper = nullptr;
    for (const GameObject* p = &o; p; p = p->Parent()) {
        for (const auto& c : p->Components()) {
            if (auto* g = dynamic_cast<const CanvasGroup*>(c.get())) alpha *= g->alpha;
            else if (auto* l = dynamic_cast<const ScrollList*>(c.get()); l && l->clip && p != &o && !clipper) clipper = p;
        }
    }
    if (alpha <= 0) return;

    auto toScreen = [&](const GameObject& g, Vector2 local) {
        const Vector2 s = engine.camera.WorldToScreenPoint(g.TransformPoint(local));
        return Vector2{s.x + static_cast<float>(viewport.x), s.y + static_cast<float>(viewport.y)};
    };
    SDL_Rect clip = viewport;
    if (clipper) {
        const Rect lr = clipper->LocalRect();
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        for (Vector2 corner : {Vector2{lr.x, lr.y}, Vector2{lr.x + lr.w, lr.y}, Vector2{lr.x, lr.y + lr.h}, Vector2{lr.x + lr.w, lr.y + lr.h}}) {
            const Vector2 s = toScreen(*clipper, corner);
            minX = std::min(minX, s.x); minY = std::min(minY, s.y); maxX = std::max(maxX, s.x); maxY = std::max(maxY, s.y);
        }
        const SDL_Rect list{static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
                            static_cast<int>(std::ceil(maxX) - std::floor(minX)), static_cast<int>(std::ceil(maxY) - std::floor(minY))};
        clip = Intersect(viewport, list);
    }
    if (clip.w <= 0 || clip.h <= 0) return;
    SetClip(clip);

    const Vector2 origin = toScreen(o, {0, 0});
    const Affine m{origin, toScreen(o, {1, 0}) - origin, toScreen(o, {0, 1}) - origin};
    const Rect r = o.LocalRect();

    for (const auto& comp : o.Components()) {
        if (!comp->enabled) continue;
        if (auto* img = dynamic_cast<const Image*>(comp.get())) {
            const SDL_Color c = ToSdl(img->color, alpha);
            if (c.a == 0) continue;
            Rect fill = r;
            if (img->filled) {
                const float amount = Clamp01(img->fillAmount);
                if (amount <= 0) continue;
                if (img->fillMethod == FillMethod::Vertical) fill.h *= amount;
                else fill.w *= amount;
            }
            const Rect* fillClip = img->filled && img->fillAmount < 1 ? &fill : nullptr;
            int tw = 0, th = 0;
            SDL_Texture* tex = img->sprite.Valid() ? SheetTexture(*img->sprite.sheet, tw, th) : nullptr;
            if (!tex || tw <= 0 || th <= 0) {
                Quad(m, r, 0, 0, 1, 1, nullptr, c, fillClip);
                continue;
            }
            const SpriteFrame& f = *img->sprite.Frame();
            const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
            Rect dst = r;
            if (img->preserveAspect && f.w > 0 && f.h > 0) {
                const float aspect = static_cast<float>(f.w) / static_cast<float>(f.h);
                if (r.w / r.h > aspect) { dst.w = r.h * aspect; dst.x = r.x + (r.w - dst.w) / 2; }
                else { dst.h = r.w / aspect; dst.y = r.y + (r.h - dst.h) / 2; }
            }
            const bool borders = f.border[0] || f.border[1] || f.border[2] || f.border[3];
            if (img->sliced && !img->filled && borders) {
                const float ppu = img->sprite.sheet->pixelsPerUnit;
                float L = static_cast<float>(f.border[0]) / ppu, T = static_cast<float>(f.border[1]) / ppu;
                float R = static_cast<float>(f.border[2]) / ppu, B = static_cast<float>(f.border[3]) / ppu;
                if (L + R > dst.w && L + R > 0) { const float k = dst.w / (L + R); L *= k; R *= k; }
                if (T + B > dst.h && T + B > 0) { const float k = dst.h / (T + B); T *= k; B *= k; }
                const float xs[4] = {dst.x, dst.x + L, dst.x + dst.w - R, dst.x + dst.w};
                const float ys[4] = {dst.y, dst.y + B, dst.y + dst.h - T, dst.y + dst.h};
                const float us[4] = {f.x / fw, (f.x + f.border[0]) / fw, (f.x + f.w - f.border[2]) / fw, (f.x + f.w) / fw};
                const float vs[4] = {(f.y + f.h) / fh, (f.y + f.h - f.border[3]) / fh, (f.y + f.border[1]) / fh, f.y / fh};
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        Quad(m, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, us[i], vs[j + 1], us[i + 1], vs[j], tex, c);
            } else {
                Quad(m, dst, f.x / fw, f.y / fh, (f.x + f.w) / fw, (f.y + f.h) / fh, tex, c, fillClip);
            }
        } else if (auto* ps = dynamic_cast<const ParticleSystem*>(comp.get())) {
            DrawParticles(m, *ps, alpha);
        } else if (auto* raw = dynamic_cast<const RawImage*>(comp.get())) {
            const SDL_Color c = ToSdl(raw->color, alpha);
            SDL_Texture* tex = raw->texture ? RawTexture(*raw->texture) : nullptr;
            Quad(m, r, 0, 0, 1, 1, tex, c);
        } else if (auto* label = dynamic_cast<const Label*>(comp.get())) {
            if (label->text().empty() || label->color.a * alpha <= 0) continue;
            const float ppu = m.ay.Length();
            const auto& layout = text_.LayOut(*label, o.Size(), ppu);
            for (const auto& item : layout.items) {
                const Rect at{r.x + item.rect.x, r.y + item.rect.y, item.rect.w, item.rect.h};
                if (item.word) {
                    const Color col = item.color ? item.color->WithAlpha(item.color->a * label->color.a) : label->color;
                    Quad(m, at, 0, 0, 1, 1, item.word->texture, ToSdl(col, alpha));
                } else if (label->spriteSheet) {
                    int tw = 0, th = 0;
                    SDL_Texture* tex = SheetTexture(*label->spriteSheet, tw, th);
                    if (!tex || tw <= 0 || th <= 0) continue;
                    const SpriteFrame& f = label->spriteSheet->frames[static_cast<size_t>(item.sprite)];
                    const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
                    Quad(m, at, f.x / fw, f.y / fh, (f.x + f.w) / fw, (f.y + f.h) / fh, tex,
                         ToSdl(Color::White().WithAlpha(label->color.a), alpha));
                }
            }
        }
    }
}

void SdlRenderer::Draw(Engine& engine, const SDL_Rect& viewport) {
    triangles_ = 0;
    batches_ = 0;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    clip_ = viewport;
    SDL_RenderSetClipRect(renderer_, &clip_);
    batchTexture_ = nullptr;
    engine.VisitActive([&](GameObject& o) {
        if (o.isUI) DrawObject(engine, o, viewport);
    });
    Flush();
    SDL_RenderSetClipRect(renderer_, nullptr);
    text_.EndFrame();
    lastTriangles_ = triangles_;
    lastBatches_ = batches_;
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
