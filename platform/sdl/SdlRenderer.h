// Draws the engine's active UI with an SDL_Renderer, in hierarchy order, in floating-point geometry: images (sprite,
// nine-slice, fill), raw images, rich-text labels, transform rotation and scale, group alphas; black outside the
// letterboxed viewport. On SDL's software renderer it draws through its own fast paths: sheet pictures pre-scaled to
// the size they are drawn at and drawn into the window by the renderer itself, opaque art and the opaque insides of
// see-through art copied without blending, and nothing (not even the clear) under a full-screen opaque picture.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/ScreenPlacement.h"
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
    // most `budgetMs` of this frame (at least one texture when any is ready; none before the first picture).
    void Prefetch(SpriteLibrary& library, double budgetMs);
    // Waits for every decode asked for and makes its texture (start-up benchmarks and tests).
    void FinishPrefetch(SpriteLibrary& library);
    // Takes over a decoder that was started before the window (with the first screen's sheets asked of it), in place
    // of its own; before anything is drawn or asked for.
    void AdoptDecoder(std::unique_ptr<SheetDecoder> decoder);
    [[nodiscard]] const SheetLoadStats& SheetStats() const { return sheetStats_; }
    // Bytes of the sheet textures alive (drawn or made ahead), four per texture pixel, and how many there are.
    [[nodiscard]] size_t SheetBytes(int* count = nullptr) const;

    [[nodiscard]] SdlText& Text() { return text_; }
    // Triangles submitted in the last Draw (for benchmarks).
    [[nodiscard]] size_t LastTriangles() const { return lastTriangles_; }
    // Geometry calls (batches) submitted in the last Draw.
    [[nodiscard]] size_t LastBatches() const { return lastBatches_; }
    // Output pixels the last Draw's pictures covered (each counted as often as it was drawn over), over the
    // viewport's pixels: 1 when every pixel was drawn once.
    [[nodiscard]] double LastOverdraw() const { return lastOverdraw_; }
    // Labels laid out while a full-window picture hid them, so that their first sight costs nothing.
    [[nodiscard]] uint64_t LabelsPreparedAhead() const { return preparedAhead_; }
    // Of a frame, for laying out labels that are hidden.
    static constexpr double kPrepareBudgetMs = 2.0;
    // Pre-scaled pictures kept for the software renderer, the bytes they hold and the most they may hold (a few
    // screens' worth for the present viewport).
    [[nodiscard]] size_t ScaledFrames() const { return scaled_.size(); }
    [[nodiscard]] size_t ScaledBytes() const { return scaledBytes_; }
    [[nodiscard]] size_t ScaledBudget() const;

    // The software renderer's fast paths (on by default there; never used on other renderers). Off, every picture
    // is stretched and blended by SDL as drawn, which is what the fast paths must look like.
    void SetFastPaths(bool on);
    [[nodiscard]] bool FastPaths() const { return fast_; }

    // Benchmarks: the time of each part of a frame. `partOf` names the part (0 .. parts-1) an object's pictures
    // belong to; labels' words go to `textPart`. Draw then makes SDL finish each part before the next starts.
    struct Profile {
        std::function<int(const GameObject&)> partOf;
        int textPart = 0;
        std::vector<double> seconds;   // per part, added to by every Draw
        double clearSeconds = 0;
    };
    void SetProfile(Profile* profile) { profile_ = profile; }

private:
    using Affine = ScreenAffine;   // object space -> output pixels
    void DrawObject(Engine& engine, GameObject& o, const SDL_Rect& viewport);
    // Sheet pictures (`scalable`) may be swapped for a copy pre-scaled to their drawn size.
    SDL_Texture* SheetTexture(const SpriteSheet& sheet, int& w, int& h);
    std::shared_ptr<SdlTextureHolder> LoadSheet(const SpriteSheet& sheet);
    std::shared_ptr<SdlTextureHolder> MakeSheetTexture(DecodedSheet&& pixels);
    void Install(const std::string& file, DecodedSheet&& pixels);
    void RecheckScale(const SpriteSheet& sheet, SdlTextureHolder& holder);
    [[nodiscard]] float ScaleFor(const SpriteSheet& sheet) const;
    SDL_Texture* RawTexture(const Texture& t);
    // A rectangle of object space with its texture coordinates (0..1, v down), clipped to `clip` (object space).
    void Quad(const Affine& m, Rect r, float u0, float v0, float u1, float v1, SDL_Texture* tex, SDL_Color c,
              const Rect* clip = nullptr, bool scalable = false);
    // Starts a new batch when the texture, blend or part changes; the vertices follow.
    struct ScaledFrame;
    void Use(SDL_Texture* tex, SDL_BlendMode blend, const ScaledFrame* own = nullptr, Uint8 alpha = 255);
    void Flush();
    void Submit(const SDL_Rect& viewport);
    void SetClip(const SDL_Rect& clip);
    // The live particles of a system: one turned quad each, in one batch per sprite sheet.
    void DrawParticles(const Affine& m, const class ParticleSystem& ps, float alpha);

    // One row of a see-through copy: pixels outside [begin, end) are clear; [solidBegin, solidEnd) is its longest
    // run of opaque pixels (empty when short), copied rather than blended.
    struct Span {
        Uint16 begin = 0, solidBegin = 0, solidEnd = 0, end = 0;
    };
    // A picture pre-scaled from a sheet's pixels, as SDL's own stretch would make it while drawing, with its tint
    // applied; the alpha it is drawn at is applied as it is drawn, so one copy serves a picture however it fades. A
    // streaming texture, whose pixels the renderer copies (opaque at full alpha) or blends (see-through, row by row
    // as its spans say) into the window itself: faster than SDL's blitter, to the same result within a rounding.
    struct ScaledFrame {
        SDL_Texture* texture = nullptr;
        Uint32 format = SDL_PIXELFORMAT_ARGB8888;   // the window's own for an opaque copy where it can be
        bool opaque = false;
        uint64_t lastUsed = 0;
        uint64_t madeAt = 0;   // the frame that made it
        size_t bytes = 0;
        std::vector<Span> rows;   // a see-through copy's, one a row
        int w = 0, h = 0;
    };
    static std::vector<Span> RowSpans(const Uint32* argb, int w, int h);
    // Sheet, source rectangle, drawn size and tint (as RGBA bytes, the alpha full).
    using ScaledKey = std::tuple<SDL_Texture*, int, int, int, int, int, int, Uint32>;
    ScaledFrame* Scaled(SDL_Texture* sheet, const SDL_Rect& src, int w, int h, SDL_Color tint);
    // Frees copies not drawn this frame, oldest first, until `bytes` more fit the budget; false when they cannot.
    bool MakeRoom(size_t bytes);
    void DropScaled();
    // Sheet, source rectangle and tint without alpha: one picture however it is sized or faded.
    using ScaledBase = std::tuple<SDL_Texture*, int, int, int, int, Uint32>;
    struct NewCopies {
        uint64_t since = 0;   // the frame this second began
        int count = 0;        // copies made in it
    };

    // One geometry call: a texture, its blend mode, a clip and a run of vertices and indices.
    struct Batch {
        SDL_Texture* texture = nullptr;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        SDL_Rect clip{0, 0, 0, 0};
        int part = 0;
        size_t firstVertex = 0, firstIndex = 0, indexCount = 0;
        double pixels = 0;   // output pixels its quads cover
        const ScaledFrame* own = nullptr;   // a copy the renderer draws itself
        Uint8 alpha = 255;                  // and the alpha it draws it at
        size_t vertexEnd = 0;
        int label = -1;                     // a label's place: its batches, laid out after the walk, go here
        size_t labelFirst = 0, labelEnd = 0;   // and are these, after the walk's own
    };
    // A label met in the walk. Its words are laid out once the walk has shown whether a later picture hides it: a
    // hidden label is only laid out ahead, within a budget, so that it is ready when it is uncovered.
    struct PendingLabel {
        const Label* label = nullptr;
        Affine map;
        Rect rect;
        Vector2 size;
        float alpha = 1;
        SDL_Rect clip{0, 0, 0, 0};
        int part = 0;
        size_t batch = 0;
    };
    void DeferLabel(const Label& label, const Affine& m, Rect r, Vector2 size, float alpha);
    void EmitLabel(const PendingLabel& p);
    // Lays out, in the walk's order, the labels no picture hides, and those hidden for at most kPrepareBudgetMs.
    void EmitLabels();
    // The vertices of batches [from, to) run up to the next one's first, the last's up to `end`.
    void CloseBatches(size_t from, size_t to, size_t end);
    // Draws a batch of a pre-scaled copy into the window surface; false when the surface is not one it can.
    bool DrawOwn(const Batch& b, size_t vertexEnd);

    SDL_Renderer* renderer_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<SheetDecoder> decoder_;
    std::map<std::string, std::shared_ptr<SdlTextureHolder>> ahead_;   // by image file, made before their first draw
    std::map<std::string, std::weak_ptr<SdlTextureHolder>> live_;      // by image file, the textures sheets hold
    float canvasUnitPixels_ = 0;   // output pixels per UI unit; 0 while unknown (sheets at their own size)
    int viewportGeneration_ = 0;
    SheetLoadStats sheetStats_;
    SdlText text_;
    bool software_ = false, fast_ = false;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Batch> batches_;
    size_t firstShown_ = 0;     // batches before it are hidden under a full-screen opaque picture
    size_t walkBatches_ = 0;    // batches the walk made; the labels' follow
    size_t noMergeBefore_ = 0;  // a new batch is not merged into one before this
    bool emittingLabels_ = false;
    std::vector<PendingLabel> labels_;
    uint64_t preparedAhead_ = 0;
    bool covered_ = false;      // the viewport is covered: no clear needed under it
    SDL_Rect clip_{0, 0, 0, 0};
    SDL_Rect viewport_{0, 0, 0, 0};
    int part_ = 0;
    Profile* profile_ = nullptr;
    std::map<ScaledKey, ScaledFrame> scaled_;
    std::map<ScaledBase, NewCopies> newCopies_;
    std::map<ScaledKey, uint64_t> asked_;   // pictures drawn once without a copy, by the frame they were drawn in
    size_t scaledBytes_ = 0;
    uint64_t frame_ = 0;
    size_t lastTriangles_ = 0, lastBatches_ = 0;
    double lastOverdraw_ = 0;
};

}  // namespace kf
