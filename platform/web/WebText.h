// The browser's fonts for label text (platform/TextLayout.h): words measured and drawn white by the canvas 2D text
// engine into textures of the WebGL context (tinted when drawn).
#pragma once
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "platform/TextLayout.h"

namespace kf {

class WebText final : public FontMetrics {
public:
    [[nodiscard]] bool HasFonts() const override { return true; }
    bool FaceOf(bool bold, int pixels, Face& out) override;
    void Measure(bool bold, int pixels, std::string_view text, int& w, int& h) override;
    void Rasterise(bool bold, int pixels, const std::string& text, TextWord& word) override;
    // The drawing context was made anew: words are rasterised into its textures from now on.
    void SetGeneration(int generation) { generation_ = generation; }

private:
    std::map<std::pair<bool, int>, Face> faces_;
    std::map<std::tuple<bool, int, std::string>, int, std::less<>> widths_;
    int generation_ = 0;
};

}  // namespace kf
