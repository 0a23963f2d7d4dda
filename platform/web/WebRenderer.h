// Draws the engine's draw list (platform/DrawList.h) with WebGL: the quads as textured triangles, batched by texture
// and clip; makes the sheets' and raw images' textures from the page's decoded images and the words' through WebText.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/TextLayout.h"
#include "platform/web/WebText.h"

namespace kf {

class Engine;

struct WebVertex {
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(WebVertex) == 20, "the page's shader reads 20-byte vertices");

class WebRenderer final : private DrawTextures {
public:
    // Clears the canvas to black and draws the scene into `viewport` (canvas pixels, the engine's screen).
    void Draw(Engine& engine, const PixelRect& viewport, int canvasWidth, int canvasHeight);
    [[nodiscard]] size_t LastBatches() const { return lastBatches_; }
    [[nodiscard]] TextLayout& Text() { return text_; }
    // Makes a sheet's texture if it has none (asking the page for its picture): true once it exists (or can never
    // be had), false while its picture is still on its way.
    bool MakeSheetTexture(const SpriteSheet& sheet);
    // The sheets whose pictures were left out of a drawn frame (still on their way) since the last call.
    [[nodiscard]] std::vector<std::string> TakeMissing();

private:
    DrawTexture Sheet(const SpriteSheet& sheet) override;
    DrawTexture Raw(const Texture& texture) override;

    WebText fonts_;
    TextLayout text_{fonts_};
    DrawList list_;
    int generation_ = 0;   // of the textures made so far
    std::vector<WebVertex> vertices_;
    size_t lastBatches_ = 0;
    std::vector<std::string> missing_;
    bool drawing_ = false;
};

}  // namespace kf
