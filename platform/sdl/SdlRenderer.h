// Draws the engine's draw list (platform/DrawList.h) with an SDL_Renderer, in floating-point geometry, black outside
// the letterboxed viewport; makes the sheets' textures from the sheet decoder and the words' through SdlText. On
// SDL's software renderer it draws through its own fast paths: sheet pictures pre-scaled to the size they are drawn
// at and drawn into the window by the renderer itself (SdlScaledCopies), and nothing (not even the clear) under a
// full-screen opaque picture.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/DrawList.h"
#include "platform/TextLayout.h"
#include "platform/sdl/SdlScaledCopies.h"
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

class SdlRenderer final : private DrawTextures {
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

    [[nodiscard]] TextLayout& Text() { return text_; }
    // Triangles submitted in the last Draw (for benchmarks).
    [[nodiscard]] size_t LastTriangles() const { return lastTriangles_; }
    // Geometry calls (batches) submitted in the last Draw.
    [[nodiscard]] size_t LastBatches() const { return lastBatches_; }
    // Output pixels the last Draw's pictures covered (each counted as often as it was drawn over), over the
    // viewport's pixels: 1 when every pixel was drawn once.
    [[nodiscard]] double LastOverdraw() const { return lastOverdraw_; }
    // Labels laid out while a full-window picture hid them, so that their first sight costs nothing.
    [[nodiscard]] uint64_t LabelsPreparedAhead() const { return list_.PreparedAhead(); }
    // Of a frame, for laying out labels that are hidden.
    static constexpr double kPrepareBudgetMs = 2.0;
    // Pre-scaled pictures kept for the software renderer, the bytes they hold and the most they may hold (a few
    // screens' worth for the present viewport).
    [[nodiscard]] size_t ScaledFrames() const { return copies_.Count(); }
    [[nodiscard]] size_t ScaledBytes() const { return copies_.Bytes(); }
    [[nodiscard]] size_t ScaledBudget() const { return copies_.Budget(); }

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

    // On the software renderer, which draws into the window's own surface and keeps its last picture, a frame draws
    // again only the rectangles where its quads differ from the last frame's (on by default there; never on other
    // renderers, whose back buffer is not kept). Off, every frame is drawn whole.
    void SetPartialRedraw(bool on) { partial_ = on; }
    // The share of the viewport the last Draw drew again: 1 for a whole frame, 0 when nothing changed.
    [[nodiscard]] double LastRedrawn() const { return lastRedrawn_; }
    // The rectangles (output pixels) the last Draw drew again, when it drew in part (empty: nothing); null when it
    // drew the whole frame.
    [[nodiscard]] const std::vector<SDL_Rect>* LastRectangles() const { return lastWhole_ ? nullptr : &dirty_; }

    // With partial redraw, ornaments' pictures (DrawQuad::ornament: a drifting cloud, a pulse, a spinner) are shown
    // at most `perSecond` times a second: a frame whose only changes are ornaments' draws nothing while the last
    // picture that showed them is younger than about a period on the engine's clock, and the next frame draws them
    // where they then are. Every other change is drawn at once, ornaments' with it. 0 (the default): every frame.
    void SetOrnamentRate(double perSecond) { ornamentPeriod_ = perSecond > 0 ? 1 / perSecond : 0; }
    // The next Draw shows every change, ornaments' too (input came: whatever it changed shows at once).
    void ShowAllNext() { showAll_ = true; }
    // The last Draw drew nothing because its only changes were ornaments' that could wait.
    [[nodiscard]] bool LastHeld() const { return lastHeld_; }

private:
    // DrawTextures: a sheet's texture (made from its decoded pixels) and a raw image's.
    DrawTexture Sheet(const SpriteSheet& sheet) override;
    DrawTexture Raw(const Texture& texture) override;
    SDL_Texture* SheetTexture(const SpriteSheet& sheet, int& w, int& h);
    SDL_Texture* RawTexture(const Texture& t);
    std::shared_ptr<SdlTextureHolder> LoadSheet(const SpriteSheet& sheet);
    std::shared_ptr<SdlTextureHolder> MakeSheetTexture(DecodedSheet&& pixels);
    void Install(const std::string& file, DecodedSheet&& pixels);
    void RecheckScale(const SpriteSheet& sheet, SdlTextureHolder& holder);
    [[nodiscard]] float ScaleFor(const SpriteSheet& sheet) const;

    // How one quad of the list is drawn here: through a pre-scaled copy (`own`, drawn at `alpha` into the window
    // by SdlScaledCopies) or by SDL from `texture` with `blend`.
    struct Prepared {
        SDL_Texture* texture = nullptr;
        SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
        const SdlScaledCopies::Copy* own = nullptr;
        bool direct = false;       // an opaque part of a sheet drawn at its own size: its rows copied from the sheet
        SDL_Rect src{0, 0, 0, 0};  // that part of the sheet
        const std::vector<Uint32>* windowOrder = nullptr;   // its pixels in the window's order, or from the sheet
        Uint8 alpha = 255;
        SDL_Color color{255, 255, 255, 255};
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        double pixels = 0;   // output pixels it covers
    };
    // Prepares quad `i`; true when it is an opaque picture over the whole viewport, which hides all before it.
    bool Prepare(size_t i);
    // Draws the list; with `only`, only inside that rectangle (over what the window already shows).
    void Submit(const SDL_Rect& viewport, bool covered, const SDL_Rect* only);
    void SubmitBatch(std::span<const uint32_t> quads, SDL_Rect& clip, const SDL_Rect* only, size_t& triangles, size_t& calls,
                     double& pixels);
    // Draws the batch straight into the window surface, to the bytes SDL would draw (platform/sdl/SdlRaster.h): its
    // plain-colour rectangles, or its turned textured quads; false (nothing drawn) when any quad is left to SDL.
    bool Rasterise(std::span<const uint32_t> quads, const SDL_Rect& clip);
    // What is known of a part of a sheet drawn at its own size: whether it is opaque and, for a sheet whose red and
    // blue sit the other way round from the window's, its pixels in the window's order (so its rows are copies).
    struct OpaquePart {
        bool opaque = false;
        std::vector<Uint32> windowOrder;
        uint64_t lastUsed = 0;
    };
    // Whether the part `src` of `sheet` (a streaming texture of four bytes a pixel) is opaque in every pixel; looked
    // at once per part and remembered until a texture is made (one may stand where a freed one was) or the part is
    // not drawn for a couple of seconds.
    const OpaquePart& SheetPart(SDL_Texture* sheet, const SDL_Rect& src);
    // Copies the rows of the batch's sheet parts (Prepared::direct) into the window surface at the quads' top left
    // corners, inside `clip`: what SDL's blend of opaque pixels leaves. False (nothing drawn) when the surface or the
    // sheet is not in a format it can copy.
    bool CopySheetRows(std::span<const uint32_t> quads, const SDL_Rect& clip);
    // The app's backdrop over the viewport, when its sheet's texture is ready (made or made ahead); no wait.
    void DrawBackdrop(Engine& engine, const SDL_Rect& viewport);
    // The rectangles to draw again into `dirty_`; false when the whole frame is to be drawn. `now`: the engine's
    // clock, for the ornaments' rate.
    bool FindChanges(const SDL_Rect& viewport, double now);


    SDL_Renderer* renderer_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<SheetDecoder> decoder_;
    std::map<std::string, std::shared_ptr<SdlTextureHolder>> ahead_;   // by image file, made before their first draw
    std::map<std::string, std::weak_ptr<SdlTextureHolder>> live_;      // by image file, the textures sheets hold
    float canvasUnitPixels_ = 0;   // output pixels per UI unit; 0 while unknown (sheets at their own size)
    int viewportGeneration_ = 0;
    SheetLoadStats sheetStats_;
    SdlText fonts_;
    TextLayout text_{fonts_};
    bool software_ = false, fast_ = false;
    DrawList list_;
    std::vector<Prepared> prepared_;
    SdlScaledCopies copies_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<SDL_Point> at_;
    using PartKey = std::tuple<SDL_Texture*, int, int, int, int>;
    std::map<PartKey, OpaquePart> opaqueParts_;
    std::map<PartKey, OpaquePart> retiredParts_;   // until the frame's end: quads prepared earlier in it point into them
    uint64_t opaquePartsTextures_ = 0;   // texturesMade_ when opaqueParts_ was begun
    SDL_Rect viewport_{0, 0, 0, 0};
    Profile* profile_ = nullptr;
    uint64_t frame_ = 0;
    size_t lastTriangles_ = 0, lastBatches_ = 0;
    double lastOverdraw_ = 0;
    // What the last frame drew, quad by quad in drawing order: a hash of how it is drawn and the pixels it touches.
    struct Drawn {
        uint64_t hash = 0;
        SDL_Rect box{0, 0, 0, 0};
        bool ornament = false;
    };
    // Of the quads between the `head` and the `tail` the same in both lists: whether every one that changed is an
    // ornament's (and at least one changed), so that the frame may wait for the ornaments' next moment.
    [[nodiscard]] static bool OnlyOrnamentsChanged(const std::vector<Drawn>& before, const std::vector<Drawn>& now, size_t head,
                                                   size_t tail);
    bool partial_ = true;
    std::vector<Drawn> drawn_, lastDrawn_;
    std::vector<uint32_t> drawnAt_;   // by quad index, its place in this frame's lastDrawn_
    std::vector<uint32_t> picked_;
    std::vector<SDL_Rect> dirty_;
    SDL_Rect lastViewport_{0, 0, 0, 0};
    SDL_Point lastOutput_{0, 0};
    uint64_t texturesMade_ = 0;        // sheet and raw textures made (a new one may take a freed one's address)
    uint64_t lastTextures_ = ~0ull;    // texturesMade_ and the words rasterised, as of the last frame
    double lastRedrawn_ = 1;
    bool lastWhole_ = true;
    double ornamentPeriod_ = 0;
    double ornamentsShownAt_ = -1e9;   // the engine's clock at the last picture that drew every change
    bool showAll_ = false, lastHeld_ = false;
};

}  // namespace kf
