// The scene walk and the geometry: every rectangle goes through its object's transform to canvas pixels as two
// triangles, batched by texture, so rotation, scale and fractional positions come out as on the desktop.
#include "platform/web/WebRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/Engine.h"
#include "platform/ImagePieces.h"
#include "platform/Log.h"
#include "platform/Particles.h"
#include "platform/ScreenPlacement.h"
#include "platform/Sprites.h"
#include "platform/UI.h"
#include "platform/web/WebGlue.h"

namespace kf {

namespace {
// A WebGL texture cached inside the engine's Texture or SpriteSheet; 0 remembers that loading failed.
struct WebTextureHolder final : Texture::Backend {
    int id = 0;
    int width = 0, height = 0;
    int generation = 0;   // of the context that holds it
    ~WebTextureHolder() override {
        if (id) kfweb_tex_free(id, generation);
    }
};

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

WebRect Intersect(const WebRect& a, const WebRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return {a.x, a.y, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

int WebRenderer::SheetTexture(const SpriteSheet& sheet, int& w, int& h) {
    auto* holder = dynamic_cast<WebTextureHolder*>(sheet.texture.get());
    if (!holder || holder->generation != generation_) {
        auto fresh = std::make_shared<WebTextureHolder>();
        fresh->generation = generation_;
        if (!sheet.imageFile.empty()) fresh->id = kfweb_tex_from_file(sheet.imageFile.c_str(), &fresh->width, &fresh->height);
        if (fresh->id < 0) return kPendingTexture;   // on its way: its pictures wait, asked for again next frame
        if (!fresh->id)
            Log::Error("sprite sheet " + sheet.name + ": image \"" + sheet.imageFile + "\" not loaded (the page did not decode it); its pictures show as plain colour");
        holder = fresh.get();
        sheet.texture = std::move(fresh);
    }
    w = holder->width;
    h = holder->height;
    return holder->id;
}

int WebRenderer::RawTexture(const Texture& t) {
    auto* holder = dynamic_cast<WebTextureHolder*>(t.backend.get());
    if (!holder || holder->generation != generation_) {
        auto fresh = std::make_shared<WebTextureHolder>();
        fresh->generation = generation_;
        const size_t want = static_cast<size_t>(std::max(0, t.width)) * static_cast<size_t>(std::max(0, t.height)) * 4;
        if (t.width > 0 && t.height > 0 && t.rgba.size() == want) {
            fresh->id = kfweb_tex_from_rgba(t.rgba.data(), t.width, t.height);
            fresh->width = t.width;
            fresh->height = t.height;
        }
        if (!fresh->id)
            Log::Error("texture " + t.name + " (" + std::to_string(t.width) + "x" + std::to_string(t.height) +
                       ") cannot be shown; drawn as plain colour");
        holder = fresh.get();
        t.backend = std::move(fresh);
    }
    return holder->id;
}

void WebRenderer::Flush() {
    if (!vertices_.empty()) {
        kfweb_gl_draw(batchTexture_ > 0 ? batchTexture_ : 0, vertices_.data(), static_cast<int>(vertices_.size()));
        ++batches_;
    }
    vertices_.clear();
}

void WebRenderer::SetClip(const WebRect& clip) {
    if (clip == clip_) return;
    Flush();
    clip_ = clip;
    kfweb_gl_clip(clip.x, clip.y, clip.w, clip.h);
}

void WebRenderer::Corners(int tex, Rgba c, Vector2 p00, Vector2 p10, Vector2 p11, Vector2 p01, float u0, float v0, float u1,
                          float v1) {
    if (tex != batchTexture_) {
        Flush();
        batchTexture_ = tex;
    }
    auto vert = [&](Vector2 p, float u, float v) { vertices_.push_back({p.x, p.y, c.r, c.g, c.b, c.a, u, v}); };
    // Two triangles: top-left, top-right, bottom-right and top-left, bottom-right, bottom-left.
    vert(p00, u0, v0);
    vert(p10, u1, v0);
    vert(p11, u1, v1);
    vert(p00, u0, v0);
    vert(p11, u1, v1);
    vert(p01, u0, v1);
}

void WebRenderer::Quad(const Affine& m, Rect r, float u0, float v0, float u1, float v1, int tex, Rgba c, const Rect* clip) {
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
    Corners(tex, c, m({r.x, r.y + r.h}), m({r.x + r.w, r.y + r.h}), m({r.x + r.w, r.y}), m({r.x, r.y}), u0, v0, u1, v1);
}

void WebRenderer::DrawParticles(const Affine& m, const ParticleSystem& ps, float alpha) {
    const SpriteSheet* sheet = nullptr;
    int tex = 0;
    float fw = 1, fh = 1;
    for (const Particle& p : ps.Particles()) {
        const Sprite s = ps.SpriteOf(p);
        const SpriteFrame* f = s.Frame();
        if (s.sheet != sheet) {
            sheet = s.sheet;
            int tw = 0, th = 0;
            tex = sheet ? SheetTexture(*sheet, tw, th) : 0;
            fw = static_cast<float>(std::max(tw, 1));
            fh = static_cast<float>(std::max(th, 1));
        }
        if (tex == kPendingTexture) continue;
        const Color col = ps.ColorOf(p);
        const Rgba c{ToByte(col.r), ToByte(col.g), ToByte(col.b), ToByte(col.a * alpha)};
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
        Corners(tex, c, m(p.position - ux + uy), m(p.position + ux + uy), m(p.position + ux - uy), m(p.position - ux - uy), u0, v0,
                u1, v1);
    }
}

void WebRenderer::DrawObject(Engine& engine, GameObject& o, const WebRect& viewport) {
    ScreenPlacement place;
    if (!PlaceOnScreen(engine, o, {static_cast<float>(viewport.x), static_cast<float>(viewport.y)}, place)) return;
    const float alpha = place.alpha;
    WebRect clip = viewport;
    if (place.clipped) {
        const WebRect list{static_cast<int>(std::floor(place.clipMinX)), static_cast<int>(std::floor(place.clipMinY)),
                          static_cast<int>(std::ceil(place.clipMaxX) - std::floor(place.clipMinX)),
                          static_cast<int>(std::ceil(place.clipMaxY) - std::floor(place.clipMinY))};
        clip = Intersect(viewport, list);
    }
    if (clip.w <= 0 || clip.h <= 0) return;
    SetClip(clip);

    const Affine& m = place.map;
    const Rect r = o.LocalRect();
    auto rgba = [&](Color col) { return Rgba{ToByte(col.r), ToByte(col.g), ToByte(col.b), ToByte(col.a * alpha)}; };

    for (const auto& comp : o.Components()) {
        if (!comp->enabled) continue;
        if (auto* img = dynamic_cast<const Image*>(comp.get())) {
            const Rgba c = rgba(img->color);
            if (c.a == 0) continue;
            Rect fill;
            bool clips = false;
            if (!ImageFill(*img, r, fill, clips)) continue;
            const Rect* fillClip = clips ? &fill : nullptr;
            int tw = 0, th = 0;
            const int tex = img->sprite.Valid() ? SheetTexture(*img->sprite.sheet, tw, th) : 0;
            if (tex == kPendingTexture) continue;
            if (!tex || tw <= 0 || th <= 0) {
                Quad(m, r, 0, 0, 1, 1, 0, c, fillClip);
                continue;
            }
            ImageSpritePieces(*img, *img->sprite.Frame(), r, tw, th, [&](const Rect& piece, float u0, float v0, float u1, float v1) {
                Quad(m, piece, u0, v0, u1, v1, tex, c, fillClip);
            });
        } else if (auto* ps = dynamic_cast<const ParticleSystem*>(comp.get())) {
            DrawParticles(m, *ps, alpha);
        } else if (auto* raw = dynamic_cast<const RawImage*>(comp.get())) {
            Quad(m, r, 0, 0, 1, 1, raw->texture ? RawTexture(*raw->texture) : 0, rgba(raw->color));
        } else if (auto* label = dynamic_cast<const Label*>(comp.get())) {
            if (label->text().empty() || label->color.a * alpha <= 0) continue;
            const float ppu = m.ay.Length();
            const auto& layout = text_.LayOut(*label, o.Size(), ppu);
            for (const auto& item : layout.items) {
                const Rect at{r.x + item.rect.x, r.y + item.rect.y, item.rect.w, item.rect.h};
                if (item.word) {
                    if (!item.word->texture) continue;
                    const Color col = item.color ? item.color->WithAlpha(item.color->a * label->color.a) : label->color;
                    Quad(m, at, 0, 0, 1, 1, item.word->texture, rgba(col));
                } else if (label->spriteSheet) {
                    int tw = 0, th = 0;
                    const int tex = SheetTexture(*label->spriteSheet, tw, th);
                    if (tex <= 0 || tw <= 0 || th <= 0) continue;
                    const SpriteFrame& f = label->spriteSheet->frames[static_cast<size_t>(item.sprite)];
                    const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
                    Quad(m, at, f.x / fw, f.y / fh, (f.x + f.w) / fw, (f.y + f.h) / fh, tex, rgba(Color::White().WithAlpha(label->color.a)));
                }
            }
        }
    }
}

void WebRenderer::Draw(Engine& engine, const WebRect& viewport, int canvasWidth, int canvasHeight) {
    batches_ = 0;
    const int generation = kfweb_gl_generation();
    if (generation == 0) return;   // the context is lost: nothing to draw on until it comes back
    if (generation != generation_) {
        generation_ = generation;
        text_.Reset(generation);
    }
    kfweb_gl_begin(canvasWidth, canvasHeight);
    clip_ = viewport;
    kfweb_gl_clip(viewport.x, viewport.y, viewport.w, viewport.h);
    batchTexture_ = -1;
    engine.VisitActive([&](GameObject& o) {
        if (o.isUI) DrawObject(engine, o, viewport);
    });
    Flush();
    text_.EndFrame();
    lastBatches_ = batches_;
}

}  // namespace kf
