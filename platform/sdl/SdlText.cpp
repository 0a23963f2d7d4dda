// Fonts through fontconfig and SDL2_ttf, opened once for each face and pixel size.
#include "platform/sdl/SdlText.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>

#include "platform/Log.h"

namespace kf {

namespace {
// Indexed by weight as `fontFile_` is, 0 regular and 1 bold; used when fontconfig names no file
// that exists.
constexpr const char* kKnownFont[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
}  // namespace

// Returns an empty string when neither fontconfig's match nor the fixed path is a regular file.
// Fontconfig answers with its nearest font, so the file may belong to another family.
std::string SdlText::FindFont(bool bold) {
    std::string found;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
        // Both substitutions have to come before the match, which expects a completed pattern.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            // `file` points into `match`, so the path is copied out before the pattern is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                found = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    std::error_code ec;
    // With `ec` passed, a path that cannot be examined counts as no file instead of throwing.
    if (found.empty() || !std::filesystem::is_regular_file(found, ec)) found = kKnownFont[bold ? 1 : 0];
    return std::filesystem::is_regular_file(found, ec) ? found : std::string();
}

SdlText::SdlText(SDL_Renderer* renderer) : renderer_(renderer) {
    // `ownsTtf_` is set only when the library was started here, so the destructor leaves alone one
    // that was already running.
    if (!TTF_WasInit()) {
        if (TTF_Init() != 0) {
            Log::Error(std::string("fonts: SDL2_ttf did not start (") + TTF_GetError() + "); labels are not shown");
            return;
        }
        ownsTtf_ = true;
    }
    fontFile_[0] = FindFont(false);
    fontFile_[1] = FindFont(true);
    // One face stands in for the other, so after these two lines both paths are set or both are
    // empty, and testing one is enough.
    if (fontFile_[1].empty()) fontFile_[1] = fontFile_[0];
    if (fontFile_[0].empty()) fontFile_[0] = fontFile_[1];
    if (fontFile_[0].empty())
        Log::Error("fonts: DejaVu Sans not found (install fonts-dejavu-core); labels are not shown");
}

SdlText::~SdlText() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    // Fonts have to be closed while SDL2_ttf is still running, hence before `TTF_Quit`.
    fonts_.clear();
    if (ownsTtf_) TTF_Quit();
}

TTF_Font* SdlText::Font(bool bold, int pixels) {
    if (!HasFonts()) return nullptr;
    auto key = std::make_pair(bold, pixels);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fontFile_[bold ? 1 : 0].c_str(), pixels);
    if (!f) Log::Error("fonts: cannot open " + fontFile_[bold ? 1 : 0] + " (" + TTF_GetError() + ")");
    else TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    // A failed open is stored too, as null: later calls return it from the map without trying the
    // file or logging again.
    fonts_[key] = f;
    return f;
}

// Leaves `out` untouched when there is no font.
bool SdlText::FaceOf(bool bold, int pixels, Face& out) {
    TTF_Font* f = Font(bold, pixels);
    if (!f) return false;
    out = {TTF_FontAscent(f), TTF_FontDescent(f), TTF_FontLineSkip(f)};
    return true;
}

void SdlText::Measure(bool bold, int pixels, std::string_view text, int& w, int& h) {
    w = h = 0;
    TTF_Font* f = Font(bold, pixels);
    if (!f) return;
    // A `string_view` need not end in a zero byte, which `TTF_SizeUTF8` needs.
    measured_.assign(text);
    TTF_SizeUTF8(f, measured_.c_str(), &w, &h);
}

// Without a font or a surface `word` stays as it was; if only the texture fails, it still gets its
// size.
void SdlText::Rasterise(bool bold, int pixels, const std::string& text, TextWord& word) {
    TTF_Font* f = Font(bold, pixels);
    if (!f) return;
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return;
    // The layouts that hold words live inside the SDL renderer, which goes before its SDL_Renderer.
    if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, s)) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        // `owner` destroys the texture with its last holder; `word.texture` is the bare handle,
        // good only as long as an owner lives.
        word.owner = std::shared_ptr<SDL_Texture>(texture, SDL_DestroyTexture);
        word.texture = reinterpret_cast<uintptr_t>(texture);
    }
    word.w = s->w;
    word.h = s->h;
    SDL_FreeSurface(s);
}

}  // namespace kf
