// Drawing helpers of the sprite generator: the night-concert look (gradients, glows, glossy buttons, icons, type).
#include "tools/artgen/Draw.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kf::art {

// Builds cairo paths and paints them as glows, buttons, panels, coins, icons and text on a
// caller's context. Path helpers such as RoundRect only append to the current path; the painting
// routines then set a source and fill or stroke, which empties the path again. Glow and Shadow
// both go through BlurredLayer, which renders the shape on a separate image and leaves the
// caller's path alone. Text relies on font handles shared by LoadFont, UseFont and UnloadFont, so
// LoadFont comes before the first text and UnloadFont after the last. Text and TextLeft restore
// the context's state, while buttons, panels and icons leave their source colour set.
const Rgba kWhite{1, 1, 1, 1};
// Computed by calling Hex at program start, so namespace-scope initialisers in other source files
// must not read these colours: the order between files is not fixed.
const Rgba kInk = Hex("#1b1038");
const Rgba kGold = Hex("#ffc93c");
const Rgba kGoldDark = Hex("#c0780a");
const Rgba kPink = Hex("#ff4fa3");
const Rgba kCyan = Hex("#3fe0f0");
const Rgba kViolet = Hex("#8a5cff");
const Rgba kGreen = Hex("#37d67a");
const Rgba kRed = Hex("#ff4b5c");

namespace {
constexpr double kPi = 3.14159265358979323846;

// Set by LoadFont, read by UseFont and cleared by UnloadFont. The cairo face draws through ftFace,
// which in turn belongs to ftLibrary, so they are released in the reverse order.
FT_Library ftLibrary = nullptr;
FT_Face ftFace = nullptr;
cairo_font_face_t* fontFace = nullptr;

// A character that is not a hex digit counts as 0, so a malformed colour still gives a value
// instead of an error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

void AddStops(cairo_pattern_t* p, const std::vector<Stop>& stops) {
    for (const Stop& s : stops) cairo_pattern_add_color_stop_rgba(p, s.at, s.color.r, s.color.g, s.color.b, s.color.a);
}

// One horizontal then one vertical box pass over premultiplied ARGB, repeated three times: close to a Gaussian.
void BoxBlur(cairo_surface_t* surface, int radius) {
    // A radius that rounds to 0 pixels leaves the surface sharp.
    if (radius < 1) return;
    // Direct pixel access needs pending cairo drawing finished first, and cairo_surface_mark_dirty
    // at the end tells cairo that the pixels have changed.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    // Cairo gives the stride in bytes; dividing by 4 turns it into pixels, to match the uint32_t
    // pointer.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    std::vector<uint32_t> line(std::max(w, h));
    const int window = 2 * radius + 1;
    // Blurs `count` lines of `length` pixels, with `at` mapping (line, position) to a pixel, so
    // the same code serves rows and columns. A running sum per channel keeps the cost per pixel
    // the same whatever the radius.
    auto pass = [&](int count, int length, auto at) {
        for (int n = 0; n < count; ++n) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                // Positions beyond an end repeat the edge pixel, so the window has 2 * radius + 1
                // samples even at the border, or on a line shorter than the window.
                const int k = std::clamp(i, 0, length - 1);
                const uint32_t px = *at(n, k);
                for (int c = 0; c < 4; ++c) sum[c] += (px >> (8 * c)) & 0xff;
            }
            for (int i = 0; i < length; ++i) {
                uint32_t out = 0;
                // Adding half the window rounds to nearest. With radius 1 the window is 3, and
                // samples 0, 0, 255 give (255 + 1) / 3 = 85.
                for (int c = 0; c < 4; ++c) out |= ((sum[c] + window / 2) / window) << (8 * c);
                // Results wait in `line` because the pixels behind position i are still needed,
                // unblurred, when they leave the window.
                line[i] = out;
                const uint32_t leave = *at(n, std::clamp(i - radius, 0, length - 1));
                const uint32_t enter = *at(n, std::clamp(i + radius + 1, 0, length - 1));
                // The difference may be negative and wraps in unsigned arithmetic, but adding it
                // to the sum wraps back to the right total.
                for (int c = 0; c < 4; ++c) sum[c] += ((enter >> (8 * c)) & 0xff) - ((leave >> (8 * c)) & 0xff);
            }
            for (int i = 0; i < length; ++i) *at(n, i) = line[i];
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(h, w, [&](int row, int x) { return data + row * stride + x; });
        pass(w, h, [&](int col, int y) { return data + y * stride + col; });
    }
    cairo_surface_mark_dirty(surface);
}

// Paints `shape`, filled with `color` and blurred, at an offset, under the next drawing.
void BlurredLayer(cairo_t* cr, const std::function<void(cairo_t*)>& shape, Rgba color, double radius, double dy) {
    // Inside a cairo group this is the group's own surface, so the layer takes the size of what is
    // really being drawn on.
    cairo_surface_t* target = cairo_get_group_target(cr);
    // The blur needs direct access to pixels, so on any other kind of surface the glow or shadow
    // is left out without an error.
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
    const int w = cairo_image_surface_get_width(target);
    const int h = cairo_image_surface_get_height(target);
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* lc = cairo_create(layer);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The layer takes over the caller's transform, so `shape` can use the same coordinates on both
    // contexts. The offset is added after it and is therefore in UI units.
    cairo_set_matrix(lc, &m);
    cairo_translate(lc, 0, dy);
    shape(lc);
    SetColor(lc, color);
    cairo_fill(lc);
    cairo_destroy(lc);
    // Converts the radius from UI units to pixels with the horizontal scale alone, which presumes
    // an even scale without rotation. Half of it goes to each box pass, since three passes spread
    // further than one: radius 14 at scale 1.5 gives 10.5, rounded to 11.
    BoxBlur(layer, static_cast<int>(std::lround(radius * m.xx / 2.0)));
    cairo_save(cr);
    // The layer is already in pixels, so it is painted without the transform; otherwise it would
    // be scaled a second time.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, layer, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(layer);
}
}  // namespace

// Needs a non-null string; the leading # is optional. Fewer than six characters after it give
// black with the alpha asked for, and characters past the sixth are ignored. The pair "4f" becomes
// 4 * 16 + 15 = 79, then 79 / 255 = 0.31.
Rgba Hex(const char* hex, double a) {
    if (hex[0] == '#') ++hex;
    if (std::strlen(hex) < 6) return {0, 0, 0, a};
    auto byte = [&](int i) { return (HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])) / 255.0; };
    return {byte(0), byte(2), byte(4), a};
}

// Alpha is blended along with the colour. t is not clamped: 0 gives x, 1 gives y, and values
// outside that range extrapolate past them.
Rgba Mix(Rgba x, Rgba y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Replaces the alpha instead of multiplying it, so any transparency `c` had is lost.
Rgba WithAlpha(Rgba c, double a) { return {c.r, c.g, c.b, a}; }

// Drops the alpha. Clamping keeps each channel to two hex digits, so the text with its terminator
// exactly fits the 8 bytes of the buffer; 0.5 becomes 127.5, rounded to 128, written as 80.
std::string ToHex(Rgba c) {
    char buf[8];
    auto b = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", b(c.r), b(c.g), b(c.b));
    return buf;
}

void SetColor(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The caller owns the returned pattern and normally hands it straight to FillWith, which destroys
// it. Coordinates are in the user space in force when the pattern is set as source.
cairo_pattern_t* Linear(double x0, double y0, double x1, double y1, const std::vector<Stop>& stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
    AddStops(p, stops);
    return p;
}

// Both circles share one centre, so stop 0 lies at radius r0 and stop 1 at r1. Ownership is as for
// Linear.
cairo_pattern_t* Radial(double cx, double cy, double r0, double r1, const std::vector<Stop>& stops) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1);
    AddStops(p, stops);
    return p;
}

// Takes over the caller's reference, so a pattern must not be used again after this call. The
// context keeps its own reference as long as the pattern is its source, which is why it can be
// destroyed here.
void FillWith(cairo_t* cr, cairo_pattern_t* pattern, bool preserve) {
    cairo_set_source(cr, pattern);
    if (preserve)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side so that opposite corners cannot overlap: a 100 x
    // 40 box asked for radius 30 gets 20 and becomes a pill.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path cairo_arc would draw a line from the last point of the existing path
    // to the first corner. The arcs run clockwise from the top right, and cairo joins them with
    // the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void CirclePath(cairo_t* cr, double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

void StarPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Starts at the top, because y grows downwards, and alternates outer and inner corners.
        // Five points give ten corners, 36 degrees apart.
        const double a = -kPi / 2 + i * kPi / points;
        const double r = (i % 2 == 0) ? rOuter : rInner;
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

// Three spikes inside a w x h box: the middle one reaches the top edge, the outer ones stop 22%
// below it, and the base is drawn in by 8% on either side.
void CrownPath(cairo_t* cr, double cx, double cy, double w, double h) {
    const double x0 = cx - w / 2, y0 = cy - h / 2;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x0 + w * 0.08, y0 + h);
    cairo_line_to(cr, x0, y0 + h * 0.22);
    cairo_line_to(cr, x0 + w * 0.28, y0 + h * 0.52);
    cairo_line_to(cr, x0 + w * 0.5, y0);
    cairo_line_to(cr, x0 + w * 0.72, y0 + h * 0.52);
    cairo_line_to(cr, x0 + w, y0 + h * 0.22);
    cairo_line_to(cr, x0 + w * 0.92, y0 + h);
    cairo_close_path(cr);
}

void HeartPath(cairo_t* cr, double cx, double cy, double s) {
    // The classic parametric heart, sampled finely enough to look smooth at any size used here.
    cairo_new_sub_path(cr);
    // The curve is 32 units wide, so dividing by 34 makes the heart about 0.94 * s wide and keeps
    // it inside its box.
    const double k = s / 34.0;
    for (int i = 0; i < 240; ++i) {
        const double t = i * 2 * kPi / 240;
        const double x = 16 * std::pow(std::sin(t), 3);
        const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // The curve's y runs from -17 to about 12, so adding 2.5 centres it on cy. The minus sign
        // flips it, since the formula has y upwards and cairo has it downwards.
        cairo_line_to(cr, cx + x * k, cy - (y + 2.5) * k);
    }
    cairo_close_path(cr);
}

void Glow(cairo_t* cr, const std::function<void(cairo_t*)>& shape, Rgba color, double radius) {
    BlurredLayer(cr, shape, color, radius, 0);
}

void Shadow(cairo_t* cr, const std::function<void(cairo_t*)>& shape, double dy, double radius, double alpha) {
    BlurredLayer(cr, shape, Rgba{0.02, 0.0, 0.08, alpha}, radius, dy);
}

// Tries the known install paths in turn and keeps the first face that opens. After false, text can
// still be drawn, as UseFont falls back to a system sans-serif; UnloadFont then still frees the
// library if it was started.
bool LoadFont() {
    static const char* const kPaths[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
    };
    if (FT_Init_FreeType(&ftLibrary) != 0) return false;
    for (const char* path : kPaths) {
        if (FT_New_Face(ftLibrary, path, 0, &ftFace) == 0) {
            fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
            return true;
        }
    }
    return false;
}

// The cairo face goes first because it refers to the FreeType face, and the library goes last.
// Clearing the pointers makes a second call do nothing and sends later text to the fallback font.
void UnloadFont() {
    if (fontFace) cairo_font_face_destroy(fontFace);
    if (ftFace) FT_Done_Face(ftFace);
    if (ftLibrary) FT_Done_FreeType(ftLibrary);
    fontFace = nullptr;
    ftFace = nullptr;
    ftLibrary = nullptr;
}

namespace {
// Changes the font state of `cr` without saving it, so callers that must not disturb the context
// wrap it in cairo_save and cairo_restore.
void UseFont(cairo_t* cr, double size) {
    if (fontFace)
        cairo_set_font_face(cr, fontFace);
    else
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    // Unhinted outlines scale the same at every pixel density and give the same pixels on every run.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}
}  // namespace

// Returns the advance, meaning how far the pen moves including side bearings, which can differ
// from the width of the visible ink.
double TextWidth(cairo_t* cr, const std::string& text, double size) {
    cairo_save(cr);
    UseFont(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_restore(cr);
    return e.x_advance;
}

// Leaves the chosen font set on `cr`; Text restores it for its own callers.
void TextPath(cairo_t* cr, const std::string& text, double cx, double cy, double size) {
    UseFont(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Centre on the ink horizontally, and on the capital height vertically so that words of one size line up.
    cairo_text_extents_t cap;
    cairo_text_extents(cr, "H", &cap);
    // Bearings are measured from the pen position to the ink. With x_bearing 2, width 40 and cx
    // 100 the pen starts at 78, so the ink covers 80 to 120. A capital 14 high has y_bearing -14,
    // which puts the baseline 7 below cy.
    cairo_move_to(cr, cx - e.x_bearing - e.width / 2, cy - cap.y_bearing - cap.height / 2);
    cairo_text_path(cr, text.c_str());
}

double Text(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgba fill, Rgba outline,
            double outlineWidth) {
    cairo_save(cr);
    // Drops any path left by the caller, which would otherwise be outlined and filled together
    // with the letters.
    cairo_new_path(cr);
    TextPath(cr, text, cx, cy, size);
    if (outlineWidth > 0) {
        SetColor(cr, outline);
        // A stroke is centred on the letter's edge and the fill later covers its inner half, so
        // the width is doubled: an outline of 3 is stroked at 6 and shows 3 outside. The fill must
        // therefore come second.
        cairo_set_line_width(cr, outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    SetColor(cr, fill);
    cairo_fill(cr);
    // The result is the advance from TextWidth and does not include the outline.
    const double w = TextWidth(cr, text, size);
    cairo_restore(cr);
    return w;
}

void TextLeft(cairo_t* cr, const std::string& text, double x, double y, double size, Rgba fill) {
    cairo_save(cr);
    UseFont(cr, size);
    SetColor(cr, fill);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// Paints from back to front: shadow, lip, face, gloss, rim. Expects no path pending on `cr`, since
// RoundRect would add to it.
void ButtonFace(cairo_t* cr, double x, double y, double w, double h, double r, Rgba top, Rgba bottom) {
    Shadow(cr, [&](cairo_t* c) { RoundRect(c, x, y, w, h, r); }, h * 0.04, h * 0.05, 0.45);
    // Darker lip under the face gives a pressable, rounded look.
    RoundRect(cr, x, y + h * 0.05, w, h * 0.95, r);
    SetColor(cr, Mix(bottom, Rgba{0, 0, 0.1, 1}, 0.45));
    cairo_fill(cr);
    // The lip ends at y + h but the face at 93% of the height, so at h = 100 a strip of 7 units of
    // the darker colour shows along the bottom.
    RoundRect(cr, x, y, w, h * 0.93, r);
    FillWith(cr, Linear(0, y, 0, y + h, {{0, top}, {1, bottom}}));
    // Gloss on the upper half.
    RoundRect(cr, x + h * 0.08, y + h * 0.06, w - h * 0.16, h * 0.38, r * 0.7);
    FillWith(cr, Linear(0, y, 0, y + h * 0.45, {{0, WithAlpha(kWhite, 0.45)}, {1, WithAlpha(kWhite, 0.04)}}));
    // Moved in by 1, half the line width of 2, so the outer side of the rim line falls on the edge
    // of the face instead of spilling over it.
    RoundRect(cr, x + 1, y + 1, w - 2, h * 0.93 - 2, r);
    cairo_set_line_width(cr, 2);
    SetColor(cr, WithAlpha(kWhite, 0.35));
    cairo_stroke(cr);
}

// The sheen uses r - 6 as its corner radius, so r should be at least 6 to keep it from going
// negative. Like ButtonFace, this expects no pending path.
void PanelFace(cairo_t* cr, double x, double y, double w, double h, double r, Rgba rim) {
    // The whole panel shape is blurred, but the nearly opaque fill covers the middle, leaving
    // mainly the halo outside the edge.
    Glow(cr, [&](cairo_t* c) { RoundRect(c, x, y, w, h, r); }, WithAlpha(rim, 0.55), 14);
    RoundRect(cr, x, y, w, h, r);
    FillWith(cr, Linear(0, y, 0, y + h, {{0, Hex("#2b1a5e", 0.97)}, {0.55, Hex("#1b1040", 0.97)}, {1, Hex("#120a2c", 0.97)}}));
    // The line of width 3 runs 3 units inside the edge, so it covers 1.5 to 4.5 units in. Taking 3
    // off the radius keeps its corners concentric with the panel's.
    RoundRect(cr, x + 3, y + 3, w - 6, h - 6, r - 3);
    cairo_set_line_width(cr, 3);
    SetColor(cr, WithAlpha(rim, 0.9));
    cairo_stroke(cr);
    // A faint top sheen.
    RoundRect(cr, x + 10, y + 8, w - 20, std::min(h * 0.25, 120.0), r - 6);
    // The gradient fades to nothing at a quarter of the height, at most 120 units: a panel 200
    // high fades over 50, one 600 high over 120. The shape reaches 8 units further down, where the
    // sheen is already invisible, so no lower edge shows.
    FillWith(cr, Linear(0, y, 0, y + std::min(h * 0.25, 120.0),
                        {{0, WithAlpha(kWhite, 0.12)}, {1, WithAlpha(kWhite, 0.0)}}));
}

void Coin(cairo_t* cr, double cx, double cy, double r) {
    Glow(cr, [&](cairo_t* c) { CirclePath(c, cx, cy, r); }, WithAlpha(kGold, 0.5), r * 0.3);
    CirclePath(cr, cx, cy, r);
    FillWith(cr, Linear(cx - r, cy - r, cx + r, cy + r, {{0, Hex("#fff0a0")}, {0.5, kGold}, {1, kGoldDark}}));
    CirclePath(cr, cx, cy, r * 0.74);
    // Runs from bottom right to top left, against the rim's gradient, so the inner disc looks
    // sunken under the same light.
    FillWith(cr, Linear(cx + r, cy + r, cx - r, cy - r, {{0, Hex("#ffe27a")}, {0.6, Hex("#f0a818")}, {1, Hex("#b86a06")}}));
    // An eighth note stamped on the face.
    IconNote(cr, cx, cy + r * 0.02, r * 0.95, Hex("#fff6c8"));
    cairo_new_path(cr);
    // The angles are radians, about 206 to 264 degrees, which is the upper left as y points down.
    // At radius 0.9 and width 0.1 the highlight stays on the rim, outside the inner disc at 0.74.
    cairo_arc(cr, cx, cy, r * 0.9, 3.6, 4.6);
    cairo_set_line_width(cr, r * 0.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, WithAlpha(kWhite, 0.7));
    cairo_stroke(cr);
}

void Gem(cairo_t* cr, double cx, double cy, double r) {
    // Shared by the glow and the body so that both have the same outline.
    auto shape = [&](cairo_t* c) {
        cairo_new_sub_path(c);
        cairo_move_to(c, cx - r * 0.55, cy - r * 0.6);
        cairo_line_to(c, cx + r * 0.55, cy - r * 0.6);
        cairo_line_to(c, cx + r, cy - r * 0.15);
        cairo_line_to(c, cx, cy + r * 0.85);
        cairo_line_to(c, cx - r, cy - r * 0.15);
        cairo_close_path(c);
    };
    Glow(cr, shape, Hex("#40f0ff", 0.6), r * 0.3);
    shape(cr);
    FillWith(cr, Linear(cx - r, cy - r, cx + r, cy + r, {{0, Hex("#b8fbff")}, {0.5, Hex("#2ad0f0")}, {1, Hex("#1060c0")}}));
    // Facet lines: one across the widest part, then a V from the top edge down to the tip.
    cairo_move_to(cr, cx - r, cy - r * 0.15);
    cairo_line_to(cr, cx + r, cy - r * 0.15);
    cairo_move_to(cr, cx - r * 0.3, cy - r * 0.6);
    cairo_line_to(cr, cx, cy + r * 0.85);
    cairo_line_to(cr, cx + r * 0.3, cy - r * 0.6);
    cairo_set_line_width(cr, r * 0.06);
    SetColor(cr, WithAlpha(kWhite, 0.6));
    cairo_stroke(cr);
}

// The triangle reaches further right than left (0.38 against 0.28) because its mass lies towards
// the flat side. Stroking in the same colour rounds the corners; `c` should be opaque, since the
// fill overlaps the inner half of that stroke.
void IconPlay(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - s * 0.28, cy - s * 0.36);
    cairo_line_to(cr, cx + s * 0.38, cy);
    cairo_line_to(cr, cx - s * 0.28, cy + s * 0.36);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.1);
    SetColor(cr, c);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
}

void IconVideo(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    RoundRect(cr, cx - s * 0.45, cy - s * 0.3, s * 0.62, s * 0.6, s * 0.1);
    SetColor(cr, c);
    cairo_fill(cr);
    // The lens starts at 0.20 while the body ends at 0.17, which leaves a narrow gap between them.
    cairo_move_to(cr, cx + s * 0.2, cy - s * 0.05);
    cairo_line_to(cr, cx + s * 0.46, cy - s * 0.24);
    cairo_line_to(cr, cx + s * 0.46, cy + s * 0.24);
    cairo_line_to(cr, cx + s * 0.2, cy + s * 0.05);
    cairo_close_path(cr);
    cairo_fill(cr);
    // A small play mark cut into the camera body.
    cairo_move_to(cr, cx - s * 0.22, cy - s * 0.14);
    cairo_line_to(cr, cx - s * 0.02, cy);
    cairo_line_to(cr, cx - s * 0.22, cy + s * 0.14);
    cairo_close_path(cr);
    // Shaded, not cut out: a hole would show through the button the icon sits on.
    SetColor(cr, Rgba{0.05, 0.0, 0.15, 0.35});
    cairo_fill(cr);
}

void IconClose(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    const double d = s * 0.28;
    cairo_move_to(cr, cx - d, cy - d);
    cairo_line_to(cr, cx + d, cy + d);
    cairo_move_to(cr, cx + d, cy - d);
    cairo_line_to(cr, cx - d, cy + d);
    cairo_set_line_width(cr, s * 0.14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, c);
    cairo_stroke(cr);
}

void IconHome(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    SetColor(cr, c);
    cairo_move_to(cr, cx - s * 0.42, cy - s * 0.02);
    cairo_line_to(cr, cx, cy - s * 0.4);
    cairo_line_to(cr, cx + s * 0.42, cy - s * 0.02);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.08);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    // The walls begin above the roof's lower edge (-0.10 against -0.02), so the overlap hides the
    // seam.
    RoundRect(cr, cx - s * 0.28, cy - s * 0.1, s * 0.56, s * 0.46, s * 0.06);
    cairo_fill(cr);
    RoundRect(cr, cx - s * 0.08, cy + s * 0.12, s * 0.16, s * 0.24, s * 0.04);
    SetColor(cr, Rgba{0.05, 0.0, 0.15, 0.35});
    cairo_fill(cr);
}

void IconReplay(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    // The arc runs clockwise on screen from -36 to 261 degrees, leaving a gap of 63 degrees at the
    // upper right for the arrow head.
    const double r = s * 0.3, a0 = -kPi * 0.2, a1 = kPi * 1.45;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_set_line_width(cr, s * 0.11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, c);
    cairo_stroke(cr);
    // Arrow head at the end of the arc, pointing along it (clockwise).
    const double ex = cx + r * std::cos(a1), ey = cy + r * std::sin(a1);
    // Derivative of (cos, sin) with respect to the angle: a unit vector in the drawing direction.
    // The tip lies 0.2 * s ahead of the arc's end, and the base slightly behind it so that the two
    // join without a gap.
    const double tx = -std::sin(a1), ty = std::cos(a1);  // tangent
    const double nx = std::cos(a1), ny = std::sin(a1);   // outward normal
    cairo_move_to(cr, ex + tx * s * 0.2, ey + ty * s * 0.2);
    cairo_line_to(cr, ex + nx * s * 0.17 - tx * s * 0.04, ey + ny * s * 0.17 - ty * s * 0.04);
    cairo_line_to(cr, ex - nx * s * 0.17 - tx * s * 0.04, ey - ny * s * 0.17 - ty * s * 0.04);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.04);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
}

void IconLock(cairo_t* cr, double cx, double cy, double s, Rgba body, Rgba shackle) {
    cairo_new_path(cr);
    // From pi to 2 pi is the upper half circle with y downwards. The shackle is drawn before the
    // body, which then covers the lower ends of its legs.
    cairo_arc(cr, cx, cy - s * 0.1, s * 0.22, kPi, 2 * kPi);
    cairo_line_to(cr, cx + s * 0.22, cy + s * 0.02);
    cairo_move_to(cr, cx - s * 0.22, cy + s * 0.02);
    cairo_line_to(cr, cx - s * 0.22, cy - s * 0.1);
    cairo_set_line_width(cr, s * 0.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, shackle);
    cairo_stroke(cr);
    RoundRect(cr, cx - s * 0.36, cy - s * 0.04, s * 0.72, s * 0.5, s * 0.1);
    FillWith(cr, Linear(0, cy - s * 0.04, 0, cy + s * 0.46, {{0, Mix(body, kWhite, 0.35)}, {1, body}}));
    // Circle and slot share one path and both run clockwise, so under cairo's default winding rule
    // their overlap is filled instead of cancelling out.
    CirclePath(cr, cx, cy + s * 0.16, s * 0.07);
    cairo_move_to(cr, cx - s * 0.03, cy + s * 0.18);
    cairo_line_to(cr, cx + s * 0.03, cy + s * 0.18);
    cairo_line_to(cr, cx + s * 0.04, cy + s * 0.32);
    cairo_line_to(cr, cx - s * 0.04, cy + s * 0.32);
    cairo_close_path(cr);
    SetColor(cr, Mix(body, Rgba{0, 0, 0, 1}, 0.6));
    cairo_fill(cr);
}

void IconNote(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    SetColor(cr, c);
    cairo_save(cr);
    // The scale turns the circle into an oval note head. Points are transformed as they are added
    // and cairo_restore does not discard the path, so the fill afterwards still has the oval.
    cairo_translate(cr, cx - s * 0.1, cy + s * 0.22);
    cairo_scale(cr, 1.3, 1.0);
    CirclePath(cr, 0, 0, s * 0.12);
    cairo_restore(cr);
    cairo_fill(cr);
    // The stem's left edge is cx, and the head reaches to about 0.056 * s right of it, so the two
    // overlap.
    cairo_rectangle(cr, cx - s * 0.1 + s * 0.1, cy - s * 0.32, s * 0.07, s * 0.55);
    cairo_fill(cr);
    cairo_move_to(cr, cx + s * 0.07, cy - s * 0.32);
    cairo_curve_to(cr, cx + s * 0.16, cy - s * 0.18, cx + s * 0.34, cy - s * 0.16, cx + s * 0.26, cy + s * 0.04);
    cairo_curve_to(cr, cx + s * 0.28, cy - s * 0.1, cx + s * 0.14, cy - s * 0.14, cx + s * 0.07, cy - s * 0.18);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void IconSpeaker(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    SetColor(cr, c);
    cairo_move_to(cr, cx - s * 0.4, cy - s * 0.12);
    cairo_line_to(cr, cx - s * 0.22, cy - s * 0.12);
    cairo_line_to(cr, cx, cy - s * 0.32);
    cairo_line_to(cr, cx, cy + s * 0.32);
    cairo_line_to(cr, cx - s * 0.22, cy + s * 0.12);
    cairo_line_to(cr, cx - s * 0.4, cy + s * 0.12);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, s * 0.05);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.07);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 1; i <= 2; ++i) {
        cairo_new_sub_path(cr);
        // Two sound waves of radius 0.28 and 0.42 times s, each spanning 45 degrees above and
        // below the horizontal.
        cairo_arc(cr, cx + s * 0.02, cy, s * (0.14 + 0.14 * i), -kPi / 4, kPi / 4);
        cairo_stroke(cr);
    }
}

void IconVibrate(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    SetColor(cr, c);
    RoundRect(cr, cx - s * 0.16, cy - s * 0.32, s * 0.32, s * 0.64, s * 0.06);
    cairo_set_line_width(cr, s * 0.07);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Takes the values -1 and 1, mirroring the same zigzag to the left and right of the phone.
    for (int side = -1; side <= 1; side += 2) {
        cairo_move_to(cr, cx + side * s * 0.28, cy - s * 0.18);
        cairo_line_to(cr, cx + side * s * 0.34, cy - s * 0.06);
        cairo_line_to(cr, cx + side * s * 0.28, cy + s * 0.06);
        cairo_line_to(cr, cx + side * s * 0.34, cy + s * 0.18);
        cairo_stroke(cr);
    }
}

void IconShield(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    SetColor(cr, c);
    cairo_move_to(cr, cx, cy - s * 0.4);
    cairo_line_to(cr, cx + s * 0.32, cy - s * 0.26);
    cairo_curve_to(cr, cx + s * 0.32, cy + s * 0.1, cx + s * 0.16, cy + s * 0.3, cx, cy + s * 0.42);
    // Mirrors the right-hand curve with its control points in reverse order, because the outline
    // now runs upwards.
    cairo_curve_to(cr, cx - s * 0.16, cy + s * 0.3, cx - s * 0.32, cy + s * 0.1, cx - s * 0.32, cy - s * 0.26);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The check mark has a fixed dark violet colour, so it needs a light `c` to stand out.
    IconCheck(cr, cx, cy, s * 0.55, Hex("#3b2a7a"));
}

void IconCheck(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx - s * 0.34, cy);
    cairo_line_to(cr, cx - s * 0.08, cy + s * 0.26);
    cairo_line_to(cr, cx + s * 0.36, cy - s * 0.26);
    cairo_set_line_width(cr, s * 0.16);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColor(cr, c);
    cairo_stroke(cr);
}

void IconFlame(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy + s * 0.42);
    cairo_curve_to(cr, cx - s * 0.42, cy + s * 0.4, cx - s * 0.36, cy - s * 0.05, cx - s * 0.1, cy - s * 0.42);
    cairo_curve_to(cr, cx - s * 0.06, cy - s * 0.18, cx + s * 0.04, cy - s * 0.12, cx + s * 0.1, cy - s * 0.2);
    cairo_curve_to(cr, cx + s * 0.38, cy + s * 0.02, cx + s * 0.4, cy + s * 0.4, cx, cy + s * 0.42);
    cairo_close_path(cr);
    // Pale at the tip, `c` at 60% of the way down, and halfway to red at the base. The inner flame
    // is painted over this afterwards.
    FillWith(cr, Linear(0, cy - s * 0.42, 0, cy + s * 0.42, {{0, Hex("#ffe070")}, {0.6, c}, {1, Mix(c, kRed, 0.5)}}));
    cairo_move_to(cr, cx, cy + s * 0.38);
    cairo_curve_to(cr, cx - s * 0.18, cy + s * 0.36, cx - s * 0.16, cy + s * 0.1, cx, cy - s * 0.04);
    cairo_curve_to(cr, cx + s * 0.16, cy + s * 0.12, cx + s * 0.18, cy + s * 0.36, cx, cy + s * 0.38);
    SetColor(cr, Hex("#fff3b0", 0.9));
    cairo_fill(cr);
}

void IconBag(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    SetColor(cr, c);
    RoundRect(cr, cx - s * 0.32, cy - s * 0.16, s * 0.64, s * 0.54, s * 0.08);
    cairo_fill(cr);
    // The handle is a half circle centred on the bag's top edge, so its ends meet the body.
    cairo_arc(cr, cx, cy - s * 0.16, s * 0.16, kPi, 2 * kPi);
    cairo_set_line_width(cr, s * 0.07);
    cairo_stroke(cr);
}

}  // namespace kf::art
