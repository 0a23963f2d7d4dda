// Draws the engine's active UI with WebGL, in hierarchy order, as the desktop renderer does: images (sprite,
// nine-slice, fill), raw images, rich-text labels, particles, transform rotation and scale, group alphas.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/ScreenPlacement.h"
#include "platform/web/WebText.h"

namespace kf {

class Engine;
class GameObject;
class ParticleSystem;
struct SpriteSheet;
struct Texture;

struct WebVertex {
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(WebVertex) == 20, "the page's shader reads 20-byte vertices");

struct WebRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WebRect&) const = default;
};

class WebRenderer {
public:
    // Clears the canvas to black and draws the scene into `viewport` (canvas pixels, the engine's screen).
    void Draw(Engine& engine, const WebRect& viewport, int canvasWidth, int canvasHeight);
    [[nodiscard]] size_t LastBatches() const { return lastBatches_; }

private:
    using Affine = ScreenAffine;   // object space -> output pixels
    static constexpr int kPendingTexture = -1;   // a sheet whose picture the page is still loading
    struct Rgba {
        uint8_t r, g, b, a;
    };
    void DrawObject(Engine& engine, GameObject& o, const WebRect& viewport);
    int SheetTexture(const SpriteSheet& sheet, int& w, int& h);
    int RawTexture(const Texture& t);
    void Quad(const Affine& m, Rect r, float u0, float v0, float u1, float v1, int tex, Rgba c, const Rect* clip = nullptr);
    void Corners(int tex, Rgba c, Vector2 p00, Vector2 p10, Vector2 p11, Vector2 p01, float u0, float v0, float u1, float v1);
    void DrawParticles(const Affine& m, const ParticleSystem& ps, float alpha);
    void Flush();
    void SetClip(const WebRect& clip);

    WebText text_;
    int generation_ = 0;   // of the textures made so far
    int batchTexture_ = -1;
    std::vector<WebVertex> vertices_;
    WebRect clip_;
    size_t batches_ = 0, lastBatches_ = 0;
};

}  // namespace kf
