// Label text for the SDL renderer: fonts found through fontconfig, words rasterised once by SDL2_ttf and kept in a
// cache, and each label's layout (wrapping, alignment, inline sprites) kept until its text or size changes.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Math.h"

namespace kf {

class Label;

class SdlText {
public:
    explicit SdlText(SDL_Renderer* renderer);
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    struct RasterWord {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        ~RasterWord();
    };
    // One piece of a laid-out label, in the label's rectangle space (UI units, origin at the lower-left corner).
    struct Item {
        Rect rect;
        std::shared_ptr<RasterWord> word;   // text
        int sprite = -1;                    // or an inline sprite of the label's sheet
        std::optional<Color> color;         // the run's colour; else the label's
    };
    struct Layout {
        std::vector<Item> items;
    };
    // The layout of a label whose rectangle is `size` UI units drawn at `pixelsPerUnit` screen pixels per unit.
    const Layout& LayOut(const Label& label, Vector2 size, float pixelsPerUnit);
    // Whether that layout is kept and still right for the label's text; a kept one counts as used this frame.
    bool IsLaidOut(const Label& label, Vector2 size, float pixelsPerUnit);
    // Frees layouts and words not used for a while; call once a frame.
    void EndFrame();
    // Screen pixels per UI unit of the canvas itself: a label first seen much smaller than that (a popup growing
    // from nothing) is laid out at this scale and drawn scaled down.
    void SetCanvasScale(float pixelsPerUnit) { canvasPixelsPerUnit_ = pixelsPerUnit; }

    [[nodiscard]] bool HasFonts() const { return !fontFile_[0].empty(); }
    [[nodiscard]] size_t CachedWords() const { return words_.size(); }
    [[nodiscard]] size_t CachedLayouts() const { return layouts_.size(); }
    // Words rasterised since the start (a label that does not change rasterises nothing).
    [[nodiscard]] uint64_t Rasterised() const { return rasterised_; }
    [[nodiscard]] uint64_t LayoutsBuilt() const { return layoutsBuilt_; }
    // The font file for the regular (false) or bold (true) face: DejaVu Sans through fontconfig, else the known path.
    [[nodiscard]] static std::string FindFont(bool bold);

private:
    struct CachedLayout;
    static int AlignKey(const Label& label);
    static bool Matches(const CachedLayout& c, const Label& label, Vector2 size, float pixelsPerUnit);
    static bool SameText(const CachedLayout& c, const Label& label, Vector2 size);
    TTF_Font* Font(bool bold, int pixels);
    std::shared_ptr<RasterWord> Word(bool bold, int pixels, const std::string& text);

    struct CachedLayout {
        bool valid = false;
        std::string text;
        uint64_t version = 0;
        Vector2 size;
        float pixelsPerUnit = 0;
        float askedPixelsPerUnit = 0;   // the scale it was last drawn at, to see a scale that moves
        float fontSize = 0;
        int alignKey = 0;
        uint64_t lastUsed = 0;
        Layout layout;
    };
    struct CachedWord {
        std::shared_ptr<RasterWord> word;
        uint64_t lastUsed = 0;
    };
    SDL_Renderer* renderer_;
    std::string fontFile_[2];
    std::map<std::pair<bool, int>, TTF_Font*> fonts_;
    std::map<std::tuple<bool, int, std::string>, CachedWord> words_;
    std::map<const Label*, CachedLayout> layouts_;
    uint64_t frame_ = 0;
    float canvasPixelsPerUnit_ = 0;
    uint64_t rasterised_ = 0;
    uint64_t layoutsBuilt_ = 0;
    bool ownsTtf_ = false;
};

}  // namespace kf
