// Rich text of labels: plain text with <sprite=N>, <color=name|#rrggbb[aa]>...</color>, <size=N|N%>...</size>,
// <b>...</b>. Tags that are not understood stay in the text as they were written, and so do numbers out of range:
// a sprite beyond kMaxSprite, a size beyond kMaxSizeUnits or kMaxSizePercent.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace kf {

struct RichRun {
    enum class Kind { Text, Sprite, LineBreak };
    Kind kind = Kind::Text;
    std::string text;                 // UTF-8, for Text runs
    int sprite = -1;                  // for Sprite runs
    std::optional<Color> color;       // innermost <color>, if any
    float sizeScale = 1.f;            // relative to the label's font size (from <size>)
    std::optional<float> sizeUnits;   // absolute size from <size=N>, UI units
    bool bold = false;
    bool operator==(const RichRun&) const = default;
};

inline constexpr float kMaxSprite = 65535;
inline constexpr float kMaxSizeUnits = 2048;     // UI units; the canvas is 1280 tall
inline constexpr float kMaxSizePercent = 1000;

[[nodiscard]] std::vector<RichRun> ParseRichText(std::string_view text);
// The same into `runs`, whose runs and buffers are reused: no allocation once they are large enough.
void ParseRichText(std::string_view text, std::vector<RichRun>& runs);
// The visible text with tags removed and each sprite shown as [N]: for dumps and tests.
[[nodiscard]] std::string PlainText(const std::vector<RichRun>& runs);
// Colour names understood in <color=...>.
[[nodiscard]] std::optional<Color> NamedColor(std::string_view name);

}  // namespace kf
