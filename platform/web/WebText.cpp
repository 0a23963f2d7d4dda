// Font metrics and widths come from the canvas 2D text engine, cached, since each is a call into the page.
#include "platform/web/WebText.h"

#include <memory>

#include "platform/web/WebGlue.h"

namespace kf {

namespace {
constexpr size_t kWidthCacheLimit = 8192;

// A word's texture, freed with the context generation it was made in.
struct WebWordTexture {
    int id = 0;
    int generation = 0;
    ~WebWordTexture() {
        if (id) kfweb_tex_free(id, generation);
    }
};
}  // namespace

bool WebText::FaceOf(bool bold, int pixels, Face& out) {
    auto key = std::make_pair(bold, pixels);
    if (auto it = faces_.find(key); it != faces_.end()) {
        out = it->second;
        return true;
    }
    int ascent = 0, descent = 0, lineSkip = 0;
    kfweb_font_metrics(bold ? 1 : 0, pixels, &ascent, &descent, &lineSkip);
    out = {ascent, -descent, lineSkip};
    faces_[key] = out;
    return true;
}

void WebText::Measure(bool bold, int pixels, std::string_view text, int& w, int& h) {
    Face face;
    FaceOf(bold, pixels, face);
    h = face.ascent - face.descent;
    auto key = std::make_tuple(bold, pixels, std::string(text));
    if (auto it = widths_.find(key); it != widths_.end()) {
        w = it->second;
        return;
    }
    if (widths_.size() > kWidthCacheLimit) widths_.clear();
    w = widths_[key] = kfweb_text_width(bold ? 1 : 0, pixels, std::get<2>(key).c_str());
}

void WebText::Rasterise(bool bold, int pixels, const std::string& text, TextWord& word) {
    Face face;
    FaceOf(bold, pixels, face);
    Measure(bold, pixels, text, word.w, word.h);
    auto texture = std::make_shared<WebWordTexture>();
    texture->id = kfweb_text_raster(bold ? 1 : 0, pixels, text.c_str(), word.w, face.ascent, -face.descent);
    texture->generation = generation_;
    word.texture = static_cast<uintptr_t>(texture->id);
    word.owner = std::move(texture);
}

}  // namespace kf
