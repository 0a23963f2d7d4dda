// The SDL backend's fonts for label text (platform/TextLayout.h): DejaVu Sans found through fontconfig, measured and
// rasterised white by SDL2_ttf into textures of the renderer.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>

#include "platform/TextLayout.h"

namespace kf {

class SdlText final : public FontMetrics {
public:
    explicit SdlText(SDL_Renderer* renderer);
    ~SdlText() override;
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    [[nodiscard]] bool HasFonts() const override { return !fontFile_[0].empty(); }
    bool FaceOf(bool bold, int pixels, Face& out) override;
    void Measure(bool bold, int pixels, std::string_view text, int& w, int& h) override;
    void Rasterise(bool bold, int pixels, const std::string& text, TextWord& word) override;

    // The font file for the regular (false) or bold (true) face: DejaVu Sans through fontconfig, else the known path.
    [[nodiscard]] static std::string FindFont(bool bold);

private:
    TTF_Font* Font(bool bold, int pixels);

    SDL_Renderer* renderer_;
    std::string fontFile_[2];
    std::map<std::pair<bool, int>, TTF_Font*> fonts_;
    std::string measured_;   // the text measured last, kept to reuse its buffer
    bool ownsTtf_ = false;
};

}  // namespace kf
