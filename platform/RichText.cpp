// A small tag parser: one pass, a stack per tag kind, unknown or malformed tags kept as literal text.
#include "platform/RichText.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

namespace kf {

std::optional<Color> NamedColor(std::string_view n) {
    struct Named { std::string_view name; unsigned rgb; };
    static constexpr Named kNames[] = {
        {"white", 0xffffff}, {"black", 0x000000}, {"red", 0xff0000}, {"green", 0x00ff00}, {"blue", 0x0000ff},
        {"yellow", 0xffff00}, {"orange", 0xffa500}, {"purple", 0xa020f0}, {"grey", 0x808080}, {"gray", 0x808080},
        {"cyan", 0x00ffff}, {"magenta", 0xff00ff}, {"lightblue", 0xadd8e6}, {"gold", 0xffd700}, {"pink", 0xffc0cb},
    };
    std::string lower(n);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& c : kNames)
        if (c.name == lower) return Color::Hex(c.rgb);
    return std::nullopt;
}

namespace {

std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
    return v;
}

std::optional<Color> ParseColor(std::string_view v) {
    v = Unquote(v);
    if (!v.empty() && v[0] == '#') {
        const auto hex = v.substr(1);
        if (hex.size() != 6 && hex.size() != 8 && hex.size() != 3) return std::nullopt;
        unsigned x = 0;
        auto r = std::from_chars(hex.data(), hex.data() + hex.size(), x, 16);
        if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return std::nullopt;
        if (hex.size() == 3) {
            const unsigned r4 = (x >> 8) & 0xf, g4 = (x >> 4) & 0xf, b4 = x & 0xf;
            return Color{r4 * 17 / 255.f, g4 * 17 / 255.f, b4 * 17 / 255.f, 1};
        }
        if (hex.size() == 6) return Color::Hex(x);
        return Color{((x >> 24) & 0xff) / 255.f, ((x >> 16) & 0xff) / 255.f, ((x >> 8) & 0xff) / 255.f, (x & 0xff) / 255.f};
    }
    return NamedColor(v);
}

// A finite number from 0 to `max`. Label texts come from the catalogue and from downloads, so a number may be
// anything ("1e30", "inf", forty digits); nothing beyond `max` is ever converted to an integer.
bool ParseNumber(std::string_view v, float max, float& out) {
    v = Unquote(v);
    if (v.empty()) return false;
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(out) && out >= 0 && out <= max;
}

struct SizeState { float scale = 1.f; std::optional<float> units; };

}  // namespace

void ParseRichText(std::string_view text, std::vector<RichRun>& runs) {
    // The scratch state lives on between calls, and the runs already in `runs` are written over in place, so a label
    // whose text keeps changing (a score, a recycled list row) parses without allocating once its buffers have grown.
    thread_local std::vector<Color> colors;
    thread_local std::vector<SizeState> sizes;
    thread_local std::string pending;
    colors.clear();
    sizes.clear();
    pending.clear();
    size_t used = 0;
    int bold = 0;

    // The next run, styled by the tags open at this point; its text is emptied but keeps its buffer.
    auto next = [&](RichRun::Kind kind) -> RichRun& {
        if (used == runs.size()) runs.emplace_back();
        RichRun& r = runs[used++];
        r.kind = kind;
        r.text.clear();
        r.sprite = -1;
        r.color = colors.empty() ? std::nullopt : std::optional<Color>(colors.back());
        r.sizeScale = sizes.empty() ? 1.f : sizes.back().scale;
        r.sizeUnits = sizes.empty() ? std::nullopt : sizes.back().units;
        r.bold = bold > 0;
        return r;
    };
    // Does a text run carry the style of the tags open at this point?
    auto sameStyle = [&](const RichRun& r) {
        const bool colorSame = colors.empty() ? !r.color : (r.color && *r.color == colors.back());
        const bool sizeSame = sizes.empty() ? (r.sizeScale == 1.f && !r.sizeUnits)
                                            : (r.sizeScale == sizes.back().scale && r.sizeUnits == sizes.back().units);
        return r.kind == RichRun::Kind::Text && colorSame && sizeSame && r.bold == (bold > 0);
    };
    auto flush = [&] {
        if (pending.empty()) return;
        // Merge with the previous run when the style matches, so "a<b></b>c" stays one run.
        if (used > 0 && sameStyle(runs[used - 1])) runs[used - 1].text += pending;
        else next(RichRun::Kind::Text).text.assign(pending);
        pending.clear();
    };

    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            flush();
            next(RichRun::Kind::LineBreak);
            ++i;
            continue;
        }
        if (c != '<') {
            pending += c;
            ++i;
            continue;
        }
        const size_t close = text.find('>', i + 1);
        const size_t nextOpen = text.find('<', i + 1);
        if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
            pending += c;   // a lone '<' is text
            ++i;
            continue;
        }
        const std::string_view body = text.substr(i + 1, close - i - 1);
        const size_t eq = body.find('=');
        const std::string_view key = eq == std::string_view::npos ? body : body.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : body.substr(eq + 1);
        bool understood = true;
        if (key == "sprite" && eq != std::string_view::npos) {
            float n = 0;
            if (ParseNumber(value, kMaxSprite, n) && n == std::trunc(n)) {
                flush();
                next(RichRun::Kind::Sprite).sprite = static_cast<int>(n);
            } else understood = false;
        } else if (key == "color" && eq != std::string_view::npos) {
            if (auto col = ParseColor(value)) { flush(); colors.push_back(*col); } else understood = false;
        } else if (key == "/color" && eq == std::string_view::npos) {
            flush();
            if (!colors.empty()) colors.pop_back();
        } else if (key == "size" && eq != std::string_view::npos) {
            std::string_view v = Unquote(value);
            float n = 0;
            if (!v.empty() && v.back() == '%' && ParseNumber(v.substr(0, v.size() - 1), kMaxSizePercent, n)) {
                flush();
                sizes.push_back({n / 100.f, std::nullopt});
            } else if (ParseNumber(v, kMaxSizeUnits, n)) {
                flush();
                sizes.push_back({1.f, n});
            } else understood = false;
        } else if (key == "/size" && eq == std::string_view::npos) {
            flush();
            if (!sizes.empty()) sizes.pop_back();
        } else if (key == "b" && eq == std::string_view::npos) {
            flush();
            ++bold;
        } else if (key == "/b" && eq == std::string_view::npos) {
            flush();
            if (bold > 0) --bold;
        } else {
            understood = false;
        }
        if (!understood) pending.append(text.substr(i, close - i + 1));
        i = close + 1;
    }
    flush();
    runs.resize(used);
}

std::vector<RichRun> ParseRichText(std::string_view text) {
    std::vector<RichRun> runs;
    ParseRichText(text, runs);
    return runs;
}

std::string PlainText(const std::vector<RichRun>& runs) {
    std::string out;
    for (const auto& r : runs) {
        if (r.kind == RichRun::Kind::Text) out += r.text;
        else if (r.kind == RichRun::Kind::Sprite) out.append("[").append(std::to_string(r.sprite)).append("]");
        else out += '\n';
    }
    return out;
}

}  // namespace kf
