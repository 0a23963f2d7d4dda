// The draw list's quads as WebGL triangles, one draw call a batch.
#include "platform/web/WebRenderer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Sprites.h"
#include "platform/web/WebGlue.h"

namespace kf {

namespace {
// A WebGL texture cached inside the engine's Texture or SpriteSheet; 0 remembers that loading failed.
struct WebTextureHolder final : Texture::Backend {
    int id = 0;
    int width = 0, height = 0;
    int generation = 0;   // of the context that holds it
    ~WebTextureHolder() override {
        // The id belongs to one context, so the generation goes with it when the texture is freed.
        if (id) kfweb_tex_free(id, generation);
    }
};
}  // namespace

DrawTexture WebRenderer::Sheet(const SpriteSheet& sheet) {
    auto* holder = dynamic_cast<WebTextureHolder*>(sheet.texture.get());
    if (!holder || holder->generation != generation_) {
        auto fresh = std::make_shared<WebTextureHolder>();
        fresh->generation = generation_;
        if (!sheet.imageFile.empty()) fresh->id = kfweb_tex_from_file(sheet.imageFile.c_str(), &fresh->width, &fresh->height);
        // On its way from beside the page: its pictures wait, and it is asked for again next frame.
        if (fresh->id < 0) {
            if (drawing_ && std::find(missing_.begin(), missing_.end(), sheet.name) == missing_.end()) missing_.push_back(sheet.name);
            return {0, 0, 0, true};
        }
        if (!fresh->id)
            Log::Error("sprite sheet " + sheet.name + ": image \"" + sheet.imageFile + "\" not loaded (the page did not decode it); its pictures show as plain colour");
        holder = fresh.get();
        sheet.texture = std::move(fresh);
    }
    return {static_cast<uintptr_t>(holder->id), holder->width, holder->height};
}

bool WebRenderer::MakeSheetTexture(const SpriteSheet& sheet) {
    // Only in the context the last frame was drawn in (none while it is lost; a new one is adopted by the draw).
    if (generation_ == 0 || kfweb_gl_generation() != generation_) return false;
    return !Sheet(sheet).pending;
}

std::vector<std::string> WebRenderer::TakeMissing() { return std::exchange(missing_, {}); }

DrawTexture WebRenderer::Raw(const Texture& t) {
    auto current = [&](const WebTextureHolder& h) { return h.generation == generation_; };
    const WebTextureHolder& holder = RawBackendTexture<WebTextureHolder>(t, current, [&](WebTextureHolder& h, bool pixels) {
        h.generation = generation_;
        if (!pixels) return false;
        h.id = kfweb_tex_from_rgba(t.rgba.data(), t.width, t.height);
        h.width = t.width;
        h.height = t.height;
        return h.id != 0;
    });
    return {static_cast<uintptr_t>(holder.id), holder.width, holder.height};
}

void WebRenderer::Draw(Engine& engine, const PixelRect& viewport, int canvasWidth, int canvasHeight) {
    lastBatches_ = 0;
    const int generation = kfweb_gl_generation();
    if (generation == 0) return;   // the context is lost: nothing to draw on until it comes back
    if (generation != generation_) {
        generation_ = generation;
        fonts_.SetGeneration(generation);
        text_.Clear();
    }
    drawing_ = true;
    list_.Build(engine, viewport, *this);
    drawing_ = false;
    list_.LayOutLabels(text_, *this, DrawList::kNoCover, 0);
    kfweb_gl_begin(canvasWidth, canvasHeight);
    PixelRect clip = viewport;
    kfweb_gl_clip(clip.x, clip.y, clip.w, clip.h);
    const auto& quads = list_.Quads();
    auto same = [](const DrawQuad& a, const DrawQuad& b) { return a.texture == b.texture && a.clip == b.clip; };
    list_.Batches(same, [&](std::span<const uint32_t> batch) {
        const DrawQuad& first = quads[batch.front()];
        if (first.clip != clip) {
            clip = first.clip;
            kfweb_gl_clip(clip.x, clip.y, clip.w, clip.h);
        }
        vertices_.clear();
        for (uint32_t i : batch) {
            const DrawQuad& q = quads[i];
            const DrawColor c = q.color;
            auto vert = [&](int k, float u, float v) { vertices_.push_back({q.corner[k].x, q.corner[k].y, c.r, c.g, c.b, c.a, u, v}); };
            // Two triangles: top-left, top-right, bottom-right and top-left, bottom-right, bottom-left.
            vert(0, q.u0, q.v0);
            vert(1, q.u1, q.v0);
            vert(2, q.u1, q.v1);
            vert(0, q.u0, q.v0);
            vert(2, q.u1, q.v1);
            vert(3, q.u0, q.v1);
        }
        kfweb_gl_draw(static_cast<int>(first.texture), vertices_.data(), static_cast<int>(vertices_.size()));
        ++lastBatches_;
    });
    text_.EndFrame();
}

}  // namespace kf
