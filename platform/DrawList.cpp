// The scene walk and the geometry: every rectangle goes through its object's transform to output pixels as four
// corners, so rotation, scale and fractional positions come out exact on every backend.
#include "platform/DrawList.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "platform/Engine.h"
#include "platform/ImagePieces.h"
#include "platform/Log.h"
#include "platform/Particles.h"
#include "platform/Sprites.h"
#include "platform/TextLayout.h"
#include "platform/UI.h"

namespace kf {

namespace {
// Turns the active UI objects into a flat list of textured quads in output pixels, plus an order
// to draw them in. Build runs first: it walks the scene, appends quads for images, particles and
// raw images, and only leaves a mark for each label. LayOutLabels then lays the labels out,
// appends their quads behind the walk's, and writes order_ so that each label is drawn at its
// place in the walk. The marks point at the Label components, so these must still exist at that
// point. clip_, part_ and ornament_ are set per object or label and copied into the quads made
// under them.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
}  // namespace

// Rectangles that only touch count as empty: {0,0,10,10} and {10,0,5,5} give x0 = x1 = 10, so the
// result has no size and sits at a's corner.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return {a.x, a.y, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void LogPlainColourTexture(const Texture& t) {
    Log::Error("texture " + t.name + " (" + std::to_string(t.width) + "x" + std::to_string(t.height) + ") cannot be shown; drawn as plain colour");
}

// The two alphas multiply before rounding: 0.5 under 0.5 is 0.25, which becomes 64. A very faint
// result rounds to 0, and the callers then skip the quad.
DrawColor ToDrawColor(Color c, float alpha) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * alpha)}; }

// Takes corners already in pixels and stamps the current clip_, part_ and ornament_ on the quad,
// so these must be set before anything is emitted.
void DrawList::Corners(const Vector2 (&p)[4], float u0, float v0, float u1, float v1, uintptr_t tex, DrawColor c, DrawQuad::Kind kind) {
    DrawQuad& q = quads_.emplace_back();
    for (int i = 0; i < 4; ++i) q.corner[i] = p[i];
    q.u0 = u0;
    q.v0 = v0;
    q.u1 = u1;
    q.v1 = v1;
    q.texture = tex;
    q.color = c;
    q.clip = clip_;
    q.part = part_;
    q.kind = kind;
    q.ornament = ornament_;
}

void DrawList::Quad(const ScreenAffine& m, Rect r, float u0, float v0, float u1, float v1, uintptr_t tex, DrawColor c,
                    DrawQuad::Kind kind, const Rect* clip) {
    if (r.w <= 0 || r.h <= 0 || c.a == 0) return;
    if (clip) {
        const float x0 = std::max(r.x, clip->x), x1 = std::min(r.x + r.w, clip->x + clip->w);
        const float y0 = std::max(r.y, clip->y), y1 = std::min(r.y + r.h, clip->y + clip->h);
        if (x1 <= x0 || y1 <= y0) return;
        // Cuts the texture range in the same proportion as the rectangle, so the picture is
        // cropped and not squeezed. v runs down from the top edge while y runs up: a 10 high
        // rectangle clipped to its lower 5, with v from 0 to 1, keeps v 0.5 to 1.
        const float du = u1 - u0, dv = v1 - v0;
        const float nu0 = u0 + (x0 - r.x) / r.w * du, nu1 = u0 + (x1 - r.x) / r.w * du;
        const float nv0 = v0 + (r.y + r.h - y1) / r.h * dv, nv1 = v0 + (r.y + r.h - y0) / r.h * dv;
        r = {x0, y0, x1 - x0, y1 - y0};
        u0 = nu0; u1 = nu1; v0 = nv0; v1 = nv1;
    }
    // Corners top left, top right, bottom right, bottom left on screen (object space is y up).
    const Vector2 p[4] = {m({r.x, r.y + r.h}), m({r.x + r.w, r.y + r.h}), m({r.x + r.w, r.y}), m({r.x, r.y})};
    Corners(p, u0, v0, u1, v1, tex, c, kind);
}

void DrawList::Particles(const ScreenAffine& m, const ParticleSystem& ps, float alpha, DrawTextures& textures) {
    const SpriteSheet* sheet = nullptr;
    uintptr_t tex = 0;
    bool pending = false;
    float fw = 1, fh = 1;
    for (const Particle& p : ps.Particles()) {
        const Sprite s = ps.SpriteOf(p);
        const SpriteFrame* f = s.Frame();
        // The texture is looked up only when the sheet differs from the previous particle's.
        // Particles without a sheet keep texture 0 and are drawn as plain colour.
        if (s.sheet != sheet) {
            sheet = s.sheet;
            const DrawTexture t = sheet ? textures.Sheet(*sheet) : DrawTexture{};
            pending = t.pending;
            tex = t.id;
            fw = static_cast<float>(std::max(t.w, 1));
            fh = static_cast<float>(std::max(t.h, 1));
        }
        if (pending) continue;
        const DrawColor c = ToDrawColor(ps.ColorOf(p), alpha);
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
        // Half axes of the turned picture, in object space. With size 2 and a 64x32 frame the
        // aspect is 0.5, so ux is 1 long and uy 0.5: a picture 2 wide and 1 high.
        const Vector2 ux = Vector2{std::cos(rad), std::sin(rad)} * (size / 2);
        const Vector2 uy = Vector2{-std::sin(rad), std::cos(rad)} * (size * aspect / 2);
        const Vector2 corners[4] = {m(p.position - ux + uy), m(p.position + ux + uy), m(p.position + ux - uy), m(p.position - ux - uy)};
        Corners(corners, u0, v0, u1, v1, tex, c, DrawQuad::Kind::Particle);
    }
}

// Draws a sliced picture with its edges on whole pixels. False means nothing was emitted and
// DrawObject must take the general path through ImageSpritePieces; true means the picture is dealt
// with, even when it was too small to leave a quad.
bool DrawList::SlicesOnPixels(const ScreenAffine& m, const Image& img, const SpriteFrame& f, const Rect& r, const DrawTexture& tex,
                              DrawColor c) {
    // Only a picture drawn upright, not mirrored: its slices' edges are rows and columns of pixels.
    if (m.ax.y != 0 || m.ay.x != 0 || m.ax.x <= 0 || m.ay.y >= 0) return false;
    Rect dst;
    ImageSlices s;
    if (!SliceImage(img, f, r, tex.w, tex.h, dst, s)) return false;
    if (dst.w <= 0 || dst.h <= 0) return true;
    // Across, left to right; down the screen, top (the object's top edge) to bottom.
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        // Each axis can be mapped alone because the check above ruled out rotation and skew. ys is
        // filled from the last object edge to the first, since screen y grows downwards and object
        // y upwards.
        xs[i] = m({s.xs[i], 0}).x;
        ys[i] = m({0, s.ys[3 - i]}).y;
    }
    SnapSliceEdges(xs);
    SnapSliceEdges(ys);
    for (int j = 0; j < 3; ++j) {
        // Screen row j of the slices is object row 2 - j.
        const float top = ys[j], bottom = ys[j + 1];
        // Snapping can close a row or column completely, and an empty one must not leave a quad.
        if (bottom <= top) continue;
        for (int i = 0; i < 3; ++i) {
            if (xs[i + 1] <= xs[i]) continue;
            const Vector2 p[4] = {{xs[i], top}, {xs[i + 1], top}, {xs[i + 1], bottom}, {xs[i], bottom}};
            // The top row, j = 0, takes its texture from vs[3] to vs[2], matching the reversed
            // order in which ys was filled.
            Corners(p, s.us[i], s.vs[3 - j], s.us[i + 1], s.vs[2 - j], tex.id, c, DrawQuad::Kind::SheetPicture);
        }
    }
    return true;
}

void DrawList::DrawObject(Engine& engine, GameObject& o, DrawTextures& textures, const ProfileGroups* parts) {
    ScreenPlacement place;
    if (!PlaceOnScreen(engine, o, {static_cast<float>(viewport_.x), static_cast<float>(viewport_.y)}, place)) return;
    const float alpha = place.alpha;
    PixelRect clip = viewport_;
    if (place.clipped) {
        // Rounded outwards, so a pixel the clip area partly covers stays visible: 10.4 to 20.2
        // becomes 10 to 21, a width of 11.
        const PixelRect list{static_cast<int>(std::floor(place.clipMinX)), static_cast<int>(std::floor(place.clipMinY)),
                             static_cast<int>(std::ceil(place.clipMaxX) - std::floor(place.clipMinX)),
                             static_cast<int>(std::ceil(place.clipMaxY) - std::floor(place.clipMinY))};
        clip = Intersect(viewport_, list);
    }
    if (clip.w <= 0 || clip.h <= 0) return;
    clip_ = clip;
    part_ = parts && parts->partOf ? parts->partOf(o) : 0;
    ornament_ = false;
    // An object counts as an ornament when it or any ancestor is marked as one.
    for (const GameObject* up = &o; up && !ornament_; up = up->Parent()) ornament_ = up->ornament;
    const ScreenAffine& m = place.map;
    const Rect r = o.LocalRect();

    for (const auto& comp : o.Components()) {
        if (!comp->enabled) continue;
        if (auto* img = dynamic_cast<const Image*>(comp.get())) {
            const DrawColor c = ToDrawColor(img->color, alpha);
            if (c.a == 0) continue;
            Rect fill;
            bool clips = false;
            if (!ImageFill(*img, r, fill, clips)) continue;
            const Rect* fillClip = clips ? &fill : nullptr;
            const DrawTexture tex = img->sprite.Valid() ? textures.Sheet(*img->sprite.sheet) : DrawTexture{};
            // A pending texture leaves the picture out for now, whereas a missing or unusable one
            // is drawn below as a plain colour rectangle.
            if (tex.pending) continue;
            if (!tex.id || tex.w <= 0 || tex.h <= 0) {
                Quad(m, r, 0, 0, 1, 1, 0, c, DrawQuad::Kind::Picture, fillClip);
                continue;
            }
            if (SlicesOnPixels(m, *img, *img->sprite.Frame(), r, tex, c)) continue;
            ImageSpritePieces(*img, *img->sprite.Frame(), r, tex.w, tex.h, [&](const Rect& piece, float u0, float v0, float u1, float v1) {
                Quad(m, piece, u0, v0, u1, v1, tex.id, c, DrawQuad::Kind::SheetPicture, fillClip);
            });
        } else if (auto* ps = dynamic_cast<const ParticleSystem*>(comp.get())) {
            Particles(m, *ps, alpha, textures);
        } else if (auto* raw = dynamic_cast<const RawImage*>(comp.get())) {
            const uintptr_t tex = raw->texture ? textures.Raw(*raw->texture).id : 0;
            Quad(m, r, 0, 0, 1, 1, tex, ToDrawColor(raw->color, alpha), DrawQuad::Kind::Picture);
        } else if (auto* label = dynamic_cast<const Label*>(comp.get())) {
            if (label->text().empty() || label->color.a * alpha <= 0) continue;
            LabelMark mark;
            mark.label = label;
            mark.map = m;
            mark.rect = r;
            mark.size = o.Size();
            mark.alpha = alpha;
            mark.clip = clip_;
            mark.part = parts ? parts->textPart : part_;
            mark.ornament = ornament_;
            // The number of quads emitted so far, which is the label's place in the drawing order;
            // LayOutLabels puts exactly these walk quads ahead of it.
            mark.before = quads_.size();
            labels_.push_back(mark);
        }
    }
}

void DrawList::Build(Engine& engine, const PixelRect& viewport, DrawTextures& textures, const ProfileGroups* parts) {
    viewport_ = viewport;
    clip_ = viewport;
    part_ = 0;
    ornament_ = false;
    quads_.clear();
    labels_.clear();
    order_.clear();
    engine.VisitActive([&](GameObject& o) {
        if (o.isUI) DrawObject(engine, o, textures, parts);
    });
    // Quads below this index belong to the walk and those from it on to labels. LayOutLabels cuts
    // back to it, so it can run again after one Build without piling up label quads.
    walkQuads_ = quads_.size();
}

void DrawList::EmitLabel(const LabelMark& mark, TextLayout& text, DrawTextures& textures) {
    const Label& label = *mark.label;
    const ScreenAffine& m = mark.map;
    const Rect& r = mark.rect;
    clip_ = mark.clip;
    part_ = mark.part;
    ornament_ = mark.ornament;
    // The length of the mapped y axis is the number of output pixels per object unit, so words are
    // laid out for the scale they are shown at.
    const auto& layout = text.LayOut(label, mark.size, m.ay.Length());
    for (const auto& item : layout.items) {
        const Rect at{r.x + item.rect.x, r.y + item.rect.y, item.rect.w, item.rect.h};
        if (item.word) {
            if (!item.word->texture) continue;
            // A word's own colour replaces the label's, but its alpha is multiplied by the
            // label's, so fading the label fades coloured words too.
            const Color col = item.color ? item.color->WithAlpha(item.color->a * label.color.a) : label.color;
            Quad(m, at, 0, 0, 1, 1, item.word->texture, ToDrawColor(col, mark.alpha), DrawQuad::Kind::Word);
        } else if (label.spriteSheet) {
            const DrawTexture tex = textures.Sheet(*label.spriteSheet);
            if (!tex.id || tex.w <= 0 || tex.h <= 0) continue;
            const SpriteFrame& f = label.spriteSheet->frames[static_cast<size_t>(item.sprite)];
            const float fw = static_cast<float>(tex.w), fh = static_cast<float>(tex.h);
            // Inline sprites are tinted white to keep their own colours and take only the alpha
            // from the label.
            Quad(m, at, f.x / fw, f.y / fh, (f.x + f.w) / fw, (f.y + f.h) / fh, tex.id,
                 ToDrawColor(Color::White().WithAlpha(label.color.a), mark.alpha), DrawQuad::Kind::LabelSprite);
        }
    }
}

void DrawList::LayOutLabels(TextLayout& text, DrawTextures& textures, size_t cover, double budgetMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    quads_.resize(walkQuads_);
    order_.clear();
    order_.reserve(walkQuads_ + labels_.size() * 4);
    // Walk quads before the cover are left out of the order. With cover 5 and 8 walk quads, a
    // label marked at 3 is hidden, and one marked at 7 gives 5, 6, the label's quads, then 7.
    size_t next = cover == kNoCover ? 0 : cover;   // the next walk quad to place in the order
    bool breakNext = false;
    auto walkUpTo = [&](size_t end) {
        for (; next < end; ++next) {
            order_.push_back({static_cast<uint32_t>(next), breakNext});
            breakNext = false;
        }
    };
    bool budgetLeft = true;
    for (const LabelMark& mark : labels_) {
        if (cover != kNoCover && mark.before <= cover) {
            // Hidden this frame: nothing is drawn, but its words are made now if the budget allows, and a label
            // made earlier is kept while it stays hidden.
            const float ppu = mark.map.ay.Length();
            if (text.IsLaidOut(*mark.label, mark.size, ppu) || !budgetLeft) continue;
            (void)text.LayOut(*mark.label, mark.size, ppu);
            ++preparedAhead_;
            // The time is checked after a layout, so one hidden label is made per call even with a
            // budget of 0, and a slow one can overrun it.
            budgetLeft = std::chrono::duration<double, std::milli>(Clock::now() - start).count() < budgetMs;
            continue;
        }
        walkUpTo(mark.before);
        const size_t first = quads_.size();
        EmitLabel(mark, text, textures);
        breakNext = true;   // the label's words never share a batch with what comes before or after them
        for (size_t q = first; q < quads_.size(); ++q) {
            order_.push_back({static_cast<uint32_t>(q), breakNext});
            breakNext = false;
        }
        // Stays set until the next entry of any kind, so it also holds for a label that emitted no
        // quads.
        breakNext = true;
    }
    walkUpTo(walkQuads_);
}

void SnapSliceEdges(float (&e)[4]) {
    // Rounds the start down for positive positions and keeps the whole-pixel length, at least 1:
    // edges 10.5, 14.25, 30.25, 40.75 become 10, 14, 30, 40.
    const float from = static_cast<float>(static_cast<int>(e[0]));
    const float to = from + static_cast<float>(std::max(static_cast<int>(e[3] - e[0]), 1));
    // An inner edge on an outer one (a border of nothing) stays on it, so that its slice stays empty.
    auto inner = [&](float x, float low) { return x == e[0] ? from : x == e[3] ? to : std::clamp(std::round(x), low, to); };
    e[1] = inner(e[1], from);
    // Never lets the second inner edge fall before the first, so the middle slice cannot turn
    // inside out. The outer edges are written last because inner still compares with their
    // unsnapped values.
    e[2] = std::max(inner(e[2], e[1]), e[1]);
    e[0] = from;
    e[3] = to;
}

}  // namespace kf
