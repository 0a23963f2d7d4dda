// Sheets of the menus and result screens: level-row pictures, the panels and buttons of every popup, and the
// loading screen.
#include "tools/artgen/Sheets.h"

#include <cmath>
#include <string>

namespace kf::art {

namespace {
// Cairo takes angles in radians, measured from the positive x axis towards positive y. Here y
// grows downwards, so the arc from kPi to 2 * kPi is the upper half of a circle and the one from 0
// to kPi is the lower half.
constexpr double kPi = 3.14159265358979323846;

using Draw = std::function<void(cairo_t*, double, double)>;

// Packs one frame in the member order of FrameDef, where the border stands before the note. The
// border is the last parameter here so that frames without one can leave it out and get four
// zeros. The draw callback is stored, not called, so whatever it captures must outlive the
// function that builds the frame.
FrameDef F(std::string name, double w, double h, std::string note, Draw draw, std::array<double, 4> border = {0, 0, 0, 0}) {
    return {std::move(name), w, h, border, std::move(note), std::move(draw)};
}

// ---------------------------------------------------------------------------------------------------------------
// Head pictures: round avatars, singers and instruments alternating.

const char* const kHeadNames[20] = {"singer-violet", "piano",     "singer-aqua",  "guitar",    "singer-rose",
                                    "drum",          "singer-sun", "microphone",   "singer-mint", "trumpet",
                                    "singer-ember",  "violin",    "singer-sky",   "vinyl",     "singer-plum",
                                    "headphones",    "singer-gold", "flute",       "singer-ice", "notes"};

// Runs parallel to kHeadNames: entry i of both belongs to head i. MenuSheets loops over the same
// 20, so a new head needs an entry in both arrays and a higher loop bound. Even entries are
// singers and odd ones instruments, because Head picks the painter by the parity of i.
const Rgba kHeadHue[20] = {Hex("#7a4cff"), Hex("#3a5cd8"), Hex("#18a0b8"), Hex("#d86a2a"), Hex("#e03c84"),
                           Hex("#b83ad8"), Hex("#f0a020"), Hex("#4a4ac8"), Hex("#20b080"), Hex("#c89010"),
                           Hex("#e0503a"), Hex("#8a3a20"), Hex("#3a8ae0"), Hex("#5a2a9a"), Hex("#9a3ab0"),
                           Hex("#e0408a"), Hex("#d8a020"), Hex("#2a9ab8"), Hex("#5ac0e8"), Hex("#ff5f9a")};

// Paints a bust in layers from back to front: shirt and neck, back hair, face, top hair, eyes and
// mouth, then the accessory. Sizes are fractions of r, the radius of the head disc. The shirt
// reaches down to cy + 1.32 r, past the disc, and relies on the clip that Head sets to cut it off.
void Singer(cairo_t* cr, int k, double cx, double cy, double r, Rgba hue) {
    static const Rgba kSkin[] = {Hex("#f2c9a0"), Hex("#c68a5a"), Hex("#8a5a3a"), Hex("#f8d8b8"), Hex("#a86a42")};
    static const Rgba kHair[] = {Hex("#2a1a40"), Hex("#f0d060"), Hex("#1a1010"), Hex("#ff6aa8"), Hex("#60e0ff")};
    const Rgba skin = kSkin[k % 5];
    // Steps through the hair colours in another order than the skins: k = 0 to 4 gives hair 1, 4,
    // 2, 0, 3. As 3 and 5 share no factor, five singers in a row get five different hair colours.
    const Rgba hair = kHair[(k * 3 + 1) % 5];
    // The hairstyle has the same period of 5 as skin and hair, so singers k and k + 5 share all
    // three. They still differ in the shirt hue and in the accessory, since adding 5 flips the
    // parity tested at the end.
    const int style = k % 5;
    // Shoulders and shirt.
    RoundRect(cr, cx - r * 0.62, cy + r * 0.42, r * 1.24, r * 0.9, r * 0.4);
    // Both gradient points have x = 0, so the colour changes only from top to bottom. The
    // coordinates are absolute and not relative to the shape, which is why cy is part of them.
    FillWith(cr, Linear(0, cy + r * 0.4, 0, cy + r, {{0, Mix(hue, kWhite, 0.25)}, {1, Mix(hue, Rgba{0, 0, 0, 1}, 0.3)}}));
    cairo_rectangle(cr, cx - r * 0.1, cy + r * 0.2, r * 0.2, r * 0.28);
    SetColor(cr, Mix(skin, Rgba{0, 0, 0, 1}, 0.12));
    cairo_fill(cr);
    // Hair behind the head.
    if (style == 1 || style == 3) {
        // Long hair is painted before the face and is 0.8 r wide. The face oval is only about 0.55
        // r wide (2 * 0.32 * 0.86), so the hair shows on both sides of it.
        RoundRect(cr, cx - r * 0.4, cy - r * 0.42, r * 0.8, r * 0.95, r * 0.35);
        SetColor(cr, hair);
        cairo_fill(cr);
    }
    // Curly hair: seven circles on an arc from kPi to 2 * kPi in steps of 30 degrees, so from one
    // ear over the top to the other. They gather in one path and are filled together. The face
    // drawn next covers their inner parts.
    if (style == 2) {
        for (int i = 0; i < 7; ++i) {
            const double a = kPi + i * kPi / 6;
            CirclePath(cr, cx + r * 0.33 * std::cos(a), cy - r * 0.05 + r * 0.33 * std::sin(a), r * 0.2);
        }
        SetColor(cr, hair);
        cairo_fill(cr);
    }
    // The scale is active only while the path is built and turns the circle into an upright oval.
    // Cairo keeps the path across cairo_restore, so the gradient of the fill below is given in
    // plain, unscaled coordinates.
    cairo_save(cr);
    cairo_translate(cr, cx, cy - r * 0.05);
    cairo_scale(cr, 0.86, 1.0);
    CirclePath(cr, 0, 0, r * 0.32);
    cairo_restore(cr);
    FillWith(cr, Radial(cx - r * 0.1, cy - r * 0.15, 0, r * 0.4, {{0, Mix(skin, kWhite, 0.2)}, {1, skin}}));
    // Hair on top.
    cairo_new_path(cr);
    // The cap of hair for three of the five styles. Style 2 has its curls behind the face already,
    // and style 4 gets spikes further down.
    if (style == 0 || style == 1 || style == 3) {
        // The arc runs over the top from the left temple to the right one, and the curve leads
        // back to the left. Its control points lie higher than the temples, so the hairline bows
        // upwards and leaves the forehead free.
        cairo_arc(cr, cx, cy - r * 0.08, r * 0.31, kPi * 1.0, kPi * 2.0);
        cairo_curve_to(cr, cx + r * 0.2, cy - r * 0.2, cx - r * 0.05, cy - r * 0.22, cx - r * 0.31, cy - r * 0.08);
        SetColor(cr, hair);
        cairo_fill(cr);
    }
    // Style 3 adds a bun on top of the cap, besides the long hair it shares with style 1.
    if (style == 3) {
        CirclePath(cr, cx, cy - r * 0.46, r * 0.14);
        SetColor(cr, hair);
        cairo_fill(cr);
    }
    // Spiky hair: a zigzag from temple to temple, closed along the forehead.
    if (style == 4) {
        cairo_move_to(cr, cx - r * 0.32, cy - r * 0.1);
        for (int i = 0; i <= 6; ++i) {
            const double t = i / 6.0;
            // Odd steps reach up 0.55 r and even steps only 0.3 r, so i = 1, 3 and 5 make three
            // spikes, while i = 0 and 6 end low at the sides.
            cairo_line_to(cr, cx - r * 0.32 + t * r * 0.64, cy - r * (i % 2 ? 0.55 : 0.3));
        }
        cairo_line_to(cr, cx + r * 0.32, cy - r * 0.1);
        cairo_close_path(cr);
        SetColor(cr, hair);
        cairo_fill(cr);
    }
    // Closed eyes and a singing mouth.
    cairo_set_line_width(cr, r * 0.04);
    SetColor(cr, Hex("#2a1a30"));
    for (int side = -1; side <= 1; side += 2) {
        // Starts a fresh piece of path, because cairo_arc would otherwise draw a straight line
        // from a current point to the start of the arc.
        cairo_new_sub_path(cr);
        // From 0.1 to 0.9 kPi the arc follows the lower half of the circle, which gives a lid that
        // curves downwards, so the eye looks shut.
        cairo_arc(cr, cx + side * r * 0.11, cy - r * 0.04, r * 0.05, 0.1 * kPi, 0.9 * kPi);
        cairo_stroke(cr);
    }
    // The mouth is stretched by 1.3 in height, again with the scale around the path only.
    cairo_save(cr);
    cairo_translate(cr, cx, cy + r * 0.12);
    cairo_scale(cr, 1.0, 1.3);
    CirclePath(cr, 0, 0, r * 0.055);
    cairo_restore(cr);
    SetColor(cr, Hex("#8a1a3a"));
    cairo_fill(cr);
    // Odd singers hold a microphone; even ones wear headphones.
    if (k % 2 == 1) {
        // The microphone is built upright around its head at the origin, then turned by 0.5 rad,
        // which swings the lower end of the handle left towards the body. The round head is
        // painted after the handle so that it covers the handle's upper end.
        cairo_save(cr);
        cairo_translate(cr, cx + r * 0.36, cy + r * 0.32);
        cairo_rotate(cr, 0.5);
        RoundRect(cr, -r * 0.05, 0, r * 0.1, r * 0.36, r * 0.04);
        SetColor(cr, Hex("#2a2a38"));
        cairo_fill(cr);
        CirclePath(cr, 0, 0, r * 0.11);
        SetColor(cr, Hex("#c8c8d8"));
        cairo_fill(cr);
        cairo_restore(cr);
    } else {
        cairo_new_path(cr);
        // The band shares the centre of the face and stops 0.05 kPi short of a half circle at each
        // end. The ear cups sit at the same distance of 0.38 r and are painted afterwards, so they
        // hide the open ends.
        cairo_arc(cr, cx, cy - r * 0.05, r * 0.38, kPi * 1.05, kPi * 1.95);
        cairo_set_line_width(cr, r * 0.07);
        SetColor(cr, Hex("#e8e8f8"));
        cairo_stroke(cr);
        for (int side = -1; side <= 1; side += 2) {
            // Subtracting 0.08 r, half the cup's width, centres each cup on the end of the band.
            RoundRect(cr, cx + side * r * 0.38 - r * 0.08, cy - r * 0.14, r * 0.16, r * 0.24, r * 0.07);
            SetColor(cr, hue);
            cairo_fill(cr);
        }
    }
}

// Paints instrument k around (cx, cy), with sizes as fractions of r. Head passes i / 2 for odd i,
// so k runs from 0 to 9 in the order of the odd entries of kHeadNames; 9, like any number without
// a case, ends in the default branch.
void Instrument(cairo_t* cr, int k, double cx, double cy, double r) {
    const Rgba ink = Hex("#1a1030");
    // Round caps and joins apply to the strokes in the cases below and are not reset here. Head
    // wraps the call in cairo_save and cairo_restore, which puts the old settings back.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (k) {
        case 0: {  // piano keys
            const double w = r * 1.2, h = r * 0.8, x0 = cx - w / 2, y0 = cy - h / 2;
            RoundRect(cr, x0, y0, w, h, r * 0.08);
            SetColor(cr, kWhite);
            cairo_fill(cr);
            // Six white keys need five dividers. They are 1 unit wide whatever r is, and the 0.5
            // centres them on the key boundary.
            for (int i = 1; i < 6; ++i) {
                cairo_rectangle(cr, x0 + i * w / 6 - 0.5, y0, 1, h);
                SetColor(cr, Hex("#9090a8"));
                cairo_fill(cr);
            }
            // Black keys sit on the boundaries between white keys. Boundary 3 is left out, which
            // gives two groups of two. Each is w / 12 wide, so moving it left by w / 24 centres
            // it.
            for (int i : {1, 2, 4, 5}) {
                RoundRect(cr, x0 + i * w / 6 - w / 24, y0, w / 12, h * 0.58, 1.5);
                SetColor(cr, ink);
                cairo_fill(cr);
            }
            break;
        }
        case 1: {  // guitar
            // The guitar is described standing upright and turned as a whole by -0.7 rad, about 40
            // degrees, which tips the neck to the left. The gradient turns along with it.
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, -0.7);
            RoundRect(cr, -r * 0.05, -r * 0.75, r * 0.1, r * 0.75, r * 0.03);
            SetColor(cr, Hex("#5a3010"));
            cairo_fill(cr);
            // The head of the neck has no colour call of its own: the brown set for the neck is
            // still the source, as a fill clears the path but not the colour.
            RoundRect(cr, -r * 0.09, -r * 0.9, r * 0.18, r * 0.18, r * 0.04);
            cairo_fill(cr);
            // Two overlapping circles in one path make the waisted body, so one gradient runs over
            // both. The sound hole that follows lies where they overlap.
            CirclePath(cr, 0, r * 0.12, r * 0.3);
            CirclePath(cr, 0, r * 0.42, r * 0.38);
            FillWith(cr, Linear(0, -r * 0.2, 0, r * 0.8, {{0, Hex("#ffb050")}, {1, Hex("#c05a10")}}));
            CirclePath(cr, 0, r * 0.25, r * 0.1);
            SetColor(cr, ink);
            cairo_fill(cr);
            cairo_restore(cr);
            break;
        }
        case 2: {  // drum
            cairo_save(cr);
            cairo_translate(cr, cx, cy + r * 0.1);
            cairo_rectangle(cr, -r * 0.5, -r * 0.15, r, r * 0.45);
            FillWith(cr, Linear(-r * 0.5, 0, r * 0.5, 0, {{0, Hex("#c02040")}, {0.5, Hex("#ff5070")}, {1, Hex("#a01830")}}));
            // Flattens circles into the drum's rims. Positions are squeezed too, so the centres
            // are written enlarged: 0.86 r * 0.35 is about 0.30 r, the lower edge of the body, and
            // -0.43 r * 0.35 is about -0.15 r, its upper edge.
            cairo_save(cr);
            cairo_scale(cr, 1.0, 0.35);
            CirclePath(cr, 0, r * 0.86, r * 0.5);
            SetColor(cr, Hex("#a01830"));
            cairo_fill(cr);
            CirclePath(cr, 0, -r * 0.43, r * 0.5);
            SetColor(cr, Hex("#f8f0e8"));
            cairo_fill(cr);
            cairo_restore(cr);
            cairo_move_to(cr, -r * 0.5, r * 0.3);
            cairo_line_to(cr, r * 0.5, -r * 0.15);
            cairo_set_line_width(cr, r * 0.04);
            SetColor(cr, Hex("#ffd070"));
            cairo_stroke(cr);
            // Both sticks go into one path as separate pieces and share a single stroke. They
            // mirror each other and cross above the skin.
            cairo_move_to(cr, -r * 0.2, -r * 0.35);
            cairo_line_to(cr, r * 0.45, -r * 0.75);
            cairo_move_to(cr, r * 0.2, -r * 0.35);
            cairo_line_to(cr, -r * 0.45, -r * 0.75);
            cairo_set_line_width(cr, r * 0.06);
            SetColor(cr, Hex("#f0d0a0"));
            cairo_stroke(cr);
            cairo_restore(cr);
            break;
        }
        case 3: {  // microphone on a stand
            // The corner radius of 0.2 r is half the width, so the ends of the box are full half
            // circles.
            RoundRect(cr, cx - r * 0.2, cy - r * 0.7, r * 0.4, r * 0.6, r * 0.2);
            FillWith(cr, Linear(cx - r * 0.2, 0, cx + r * 0.2, 0, {{0, Hex("#e8e8f8")}, {1, Hex("#8888a0")}}));
            for (int i = 1; i < 4; ++i) {
                cairo_rectangle(cr, cx - r * 0.2, cy - r * 0.7 + i * r * 0.12, r * 0.4, r * 0.02);
                SetColor(cr, Hex("#6a6a80"));
                cairo_fill(cr);
            }
            cairo_new_path(cr);
            // The lower half circle is the cradle. Its lowest point is cy - 0.25 r + 0.3 r = cy +
            // 0.05 r, exactly where the stem starts, so cradle, stem and foot join up in one
            // stroke.
            cairo_arc(cr, cx, cy - r * 0.25, r * 0.3, 0, kPi);
            cairo_move_to(cr, cx, cy + r * 0.05);
            cairo_line_to(cr, cx, cy + r * 0.6);
            cairo_move_to(cr, cx - r * 0.3, cy + r * 0.6);
            cairo_line_to(cr, cx + r * 0.3, cy + r * 0.6);
            cairo_set_line_width(cr, r * 0.08);
            SetColor(cr, kWhite);
            cairo_stroke(cr);
            break;
        }
        case 4: {  // trumpet
            cairo_move_to(cr, cx - r * 0.7, cy - r * 0.05);
            cairo_line_to(cr, cx + r * 0.2, cy - r * 0.05);
            cairo_line_to(cr, cx + r * 0.65, cy - r * 0.35);
            cairo_line_to(cr, cx + r * 0.65, cy + r * 0.35);
            cairo_line_to(cr, cx + r * 0.2, cy + r * 0.07);
            cairo_line_to(cr, cx - r * 0.7, cy + r * 0.07);
            cairo_close_path(cr);
            FillWith(cr, Linear(0, cy - r * 0.35, 0, cy + r * 0.35, {{0, Hex("#fff0a0")}, {1, Hex("#d08a10")}}));
            // Only the outline of this box is drawn, which reads as a bent tube. Its upper edge
            // lies on the lower edge of the main tube at cy + 0.07 r.
            RoundRect(cr, cx - r * 0.4, cy + r * 0.07, r * 0.5, r * 0.26, r * 0.1);
            cairo_set_line_width(cr, r * 0.06);
            SetColor(cr, Hex("#f0c040"));
            cairo_stroke(cr);
            // The valves end at cy - 0.05 r (-0.3 r + 0.25 r), the upper edge of the tube, so they
            // stand on it without a gap.
            for (int i = 0; i < 3; ++i) {
                cairo_rectangle(cr, cx - r * 0.32 + i * r * 0.15, cy - r * 0.3, r * 0.07, r * 0.25);
                SetColor(cr, Hex("#ffe080"));
                cairo_fill(cr);
            }
            break;
        }
        case 5: {  // violin
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, 0.6);
            // Two circles and a box between them are filled as one path, so the gradient covers
            // the body without seams. The neck is painted afterwards, over the body.
            CirclePath(cr, 0, -r * 0.12, r * 0.24);
            CirclePath(cr, 0, r * 0.28, r * 0.3);
            RoundRect(cr, -r * 0.16, -r * 0.12, r * 0.32, r * 0.4, r * 0.1);
            FillWith(cr, Linear(0, -r * 0.4, 0, r * 0.6, {{0, Hex("#e07a30")}, {1, Hex("#8a3010")}}));
            RoundRect(cr, -r * 0.04, -r * 0.85, r * 0.08, r * 0.7, r * 0.03);
            SetColor(cr, ink);
            cairo_fill(cr);
            cairo_restore(cr);
            // The bow comes after the cairo_restore, so its ends are given in the untilted
            // coordinates of the head and it lies across the violin.
            cairo_move_to(cr, cx - r * 0.7, cy + r * 0.35);
            cairo_line_to(cr, cx + r * 0.6, cy - r * 0.55);
            cairo_set_line_width(cr, r * 0.04);
            SetColor(cr, kWhite);
            cairo_stroke(cr);
            break;
        }
        case 6: {  // vinyl record
            CirclePath(cr, cx, cy, r * 0.66);
            SetColor(cr, Hex("#120a18"));
            cairo_fill(cr);
            // Grooves at 0.4, 0.5 and 0.6 r, between the label that ends at 0.22 r and the rim of
            // the record at 0.66 r.
            for (int i = 1; i < 4; ++i) {
                CirclePath(cr, cx, cy, r * (0.3 + i * 0.1));
                cairo_set_line_width(cr, r * 0.015);
                SetColor(cr, WithAlpha(kWhite, 0.25));
                cairo_stroke(cr);
            }
            CirclePath(cr, cx, cy, r * 0.22);
            SetColor(cr, kPink);
            cairo_fill(cr);
            CirclePath(cr, cx, cy, r * 0.05);
            SetColor(cr, kWhite);
            cairo_fill(cr);
            cairo_new_path(cr);
            // A short gleam on the middle groove. From -2.6 to -1.9 rad is about -149 to -109
            // degrees, the upper left.
            cairo_arc(cr, cx, cy, r * 0.5, -2.6, -1.9);
            cairo_set_line_width(cr, r * 0.04);
            SetColor(cr, WithAlpha(kWhite, 0.6));
            cairo_stroke(cr);
            break;
        }
        case 7: {  // headphones
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy + r * 0.05, r * 0.5, kPi, 2 * kPi);
            cairo_set_line_width(cr, r * 0.12);
            SetColor(cr, kWhite);
            cairo_stroke(cr);
            // The cups are centred on the ends of the band at cx - 0.5 r and cx + 0.5 r and are
            // painted over them.
            for (int side = -1; side <= 1; side += 2) {
                RoundRect(cr, cx + side * r * 0.5 - r * 0.16, cy - r * 0.05, r * 0.32, r * 0.48, r * 0.14);
                SetColor(cr, kCyan);
                cairo_fill(cr);
            }
            break;
        }
        case 8: {  // flute
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, -0.5);
            // The tube is drawn lying flat in the turned coordinates, so the gradient given from
            // -0.08 r to 0.08 r shades it across its width at whatever tilt is set.
            RoundRect(cr, -r * 0.8, -r * 0.08, r * 1.6, r * 0.16, r * 0.08);
            FillWith(cr, Linear(0, -r * 0.08, 0, r * 0.08, {{0, Hex("#ffffff")}, {1, Hex("#9aa0c0")}}));
            for (int i = 0; i < 5; ++i) {
                CirclePath(cr, -r * 0.3 + i * r * 0.18, 0, r * 0.035);
                SetColor(cr, ink);
                cairo_fill(cr);
            }
            cairo_restore(cr);
            break;
        }
        default: {  // a pair of notes
            IconNote(cr, cx - r * 0.22, cy + r * 0.05, r * 1.0, kWhite);
            IconNote(cr, cx + r * 0.3, cy - r * 0.15, r * 0.8, Hex("#ffe070"));
            break;
        }
    }
}

// Paints head i of the row pictures: coloured disc, spotlight, figure, white rim. i indexes
// kHeadHue without a check, so it must be from 0 to 19. The radius comes from the width, which
// suits the square 120 x 120 frames, where r = 56.
void Head(cairo_t* cr, int i, double w, double h) {
    const double cx = w / 2, cy = h / 2, r = w / 2 - 4;
    const Rgba hue = kHeadHue[i];
    CirclePath(cr, cx, cy, r);
    FillWith(cr, Radial(cx, cy - r * 0.4, 0, r * 1.3, {{0, Mix(hue, kWhite, 0.35)}, {1, Mix(hue, Rgba{0, 0, 0.1, 1}, 0.5)}}));
    // The figure is clipped to a circle 3 units smaller than the disc. The save also shields the
    // rim below from the clip and from the line settings that the figure painters change.
    cairo_save(cr);
    CirclePath(cr, cx, cy, r - 3);
    cairo_clip(cr);
    // A spotlight behind the figure.
    CirclePath(cr, cx, cy - r * 0.1, r * 0.7);
    FillWith(cr, Radial(cx, cy - r * 0.1, 0, r * 0.7, {{0, WithAlpha(kWhite, 0.3)}, {1, WithAlpha(kWhite, 0)}}));
    // Parity picks the painter and i / 2 the number within it: head 6 is Singer 3 and head 7 is
    // Instrument 3, the microphone on a stand, in step with kHeadNames.
    if (i % 2 == 0)
        Singer(cr, i / 2, cx, cy + r * 0.05, r, hue);
    else
        Instrument(cr, i / 2, cx, cy, r);
    // The clip has to go before the rim is drawn. The rim is 3 wide around radius r - 1.5, so it
    // fills exactly the band from r - 3 to r that the clip would cut away, and it hides the edge
    // of the clipped figure.
    cairo_restore(cr);
    CirclePath(cr, cx, cy, r - 1.5);
    cairo_set_line_width(cr, 3);
    SetColor(cr, WithAlpha(kWhite, 0.85));
    cairo_stroke(cr);
}

// ---------------------------------------------------------------------------------------------------------------

void RoundButton(cairo_t* cr, double w, double h, Rgba top, Rgba bottom) {
    // Margins leave room for the soft shadow inside the frame.
    const double d = std::min(w, h) * 0.86;
    // A radius of half the side makes the face a circle. It sits slightly above the middle, which
    // leaves more room below it: in a 140 frame d is 120.4, the side margin 9.8, and the face is
    // raised by about 2.4.
    ButtonFace(cr, (w - d) / 2, (h - d) / 2 - d * 0.02, d, d, d / 2, top, bottom);
}

// Wide counterpart of RoundButton, with fixed margins: 8 at each side, 6 above and 12 below. A 130
// high frame gets a face from y = 6 to 118 with a radius of 56. The middle of the face is 3 above
// the middle of the frame, so icons have to be raised to look centred.
void PillButton(cairo_t* cr, double w, double h, Rgba top, Rgba bottom) {
    ButtonFace(cr, 8, 6, w - 16, h - 18, (h - 18) / 2, top, bottom);
}

// Upper and lower colours of the button faces, also used for badges, toggles and tabs. They are
// namespace constants, so the draw callbacks can read them at a later time without capturing them.
const Rgba kBlueTop = Hex("#5fd0ff"), kBlueBottom = Hex("#2a6ae0");
const Rgba kGreenTop = Hex("#7af0a0"), kGreenBottom = Hex("#16a058");
const Rgba kPinkTop = Hex("#ff8ac8"), kPinkBottom = Hex("#d02a7a");
const Rgba kGoldTop = Hex("#ffe27a"), kGoldBottom = Hex("#e08a10");
const Rgba kVioletTop = Hex("#a88aff"), kVioletBottom = Hex("#5a34d0");
const Rgba kRedTop = Hex("#ff8a8a"), kRedBottom = Hex("#d0303a");

// The round close button shared by several popups. The frame name stays "close" in each sheet and
// only the note tells which control it serves.
FrameDef Close(const std::string& note) {
    return F("close", 90, 90, note, [](cairo_t* cr, double w, double h) {
        RoundButton(cr, w, h, kRedTop, kRedBottom);
        IconClose(cr, w / 2, h / 2 - 3, w * 0.5, kWhite);
    });
}

// A panel face inset by 16 on every side. The inset and the 40 handed to PanelFace add up to 56,
// which stays within the border of 64 declared for the frame. The rim colour is captured by value
// because the callback runs after this function has returned.
FrameDef Panel(const std::string& name, double w, double h, Rgba rim, const std::string& note) {
    return F(name, w, h, note, [rim](cairo_t* cr, double pw, double ph) { PanelFace(cr, 16, 16, pw - 32, ph - 32, 40, rim); },
             {64, 64, 64, 64});
}

// Builds a button frame from a face and an optional icon painter, which is called with centre x,
// centre y and size. nullptr is allowed and leaves the face blank, as for buttons whose label is
// not part of the picture.
FrameDef IconButton(const std::string& name, double w, double h, Rgba top, Rgba bottom, const std::string& note,
                    std::function<void(cairo_t*, double, double, double)> icon, bool pill) {
    // Captures by copy, since the colours, the flag and the icon painter are parameters that are
    // gone by the time the frame is painted.
    return F(name, w, h, note, [=](cairo_t* cr, double bw, double bh) {
        if (pill)
            PillButton(cr, bw, bh, top, bottom);
        else
            RoundButton(cr, bw, bh, top, bottom);
        // Round buttons get the icon in the middle, pills get it near the left end; both are
        // raised by 4 to follow the face. The size is half the shorter side: a 140 round button
        // passes 70, 66 and 70. The pill icons in MenuSheets ignore the x and the size and place
        // themselves with fixed numbers.
        if (icon) icon(cr, pill ? bh * 0.62 : bw / 2, bh / 2 - 4, std::min(bw, bh) * 0.5);
    });
}

// Paints one of two matching pictures of equal size. The fill is inset by 6 and the frame by 1, so
// laid over each other the fill stays inside the frame: at 480 x 40 the frame is 478 x 38 and the
// fill 468 x 28.
void Bar(cairo_t* cr, double w, double h, bool fill) {
    if (!fill) {
        RoundRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2);
        SetColor(cr, Hex("#0c0620", 0.85));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 2.5);
        SetColor(cr, WithAlpha(kWhite, 0.6));
        cairo_stroke(cr);
        return;
    }
    RoundRect(cr, 6, 6, w - 12, h - 12, (h - 12) / 2);
    // The true keeps the path alive, because the next call fills the same shape again with a gloss
    // that fades out at half height. The colours span the whole width.
    FillWith(cr, Linear(0, 0, w, 0, {{0, kPink}, {0.5, kViolet}, {1, kCyan}}), true);
    FillWith(cr, Linear(0, 6, 0, h - 6, {{0, WithAlpha(kWhite, 0.5)}, {0.5, WithAlpha(kWhite, 0.0)}, {1, WithAlpha(kWhite, 0.0)}}));
}

// Paints a cogwheel of size s with a see-through hub. The hub is cut out of the image, so anything
// already painted under it is erased as well; draw the gear first, or on an empty frame.
void Gear(cairo_t* cr, double cx, double cy, double s, Rgba c) {
    cairo_new_path(cr);
    // Eight teeth, one every 45 degrees. Each turn is undone by cairo_restore but its tooth stays
    // in the path. A tooth reaches from 0.42 s in to 0.22 s, well into the disc of radius 0.3 s,
    // so teeth and disc fill as one shape.
    for (int i = 0; i < 8; ++i) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, i * kPi / 4);
        RoundRect(cr, -s * 0.08, -s * 0.42, s * 0.16, s * 0.2, s * 0.03);
        cairo_restore(cr);
    }
    CirclePath(cr, cx, cy, s * 0.3);
    SetColor(cr, c);
    cairo_fill(cr);
    CirclePath(cr, cx, cy, s * 0.12);
    // With DEST_OUT the fill removes what is there in proportion to the alpha of the source, so
    // the colour c has to be opaque for a clean hole. The operator belongs to the context and must
    // be set back to OVER, or later drawing would erase too.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Paints a glowing pill with a word on it. The same outline is given twice, once to Glow and once
// for the face, and both must stay equal for the glow to sit evenly around it. The text size
// follows the height: 46 gives about 21.
void BadgePill(cairo_t* cr, double w, double h, const std::string& word, Rgba top, Rgba bottom) {
    Glow(cr, [&](cairo_t* c) { RoundRect(c, 4, 4, w - 8, h - 8, (h - 8) / 2); }, WithAlpha(top, 0.7), 5);
    RoundRect(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
    FillWith(cr, Linear(0, 4, 0, h - 4, {{0, top}, {1, bottom}}), true);
    cairo_set_line_width(cr, 2);
    SetColor(cr, WithAlpha(kWhite, 0.8));
    cairo_stroke(cr);
    Text(cr, word, w / 2, h / 2, h * 0.46, kWhite, Mix(bottom, Rgba{0, 0, 0, 1}, 0.4), 1.5);
}

// Paints a switch with the state in both colour and knob position. In the 160 x 76 frame the
// knob's centre is at x = 122 for on and 38 for off, and its radius of 28 leaves 6 units to the
// edge of the track.
void Toggle(cairo_t* cr, double w, double h, bool on) {
    RoundRect(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
    if (on)
        FillWith(cr, Linear(0, 4, 0, h, {{0, kGreenTop}, {1, kGreenBottom}}));
    else
        FillWith(cr, Linear(0, 4, 0, h, {{0, Hex("#6a6080")}, {1, Hex("#3a3050")}}));
    const double kx = on ? w - h / 2 : h / 2;
    // The shadow goes down first, from the same circle as the knob, so that the knob covers its
    // middle.
    Shadow(cr, [&](cairo_t* c) { CirclePath(c, kx, h / 2, h / 2 - 10); }, 2, 4, 0.5);
    CirclePath(cr, kx, h / 2, h / 2 - 10);
    FillWith(cr, Linear(0, 0, 0, h, {{0, kWhite}, {1, Hex("#d8d0f0")}}));
}

void Logo(cairo_t* cr, double w, double h) {
    // Piano keys under the name, the keys glowing in the concert colours.
    const double kw = 40, kh = 80, x0 = w / 2 - kw * 6, y0 = h * 0.55;
    Glow(cr, [&](cairo_t* c) { RoundRect(c, x0, y0, kw * 12, kh, 12); }, Hex("#8a5cff", 0.8), 18);
    // Twelve keys of 40 make 480, centred: in the 640 frame they start at x = 80. Each key is
    // drawn 4 narrower than its step, which leaves the gaps.
    for (int i = 0; i < 12; ++i) {
        RoundRect(cr, x0 + i * kw + 2, y0, kw - 4, kh, 8);
        FillWith(cr, Linear(0, y0, 0, y0 + kh, {{0, kWhite}, {1, Hex("#d8d0ff")}}));
    }
    // Boundaries that carry a black key. Leaving out 3, 7 and 10 gives groups of two and three as
    // on a real keyboard. The keys are 24 wide, hence the shift by 12.
    for (int i : {1, 2, 4, 5, 6, 8, 9, 11}) {
        RoundRect(cr, x0 + i * kw - 12, y0, 24, kh * 0.58, 5);
        // The hue moves from pink to cyan with the position: i = 1 is about 9 % of the way and i =
        // 11 is full cyan.
        const Rgba hue = Mix(kPink, kCyan, i / 11.0);
        FillWith(cr, Linear(0, y0, 0, y0 + kh * 0.6, {{0, Mix(hue, Rgba{0, 0, 0, 1}, 0.2)}, {1, Mix(hue, Rgba{0, 0, 0, 1}, 0.7)}}));
    }
    DrawGlowText(cr, "KEYFALL", w / 2, h * 0.3, 110, kWhite, Hex("#ff4fa3", 0.9));
    DrawSparkle(cr, w / 2 + 290, h * 0.08, 16, kWhite);
    DrawSparkle(cr, w / 2 - 295, h * 0.5, 11, WithAlpha(kWhite, 0.8));
}

void Figure(cairo_t* cr, double w, double h) {
    // The menu's singer: a silhouette under a spotlight, one arm raised to the crowd, the other holding the microphone.
    cairo_move_to(cr, w * 0.5 - 30, 0);
    // The light cone is 60 wide at the top and as wide as the frame at the bottom. It is painted
    // first so that the figure stands in front of it.
    cairo_line_to(cr, w * 0.5 + 30, 0);
    cairo_line_to(cr, w, h);
    cairo_line_to(cr, 0, h);
    cairo_close_path(cr);
    FillWith(cr, Linear(0, 0, 0, h, {{0, WithAlpha(kWhite, 0.05)}, {1, WithAlpha(Hex("#c8b0ff"), 0.35)}}));
    const Rgba ink = Hex("#150a30");
    // Builds the arms and legs as open lines meant to be stroked. It also sets line width, cap and
    // join on the context it gets: at a width of 260 the limbs are 19.5 thick with rounded ends
    // and elbows.
    auto limbs = [&](cairo_t* c) {
        cairo_new_path(c);
        cairo_move_to(c, w * 0.38, h * 0.33);  // raised arm
        cairo_line_to(c, w * 0.24, h * 0.2);
        cairo_line_to(c, w * 0.2, h * 0.07);
        cairo_move_to(c, w * 0.62, h * 0.34);  // microphone arm
        cairo_line_to(c, w * 0.72, h * 0.3);
        cairo_line_to(c, w * 0.6, h * 0.2);
        cairo_move_to(c, w * 0.44, h * 0.7);   // legs
        cairo_line_to(c, w * 0.41, h * 0.97);
        cairo_move_to(c, w * 0.56, h * 0.7);
        cairo_line_to(c, w * 0.6, h * 0.97);
        cairo_set_line_width(c, w * 0.075);
        cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    };
    // Builds the head and the dress as closed outlines meant to be filled. The dress mirrors
    // around w * 0.5, so a point moved on one side needs its partner moved too, for example 0.64
    // with 0.36.
    auto body = [&](cairo_t* c) {
        CirclePath(c, w * 0.5, h * 0.2, w * 0.085);
        cairo_new_sub_path(c);
        cairo_move_to(c, w * 0.46, h * 0.27);
        cairo_line_to(c, w * 0.54, h * 0.27);
        cairo_curve_to(c, w * 0.62, h * 0.29, w * 0.66, h * 0.31, w * 0.64, h * 0.37);
        cairo_line_to(c, w * 0.58, h * 0.52);
        cairo_line_to(c, w * 0.7, h * 0.74);  // flared skirt
        cairo_line_to(c, w * 0.3, h * 0.74);
        cairo_line_to(c, w * 0.42, h * 0.52);
        cairo_line_to(c, w * 0.36, h * 0.37);
        cairo_curve_to(c, w * 0.34, h * 0.31, w * 0.38, h * 0.29, w * 0.46, h * 0.27);
        cairo_close_path(c);
    };
    // The glow takes only the filled outline and is painted before limbs and body, which then
    // cover it.
    Glow(cr, body, Hex("#ff4fa3", 0.8), 12);
    // The limbs come before the body: the legs start at 0.7 h, above the skirt's hem at 0.74 h, so
    // the skirt hides their upper ends. The body's fill reuses the ink set for this stroke.
    limbs(cr);
    SetColor(cr, ink);
    cairo_stroke(cr);
    body(cr);
    cairo_fill(cr);
    // Microphone at the mouth, a hand-held with a round head.
    CirclePath(cr, w * 0.59, h * 0.18, w * 0.04);
    SetColor(cr, Hex("#c8c8d8"));
    cairo_fill(cr);
    // The raised hand, a disc at the end of the arm stroke.
    CirclePath(cr, w * 0.2, h * 0.06, w * 0.04);
    SetColor(cr, ink);
    cairo_fill(cr);
    IconNote(cr, w * 0.78, h * 0.12, 46, WithAlpha(Hex("#ffe070"), 0.9));
    IconNote(cr, w * 0.86, h * 0.46, 34, WithAlpha(kWhite, 0.85));
}
}  // namespace

// Lists the menu sheets and their frames. Nothing is painted here: each frame carries a callback
// that paints it later. The order of frames matters where the purpose text gives sprite numbers,
// as these count positions in the list. Frame names such as "panel", "close" and "ad" return in
// several sheets, so a name identifies a frame only together with its sheet.
std::vector<SheetDef> MenuSheets() {
    std::vector<SheetDef> sheets;

    {
        SheetDef s;
        s.name = "heads";
        s.purpose = "Head pictures of the level rows: <sprite=N> with N = min(level index, 19).";
        // The callback must take i by value, as it runs after the loop variable is gone. The bound
        // of 20 has to match kHeadNames and kHeadHue.
        for (int i = 0; i < 20; ++i)
            s.frames.push_back(F("head" + std::to_string(i), 120, 120, kHeadNames[i],
                                 [i](cairo_t* cr, double w, double h) { Head(cr, i, w, h); }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "beststars";
        s.purpose = "Best stars of a level: <sprite=code>, code 0 none, 1-3 stars, 4-6 crowns.";
        const char* notes[] = {"no stars", "one star", "two stars", "three stars", "one crown", "two crowns", "three crowns"};
        for (int code = 0; code <= 6; ++code)
            s.frames.push_back(F("best" + std::to_string(code), 168, 56, notes[code], [code](cairo_t* cr, double w, double h) {
                // Splits the code into a picture kind and a count: code 5 is crowns with on = 2,
                // so the first two are lit and the third is not. Code 0 gives three unlit stars.
                const bool crowns = code >= 4;
                const int on = crowns ? code - 3 : code;
                for (int i = 0; i < 3; ++i) {
                    // Three places, 54 apart around the middle: x = 30, 84 and 138 in the 168 wide
                    // frame.
                    const double cx = w / 2 + (i - 1) * 54;
                    if (crowns)
                        DrawCrown(cr, cx, h / 2, 21, i < on);
                    else
                        DrawStar(cr, cx, h / 2 + 2, 23, i < on);
                }
            }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "hearts";
        s.purpose = "Favourite heart of the level rows: <sprite=0> off, <sprite=1> on.";
        // Off comes first, because the sprite number is the on/off state itself. Both hearts use
        // the same HeartPath arguments, so the outline does not move when the state changes.
        s.frames.push_back(F("heartoff", 64, 64, "not a favourite", [](cairo_t* cr, double w, double h) {
            HeartPath(cr, w / 2, h / 2 + 2, w * 0.8);
            SetColor(cr, Hex("#10082a", 0.4));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 3.5);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            SetColor(cr, WithAlpha(kWhite, 0.7));
            cairo_stroke(cr);
        }));
        s.frames.push_back(F("hearton", 64, 64, "favourite", [](cairo_t* cr, double w, double h) {
            Glow(cr, [&](cairo_t* c) { HeartPath(c, w / 2, h / 2 + 2, w * 0.8); }, WithAlpha(kPink, 0.8), 6);
            HeartPath(cr, w / 2, h / 2 + 2, w * 0.8);
            FillWith(cr, Linear(0, 0, 0, h, {{0, Hex("#ff9ac8")}, {1, Hex("#e0205a")}}));
            CirclePath(cr, w * 0.36, h * 0.36, w * 0.07);
            SetColor(cr, WithAlpha(kWhite, 0.7));
            cairo_fill(cr);
        }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "badges";
        s.purpose = "Badges of the level rows: <sprite=status-1>; frame 0 = code 1, 1 = code 2, 2 = code 3.";
        // Badges are looked up by code minus one, so code 1 is this first frame. A new badge
        // belongs at the end, or the existing codes would show the wrong word.
        s.frames.push_back(F("new", 100, 46, "code 1", [](cairo_t* cr, double w, double h) { BadgePill(cr, w, h, "NEW", kGreenTop, kGreenBottom); }));
        s.frames.push_back(F("hot", 100, 46, "code 2", [](cairo_t* cr, double w, double h) { BadgePill(cr, w, h, "HOT", Hex("#ffa040"), Hex("#e0302a")); }));
        s.frames.push_back(F("top", 100, 46, "code 3", [](cairo_t* cr, double w, double h) { BadgePill(cr, w, h, "TOP", kGoldTop, kGoldBottom); }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "row";
        s.purpose = "Level row of the level list: background, play and ad buttons, the level number disc.";
        // The border of 40 takes in the whole rounded corner, which ends at 6 + 30 = 36.
        s.frames.push_back(F("rowbg", 700, 150, "row background", [](cairo_t* cr, double w, double h) {
            RoundRect(cr, 6, 6, w - 12, h - 12, 30);
            FillWith(cr, Linear(0, 0, w, 0, {{0, Hex("#2e1c66", 0.92)}, {1, Hex("#1a1040", 0.92)}}), true);
            cairo_set_line_width(cr, 2);
            SetColor(cr, Hex("#8a70ff", 0.6));
            cairo_stroke(cr);
        }, {40, 40, 40, 40}));
        // This button carries no label, so the icon is put at x = 75, the middle of the 150 wide
        // frame, instead of the left place that IconButton offers.
        s.frames.push_back(IconButton("play", 150, 86, kGreenTop, kGreenBottom, "play button (unlocked level)",
                                      [](cairo_t* cr, double, double cy, double) { IconPlay(cr, 75, cy, 40, kWhite); }, true));
        s.frames.push_back(IconButton("ad", 150, 86, kGoldTop, kGoldBottom, "ad button (locked level)",
                                      [](cairo_t* cr, double, double cy, double) { IconVideo(cr, 75, cy, 48, kWhite); }, true));
        s.frames.push_back(F("iddisc", 64, 64, "disc behind the level number", [](cairo_t* cr, double w, double h) {
            CirclePath(cr, w / 2, h / 2, w / 2 - 3);
            FillWith(cr, Linear(0, 0, 0, h, {{0, kVioletTop}, {1, kVioletBottom}}), true);
            cairo_set_line_width(cr, 2);
            SetColor(cr, WithAlpha(kWhite, 0.6));
            cairo_stroke(cr);
        }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "mode";
        s.purpose = "Mode choice panel: Original and Challenge buttons (labels drawn by the game), the lock, close.";
        s.frames.push_back(Panel("panel", 640, 820, kViolet, "panel"));
        // The icon sits at x = 70, at the left of the 480 wide pill, and leaves the rest of the
        // face free for the label. The challenge button uses the same place, so the two line up.
        s.frames.push_back(IconButton("original", 480, 130, kBlueTop, kBlueBottom, "ButtonOriginal",
                                      [](cairo_t* cr, double, double cy, double) { IconNote(cr, 70, cy, 70, kWhite); }, true));
        s.frames.push_back(IconButton("challenge", 480, 130, kPinkTop, kPinkBottom, "ButtonChallenge",
                                      [](cairo_t* cr, double, double cy, double) { IconFlame(cr, 70, cy, 70, Hex("#ff9a20")); }, true));
        s.frames.push_back(F("lock", 110, 130, "LockChallenge, lies over the Challenge button", [](cairo_t* cr, double w, double h) {
            // A dark halo behind the lock sets it off from the bright button it lies on.
            Glow(cr, [&](cairo_t* c) { CirclePath(c, w / 2, h / 2 + 8, 40); }, Hex("#000010", 0.6), 10);
            IconLock(cr, w / 2, h / 2, 110, kGold, Hex("#e8e8f8"));
        }));
        s.frames.push_back(Close("ButtonBack"));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "continue";
        s.purpose = "Continue offer: panel, gem and ad buttons, close, the count-down bar frame and fill.";
        s.frames.push_back(Panel("panel", 620, 760, kCyan, "panel"));
        s.frames.push_back(IconButton("gem", 420, 120, kBlueTop, kBlueBottom, "continue for one gem",
                                      [](cairo_t* cr, double, double cy, double) {
                                          // A dark disc of radius 38 under the gem of size 28, so
                                          // that the gem stands out from the blue face.
                                          CirclePath(cr, 66, cy, 38);
                                          SetColor(cr, Hex("#0c1a50", 0.45));
                                          cairo_fill(cr);
                                          Gem(cr, 66, cy, 28);
                                      }, true));
        s.frames.push_back(IconButton("ad", 420, 120, kGreenTop, kGreenBottom, "continue for a rewarded ad",
                                      [](cairo_t* cr, double, double cy, double) { IconVideo(cr, 66, cy, 64, kWhite); }, true));
        s.frames.push_back(Close("give up"));
        // The border of 20 is half the height of 40, about the length of a round end. The fill
        // that follows has the same frame size, which Bar relies on for the two to nest.
        s.frames.push_back(F("barframe", 480, 40, "count-down bar frame", [](cairo_t* cr, double w, double h) { Bar(cr, w, h, false); }, {20, 0, 20, 0}));
        s.frames.push_back(F("barfill", 480, 40, "count-down bar fill (fill amount)", [](cairo_t* cr, double w, double h) { Bar(cr, w, h, true); }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "results";
        s.purpose = "Results screen: panel, home, replay, favourite off/on, the double-gold ad button, title ribbon.";
        s.frames.push_back(Panel("panel", 660, 1040, kPink, "panel"));
        s.frames.push_back(IconButton("home", 140, 140, kVioletTop, kVioletBottom, "Home",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconHome(cr, cx, cy, sz * 1.1, kWhite); }, false));
        s.frames.push_back(IconButton("replay", 140, 140, kGreenTop, kGreenBottom, "Replay",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconReplay(cr, cx, cy, sz * 1.1, kWhite); }, false));
        s.frames.push_back(F("favoff", 110, 110, "favourite button, off", [](cairo_t* cr, double w, double h) {
            RoundButton(cr, w, h, kVioletTop, kVioletBottom);
            HeartPath(cr, w / 2, h / 2 - 2, w * 0.5);
            cairo_set_line_width(cr, 4);
            SetColor(cr, kWhite);
            cairo_stroke(cr);
        }));
        // Shown on top of the off button, so it paints a full face of its own with the same size
        // and heart position, and covers the other one completely.
        s.frames.push_back(F("favon", 110, 110, "FavOn, shown over the button", [](cairo_t* cr, double w, double h) {
            RoundButton(cr, w, h, kPinkTop, kPinkBottom);
            HeartPath(cr, w / 2, h / 2 - 2, w * 0.5);
            SetColor(cr, kWhite);
            cairo_fill(cr);
        }));
        s.frames.push_back(IconButton("x2gold", 460, 130, kGoldTop, kGoldBottom, "X2Gold, double gold for a rewarded ad",
                                      [](cairo_t* cr, double, double cy, double) { IconVideo(cr, 72, cy, 70, kWhite); }, true));
        s.frames.push_back(F("ribbon", 600, 110, "title ribbon behind the song name", [](cairo_t* cr, double w, double h) {
            // The ribbon's ends are notched 30 deep, from x = 10 in to x = 40. The notch lies at h
            // / 2 + 5 = 60, midway between the upper edge at 20 and the lower at 100. The border
            // of 60 takes in the notches.
            cairo_move_to(cr, 10, 20);
            cairo_line_to(cr, w - 10, 20);
            cairo_line_to(cr, w - 40, h / 2 + 5);
            cairo_line_to(cr, w - 10, h - 10);
            cairo_line_to(cr, 10, h - 10);
            cairo_line_to(cr, 40, h / 2 + 5);
            cairo_close_path(cr);
            FillWith(cr, Linear(0, 20, 0, h, {{0, kPinkTop}, {1, kPinkBottom}}));
        }, {60, 0, 60, 0}));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "shop";
        s.purpose = "Theme shop: page panel, selection frame, coming-soon item, in-use mark, use/ad/gold buttons.";
        s.frames.push_back(Panel("panel", 700, 1080, kGold, "shop page panel"));
        s.frames.push_back(F("itemframe", 150, 150, "FrameChoose, the selection frame", [](cairo_t* cr, double w, double h) {
            // The glow has to be a ring, or it would tint the item inside the frame. Two nested
            // boxes with the even-odd rule count the inner one as outside, which leaves a band
            // from inset 6 to inset 14.
            Glow(cr, [&](cairo_t* c) {
                RoundRect(c, 6, 6, w - 12, h - 12, 26);
                RoundRect(c, 14, 14, w - 28, h - 28, 20);
                cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
            }, WithAlpha(kGold, 0.9), 6);
            RoundRect(cr, 8, 8, w - 16, h - 16, 24);
            cairo_set_line_width(cr, 5);
            SetColor(cr, Hex("#fff0a0"));
            cairo_stroke(cr);
        }));
        s.frames.push_back(F("comingsoon", 130, 130, "item id 99, coming soon", [](cairo_t* cr, double w, double h) {
            RoundRect(cr, 6, 6, w - 12, h - 12, 22);
            FillWith(cr, Linear(0, 0, 0, h, {{0, Hex("#3a2a70")}, {1, Hex("#140a30")}}), true);
            cairo_set_line_width(cr, 4);
            // Dashes of 10 with gaps of 7. The temporary array lives until the end of this call,
            // which is enough because cairo copies the dash list.
            cairo_set_dash(cr, std::array<double, 2>{10, 7}.data(), 2, 0);
            SetColor(cr, WithAlpha(kWhite, 0.6));
            cairo_stroke(cr);
            // A count of zero makes lines solid again. The dash pattern stays on the context
            // otherwise and would break up later strokes.
            cairo_set_dash(cr, nullptr, 0, 0);
            DrawGlowText(cr, "?", w / 2, h / 2, 64, kWhite, Hex("#8a5cff", 0.9));
            DrawSparkle(cr, w * 0.75, h * 0.26, 9, kWhite);
        }));
        s.frames.push_back(F("inuse", 300, 100, "Inuse, the in-use mark", [](cairo_t* cr, double w, double h) {
            RoundRect(cr, 6, 10, w - 12, h - 20, (h - 20) / 2);
            SetColor(cr, Hex("#0c0620", 0.7));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 3);
            SetColor(cr, kGreenTop);
            cairo_stroke(cr);
            IconCheck(cr, 58, h / 2, 52, kGreenTop);
        }, {50, 0, 50, 0}));
        s.frames.push_back(IconButton("use", 300, 100, kBlueTop, kBlueBottom, "ButtonUse",
                                      [](cairo_t* cr, double, double cy, double) { IconCheck(cr, 56, cy, 44, kWhite); }, true));
        s.frames.push_back(IconButton("ad", 300, 100, kGreenTop, kGreenBottom, "ButtonAds",
                                      [](cairo_t* cr, double, double cy, double) { IconVideo(cr, 56, cy, 52, kWhite); }, true));
        // No icon here: nullptr leaves a plain gold face for the price.
        s.frames.push_back(IconButton("gold", 300, 100, kGoldTop, kGoldBottom, "ButtonGold (price label drawn by the game)",
                                      nullptr, true));
        s.frames.push_back(F("soonbubble", 340, 90, "ComingSoon label background", [](cairo_t* cr, double w, double h) {
            RoundRect(cr, 4, 4, w - 8, h - 22, (h - 22) / 2);
            // The tail joins the same path as the bubble, so one gradient runs through both. It
            // starts at h - 19, one unit inside the bubble that ends at h - 18, which avoids a gap
            // between them.
            cairo_move_to(cr, w / 2 - 14, h - 19);
            cairo_line_to(cr, w / 2, h - 4);
            cairo_line_to(cr, w / 2 + 14, h - 19);
            cairo_close_path(cr);
            FillWith(cr, Linear(0, 0, 0, h, {{0, kVioletTop}, {1, kVioletBottom}}));
        }, {40, 0, 40, 0}));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "settings";
        s.purpose = "Settings page: panel, on/off switch faces (ButtonOn / ButtonOff), the icon buttons, close.";
        s.frames.push_back(Panel("panel", 620, 860, kViolet, "panel"));
        // Both faces come from one function with the same frame size, so only the colour and the
        // knob differ between the two states.
        s.frames.push_back(F("toggleon", 160, 76, "ButtonOn", [](cairo_t* cr, double w, double h) { Toggle(cr, w, h, true); }));
        s.frames.push_back(F("toggleoff", 160, 76, "ButtonOff", [](cairo_t* cr, double w, double h) { Toggle(cr, w, h, false); }));
        s.frames.push_back(IconButton("music", 100, 100, kVioletTop, kVioletBottom, "music",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconNote(cr, cx, cy, sz * 1.2, kWhite); }, false));
        s.frames.push_back(IconButton("sfx", 100, 100, kVioletTop, kVioletBottom, "sound effects",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconSpeaker(cr, cx + 4, cy, sz * 1.1, kWhite); }, false));
        s.frames.push_back(IconButton("vibra", 100, 100, kVioletTop, kVioletBottom, "vibration",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconVibrate(cr, cx, cy, sz * 1.1, kWhite); }, false));
        s.frames.push_back(F("rate", 100, 100, "rate the game", [](cairo_t* cr, double w, double h) {
            RoundButton(cr, w, h, kGoldTop, kGoldBottom);
            StarPath(cr, w / 2, h / 2 - 2, 26, 12);
            SetColor(cr, kWhite);
            cairo_fill(cr);
        }));
        s.frames.push_back(IconButton("privacy", 100, 100, kBlueTop, kBlueBottom, "privacy policy",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconShield(cr, cx, cy, sz * 1.1, kWhite); }, false));
        s.frames.push_back(Close("close"));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "rate";
        s.purpose = "Rate prompt: panel, five-star row pictures, rate and later buttons, close.";
        s.frames.push_back(Panel("panel", 600, 640, kGold, "panel"));
        // The empty and the full star share centre and radius, so either can take the place of the
        // other without a jump.
        s.frames.push_back(F("staroff", 96, 96, "empty rating star", [](cairo_t* cr, double w, double h) { DrawStar(cr, w / 2, h / 2 + 3, w * 0.42, false); }));
        s.frames.push_back(F("staron", 96, 96, "full rating star", [](cairo_t* cr, double w, double h) { DrawStar(cr, w / 2, h / 2 + 3, w * 0.42, true); }));
        s.frames.push_back(IconButton("ratebutton", 380, 110, kGoldTop, kGoldBottom, "rate now", nullptr, true));
        s.frames.push_back(IconButton("later", 380, 110, kVioletTop, kVioletBottom, "later", nullptr, true));
        s.frames.push_back(F("picture", 220, 160, "picture above the question", [](cairo_t* cr, double w, double h) {
            Glow(cr, [&](cairo_t* c) { HeartPath(c, w / 2, h / 2, 120); }, WithAlpha(kPink, 0.8), 14);
            HeartPath(cr, w / 2, h / 2, 120);
            FillWith(cr, Linear(0, 0, 0, h, {{0, Hex("#ff9ac8")}, {1, Hex("#e0205a")}}));
            IconNote(cr, w / 2, h / 2 - 4, 64, kWhite);
            DrawSparkle(cr, w * 0.15, h * 0.2, 12, kWhite);
            DrawSparkle(cr, w * 0.86, h * 0.72, 9, kWhite);
        }));
        s.frames.push_back(Close("close"));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "loading";
        s.purpose = "Loading screen: logo and progress bar.";
        s.frames.push_back(F("logo", 640, 300, "logo (the name is part of the picture)", [](cairo_t* cr, double w, double h) { Logo(cr, w, h); }));
        // As with the bar of the continue sheet, the border is half the height, here 22 of 44, and
        // frame and fill have equal size.
        s.frames.push_back(F("barframe", 520, 44, "progress bar frame", [](cairo_t* cr, double w, double h) { Bar(cr, w, h, false); }, {22, 0, 22, 0}));
        s.frames.push_back(F("barfill", 520, 44, "progress bar fill (fill amount)", [](cairo_t* cr, double w, double h) { Bar(cr, w, h, true); }));
        sheets.push_back(std::move(s));
    }
    {
        SheetDef s;
        s.name = "menu";
        s.purpose = "Main menu: top tab faces (lstFrameTop), bottom tab highlight and icons, last-played panel, play button, the figure.";
        s.frames.push_back(F("taboff", 170, 76, "lstFrameTop[0], a tab that is off", [](cairo_t* cr, double w, double h) {
            RoundRect(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
            SetColor(cr, Hex("#1b1040", 0.8));
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 2);
            SetColor(cr, WithAlpha(kWhite, 0.35));
            cairo_stroke(cr);
        }, {36, 0, 36, 0}));
        s.frames.push_back(F("tabon", 170, 76, "lstFrameTop[1], the tab that is on", [](cairo_t* cr, double w, double h) {
            Glow(cr, [&](cairo_t* c) { RoundRect(c, 4, 4, w - 8, h - 8, (h - 8) / 2); }, WithAlpha(kPink, 0.7), 5);
            RoundRect(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
            FillWith(cr, Linear(0, 0, 0, h, {{0, kPinkTop}, {1, kPinkBottom}}));
        }, {36, 0, 36, 0}));
        s.frames.push_back(F("bottomon", 180, 120, "lstFrameOn_Bot, highlight of the shown page's tab", [](cairo_t* cr, double w, double h) {
            RoundRect(cr, 6, 6, w - 12, h - 12, 28);
            // The light is centred on the lower edge of the frame and fades towards the top, and
            // the small white bar near that edge marks its source.
            FillWith(cr, Radial(w / 2, h, 0, w * 0.7, {{0, WithAlpha(kViolet, 0.8)}, {1, WithAlpha(kViolet, 0.1)}}));
            RoundRect(cr, w * 0.3, h - 14, w * 0.4, 6, 3);
            SetColor(cr, kWhite);
            cairo_fill(cr);
        }));
        s.frames.push_back(F("iconsongs", 80, 80, "bottom tab: songs", [](cairo_t* cr, double w, double h) { IconNote(cr, w / 2, h / 2, w * 0.9, kWhite); }));
        s.frames.push_back(F("iconshop", 80, 80, "bottom tab: shop", [](cairo_t* cr, double w, double h) { IconBag(cr, w / 2, h / 2, w * 0.9, kWhite); }));
        // The gear is alone in its frame, so the hole that it cuts leaves nothing but
        // transparency.
        s.frames.push_back(F("iconsettings", 80, 80, "bottom tab: settings", [](cairo_t* cr, double w, double h) { Gear(cr, w / 2, h / 2, w * 0.9, kWhite); }));
        s.frames.push_back(Panel("panel", 680, 240, kCyan, "last-played panel"));
        s.frames.push_back(IconButton("play", 170, 170, kGreenTop, kGreenBottom, "ButtonPlaying, play the last level",
                                      [](cairo_t* cr, double cx, double cy, double sz) { IconPlay(cr, cx + 4, cy, sz * 1.0, kWhite); }, false));
        s.frames.push_back(F("figure", 260, 380, "HumanScale, the pulsing figure", [](cairo_t* cr, double w, double h) { Figure(cr, w, h); }));
        sheets.push_back(std::move(s));
    }
    return sheets;
}

// Joins the two lists with the play sheets in front. The vector returned by MenuSheets lives until
// the loop ends, so its elements can be moved out instead of copied with all their callbacks.
std::vector<SheetDef> AllSheets() {
    std::vector<SheetDef> sheets = PlaySheets();
    for (SheetDef& s : MenuSheets()) sheets.push_back(std::move(s));
    return sheets;
}

// The default icon: 512 pixels with rounded corners.
cairo_surface_t* RenderIcon() { return RenderIcon(512, IconShape::Rounded); }

// Paints the app icon at the given pixel size. The caller owns the returned surface and must
// release it with cairo_surface_destroy.
cairo_surface_t* RenderIcon(int size, IconShape shape) {
    // Drawn in the 512 px design's own units, scaled to `size`: the app icon is not a sheet. A full-bleed icon fills
    // its square with the sky (the system cuts its own shape); a maskable one keeps the drawing inside the middle
    // 80 %, the part every mask leaves.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // From here on coordinates are in units of the 512 design. At size 192, for example, one unit
    // is 0.375 pixels.
    cairo_scale(cr, size / 512.0, size / 512.0);
    if (shape == IconShape::Rounded) {
        // The clip stays in force until the context is destroyed, so everything painted later is
        // cut to the rounded square and the corners stay transparent.
        RoundRect(cr, 0, 0, 512, 512, 110);
        cairo_clip(cr);
    } else {
        // The rounded icon's part of the sky, over the whole square.
        cairo_save(cr);
        // The sky is 720 x 1280. This scale fits its width to the icon, and the shift, being
        // inside the scale, counts in sky units: the square shows the sky's rows 300 to 1020.
        cairo_scale(cr, 512.0 / 720, 512.0 / 720);
        cairo_translate(cr, 0, -300);
        DrawSkyStep(cr, 0, 720, 1280);
        cairo_restore(cr);
    }
    // Shrinks the drawing to 80 % around the centre (256, 256), so 0 lands at 51.2 and 512 at
    // 460.8. It has to follow the sky above, which must still reach the edges, and come before the
    // tiles and letters.
    if (shape == IconShape::Maskable) {
        cairo_translate(cr, 256, 256);
        cairo_scale(cr, 0.8, 0.8);
        cairo_translate(cr, -256, -256);
    }
    // The rounded icon gets its sky here, inside its clip. The other shapes have theirs already,
    // so each icon is painted with the sky once.
    if (shape == IconShape::Rounded) {
        cairo_save(cr);
        cairo_scale(cr, 512.0 / 720, 512.0 / 720);
        cairo_translate(cr, 0, -300);
        DrawSkyStep(cr, 0, 720, 1280);
        cairo_restore(cr);
    }
    CirclePath(cr, 390, 120, 56);
    FillWith(cr, Radial(370, 100, 0, 70, {{0, kWhite}, {1, Hex("#e8e0ff")}}));
    // Three tiles, 112 wide and 124 apart: x = 76, 200 and 324. The last one ends at 436, which
    // leaves 76 on the right as on the left. Their tops are at 150, 70 and 190.
    for (int lane = 0; lane < 3; ++lane) {
        const double x = 76 + lane * 124;
        const double y = lane == 1 ? 70 : (lane == 0 ? 150 : 190);
        DrawThemeTile(cr, 0, x, y, 112, 170);
    }
    DrawGlowText(cr, "KF", 256, 440, 110, kWhite, Hex("#ff4fa3", 0.9));
    // The surface outlives its context, so the context can go first. The flush completes pending
    // drawing before the caller reads the pixels.
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

}  // namespace kf::art
