// Label text in the browser: words measured and drawn white by the canvas 2D text engine into textures (tinted when
// drawn), and each label's layout (wrapping, alignment, inline sprites) kept until its text or size changes.
#pragma once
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

class WebText {
public:
    struct RasterWord {
        int texture = 0;   // 0: nothing drawn
        int w = 0, h = 0;
        int generation = 0;
        ~RasterWord();
    };
    // One piece of a laid-out label, in the label's rectangle space (UI units, origin at the lower-left corner).
    struct Item {
        Rect rect;
        std::shared_ptr<RasterWord> word;
        int sprite = -1;
        std::optional<Color> color;
    };
    struct Layout {
        std::vector<Item> items;
    };
    const Layout& LayOut(const Label& label, Vector2 size, float pixelsPerUnit);
    // Frees layouts and words not used for a while; call once a frame.
    void EndFrame();
    // The drawing context was made anew: every word is drawn again into its textures.
    void Reset(int generation);

private:
    struct Metrics {
        int ascent = 0, descent = 0;   // pixels, both positive
        [[nodiscard]] int Skip() const { return ascent + descent; }
    };
    const Metrics& FontMetrics(bool bold, int pixels);
    int Width(bool bold, int pixels, const std::string& text);
    std::shared_ptr<RasterWord> Word(bool bold, int pixels, const std::string& text);

    struct CachedLayout {
        bool valid = false;
        std::string text;
        uint64_t version = 0;
        Vector2 size;
        float pixelsPerUnit = 0;
        float fontSize = 0;
        int alignKey = 0;
        uint64_t lastUsed = 0;
        Layout layout;
    };
    struct CachedWord {
        std::shared_ptr<RasterWord> word;
        uint64_t lastUsed = 0;
    };
    std::map<std::pair<bool, int>, Metrics> metrics_;
    std::map<std::tuple<bool, int, std::string>, int> widths_;
    std::map<std::tuple<bool, int, std::string>, CachedWord> words_;
    std::map<const Label*, CachedLayout> layouts_;
    uint64_t frame_ = 0;
    int generation_ = 0;
};

}  // namespace kf
