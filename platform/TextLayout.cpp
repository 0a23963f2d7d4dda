#include "platform/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/Sprites.h"
#include "platform/UI.h"

namespace kf {

namespace {
constexpr uint64_t kKeepWordFrames = 600;
constexpr size_t kWordCacheSoftLimit = 2048;
constexpr uint64_t kWordSweepFrames = 60;
}  // namespace

std::shared_ptr<TextWord> TextLayout::Word(bool bold, int pixels, const std::string& text) {
    auto key = std::make_tuple(bold, pixels, text);
    if (auto it = words_.find(key); it != words_.end()) {
        it->second.lastUsed = frame_;
        return it->second.word;
    }
    auto word = std::make_shared<TextWord>();
    fonts_.Rasterise(bold, pixels, text, *word);
    ++rasterised_;
    words_[key] = {word, frame_};
    return word;
}

int TextLayout::AlignKey(const Label& label) {
    return static_cast<int>(label.align) * 16 + static_cast<int>(label.valign) * 4 + (label.wrap ? 2 : 0) + (label.bold ? 1 : 0);
}

bool TextLayout::SameText(const CachedLayout& c, const Label& label, Vector2 size) {
    return c.valid && c.version == label.Version() && c.text == label.text() && c.size == size && c.fontSize == label.fontSize &&
           c.alignKey == AlignKey(label);
}

bool TextLayout::Matches(const CachedLayout& c, const Label& label, Vector2 size, float ppu) {
    return SameText(c, label, size) && c.pixelsPerUnit == ppu;
}

bool TextLayout::IsLaidOut(const Label& label, Vector2 size, float ppu) {
    auto it = layouts_.find(&label);
    if (it == layouts_.end() || !Matches(it->second, label, size, ppu)) return false;
    it->second.lastUsed = frame_;
    return true;
}

const TextLayout::Layout& TextLayout::LayOut(const Label& label, Vector2 size, float ppu) {
    CachedLayout& c = layouts_[&label];
    c.lastUsed = frame_;
    // A label whose scale moves from one draw to the next (a popup growing, a pulse) keeps the layout it has, its
    // words drawn scaled, rather than opening fonts and rasterising words at every size it passes through; once the
    // scale holds for a frame it is laid out afresh at that scale.
    const bool scaleMoves = c.valid && c.askedPixelsPerUnit != ppu;
    c.askedPixelsPerUnit = ppu;
    if (Matches(c, label, size, ppu)) return c.layout;
    if (scaleMoves && SameText(c, label, size) && c.pixelsPerUnit > 0) return c.layout;
    // First seen well below the canvas's own scale (growing from nothing): laid out at the canvas's scale, which
    // is where such a label comes to rest, and drawn scaled down until then.
    if (!SameText(c, label, size) && ppu < 0.9f * canvasPixelsPerUnit_) ppu = canvasPixelsPerUnit_;
    Build(c, label, size, ppu);
    return c.layout;
}

void TextLayout::Build(CachedLayout& c, const Label& label, Vector2 size, float ppu) {
    c.valid = true;
    c.version = label.Version();
    c.text = label.text();
    c.size = size;
    c.pixelsPerUnit = ppu;
    c.fontSize = label.fontSize;
    c.alignKey = AlignKey(label);
    c.layout.items.clear();
    ++layoutsBuilt_;
    if (!fonts_.HasFonts() || ppu <= 0) return;

    struct Piece {
        enum Kind { WordPiece, Space, SpritePiece, Break } kind;
        std::string text;
        FontMetrics::Face face;
        bool bold = false;
        int pixels = 0;
        float w = 0, h = 0;
        int sprite = -1;
        std::optional<Color> color;
    };
    auto pixelsOf = [&](float units) { return std::clamp(static_cast<int>(std::lround(units * ppu)), 1, 1024); };
    const SpriteSheet* sheet = label.spriteSheet;
    std::vector<Piece> pieces;
    for (const RichRun& r : label.Runs()) {
        const bool bold = label.bold || r.bold;
        const int px = pixelsOf(r.sizeUnits ? *r.sizeUnits : label.fontSize * r.sizeScale);
        FontMetrics::Face face;
        if (!fonts_.FaceOf(bold, px, face)) continue;
        if (r.kind == RichRun::Kind::LineBreak) {
            pieces.push_back({Piece::Break, {}, face, bold, px, 0, 0, -1, {}});
        } else if (r.kind == RichRun::Kind::Sprite) {
            const SpriteFrame* fr = sheet && r.sprite >= 0 && r.sprite < static_cast<int>(sheet->frames.size())
                                        ? &sheet->frames[static_cast<size_t>(r.sprite)] : nullptr;
            if (!fr || fr->h <= 0) continue;
            const float h = static_cast<float>(face.ascent - face.descent);
            pieces.push_back({Piece::SpritePiece, {}, face, bold, px, h * static_cast<float>(fr->w) / static_cast<float>(fr->h), h,
                              r.sprite, r.color});
        } else {
            size_t i = 0;
            const std::string& t = r.text;
            while (i < t.size()) {
                if (t[i] == ' ' || t[i] == '\t') {
                    int w = 0, h = 0;
                    fonts_.Measure(bold, px, " ", w, h);
                    pieces.push_back({Piece::Space, " ", face, bold, px, static_cast<float>(w), static_cast<float>(h), -1, r.color});
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
                std::string word = t.substr(i, j - i);
                int w = 0, h = 0;
                fonts_.Measure(bold, px, word, w, h);
                pieces.push_back({Piece::WordPiece, std::move(word), face, bold, px, static_cast<float>(w), static_cast<float>(h), -1, r.color});
                i = j;
            }
        }
    }

    // Lines: indices into pieces, with their width and vertical metrics (pixels).
    struct Line {
        std::vector<size_t> pieces;
        float width = 0;
        int ascent = 0, descent = 0, skip = 0;
    };
    const float maxWidth = size.x * ppu;
    std::vector<Line> lines(1);
    float x = 0;
    auto metrics = [](Line& l, const FontMetrics::Face& f) {
        l.ascent = std::max(l.ascent, f.ascent);
        l.descent = std::min(l.descent, f.descent);
        l.skip = std::max(l.skip, f.lineSkip);
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (p.kind == Piece::Break) {
            metrics(lines.back(), p.face);
            lines.emplace_back();
            x = 0;
            continue;
        }
        if (p.kind == Piece::Space && lines.back().pieces.empty() && lines.size() > 1 && x == 0) continue;  // wrapped
        if (label.wrap && p.kind != Piece::Space && !lines.back().pieces.empty() && x + p.w > maxWidth + 0.5f) {
            lines.emplace_back();
            x = 0;
        }
        lines.back().pieces.push_back(i);
        metrics(lines.back(), p.face);
        x += p.w;
        if (p.kind != Piece::Space) lines.back().width = x;
    }
    if (FontMetrics::Face base; fonts_.FaceOf(label.bold, pixelsOf(label.fontSize), base))
        for (auto& l : lines)
            if (l.skip == 0) metrics(l, base);

    float total = 0;
    for (const auto& l : lines) total += static_cast<float>(l.skip);
    // The last line needs only its glyph height, not the gap below it.
    if (!lines.empty()) total -= static_cast<float>(lines.back().skip - (lines.back().ascent - lines.back().descent));
    const float boxH = size.y * ppu;
    float top = label.valign == TextVAlign::Top ? 0 : label.valign == TextVAlign::Middle ? (boxH - total) / 2 : boxH - total;
    for (const auto& l : lines) {
        const float baseline = top + static_cast<float>(l.ascent);
        float px = label.align == TextAlign::Left ? 0 : label.align == TextAlign::Center ? (maxWidth - l.width) / 2 : maxWidth - l.width;
        for (size_t idx : l.pieces) {
            const Piece& p = pieces[idx];
            Item item;
            item.color = p.color;
            const float y = baseline - static_cast<float>(p.face.ascent);
            if (p.kind == Piece::WordPiece) {
                auto word = Word(p.bold, p.pixels, p.text);
                item.rect = {px / ppu, (boxH - y - static_cast<float>(word->h)) / ppu, static_cast<float>(word->w) / ppu,
                             static_cast<float>(word->h) / ppu};
                item.word = std::move(word);
                c.layout.items.push_back(std::move(item));
            } else if (p.kind == Piece::SpritePiece) {
                item.sprite = p.sprite;
                item.rect = {px / ppu, (boxH - y - p.h) / ppu, p.w / ppu, p.h / ppu};
                c.layout.items.push_back(std::move(item));
            }
            px += p.w;
        }
        top += static_cast<float>(l.skip);
    }
}

void TextLayout::EndFrame() {
    ++frame_;
    std::erase_if(layouts_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > kKeepLayoutFrames; });
    if (layouts_.size() > kLayoutLimit) {
        // The least recently drawn go first, down to three quarters of the limit, so this runs seldom.
        std::vector<uint64_t> used;
        used.reserve(layouts_.size());
        for (const auto& kv : layouts_) used.push_back(kv.second.lastUsed);
        const size_t drop = layouts_.size() - kLayoutLimit * 3 / 4;
        std::nth_element(used.begin(), used.begin() + static_cast<long>(drop - 1), used.end());
        const uint64_t cut = used[drop - 1];
        // Every one drawn before the cut goes, then as many of those drawn at it as are still needed.
        size_t atCut = drop - static_cast<size_t>(std::count_if(used.begin(), used.end(), [&](uint64_t u) { return u < cut; }));
        std::erase_if(layouts_, [&](const auto& kv) { return kv.second.lastUsed < cut || (kv.second.lastUsed == cut && atCut > 0 && atCut--); });
    }
    // A word no kept layout holds and unused for a while goes (a score, a gold amount the labels have left behind),
    // looked for once a second; past the soft limit every word unused for a while goes, held or not.
    if (words_.size() > kWordCacheSoftLimit)
        std::erase_if(words_, [&](const auto& kv) { return frame_ - kv.second.lastUsed > kKeepWordFrames; });
    else if (frame_ % kWordSweepFrames == 0)
        std::erase_if(words_, [&](const auto& kv) {
            return kv.second.word.use_count() == 1 && frame_ - kv.second.lastUsed > kKeepWordFrames;
        });
}

void TextLayout::Clear() {
    layouts_.clear();
    words_.clear();
}

}  // namespace kf
