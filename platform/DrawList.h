// What a frame draws, for every backend: the active UI walked in hierarchy order into a flat list of quads (corners in
// output pixels, texture, texture coordinates, colour, clip), the labels laid out at their places in it. Images
// (sprite, nine-slice, fill, kept aspect), raw images, particles, rich-text labels, rotation and scale, group alphas
// and clipping lists all become quads here; a backend only makes the textures it is asked for and draws the quads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/Math.h"
#include "platform/ScreenPlacement.h"
#include "platform/Sprites.h"

namespace kf {

class Engine;
class GameObject;
class Image;
class Label;
class ParticleSystem;
class TextLayout;
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};
// The part both rectangles share; {a.x, a.y, 0, 0} when they share none.
[[nodiscard]] PixelRect Intersect(const PixelRect& a, const PixelRect& b);

struct DrawColor {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};
// A colour as bytes, its alpha multiplied by `alpha`.
[[nodiscard]] DrawColor ToDrawColor(Color c, float alpha);

// A backend's texture: `id` 0 draws plain colour. `w` x `h` is the image's own size, in which frames are given.
struct DrawTexture {
    uintptr_t id = 0;
    int w = 0, h = 0;
    bool pending = false;   // its picture is still on its way: what uses it is left out of this frame
};

// The logged fallback of a raw image whose pixels cannot be shown.
void LogPlainColourTexture(const Texture& t);

// A raw image's backend texture, kept in its `backend` slot: the one there while `current(holder)`, else a new
// `Holder` that `make(holder, pixels)` marks as current and fills from the pixels (`pixels`: there are as many as the
// size says), returning whether it could; one that could not is logged once and drawn as plain colour.
template <class Holder, class Current, class Make>
Holder& RawBackendTexture(const Texture& t, Current&& current, Make&& make) {
    if (auto* holder = dynamic_cast<Holder*>(t.backend.get()); holder && current(*holder)) return *holder;
    auto fresh = std::make_shared<Holder>();
    const size_t want = static_cast<size_t>(std::max(0, t.width)) * static_cast<size_t>(std::max(0, t.height)) * 4;
    const bool pixels = t.width > 0 && t.height > 0 && t.rgba.size() == want;
    if (!make(*fresh, pixels)) LogPlainColourTexture(t);
    Holder& out = *fresh;
    t.backend = std::move(fresh);
    return out;
}

// Made by the backend when the walk first needs them; cached by it (in the sheet's or texture's backend slot).
class DrawTextures {
public:
    virtual ~DrawTextures() = default;
    virtual DrawTexture Sheet(const SpriteSheet& sheet) = 0;
    virtual DrawTexture Raw(const Texture& texture) = 0;
};

struct DrawQuad {
    enum class Kind : uint8_t {
        Picture,        // a plain colour or a raw image
        SheetPicture,   // a sprite sheet's frame (or a piece of it): a backend may draw a copy pre-scaled to its size
        Particle,
        Word,           // a label's rasterised word
        LabelSprite,    // a label's inline sprite, from its sheet
    };
    Vector2 corner[4];               // top left, top right, bottom right, bottom left, in output pixels
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;   // texture coordinates at the top left and bottom right (0..1, v down)
    uintptr_t texture = 0;
    DrawColor color;
    PixelRect clip;
    int part = 0;                    // the benchmark's part it belongs to
    Kind kind = Kind::Picture;
    bool ornament = false;           // of an object that is an ornament or lies under one (GameObject::ornament)
    [[nodiscard]] bool FromSheet() const { return kind == Kind::SheetPicture || kind == Kind::LabelSprite; }
    [[nodiscard]] bool OfLabel() const { return kind == Kind::Word || kind == Kind::LabelSprite; }
    // Both edges lie on pixel rows and columns' axes, top left first.
    [[nodiscard]] bool Upright() const {
        return corner[0].y == corner[1].y && corner[1].x == corner[2].x && corner[2].y == corner[3].y && corner[3].x == corner[0].x &&
               corner[0].x < corner[2].x && corner[0].y < corner[2].y;
    }
};

class DrawList {
public:
    // Which part of a benchmark's profile an object's pictures belong to; labels' words go to `textPart`.
    struct ProfileGroups {
        std::function<int(const GameObject&)> partOf;
        int textPart = 0;
    };

    // Walks the active UI into quads, drawn into `viewport` (output pixels; the engine's screen is its size). Labels
    // are only marked at their places: LayOutLabels lays them out once the backend knows which ones are hidden.
    void Build(Engine& engine, const PixelRect& viewport, DrawTextures& textures, const ProfileGroups* parts = nullptr);
    // The walk's quads, then the labels' once laid out.
    [[nodiscard]] const std::vector<DrawQuad>& Quads() const { return quads_; }
    [[nodiscard]] size_t WalkQuads() const { return walkQuads_; }
    [[nodiscard]] const PixelRect& Viewport() const { return viewport_; }

    // Lays out the labels, each in its place in the draw order. `cover` is the walk quad (a full-window opaque
    // picture) that hides everything before it, or kNoCover: drawing starts at it, and the labels placed before it
    // are not drawn, only laid out ahead while this frame's labels have taken less than `budgetMs` (a layout made
    // earlier is kept while they stay hidden).
    static constexpr size_t kNoCover = static_cast<size_t>(-1);
    void LayOutLabels(TextLayout& text, DrawTextures& textures, size_t cover, double budgetMs);
    // Labels laid out while hidden since the start.
    [[nodiscard]] uint64_t PreparedAhead() const { return preparedAhead_; }

    // The quads to draw (from the cover on, as given to LayOutLabels), in order and in batches: runs of
    // quads that `same(a, b)` lets share a batch, never across a label's bounds. `emit(indices)` once a batch.
    template <class Same, class Emit>
    void Batches(Same&& same, Emit&& emit) const {
        size_t begin = 0;
        for (size_t i = 1; i <= order_.size(); ++i) {
            if (i < order_.size() && !order_[i].breakBefore && same(quads_[order_[i - 1].quad], quads_[order_[i].quad])) continue;
            batch_.clear();
            for (size_t j = begin; j < i; ++j) batch_.push_back(order_[j].quad);
            if (!batch_.empty()) emit(std::span<const uint32_t>(batch_));
            begin = i;
        }
    }

private:
    struct LabelMark {
        const Label* label = nullptr;
        ScreenAffine map;
        Rect rect;
        Vector2 size;
        float alpha = 1;
        PixelRect clip;
        int part = 0;
        bool ornament = false;
        size_t before = 0;   // the walk quad it is drawn before
    };
    struct Ordered {
        uint32_t quad = 0;
        bool breakBefore = false;
    };
    void DrawObject(Engine& engine, GameObject& o, DrawTextures& textures, const ProfileGroups* parts);
    // A sliced image drawn upright, its slices' edges on whole pixels; false when it is not one.
    bool SlicesOnPixels(const ScreenAffine& m, const Image& img, const SpriteFrame& f, const Rect& r, const DrawTexture& tex, DrawColor c);
    void Particles(const ScreenAffine& m, const ParticleSystem& ps, float alpha, DrawTextures& textures);
    // A rectangle of object space with its texture coordinates, clipped to `clip` (object space) when given.
    void Quad(const ScreenAffine& m, Rect r, float u0, float v0, float u1, float v1, uintptr_t tex, DrawColor c,
              DrawQuad::Kind kind, const Rect* clip = nullptr);
    void Corners(const Vector2 (&p)[4], float u0, float v0, float u1, float v1, uintptr_t tex, DrawColor c, DrawQuad::Kind kind);
    void EmitLabel(const LabelMark& mark, TextLayout& text, DrawTextures& textures);

    PixelRect viewport_;
    PixelRect clip_;
    int part_ = 0;
    bool ornament_ = false;
    std::vector<DrawQuad> quads_;
    size_t walkQuads_ = 0;
    std::vector<LabelMark> labels_;
    std::vector<Ordered> order_;
    mutable std::vector<uint32_t> batch_;
    uint64_t preparedAhead_ = 0;
};

// The nine-slice edges of a picture drawn upright, in output pixels: the outer edges where a whole picture's copy
// lands (`from` cut to a whole pixel, the size cut too, at least one pixel), the inner ones rounded to the nearest
// pixel between them, so that neighbouring slices share their edge and leave no gap. `edges` ascend.
void SnapSliceEdges(float (&edges)[4]);

}  // namespace kf
