// Draws the engine's active UI with an SDL_Renderer, in hierarchy order, in floating-point geometry: images (sprite,
// nine-slice, fill), raw images, rich-text labels, transform rotation and scale, group alphas; black outside the
// letterboxed viewport.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/sdl/SdlText.h"

namespace kf {

class Engine;
class GameObject;
class SheetDecoder;
class SpriteLibrary;
struct SpriteSheet;
struct Texture;
struct SdlTextureHolder;
struct DecodedSheet;

// What the sheet loading did, for benchmarks and tests.
struct SheetLoadStats {
    int madeAhead = 0;       // textures made from pixels decoded ahead, before their first draw
    int readyAtDraw = 0;     // first draws whose pixels were decoded but not yet a texture
    int decodedAtDraw = 0;   // first draws that had to decode (or wait for) their pixels
    int rescaled = 0;        // textures replaced after the canvas changed size
    double drawWaitMs = 0;   // main-thread time those first draws spent on pixels and textures
    double uploadMs = 0;     // main-thread time making textures ahead
};

class SdlRenderer {
public:
    explicit SdlRenderer(SDL_Renderer* renderer);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Clears the output to black and draws the scene into `viewport` (output pixels); the engine's screen must be
    // the viewport's size. Does not present.
    void Draw(Engine& engine, const SDL_Rect& viewport);
    // Writes the viewport's pixels, as last drawn and not yet presented, to a PNG file.
    bool SavePng(const SDL_Rect& viewport, const std::string& file, std::string& error);

    // The canvas height in output pixels: sheets are decoded at the size it draws them (never above their own).
    void SetCanvasHeight(int pixels);
    // Takes the library's prefetch queue to the decoder and makes textures of the pixels decoded so far, for at
    // most `budgetMs` of this frame (at least one texture when any is ready).
    void Prefetch(SpriteLibrary& library, double budgetMs);
    // Waits for every decode asked for and makes its texture (start-up benchmarks and tests).
    void FinishPrefetch(SpriteLibrary& library);
    [[nodiscard]] const SheetLoadStats& SheetStats() const { return sheetStats_; }

    [[nodiscard]] SdlText& Text() { return text_; }
    // Triangles submitted in the last Draw (for benchmarks).
    [[nodiscard]] size_t LastTriangles() const { return lastTriangles_; }
    // Geometry calls (batches) submitted in the last Draw.
    [[nodiscard]] size_t LastBatches() const { return lastBatches_; }

private:
    struct Affine {   // object space -> output pixels
        Vector2 origin, ax, ay;
        [[nodiscard]] Vector2 operator()(Vector2 p) const { return origin + ax * p.x + ay * p.y; }
    };
    void DrawObject(Engine& engine, GameObject& o, const SDL_Rect& viewport);
    SDL_Texture* SheetTexture(const SpriteSheet& sheet, int& w, int& h);
    std::shared_ptr<SdlTextureHolder> LoadSheet(const SpriteSheet& sheet);
    std::shared_ptr<SdlTextureHolder> MakeSheetTexture(DecodedSheet&& pixels);
    void Install(const std::string& file, DecodedSheet&& pixels);
    void RecheckScale(const SpriteSheet& sheet, SdlTextureHolder& holder);
    [[nodiscard]] float ScaleFor(const SpriteSheet& sheet) const;
    SDL_Texture* RawTexture(const Texture& t);
    // A rectangle of object space with its texture coordinates (0..1, v down), clipped to `clip` (object space).
    void Quad(const Affine& m, Rect r, float u0, float v0, float u1, float v1, SDL_Texture* tex, SDL_Color c,
              const Rect* clip = nullptr);
    void Flush();
    void SetClip(const SDL_Rect& clip);
    // The live particles of a system: one turned quad each, in one batch per sprite sheet.
    void DrawParticles(const Affine& m, const class ParticleSystem& ps, float alpha);

    SDL_Renderer* renderer_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<SheetDecoder> decoder_;
    std::map<std::string, std::shared_ptr<SdlTextureHolder>> ahead_;   // by image file, made before their first draw
    std::map<std::string, std::weak_ptr<SdlTextureHolder>> live_;      // by image file, the textures sheets hold
    float canvasUnitPixels_ = 0;   // output pixels per UI unit; 0 while unknown (sheets at their own size)
    int viewportGeneration_ = 0;
    SheetLoadStats sheetStats_;
    SdlText text_;
    SDL_Texture* batchTexture_ = nullptr;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    SDL_Rect clip_{0, 0, 0, 0};
    size_t triangles_ = 0, lastTriangles_ = 0;
    size_t batches_ = 0, lastBatches_ = 0;
};

}  // namespace kf
