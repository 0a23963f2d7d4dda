// Drawing helpers shared by every sprite sheet: colours, gradients, soft glows, rounded shapes, icons and bold type.
// Everything draws in UI units; the frame's context is already scaled to pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kf::art {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// "#rrggbb" to a colour; alpha given separately.
Rgba Hex(const char* hex, double a = 1.0);
Rgba Mix(Rgba x, Rgba y, double t);
Rgba WithAlpha(Rgba c, double a);
std::string ToHex(Rgba c);

void SetColor(cairo_t* cr, Rgba c);

// Small deterministic generator for star fields and sparkles (same output on every run).
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double Real(double lo, double hi) { return lo + (hi - lo) * (Next() % 1000000) / 1000000.0; }

private:
    uint32_t state;
};

struct Stop {
    double at;
    Rgba color;
};

cairo_pattern_t* Linear(double x0, double y0, double x1, double y1, const std::vector<Stop>& stops);
cairo_pattern_t* Radial(double cx, double cy, double r0, double r1, const std::vector<Stop>& stops);
// Fills the current path with a pattern and destroys the pattern.
void FillWith(cairo_t* cr, cairo_pattern_t* pattern, bool preserve = false);

// Paths (they only build the path).
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void StarPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points = 5);
void CrownPath(cairo_t* cr, double cx, double cy, double w, double h);
void HeartPath(cairo_t* cr, double cx, double cy, double size);
void CirclePath(cairo_t* cr, double cx, double cy, double r);

// A soft glow: draws `shape` (which builds a path) filled with `color` on a layer, blurs it by `radius` UI units and
// paints it under whatever is drawn next.
void Glow(cairo_t* cr, const std::function<void(cairo_t*)>& shape, Rgba color, double radius);
// A soft drop shadow below a shape.
void Shadow(cairo_t* cr, const std::function<void(cairo_t*)>& shape, double dy, double radius, double alpha);

// Bold type from the system's DejaVu Sans Bold (fonts-dejavu-core).
bool LoadFont();
void UnloadFont();
// Text centred on (cx, cy) (vertically on the capital height); returns the width drawn.
double Text(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgba fill,
            Rgba outline = {0, 0, 0, 0}, double outlineWidth = 0);
// Text with its left edge at x and baseline at y, no effects; used by the contact sheet.
void TextLeft(cairo_t* cr, const std::string& text, double x, double y, double size, Rgba fill);
double TextWidth(cairo_t* cr, const std::string& text, double size);
// Appends the outline of text to the current path, centred like Text().
void TextPath(cairo_t* cr, const std::string& text, double cx, double cy, double size);

// Shared looks of the night-concert style.
extern const Rgba kWhite;
extern const Rgba kInk;      // the dark violet of panels
extern const Rgba kGold;
extern const Rgba kGoldDark;
extern const Rgba kPink;
extern const Rgba kCyan;
extern const Rgba kViolet;
extern const Rgba kGreen;
extern const Rgba kRed;

// A glossy rounded button face (no label): gradient from `top` to `bottom`, rim light and soft shadow.
void ButtonFace(cairo_t* cr, double x, double y, double w, double h, double r, Rgba top, Rgba bottom);
// A night panel: translucent violet gradient, glowing rim.
void PanelFace(cairo_t* cr, double x, double y, double w, double h, double r, Rgba rim);
// A coin of radius r centred on (cx, cy).
void Coin(cairo_t* cr, double cx, double cy, double r);
void Gem(cairo_t* cr, double cx, double cy, double r);

// Icons drawn in white (or the colour given) into a box of size s centred on (cx, cy).
void IconPlay(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconVideo(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconClose(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconHome(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconReplay(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconLock(cairo_t* cr, double cx, double cy, double s, Rgba body, Rgba shackle);
void IconNote(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconSpeaker(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconVibrate(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconShield(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconCheck(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconFlame(cairo_t* cr, double cx, double cy, double s, Rgba c);
void IconBag(cairo_t* cr, double cx, double cy, double s, Rgba c);

}  // namespace kf::art
