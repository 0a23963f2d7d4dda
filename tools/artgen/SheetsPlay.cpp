// Sheets of the play screen: tile themes, the background colour steps, score digits, gold, stars, count-down,
// banners and the decorative effects.
#include "tools/artgen/Sheets.h"

#include <cmath>
#include <string>

namespace kf::art {

namespace {
constexpr double kPi = 3.14159265358979323846;
// This is the design size of a tile. Plain, long, hold and gold rain frames use it, and
// PreviewScene divides by kTileW to shrink a tile to a lane, so a change here moves all of them
// together.
constexpr double kTileW = 180, kTileH = 320;
constexpr double kInset = 4;     // gap kept to the lane edge, so neighbouring tiles never touch
// The radius of the body outline. Lines drawn further in subtract from it, for example kCorner - 1
// for the rim and kCorner - 5 for inner strokes, so the curves stay roughly parallel.
constexpr double kCorner = 16;

// The order matters for more than the switch in TileDeco: PreviewScene seeds its stars with the
// numeric value, so reordering changes the preview pictures.
enum class Deco { Classic, Neon, Candy, Ocean, Gold, Galaxy };

struct Theme {
    const char* name;
    const char* caption;
    Deco deco;
    Rgba top, bottom;     // body gradient of a plain tile
    // Its alpha carries meaning too: TileBody scales it, and PreviewScene falls back to a white
    // frame when it is below 0.5.
    Rgba rim;             // edge light
    // Shared by the track and start cap of the long tile and by the hold bar, so the bar matches
    // the tile it grows over.
    Rgba holdTop, holdBottom;
    Rgba sky;             // preview background
};

// The position in this table is the theme id that ThemeSheet and DrawThemeTile index with, without
// a range check. PlaySheets loops over exactly six entries, so a new theme needs that loop bound
// changed as well.
const Theme kThemes[] = {
    {"classic", "Classic", Deco::Classic, Hex("#2a2a3a"), Hex("#050509"), Hex("#ffffff", 0.22), Hex("#9be8ff"),
     Hex("#3a7bff"), Hex("#3b3c9a")},
    {"neon", "Neon", Deco::Neon, Hex("#2a0a52"), Hex("#0c0220"), Hex("#ff3fd8"), Hex("#ffd0ff"), Hex("#ff3fd8"),
     Hex("#1d1050")},
    {"candy", "Candy", Deco::Candy, Hex("#ff8cc6"), Hex("#e0307e"), Hex("#ffffff", 0.8), Hex("#fff3a8"),
     Hex("#ff9a3c"), Hex("#7a3c8a")},
    {"ocean", "Ocean", Deco::Ocean, Hex("#1670b0"), Hex("#06203f"), Hex("#5ff0e6"), Hex("#c8fff8"),
     Hex("#20b8d8"), Hex("#0f3a6a")},
    {"gold", "Gold", Deco::Gold, Hex("#4a300a"), Hex("#1a0f02"), Hex("#ffd45a"), Hex("#fff2b0"), Hex("#f0a020"),
     Hex("#3a2450")},
    {"galaxy", "Galaxy", Deco::Galaxy, Hex("#3a1a7a"), Hex("#0a0628"), Hex("#a8b8ff", 0.8), Hex("#e0d0ff"),
     Hex("#7a4cff"), Hex("#14103a")},
};

// Draws a four-pointed star from four curves. Both control points of a curve sit at the same spot,
// 0.12 r from the centre on each axis, which pulls the sides inwards. With r = 10 the tips are 10
// units out, while the middle of each side passes only (6 * 1.2 + 10) / 8 = 2.15 units from the
// centre on each axis.
void Sparkle(cairo_t* cr, double x, double y, double r, Rgba c) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - r);
    cairo_curve_to(cr, x + r * 0.12, y - r * 0.12, x + r * 0.12, y - r * 0.12, x + r, y);
    cairo_curve_to(cr, x + r * 0.12, y + r * 0.12, x + r * 0.12, y + r * 0.12, x, y + r);
    cairo_curve_to(cr, x - r * 0.12, y + r * 0.12, x - r * 0.12, y + r * 0.12, x - r, y);
    cairo_curve_to(cr, x - r * 0.12, y - r * 0.12, x - r * 0.12, y - r * 0.12, x, y - r);
    cairo_close_path(cr);
    SetColor(cr, c);
    cairo_fill(cr);
}

// The decoration kept in the top and bottom bands of a tile (the 9-slice borders), so it never stretches.
void TileDeco(cairo_t* cr, const Theme& t, double x, double y, double w, double h, bool longBody) {
    // The callers pass a box already shrunk by kInset: a 180 x 320 tile arrives here as 172 x 312.
    // Offsets below count from the visible edge, so add 4 when comparing them with the 9-slice
    // borders given in ThemeSheet.
    switch (t.deco) {
        case Deco::Classic:
            // A thin highlight line near the top edge, as on a lacquered key.
            RoundRect(cr, x + 10, y + 8, w - 20, 5, 2.5);
            SetColor(cr, WithAlpha(kWhite, 0.22));
            cairo_fill(cr);
            break;
        case Deco::Neon:
            Glow(cr, [&](cairo_t* c) {
                RoundRect(c, x + 6, y + 6, w - 12, h - 12, kCorner - 4);
                RoundRect(c, x + 12, y + 12, w - 24, h - 24, kCorner - 8);
                // Even-odd leaves the inner rectangle empty, so the shape that glows is a ring 6
                // units wide. Filled with the winding rule, two rectangles running the same way
                // would make the entire tile face glow.
                cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
            }, WithAlpha(t.rim, 0.9), 8);
            // The stroke covers 6.5 to 9.5 units from the edge, which keeps the bright tube inside
            // the 6 to 12 ring that glows.
            RoundRect(cr, x + 8, y + 8, w - 16, h - 16, kCorner - 5);
            cairo_set_line_width(cr, 3);
            SetColor(cr, Mix(t.rim, kWhite, 0.5));
            cairo_stroke(cr);
            break;
        case Deco::Candy:
            for (int i = 0; i < 4; ++i) {
                // The dots are spread evenly between margins of 30: for w = 172 their centres fall
                // at 30, 67.3, 104.7 and 142. They reach 22 + 6 = 28 units in, or 32 with kInset,
                // well inside the 44-unit border.
                CirclePath(cr, x + 30 + i * (w - 60) / 3, y + 22, 6);
                CirclePath(cr, x + 30 + i * (w - 60) / 3, y + h - 22, 6);
            }
            SetColor(cr, WithAlpha(kWhite, 0.75));
            cairo_fill(cr);
            // A glossy stripe down the left side: vertical, so it stretches cleanly.
            RoundRect(cr, x + 14, y + 30, 12, h - 60, 6);  // round ends inside the 9-slice bands
            SetColor(cr, WithAlpha(kWhite, 0.35));
            cairo_fill(cr);
            break;
        case Deco::Ocean: {
            cairo_new_path(cr);
            for (int k = 0; k < 2; ++k) {
                // The second wave is centred at 34 and dips 4 lower. With half the line width and
                // kInset that makes 34 + 4 + 1.5 + 4 = 43.5, just within the 44-unit top border,
                // so a larger swing or a third wave would be stretched.
                const double wy = y + 22 + k * 12;
                cairo_move_to(cr, x + 12, wy);
                // The 4 * kPi factor gives two full waves per w - 24 units. For w = 172 that is
                // one wave every 74 units, sampled in steps of 2 so the line looks smooth.
                for (double xx = x + 12; xx <= x + w - 12; xx += 2)
                    cairo_line_to(cr, xx, wy + 4 * std::sin((xx - x) / (w - 24) * 4 * kPi));
            }
            cairo_set_line_width(cr, 3);
            SetColor(cr, WithAlpha(t.rim, 0.7));
            cairo_stroke(cr);
            // A fixed seed puts the bubbles in the same places on each run. The long body has its
            // own seed, so the two tile kinds don't show the same pattern.
            Lcg rng(longBody ? 11 : 7);
            for (int i = 0; i < 6; ++i) {
                CirclePath(cr, x + rng.Real(24, w - 24), y + h - rng.Real(12, 34), rng.Real(2.5, 6));
                cairo_set_line_width(cr, 2);
                SetColor(cr, WithAlpha(kWhite, 0.55));
                cairo_stroke(cr);
            }
            break;
        }
        case Deco::Gold: {
            RoundRect(cr, x + 9, y + 9, w - 18, h - 18, kCorner - 5);
            cairo_set_line_width(cr, 4);
            cairo_pattern_t* metal = Linear(0, y, 0, y + h, {{0, Hex("#fff0a0")}, {0.5, kGoldDark}, {1, Hex("#ffd45a")}});
            cairo_set_source(cr, metal);
            // cairo_set_source holds its own reference, so ours can be dropped before the stroke
            // and the gradient still lives until it is used.
            cairo_pattern_destroy(metal);
            cairo_stroke(cr);
            const double cx = x + w / 2;
            // The stroke above cleared the path, so this starts a new one. The diamond spans 18 to
            // 38 units from the top, 42 with kInset, and so stays in the top border.
            cairo_move_to(cr, cx, y + 18);
            cairo_line_to(cr, cx + 10, y + 28);
            cairo_line_to(cr, cx, y + 38);
            cairo_line_to(cr, cx - 10, y + 28);
            cairo_close_path(cr);
            SetColor(cr, kGold);
            cairo_fill(cr);
            break;
        }
        case Deco::Galaxy: {
            Lcg rng(longBody ? 23 : 5);
            // Stars are filled one at a time because each has its own alpha, and a single
            // cairo_fill can use only one colour for the path.
            for (int i = 0; i < 26; ++i) {
                const double sx = x + rng.Real(14, w - 14), sy = y + rng.Real(14, h - 14);
                CirclePath(cr, sx, sy, rng.Real(0.8, 2.0));
                SetColor(cr, WithAlpha(kWhite, rng.Real(0.35, 0.9)));
                cairo_fill(cr);
            }
            Sparkle(cr, x + w * 0.72, y + 30, 10, WithAlpha(kWhite, 0.9));
            Sparkle(cr, x + w * 0.28, y + h - 34, 7, WithAlpha(kWhite, 0.7));
            break;
        }
    }
}

// Paints the material that plain and long tiles share: gradient body, optional nebula, then the
// rim on top. The alpha parameter thins the body and the nebula but not the rim, so a see-through
// tile keeps a crisp edge.
void TileBody(cairo_t* cr, const Theme& t, double x, double y, double w, double h, double alpha) {
    RoundRect(cr, x + kInset, y + kInset, w - 2 * kInset, h - 2 * kInset, kCorner);
    FillWith(cr, Linear(0, y, 0, y + h, {{0, WithAlpha(t.top, alpha)}, {1, WithAlpha(t.bottom, alpha)}}));
    if (t.deco == Deco::Galaxy) {
        // A nebula cloud inside the galaxy tile.
        RoundRect(cr, x + kInset, y + kInset, w - 2 * kInset, h - 2 * kInset, kCorner);
        // The nebula's alpha is scaled with the body, 0.35 * 0.92 = 0.322 on a long tile. It fades
        // to the same pink at alpha 0, so only its strength changes towards the outside, not its
        // hue.
        FillWith(cr, Radial(x + w * 0.3, y + h * 0.4, 0, w * 0.9,
                            {{0, Hex("#ff5fd0", 0.35 * alpha)}, {1, Hex("#ff5fd0", 0.0)}}));
    }
    // The path lies 1 unit inside the body and the stroke is 2 wide, so the outer side of the rim
    // falls exactly on the body outline and doesn't eat into the gap between tiles.
    RoundRect(cr, x + kInset + 1, y + kInset + 1, w - 2 * kInset - 2, h - 2 * kInset - 2, kCorner - 1);
    cairo_set_line_width(cr, 2);
    // Multiplying by the rim's own alpha keeps the themes different in strength: Classic passes
    // 0.22 * 0.9 = 0.198, a solid rim passes 0.9.
    SetColor(cr, WithAlpha(t.rim, t.rim.a * 0.9));
    cairo_stroke(cr);
}

// The body must come first, since the decoration is painted over it. Only the decoration gets the
// shrunken box; TileBody applies kInset itself.
void DrawPlainTile(cairo_t* cr, const Theme& t, double x, double y, double w, double h) {
    TileBody(cr, t, x, y, w, h, 1.0);
    TileDeco(cr, t, x + kInset, y + kInset, w - 2 * kInset, h - 2 * kInset, false);
}

// The long tile: the same material, a little see-through, with a track down the middle and a start cap at the bottom.
void DrawLongBody(cairo_t* cr, const Theme& t, double x, double y, double w, double h) {
    TileBody(cr, t, x, y, w, h, 0.92);
    TileDeco(cr, t, x + kInset, y + kInset, w - 2 * kInset, h - 2 * kInset, true);
    const double cx = x + w / 2;
    // The track runs from 40 below the top to 60 above the bottom, so h has to be greater than
    // 100. At h = 320 it is 220 long and stops 6 units short of the start cap, whose upper edge is
    // 54 above the bottom.
    RoundRect(cr, cx - 3, y + 40, 6, h - 100, 3);
    FillWith(cr, Linear(0, y + 40, 0, y + h - 60, {{0, WithAlpha(t.holdTop, 0.15)}, {1, WithAlpha(t.holdTop, 0.6)}}));
    Glow(cr, [&](cairo_t* c) { CirclePath(c, cx, y + h - 40, 16); }, WithAlpha(t.holdBottom, 0.9), 10);
    CirclePath(cr, cx, y + h - 40, 14);
    // The highlight is centred 4 units above the middle of the cap, which makes the disc look lit
    // from above.
    FillWith(cr, Radial(cx, y + h - 44, 0, 14, {{0, kWhite}, {1, t.holdTop}}));
}

// The bar that grows up a held long tile; its glowing top end sits under the finger.
void DrawHoldBar(cairo_t* cr, const Theme& t, double x, double y, double w, double h) {
    // A margin of 14 on both sides makes the bar 152 wide on a 180 tile, so the rim of the long
    // tile stays visible beside it.
    const double bx = x + 14, bw = w - 28;
    // Starting at 10 with a height of h - 14 puts the lower end at h - 4. That equals kInset, so
    // the bar ends level with the tile body beneath it.
    Glow(cr, [&](cairo_t* c) { RoundRect(c, bx, y + 10, bw, h - 14, 20); }, WithAlpha(t.holdBottom, 0.8), 8);
    RoundRect(cr, bx, y + 10, bw, h - 14, 20);
    // The strongest colours sit in the top 15 percent, the end that moves, and the bar thins to
    // 0.55 towards the bottom so the track still shows through.
    FillWith(cr, Linear(0, y, 0, y + h, {{0, WithAlpha(t.holdTop, 0.95)}, {0.15, WithAlpha(t.holdBottom, 0.85)},
                                         {1, WithAlpha(t.holdBottom, 0.55)}}));
    // The bright lip takes up 16 to 30 units from the top, inside the 36-unit top border of the
    // "hold" frame, so it keeps its shape however long the bar grows.
    RoundRect(cr, bx + 8, y + 16, bw - 16, 14, 7);
    SetColor(cr, WithAlpha(kWhite, 0.85));
    cairo_fill(cr);
}

// Paints a small play screen from the same tile functions the game frames use, so the shop
// pictures follow any change to a theme. Everything scales from w and h, which lets one function
// serve both the 300 x 440 preview and the small item face.
void PreviewScene(cairo_t* cr, const Theme& t, double w, double h, bool frame) {
    cairo_save(cr);
    RoundRect(cr, 0, 0, w, h, 24);
    // The clip gives the scene its rounded corners and cuts tiles that run past the panel. It
    // lasts until the cairo_restore before the frame.
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    FillWith(cr, Linear(0, 0, 0, h, {{0, Mix(t.sky, Rgba{0, 0, 0.05, 1}, 0.5)}, {1, Mix(t.sky, kWhite, 0.15)}}));
    // Each theme gets its own seed, 40 to 45, and so its own star pattern.
    Lcg rng(static_cast<uint32_t>(t.deco) + 40);
    for (int i = 0; i < 30; ++i) {
        CirclePath(cr, rng.Real(0, w), rng.Real(0, h * 0.6), rng.Real(0.6, 1.6));
        SetColor(cr, WithAlpha(kWhite, rng.Real(0.3, 0.8)));
        cairo_fill(cr);
    }
    CirclePath(cr, w * 0.78, h * 0.14, w * 0.07);
    SetColor(cr, Hex("#fff6d8", 0.9));
    cairo_fill(cr);
    const double lane = w / 4;
    for (int i = 1; i < 4; ++i) {
        cairo_rectangle(cr, i * lane - 0.75, 0, 1.5, h);
        SetColor(cr, WithAlpha(kWhite, 0.25));
        cairo_fill(cr);
    }
    // For a 300 wide preview a lane is 75 and unit is 75 / 180 = 0.4167, which turns a 320 tile
    // into about 133 units of height.
    const double unit = lane / kTileW;  // one tile scaled into one preview lane
    // The top is in preview units but heightUnits is in tile units. That works because the
    // translate comes before the scale; swapped, the position would be shrunk too.
    auto tileAt = [&](int laneIndex, double top, double heightUnits, int kind) {
        cairo_save(cr);
        cairo_translate(cr, laneIndex * lane, top);
        cairo_scale(cr, unit, unit);
        if (kind == 0) DrawPlainTile(cr, t, 0, 0, kTileW, heightUnits);
        if (kind == 1) {
            DrawLongBody(cr, t, 0, 0, kTileW, heightUnits);
            // The bar covers the lower 55 percent of the long tile. For 704 units it starts at
            // 316.8 and is 387.2 high, so both end at the same place and the tile looks half
            // played.
            DrawHoldBar(cr, t, 0, heightUnits * 0.45, kTileW, heightUnits * 0.55);
        }
        cairo_restore(cr);
    };
    // The negative top, -22 at h = 440, makes this tile look as if it is just falling into view;
    // the clip removes the part above the panel.
    tileAt(1, -h * 0.05, kTileH, 0);
    tileAt(3, h * 0.12, kTileH, 0);
    // At 300 x 440 this tile spans about 141 to 434 and fits. On the 118 x 118 item face it would
    // end near 153, so there the clip cuts its lower end.
    tileAt(0, h * 0.32, kTileH * 2.2, 1);
    tileAt(2, h * 0.58, kTileH, 0);
    cairo_restore(cr);
    if (frame) {
        // Drawn after the restore, so the clip no longer trims it. A 4-wide stroke on a path inset
        // by 2 ends flush with the panel, and radius 22 is the panel's 24 less that inset.
        RoundRect(cr, 2, 2, w - 4, h - 4, 22);
        cairo_set_line_width(cr, 4);
        // A faint rim would vanish as a frame. Only Classic, with 0.22, falls under the limit and
        // gets white instead.
        SetColor(cr, WithAlpha(t.rim.a < 0.5 ? kWhite : t.rim, 0.85));
        cairo_stroke(cr);
    }
}

SheetDef ThemeSheet(int id) {
    // The draw callbacks below keep a reference to this entry and run after the function has
    // returned. That holds because kThemes lives as long as the program; a local copy of the Theme
    // would leave them dangling.
    const Theme& t = kThemes[id];
    SheetDef s;
    s.name = "theme" + std::to_string(id);
    s.purpose = std::string("Tile theme ") + std::to_string(id) + " (" + t.caption + "): the tile pictures and its shop pictures.";
    // The borders run left, top, right, bottom. TileDeco's offsets are chosen against these
    // numbers, so check its bands before making them smaller.
    const std::array<double, 4> tileBorder{24, 44, 24, 44};
    s.frames.push_back({"tile", kTileW, kTileH, tileBorder, "plain tile (Node_Default), stretched to 180 x height",
                        [&t](cairo_t* cr, double w, double h) { DrawPlainTile(cr, t, 0, 0, w, h); }});
    // The bottom border is 64 here instead of 44, because the start cap reaches 54 units up and
    // would turn oval if it fell in the stretched part.
    s.frames.push_back({"long", kTileW, kTileH, {24, 44, 24, 64}, "long tile body (Node_Long), stretched to 180 x height",
                        [&t](cairo_t* cr, double w, double h) { DrawLongBody(cr, t, 0, 0, w, h); }});
    // The bar's lower corners have radius 20 and start 4 above the frame edge, which is exactly
    // the 24 of the bottom border.
    s.frames.push_back({"hold", kTileW, kTileH, {28, 36, 28, 24}, "hold bar (Node_Tap), grows from the bottom",
                        [&t](cairo_t* cr, double w, double h) { DrawHoldBar(cr, t, 0, 0, w, h); }});
    s.frames.push_back({"preview", 300, 440, {0, 0, 0, 0}, "large shop preview (lstPreview[id])",
                        [&t](cairo_t* cr, double w, double h) { PreviewScene(cr, t, w, h, true); }});
    s.frames.push_back({"item", 130, 130, {0, 0, 0, 0}, "shop item button face",
                        [&t](cairo_t* cr, double w, double h) {
                            cairo_save(cr);
                            // Leaves an empty margin of 6 all round, so the scene is drawn at 118
                            // x 118 in the 130 frame.
                            cairo_translate(cr, 6, 6);
                            PreviewScene(cr, t, w - 12, h - 12, true);
                            cairo_restore(cr);
                        }});
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Background colour steps.

struct SkyStep {
    // The tint colours the light beams and the haze, and PlaySheets also exports it as lstColor.
    // The moonGlow colour serves the halo, the craters and the dim edge of the disc.
    Rgba top, mid, bottom, tint, moon, moonGlow;
    double moonPhase;  // 0 = full, otherwise the shadow's offset
};

// The index is the background step, shared by the sky, the moon and the tint, so the values in a
// row belong together. PlaySheets loops over four entries, and DrawSky and DrawMoon index without
// a check.
const SkyStep kSky[] = {
    {Hex("#141a4a"), Hex("#34348a"), Hex("#7a56c0"), Hex("#9a86ff"), Hex("#fff7e0"), Hex("#c8c0ff"), 0.0},
    {Hex("#06243a"), Hex("#0f5a7a"), Hex("#2aa0a0"), Hex("#4fe0d8"), Hex("#e8fff8"), Hex("#80fff0"), 0.55},
    {Hex("#24082e"), Hex("#6a1a5e"), Hex("#c8407a"), Hex("#ff6fb0"), Hex("#ffe8f2"), Hex("#ff9ad0"), 0.0},
    {Hex("#1c0c26"), Hex("#5a2440"), Hex("#d8703a"), Hex("#ffb44a"), Hex("#fff0c0"), Hex("#ffc870"), 0.35},
};

// Paints back to front: gradient, beams, stars, haze, crowd. The order counts, as the haze must
// veil the lower stars and the crowd must hide the foot of the beams.
void DrawSky(cairo_t* cr, int step, double w, double h) {
    const SkyStep& s = kSky[step];
    cairo_rectangle(cr, 0, 0, w, h);
    FillWith(cr, Linear(0, 0, 0, h, {{0, s.top}, {0.55, s.mid}, {1, s.bottom}}));
    // Stage lights: soft beams from the bottom corners.
    for (int side = 0; side < 2; ++side) {
        // The beams start 8 percent in from each side and lean to the opposite one, so they cross.
        // At w = 720 the left one is 40 wide at its foot around x = 57.6 and 180 wide at the top,
        // between 396 and 576.
        const double bx = side ? w * 0.92 : w * 0.08;
        cairo_new_path(cr);
        cairo_move_to(cr, bx - 20, h);
        cairo_line_to(cr, side ? w * 0.2 : w * 0.8, 0);
        cairo_line_to(cr, side ? w * 0.45 : w * 0.55, 0);
        cairo_line_to(cr, bx + 20, h);
        cairo_close_path(cr);
        // The gradient runs upwards, from h to 0, so a beam is strongest at its foot and gone at
        // the top edge.
        FillWith(cr, Linear(0, h, 0, 0, {{0, WithAlpha(s.tint, 0.18)}, {1, WithAlpha(s.tint, 0.0)}}));
    }
    Lcg rng(100 + step);
    for (int i = 0; i < 180; ++i) {
        // The power pushes stars towards the top: a draw of 0.5 becomes 0.33, which at h = 1280
        // gives y = 317 rather than 480. No star centre lies below 75 percent of the height.
        const double y = std::pow(rng.Real(0, 1), 1.6) * h * 0.75;
        const double r = rng.Real(0.6, 2.2);
        CirclePath(cr, rng.Real(0, w), y, r);
        // Stars also fade on the way down; at the lowest place, y = 0.75 h, only a quarter of the
        // drawn alpha is left.
        SetColor(cr, WithAlpha(kWhite, rng.Real(0.25, 0.85) * (1 - y / h)));
        cairo_fill(cr);
    }
    for (int i = 0; i < 8; ++i) Sparkle(cr, rng.Real(20, w - 20), rng.Real(20, h * 0.45), rng.Real(5, 10), WithAlpha(kWhite, 0.7));
    // Haze over the horizon.
    cairo_rectangle(cr, 0, h * 0.6, w, h * 0.4);
    FillWith(cr, Linear(0, h * 0.6, 0, h, {{0, WithAlpha(s.tint, 0.0)}, {1, WithAlpha(s.tint, 0.35)}}));
    // The crowd: a row of heads and raised hands in silhouette along the bottom.
    Lcg crowd(200 + step);
    // Heads, shoulders and hands are collected in one path and filled together after the loop. The
    // crowd has its own generator, so changing the number of stars doesn't rearrange the people.
    cairo_new_path(cr);
    cairo_move_to(cr, 0, h);
    // Starts left of the picture and runs past the right edge so that no side is left bare. Bodies
    // are 52 wide and the largest step is 52, so neighbours at least touch.
    for (double x = -10; x < w + 20; x += crowd.Real(34, 52)) {
        const double headY = h - crowd.Real(56, 86);
        CirclePath(cr, x, headY, crowd.Real(15, 20));
        // The top lies 12 below the centre of the head and the height is h - headY, so the body
        // ends 12 units below the picture and leaves no gap at the bottom.
        RoundRect(cr, x - 26, headY + 12, 52, h - headY, 22);
        if (crowd.Next() % 3 == 0) {
            const double hx = x + crowd.Real(-12, 12);
            // The arm is 90 long and begins 60 to 90 above the head's centre, so its lower end is
            // level with that centre or up to 30 below it and always joins the figure.
            RoundRect(cr, hx - 5, headY - crowd.Real(60, 90), 10, 90, 5);
        }
    }
    SetColor(cr, Mix(s.top, Rgba{0, 0, 0, 1}, 0.55));
    cairo_fill(cr);
}

void DrawMoon(cairo_t* cr, int step, double w, double h) {
    const SkyStep& s = kSky[step];
    const double cx = w / 2, cy = h / 2, r = w * 0.3;
    cairo_rectangle(cr, 0, 0, w, h);
    // The halo goes straight to the picture, before the group opens, and reaches alpha 0 at w / 2
    // so the square edge never shows.
    FillWith(cr, Radial(cx, cy, r * 0.8, w / 2, {{0, WithAlpha(s.moonGlow, 0.45)}, {1, WithAlpha(s.moonGlow, 0.0)}}));
    // The disc is drawn on a layer of its own, because the crescent cut below erases whatever lies
    // under it. Without the group it would also punch a hole in the halo.
    cairo_push_group(cr);
    CirclePath(cr, cx, cy, r);
    FillWith(cr, Radial(cx - r * 0.3, cy - r * 0.3, 0, r * 1.4, {{0, kWhite}, {0.6, s.moon}, {1, Mix(s.moon, s.moonGlow, 0.6)}}));
    Lcg rng(300 + step);
    for (int i = 0; i < 6; ++i) {
        // Crater centres stay within 0.65 r and their radius is at most 0.16 r, so none reaches
        // beyond 0.81 r and over the edge of the disc.
        const double a = rng.Real(0, 2 * kPi), d = rng.Real(0, r * 0.65);
        CirclePath(cr, cx + d * std::cos(a), cy + d * std::sin(a), rng.Real(r * 0.06, r * 0.16));
        SetColor(cr, WithAlpha(s.moonGlow, 0.35));
        cairo_fill(cr);
    }
    if (s.moonPhase > 0) {
        // Cut the shadow out to make a crescent.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        // A larger phase moves the cut further right and leaves a thicker crescent. At w = 160, r
        // is 48, so phase 0.55 shifts it by 31.7 and phase 0.35 by 20.2.
        CirclePath(cr, cx + r * s.moonPhase * 1.2, cy - r * 0.25, r * 0.95);
        // With DEST_OUT only the alpha of the source counts, so any opaque colour would erase the
        // same.
        SetColor(cr, kWhite);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

// ---------------------------------------------------------------------------------------------------------------

void GlowText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgba fill, Rgba glow,
              double glowRadius, Rgba outline, double outlineWidth) {
    // The glow goes down first from the same path, so the sharp outlined text lies on top of it
    // and lines up exactly.
    Glow(cr, [&](cairo_t* c) { TextPath(c, text, cx, cy, size); }, glow, glowRadius);
    Text(cr, text, cx, cy, size, fill, outline, outlineWidth);
}

// Both states use the same outline and radius, so a slot can switch from empty to earned without
// the star shifting.
void StarPicture(cairo_t* cr, double cx, double cy, double r, bool on) {
    if (on) {
        Glow(cr, [&](cairo_t* c) { StarPath(c, cx, cy, r, r * 0.5); }, WithAlpha(kGold, 0.8), r * 0.25);
        StarPath(cr, cx, cy, r, r * 0.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(cr, r * 0.12);
        SetColor(cr, Hex("#b86a06"));
        // The border is stroked first and the fill then covers its inner half. At r = 48 the
        // stroke is 5.76 wide, and about 2.9 of it stays visible outside the star.
        cairo_stroke_preserve(cr);
        FillWith(cr, Linear(cx, cy - r, cx, cy + r, {{0, Hex("#fff6a0")}, {0.5, kGold}, {1, Hex("#f09010")}}));
        StarPath(cr, cx - r * 0.05, cy - r * 0.12, r * 0.45, r * 0.22);
        SetColor(cr, WithAlpha(kWhite, 0.45));
        cairo_fill(cr);
    } else {
        StarPath(cr, cx, cy, r, r * 0.5);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SetColor(cr, Hex("#10082a", 0.55));
        // Here the fill comes before the stroke, unlike the lit star, so the pale outline shows at
        // full width over the dark inside.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, r * 0.1);
        SetColor(cr, WithAlpha(kWhite, 0.45));
        cairo_stroke(cr);
    }
}

void CrownPicture(cairo_t* cr, double cx, double cy, double r, bool on) {
    const double w = r * 1.9, h = r * 1.45;
    // One shape serves the glow, the lit body and the empty slot, so all of them keep the same
    // outline. At r = 48 the crown is 91.2 x 69.6.
    auto shape = [&](cairo_t* c) { CrownPath(c, cx, cy, w, h); };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (on) {
        Glow(cr, shape, Hex("#ff70d0", 0.8), r * 0.25);
        shape(cr);
        cairo_set_line_width(cr, r * 0.12);
        SetColor(cr, Hex("#8a2a9a"));
        cairo_stroke_preserve(cr);
        FillWith(cr, Linear(cx, cy - h / 2, cx, cy + h / 2, {{0, Hex("#fff0a0")}, {0.55, kGold}, {1, Hex("#e07010")}}));
        // Three jewels sit on the band, 0.3 w apart around the middle, with the centre one in a
        // different colour.
        for (int i = 0; i < 3; ++i) {
            CirclePath(cr, cx + (i - 1) * w * 0.3, cy + h * 0.28, r * 0.1);
            SetColor(cr, i == 1 ? Hex("#ff3f8a") : Hex("#40d8ff"));
            cairo_fill(cr);
        }
    } else {
        shape(cr);
        SetColor(cr, Hex("#10082a", 0.55));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, r * 0.1);
        SetColor(cr, WithAlpha(kWhite, 0.45));
        cairo_stroke(cr);
    }
}

void BannerHalf(cairo_t* cr, double w, double h, bool left, const std::string& word, Rgba a, Rgba b) {
    // A ribbon that is cut straight where the two halves meet in the middle and swallow-tailed at its outer end.
    const double m = h * 0.12;
    // The straight edge lies exactly on the picture border, at w for the left half and 0 for the
    // right, so the halves join without a gap. At the outer end 10 units stay free for the glow,
    // and the notch is 34 deep.
    auto shape = [&](cairo_t* c) {
        cairo_new_path(c);
        if (left) {
            cairo_move_to(c, w, m);
            cairo_line_to(c, 10, m);
            cairo_line_to(c, 44, h / 2);
            cairo_line_to(c, 10, h - m);
            cairo_line_to(c, w, h - m);
        } else {
            cairo_move_to(c, 0, m);
            cairo_line_to(c, w - 10, m);
            cairo_line_to(c, w - 44, h / 2);
            cairo_line_to(c, w - 10, h - m);
            cairo_line_to(c, 0, h - m);
        }
        cairo_close_path(c);
    };
    Glow(cr, shape, WithAlpha(a, 0.7), 10);
    shape(cr);
    FillWith(cr, Linear(0, m, 0, h - m, {{0, Mix(a, kWhite, 0.2)}, {0.5, a}, {1, b}}));
    cairo_rectangle(cr, 0, m + 6, w, 3);
    cairo_rectangle(cr, 0, h - m - 9, w, 3);
    SetColor(cr, WithAlpha(kWhite, 0.5));
    cairo_fill(cr);
    // The size is limited by height and by word length, allowing 0.68 of the size per character.
    // At 360 x 130 the height limit is 54.6: "ENDLESS" would allow 60.9 and gets 54.6, while
    // "SPEED UP!" has nine characters and drops to 47.4.
    const double size = std::min(h * 0.42, (w - 70) / (0.68 * word.size()));
    // The word moves 18 units towards the join, because the notch takes room away at the outer
    // end.
    GlowText(cr, word, left ? w / 2 + 18 : w / 2 - 18, h / 2, size, kWhite, WithAlpha(b, 0.9), 6,
             Mix(b, Rgba{0, 0, 0, 1}, 0.4), 3);
}

void CountPicture(cairo_t* cr, double w, double h, const std::string& text, Rgba ring) {
    const double cx = w / 2, cy = h / 2, r = w * 0.38;
    Glow(cr, [&](cairo_t* c) { CirclePath(c, cx, cy, r); }, WithAlpha(ring, 0.6), 18);
    CirclePath(cr, cx, cy, r);
    FillWith(cr, Radial(cx, cy - r * 0.3, 0, r * 1.2, {{0, Hex("#3a2a80", 0.9)}, {1, Hex("#120a30", 0.9)}}));
    // A 10-wide stroke centred 5 units inside the disc has its outer edge exactly on the disc's
    // outline.
    CirclePath(cr, cx, cy, r - 5);
    cairo_set_line_width(cr, 10);
    SetColor(cr, ring);
    cairo_stroke(cr);
    // Text longer than one character gets a smaller size to fit the ring: at w = 300, r is 114, so
    // "GO!" is set at 85.5 and a single digit at 142.5.
    const double size = text.size() > 1 ? r * 0.75 : r * 1.25;
    GlowText(cr, text, cx, cy, size, kWhite, WithAlpha(ring, 0.9), 10, Hex("#1b1038"), 4);
}

void Cloud(cairo_t* cr, double w, double h) {
    // The puffs and the flat base form one path filled once. Filled separately at 0.55 alpha,
    // their overlaps would show as brighter patches.
    auto shape = [&](cairo_t* c) {
        CirclePath(c, w * 0.3, h * 0.6, h * 0.26);
        CirclePath(c, w * 0.48, h * 0.42, h * 0.32);
        CirclePath(c, w * 0.68, h * 0.56, h * 0.26);
        RoundRect(c, w * 0.16, h * 0.55, w * 0.68, h * 0.3, h * 0.15);
    };
    Glow(cr, shape, WithAlpha(kWhite, 0.7), 12);
    shape(cr);
    SetColor(cr, WithAlpha(kWhite, 0.55));
    cairo_fill(cr);
}
}  // namespace

// Only describes the sheets: each frame carries its size, borders, a note and a callback that
// paints when it is called. Frame order inside a sheet matters wherever the game addresses sprites
// by index, so append new frames rather than inserting them.
std::vector<SheetDef> PlaySheets() {
    std::vector<SheetDef> sheets;
    for (int id = 0; id < 6; ++id) sheets.push_back(ThemeSheet(id));

    // Each sky as a sheet of its own, and the moons, the lane and the tints on a small one: a screen that shows one
    // sky reads that sky's file alone, not all four.
    for (int i = 0; i < 4; ++i) {
        SheetDef s;
        s.name = "sky" + std::to_string(i);
        s.purpose = "Play background step " + std::to_string(i) + ": lstBG[" + std::to_string(i) + "]" +
                    (i == 0 ? ", the loading screen and the menu" : "") + ".";
        // The callback takes i by value, since it outlives the loop; a reference would dangle.
        s.frames.push_back({"sky", 720, 1280, {0, 0, 0, 0}, "full screen",
                            [i](cairo_t* cr, double w, double h) { DrawSky(cr, i, w, h); }});
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "moons";
        s.purpose = "The play background's four moons (lstMoon), the lane separator and the four tints (lstColor).";
        for (int i = 0; i < 4; ++i)
            s.frames.push_back({"moon" + std::to_string(i), 160, 160, {0, 0, 0, 0}, "lstMoon[" + std::to_string(i) + "]",
                                [i](cairo_t* cr, double w, double h) { DrawMoon(cr, i, w, h); }});
        // The end borders of 20 stay unstretched. The line is 2 wide in a frame of 8, which leaves
        // 3 units on each side for the glow.
        s.frames.push_back({"lane", 8, 160, {0, 20, 0, 20}, "lane separator, white so it takes the tint; stretch to full height",
                            [](cairo_t* cr, double w, double h) {
                                Glow(cr, [&](cairo_t* c) { cairo_rectangle(c, w / 2 - 1, 0, 2, h); }, WithAlpha(kWhite, 0.6), 2);
                                cairo_rectangle(cr, w / 2 - 1, 0, 2, h);
                                SetColor(cr, WithAlpha(kWhite, 0.55));
                                cairo_fill(cr);
                            }});
        // The tints come from the same kSky rows as the pictures, so editing a row keeps the
        // exported colour in step with its sky.
        for (int i = 0; i < 4; ++i) s.colors.emplace_back("lstColor" + std::to_string(i), ToHex(kSky[i].tint));
        sheets.push_back(std::move(s));
    }

    {
        SheetDef s;
        s.name = "score";
        s.purpose = "Score font: inline <sprite=N> of the score label; N = digit, 10 = the combo mark.";
        // Digits go in first and in order, so that the sprite index equals the digit.
        for (int d = 0; d <= 9; ++d)
            s.frames.push_back({"digit" + std::to_string(d), 64, 96, {0, 0, 0, 0}, "digit " + std::to_string(d),
                                [d](cairo_t* cr, double w, double h) {
                                    GlowText(cr, std::to_string(d), w / 2, h / 2, 82, kWhite, Hex("#b070ff", 0.9), 8,
                                             Hex("#1b1038"), 3.5);
                                }});
        // Has to follow the ten digits directly, because the score label reaches it as sprite 10.
        s.frames.push_back({"combo", 64, 96, {0, 0, 0, 0}, "combo mark, shown before a combo count",
                            [](cairo_t* cr, double w, double h) {
                                // The mark is smaller than the digits, 64 against 82, and set 6
                                // units lower.
                                GlowText(cr, "x", w / 2, h / 2 + 6, 64, kGold, Hex("#ff7a30", 0.9), 8, Hex("#1b1038"), 3.5);
                            }});
        sheets.push_back(std::move(s));
    }

    {
        SheetDef s;
        s.name = "gold";
        s.purpose = "Currency icons: inline <sprite=0> of every gold label is the coin.";
        // The coin must stay the first frame, as gold labels ask for sprite 0; the gem after it is
        // sprite 1.
        s.frames.push_back({"coin", 64, 64, {0, 0, 0, 0}, "gold coin (sprite 0 of gold labels)",
                            [](cairo_t* cr, double w, double h) { Coin(cr, w / 2, h / 2, w * 0.4); }});
        s.frames.push_back({"gem", 64, 64, {0, 0, 0, 0}, "gem (sprite 1; the continue price)",
                            [](cairo_t* cr, double w, double h) { Gem(cr, w / 2, h / 2 + 2, w * 0.4); }});
        sheets.push_back(std::move(s));
    }

    {
        SheetDef s;
        s.name = "stars";
        s.purpose = "Star slots of the HUD, continue offer and results: stars in Original mode, crowns in Challenge mode.";
        // All four pictures share the frame size and a radius of 48, so the slots keep their size
        // when on and off pictures are swapped.
        s.frames.push_back({"staron", 120, 120, {0, 0, 0, 0}, "sprStar_On", [](cairo_t* cr, double w, double h) { StarPicture(cr, w / 2, h / 2 + 3, w * 0.4, true); }});
        s.frames.push_back({"staroff", 120, 120, {0, 0, 0, 0}, "sprStar_Off", [](cairo_t* cr, double w, double h) { StarPicture(cr, w / 2, h / 2 + 3, w * 0.4, false); }});
        s.frames.push_back({"crownon", 120, 120, {0, 0, 0, 0}, "sprCrow_On", [](cairo_t* cr, double w, double h) { CrownPicture(cr, w / 2, h / 2, w * 0.4, true); }});
        s.frames.push_back({"crownoff", 120, 120, {0, 0, 0, 0}, "sprCrow_Off / sprCrow_Offl", [](cairo_t* cr, double w, double h) { CrownPicture(cr, w / 2, h / 2, w * 0.4, false); }});
        sheets.push_back(std::move(s));
    }

    {
        SheetDef s;
        s.name = "countdown";
        s.purpose = "Count-down pictures, lstCountStart[0..3]: shown from index 3 down to 0.";
        // The list is counted backwards, so the start picture comes first and frame n shows the
        // number n.
        s.frames.push_back({"go", 300, 300, {0, 0, 0, 0}, "lstCountStart[0], the start picture", [](cairo_t* cr, double w, double h) { CountPicture(cr, w, h, "GO!", kGreen); }});
        s.frames.push_back({"count1", 300, 300, {0, 0, 0, 0}, "lstCountStart[1]", [](cairo_t* cr, double w, double h) { CountPicture(cr, w, h, "1", kCyan); }});
        s.frames.push_back({"count2", 300, 300, {0, 0, 0, 0}, "lstCountStart[2]", [](cairo_t* cr, double w, double h) { CountPicture(cr, w, h, "2", kViolet); }});
        s.frames.push_back({"count3", 300, 300, {0, 0, 0, 0}, "lstCountStart[3]", [](cairo_t* cr, double w, double h) { CountPicture(cr, w, h, "3", kPink); }});
        sheets.push_back(std::move(s));
    }

    {
        SheetDef s;
        s.name = "banners";
        s.purpose = "Banner halves (NotiLeft / NotiRight) that sweep in from both sides and meet in the middle.";
        // The two halves of a banner share size and colours so that they read as one ribbon once
        // they meet; change them in pairs.
        s.frames.push_back({"endlessleft", 360, 130, {0, 0, 0, 0}, "endless restart, left half", [](cairo_t* cr, double w, double h) { BannerHalf(cr, w, h, true, "ENDLESS", kViolet, Hex("#4a1ab0")); }});
        s.frames.push_back({"endlessright", 360, 130, {0, 0, 0, 0}, "endless restart, right half", [](cairo_t* cr, double w, double h) { BannerHalf(cr, w, h, false, "SPEED UP!", kViolet, Hex("#4a1ab0")); }});
        s.frames.push_back({"bonusleft", 360, 130, {0, 0, 0, 0}, "gold rain, left half", [](cairo_t* cr, double w, double h) { BannerHalf(cr, w, h, true, "BONUS", Hex("#ffb020"), Hex("#c05a00")); }});
        s.frames.push_back({"bonusright", 360, 130, {0, 0, 0, 0}, "gold rain, right half", [](cairo_t* cr, double w, double h) { BannerHalf(cr, w, h, false, "GOLD RAIN", Hex("#ffb020"), Hex("#c05a00")); }});
        sheets.push_back(std::move(s));
    }

    {
        SheetDef s;
        s.name = "effects";
        s.purpose = "Gold rain note, reward coins and the decorative effects (glint, cloud, spinner, sparkle).";
        // Uses the size, inset, corner and borders of a plain tile, so the note fills a lane in
        // just the same way.
        s.frames.push_back({"goldnote", kTileW, kTileH, {24, 44, 24, 44}, "gold rain note (imgNoteGold), stretched to 180 x tile unit",
                            [](cairo_t* cr, double w, double h) {
                                RoundRect(cr, kInset, kInset, w - 2 * kInset, h - 2 * kInset, kCorner);
                                FillWith(cr, Linear(0, 0, 0, h, {{0, Hex("#ffe070", 0.9)}, {1, Hex("#e08a10", 0.9)}}));
                                RoundRect(cr, kInset + 8, kInset + 8, w - 2 * kInset - 16, h - 2 * kInset - 16, kCorner - 6);
                                cairo_set_line_width(cr, 3);
                                SetColor(cr, WithAlpha(kWhite, 0.7));
                                cairo_stroke(cr);
                                // The sparkles reach 40 units from the top and 38 from the bottom,
                                // inside the 44-unit borders, so they keep their shape when the
                                // note is stretched.
                                Sparkle(cr, w * 0.75, 30, 10, WithAlpha(kWhite, 0.9));
                                Sparkle(cr, w * 0.25, h - 30, 8, WithAlpha(kWhite, 0.8));
                            }});
        s.frames.push_back({"goldnotecoin", 110, 110, {0, 0, 0, 0}, "coin on a gold rain note (imgGold)",
                            [](cairo_t* cr, double w, double h) { Coin(cr, w / 2, h / 2, w * 0.4); }});
        s.frames.push_back({"rewardcoin", 80, 80, {0, 0, 0, 0}, "flying reward coin",
                            [](cairo_t* cr, double w, double h) { Coin(cr, w / 2, h / 2, w * 0.4); }});
        s.frames.push_back({"glint", 60, 200, {0, 0, 0, 0}, "glint that sweeps over buttons (GlassButton)",
                            [](cairo_t* cr, double w, double h) {
                                // The band is centred on the origin, so the translate and rotate
                                // below turn it about the middle of the picture. Its length of 1.2
                                // h pushes both ends past the frame even when tilted, so no cut
                                // end is seen.
                                auto band = [&](cairo_t* c) { cairo_rectangle(c, -10, -h * 0.6, 20, h * 1.2); };
                                cairo_save(cr);
                                cairo_translate(cr, w / 2, h / 2);
                                // The angle is in radians, about 20 degrees.
                                cairo_rotate(cr, 0.35);
                                Glow(cr, band, WithAlpha(kWhite, 0.8), 10);
                                cairo_rectangle(cr, -6, -h * 0.6, 12, h * 1.2);
                                SetColor(cr, WithAlpha(kWhite, 0.55));
                                cairo_fill(cr);
                                cairo_restore(cr);
                            }});
        s.frames.push_back({"cloud", 300, 140, {0, 0, 0, 0}, "drifting cloud (CloudController)",
                            [](cairo_t* cr, double w, double h) { Cloud(cr, w, h); }});
        s.frames.push_back({"spinner", 100, 100, {0, 0, 0, 0}, "loading spinner (LoadingIap)",
                            [](cairo_t* cr, double w, double h) {
                                // Eight dots at steps of 45 degrees grow from 5 to 11.3 in radius
                                // and from 0.2 to 0.9 in alpha. The jump between the last and the
                                // first gives the ring its head and tail; with y pointing down,
                                // the order runs clockwise.
                                for (int i = 0; i < 8; ++i) {
                                    const double a = i * kPi / 4;
                                    CirclePath(cr, w / 2 + w * 0.34 * std::cos(a), h / 2 + h * 0.34 * std::sin(a), 5 + i * 0.9);
                                    SetColor(cr, WithAlpha(kWhite, 0.2 + 0.1 * i));
                                    cairo_fill(cr);
                                }
                            }});
        s.frames.push_back({"sparkle", 60, 60, {0, 0, 0, 0}, "sparkle particle",
                            [](cairo_t* cr, double w, double h) {
                                Glow(cr, [&](cairo_t* c) { CirclePath(c, w / 2, h / 2, w * 0.15); }, WithAlpha(kWhite, 0.9), 8);
                                Sparkle(cr, w / 2, h / 2, w * 0.45, kWhite);
                            }});
        sheets.push_back(std::move(s));
    }
    return sheets;
}

// Gives code outside the unnamed namespace the same tile as the theme sheets. The theme must be 0
// to 5, as the table is indexed unchecked.
void DrawThemeTile(cairo_t* cr, int theme, double x, double y, double w, double h) {
    DrawPlainTile(cr, kThemes[theme], x, y, w, h);
}

// The step must be 0 to 3. The sky fills the area from the origin to w x h, so it covers what was
// there and belongs first; translate beforehand to place it elsewhere.
void DrawSkyStep(cairo_t* cr, int step, double w, double h) { DrawSky(cr, step, w, h); }

void DrawStar(cairo_t* cr, double cx, double cy, double r, bool on) { StarPicture(cr, cx, cy, r, on); }

void DrawCrown(cairo_t* cr, double cx, double cy, double r, bool on) { CrownPicture(cr, cx, cy, r, on); }

void DrawGlowText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgba fill, Rgba glow) {
    // Glow and outline grow with the text, so its look is the same at any scale: size 100 gets a
    // glow radius of 12 and an outline of 5.
    GlowText(cr, text, cx, cy, size, fill, glow, size * 0.12, Hex("#1b1038"), size * 0.05);
}

void DrawSparkle(cairo_t* cr, double x, double y, double r, Rgba c) { Sparkle(cr, x, y, r, c); }

}  // namespace kf::art
