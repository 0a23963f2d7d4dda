// Label layout for every backend: runs become words, spaces, sprites and breaks; words wrap greedily inside the
// label's rectangle; lines share a baseline and follow the font's line skip; the block is aligned as the label asks.
// Fonts are measured and words rasterised through `FontMetrics`, which each backend implements; words are rasterised
// white and tinted when drawn. Layouts and words are kept in caches, so an unchanged label costs nothing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Math.h"

namespace kf {

class Label;

// One rasterised word: its size in pixels and the backend's texture (0 when nothing could be drawn).
struct TextWord {
    int w = 0, h = 0;
    uintptr_t texture = 0;
    std::shared_ptr<void> owner;   // keeps the backend's texture alive
};

// What a backend tells the layout of its fonts. `pixels` is the font's size in pixels, `bold` its face.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    struct Face {
        int ascent = 0;     // above the baseline, pixels
        int descent = 0;    // below it, as a negative number of pixels
        int lineSkip = 0;   // from one baseline to the next
    };
    [[nodiscard]] virtual bool HasFonts() const = 0;
    // False when no font of that face and size can be had.
    virtual bool FaceOf(bool bold, int pixels, Face& out) = 0;
    // The width and height the text takes, pixels.
    virtual void Measure(bool bold, int pixels, std::string_view text, int& w, int& h) = 0;
    // Rasterises the text white on clear; `word` gets its size and texture.
    virtual void Rasterise(bool bold, int pixels, const std::string& text, TextWord& word) = 0;
};

class TextLayout {
public:
    explicit TextLayout(FontMetrics& fonts) : fonts_(fonts) {}
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // One piece of a laid-out label, in the label's rectangle space (UI units, origin at the lower-left corner).
    struct Item {
        Rect rect;
        std::shared_ptr<TextWord> word;   // text
        int sprite = -1;                  // or an inline sprite of the label's sheet
        std::optional<Color> color;       // the run's colour; else the label's
    };
    struct Layout {
        std::vector<Item> items;
    };
    // The layout of a label whose rectangle is `size` UI units drawn at `pixelsPerUnit` screen pixels per unit. A
    // label whose scale moves from one draw to the next keeps the layout it has (drawn scaled) and is laid out afresh
    // once its scale holds for a frame.
    const Layout& LayOut(const Label& label, Vector2 size, float pixelsPerUnit);
    // Whether that layout is kept and still right for the label's text; a kept one counts as used this frame.
    bool IsLaidOut(const Label& label, Vector2 size, float pixelsPerUnit);
    // Frees layouts and words not used for a while; call once a frame.
    void EndFrame();
    // Forgets every layout and word (the backend's textures were lost).
    void Clear();
    // Screen pixels per UI unit of the canvas itself: a label first seen much smaller than that (a popup growing
    // from nothing) is laid out at this scale and drawn scaled down.
    void SetCanvasScale(float pixelsPerUnit) { canvasPixelsPerUnit_ = pixelsPerUnit; }

    [[nodiscard]] bool HasFonts() const { return fonts_.HasFonts(); }
    [[nodiscard]] size_t CachedWords() const { return words_.size(); }
    [[nodiscard]] size_t CachedLayouts() const { return layouts_.size(); }
    // Words rasterised since the start (a label that does not change rasterises nothing).
    [[nodiscard]] uint64_t Rasterised() const { return rasterised_; }
    [[nodiscard]] uint64_t LayoutsBuilt() const { return layoutsBuilt_; }

    // Layouts unused for this many frames go (half an hour: a screen that comes back after a song lays nothing out
    // again); past kLayoutLimit the least recently drawn go first.
    static constexpr uint64_t kKeepLayoutFrames = 60 * 60 * 30;
    static constexpr size_t kLayoutLimit = 1024;

private:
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
        std::shared_ptr<TextWord> word;
        uint64_t lastUsed = 0;
    };
    static int AlignKey(const Label& label);
    static bool SameText(const CachedLayout& c, const Label& label, Vector2 size);
    static bool Matches(const CachedLayout& c, const Label& label, Vector2 size, float pixelsPerUnit);
    void Build(CachedLayout& c, const Label& label, Vector2 size, float pixelsPerUnit);
    std::shared_ptr<TextWord> Word(bool bold, int pixels, const std::string& text);

    FontMetrics& fonts_;
    std::map<std::tuple<bool, int, std::string>, CachedWord> words_;
    std::map<const Label*, CachedLayout> layouts_;
    uint64_t frame_ = 0;
    float canvasPixelsPerUnit_ = 0;
    uint64_t rasterised_ = 0;
    uint64_t layoutsBuilt_ = 0;
};

}  // namespace kf
