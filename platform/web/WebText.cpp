// Rich-text layout as on the desktop: runs become words, spaces, sprites and breaks; words wrap greedily inside the
// rectangle; lines share a baseline; the block is aligned as the label asks.
#include "platform/web/WebText.h"

#include <algorithm>
#include <cmath>

#include "platform/Sprites.h"
#include "platform/UI.h"
#include "platform/web/WebGlue.h"

namespace kf {

namespace {
// Layouts go after 120 frames without being drawn. Words go after 600, and only while more than
// 2048 are cached. The width cache is emptied whole once it has passed its limit.
constexpr uint64_t kKeepLayoutFrames = 120;
constexpr uint64_t kKeepWordFrames = 600;
constexpr size_t kWordCacheSoftLimit = 2048;
constexpr size_t kWidthCacheLimit = 8192;
}  // namespace

WebText::RasterWord::~RasterWord() {
    if (texture) kfweb_tex_free(texture, generation);
}

// Words and layouts hold textures of the old context and must go. Measured widths and font metrics
// hold none, so they stay.
void WebText::Reset(int generation) {
    generation_ = generation;
    words_.clear();
    layouts_.clear();
}

const WebText::Metrics& WebText::FontMetrics(bool bold, int pixels) {
    auto key = std::make_pair(bold, pixels);
    if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
    Metrics m;
    kfweb_font_metrics(bold ? 1 : 0, pixels, &m.ascent, &m.descent);
    return metrics_[key] = m;
}

int WebText::Width(bool bold, int pixels, const std::string& text) {
    auto key = std::make_tuple(bold, pixels, text);
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    if (widths_.size() > kWidthCacheLimit) widths_.clear();
    return widths_[key] = kfweb_text_width(bold ? 1 : 0, pixels, text.c_str());
}

// Returns the cached texture of a word, or rasterises it. Each size, weight and text has its own
// entry, without a colour: the colour is applied when drawing, so one texture serves all of them.
std::shared_ptr<WebText::RasterWord> WebText::Word(bool bold, int pixels, const std::string& text) {
    auto key = std::make_tuple(bold, pixels, text);
    if (auto it = words_.find(key); it != words_.end()) {
        it->second.lastUsed = frame_;
        return it->second.word;
    }
    auto word = std::make_shared<RasterWord>();
    const Metrics& m = FontMetrics(bold, pixels);
    word->w = Width(bold, pixels, text);
    word->h = m.Skip();
    word->texture = kfweb_text_raster(bold ? 1 : 0, pixels, text.c_str(), word->w, m.ascent, m.descent);
    word->generation = generation_;
    words_[key] = {word, frame_};
    return word;
}

// Measures and wraps in canvas pixels, then divides by ppu to give rectangles in label units, with
// y up from the bottom. The result is cached per label and rebuilt when one of the compared inputs
// changes; EndFrame may drop it.
const WebText::Layout& WebText::LayOut(const Label& label, Vector2 size, float ppu) {
    CachedLayout& c = layouts_[&label];
    c.lastUsed = frame_;
    // Packs the four settings into one number: align 1, valign 2, wrapping and not bold give 16 +
    // 8 + 2 = 26. This stays unambiguous while valign is below 4.
    const int alignKey = static_cast<int>(label.align) * 16 + static_cast<int>(label.valign) * 4 + (label.wrap ? 2 : 0) +
                         (label.bold ? 1 : 0);
    if (c.valid && c.version == label.Version() && c.text == label.text() && c.size == size && c.pixelsPerUnit == ppu &&
        c.fontSize == label.fontSize && c.alignKey == alignKey)
        return c.layout;
    c.valid = true;
    c.version = label.Version();
    c.text = label.text();
    c.size = size;
    c.pixelsPerUnit = ppu;
    c.fontSize = label.fontSize;
    c.alignKey = alignKey;
    c.layout.items.clear();
    // Nothing can be measured or divided at zero scale; the empty layout is cached like any other.
    if (ppu <= 0) return c.layout;

    struct Piece {
        enum Kind { WordPiece, Space, SpritePiece, Break } kind;
        std::string text;
        bool bold = false;
        int pixels = 0;
        float w = 0;
        int sprite = -1;
        std::optional<Color> color;
    };
    auto pixelsOf = [&](const RichRun& r) {
        // A size given in units wins over the scale. Font size 24 with scale 1.5 at 1.25 pixels
        // per unit gives 45 pixels.
        const float units = r.sizeUnits ? *r.sizeUnits : label.fontSize * r.sizeScale;
        return std::clamp(static_cast<int>(std::lround(units * ppu)), 1, 1024);
    };
    const SpriteSheet* sheet = label.spriteSheet;
    std::vector<Piece> pieces;
    for (const RichRun& r : label.Runs()) {
        const bool bold = label.bold || r.bold;
        const int px = pixelsOf(r);
        if (r.kind == RichRun::Kind::LineBreak) {
            pieces.push_back({Piece::Break, {}, bold, px, 0, -1, {}});
        } else if (r.kind == RichRun::Kind::Sprite) {
            const SpriteFrame* fr = sheet && r.sprite >= 0 && r.sprite < static_cast<int>(sheet->frames.size())
                                        ? &sheet->frames[static_cast<size_t>(r.sprite)] : nullptr;
            // A sprite number outside the sheet, or a frame without height, leaves no gap in the
            // text.
            if (!fr || fr->h <= 0) continue;
            const float h = static_cast<float>(FontMetrics(bold, px).Skip());
            // The sprite is as high as a text line of its run and keeps its proportions: a 32x16
            // frame at height 20 is 40 wide.
            pieces.push_back({Piece::SpritePiece, {}, bold, px, h * static_cast<float>(fr->w) / static_cast<float>(fr->h), r.sprite, r.color});
        } else {
            size_t i = 0;
            const std::string& t = r.text;
            while (i < t.size()) {
                if (t[i] == ' ' || t[i] == '\t') {
                    // One piece per character, so repeated spaces keep their width. A tab counts
                    // as one space.
                    pieces.push_back({Piece::Space, " ", bold, px, static_cast<float>(Width(bold, px, " ")), -1, r.color});
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
                std::string word = t.substr(i, j - i);
                const float w = static_cast<float>(Width(bold, px, word));
                pieces.push_back({Piece::WordPiece, std::move(word), bold, px, w, -1, r.color});
                i = j;
            }
        }
    }

    struct Line {
        std::vector<size_t> pieces;
        float width = 0;
        int ascent = 0, descent = 0;
        [[nodiscard]] int Skip() const { return ascent + descent; }
    };
    const float maxWidth = size.x * ppu;
    std::vector<Line> lines(1);
    float x = 0;
    auto metrics = [&](Line& l, bool bold, int px) {
        const Metrics& m = FontMetrics(bold, px);
        l.ascent = std::max(l.ascent, m.ascent);
        l.descent = std::max(l.descent, m.descent);
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (p.kind == Piece::Break) {
            // Counting the break's own font gives an empty line its height.
            metrics(lines.back(), p.bold, p.pixels);
            lines.emplace_back();
            x = 0;
            continue;
        }
        if (p.kind == Piece::Space && lines.back().pieces.empty() && lines.size() > 1 && x == 0) continue;   // wrapped
        // Half a pixel of overflow is allowed for rounding: at a width of 200, text ending at
        // 200.4 stays and 201 wraps. A piece too wide for the rectangle stays whole on its own
        // line, because an empty line is never wrapped.
        if (label.wrap && p.kind != Piece::Space && !lines.back().pieces.empty() && x + p.w > maxWidth + 0.5f) {
            lines.emplace_back();
            x = 0;
        }
        lines.back().pieces.push_back(i);
        metrics(lines.back(), p.bold, p.pixels);
        x += p.w;
        // Spaces at the end of a line do not count in its width, so they do not shift centred or
        // right-aligned text.
        if (p.kind != Piece::Space) lines.back().width = x;
    }
    const int basePx = std::clamp(static_cast<int>(std::lround(label.fontSize * ppu)), 1, 1024);
    for (auto& l : lines)
        if (l.Skip() == 0) metrics(l, label.bold, basePx);

    float total = 0;
    for (const auto& l : lines) total += static_cast<float>(l.Skip());
    const float boxH = size.y * ppu;
    // Measured down from the top of the box. Text taller than the box gives a negative start: 140
    // in a box of 100, centred, begins at -20 and overhangs equally on both sides.
    float top = label.valign == TextVAlign::Top ? 0 : label.valign == TextVAlign::Middle ? (boxH - total) / 2 : boxH - total;
    for (const auto& l : lines) {
        float px = label.align == TextAlign::Left ? 0 : label.align == TextAlign::Center ? (maxWidth - l.width) / 2 : maxWidth - l.width;
        for (size_t idx : l.pieces) {
            const Piece& p = pieces[idx];
            Item item;
            item.color = p.color;
            // Smaller pieces are lowered to share the baseline: an ascent of 12 in a line with 20
            // starts 8 pixels down.
            const float y = top + static_cast<float>(l.ascent - FontMetrics(p.bold, p.pixels).ascent);
            if (p.kind == Piece::WordPiece) {
                auto word = Word(p.bold, p.pixels, p.text);
                item.word = word;
                // Turns the distance from the top into a lower edge measured from the bottom. In a
                // box of 100, y 10 and height 20 give 70 pixels, or 35 units at ppu 2.
                item.rect = {px / ppu, (boxH - y - static_cast<float>(word->h)) / ppu, static_cast<float>(word->w) / ppu,
                             static_cast<float>(word->h) / ppu};
                c.layout.items.push_back(std::move(item));
            } else if (p.kind == Piece::SpritePiece) {
                const float h = static_cast<float>(FontMetrics(p.bold, p.pixels).Skip());
                item.sprite = p.sprite;
                item.rect = {px / ppu, (boxH - y - h) / ppu, p.w / ppu, h / ppu};
                c.layout.items.push_back(std::move(item));
            }
            // Spaces make no item but still move the position along.
            px += p.w;
        }
        top += static_cast<float>(l.Skip());
    }
    return c.layout;
}

// Ages the caches after the frame is drawn. A cached layout does not refresh its words' last use,
// but its items share ownership of them, so a word dropped here keeps its texture until the layout
// goes too.
void WebText::EndFrame() {
    ++frame_;
    std::erase_if(layouts_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > kKeepLayoutFrames; });
    if (words_.size() > kWordCacheSoftLimit)
        std::erase_if(words_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > kKeepWordFrames; });
}

}  // namespace kf
