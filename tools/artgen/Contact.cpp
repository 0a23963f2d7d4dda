// The contact sheet (every sheet on one page, each frame with its number and name) and the sprite README.
#include "tools/artgen/Draw.h"
#include "tools/artgen/Sheet.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kf::art {

namespace {
// Lays out and draws one page of labelled thumbnails, and writes the Markdown text that describes
// the same sheets. For the page, Layout first arranges each sheet's frames into a block with its
// own coordinates, then RenderContactSheet places the blocks in rows, and only then creates the
// page, whose height depends on that result. Drawing adds the block and cell offsets together.
// Both outputs pair placed[i] with def->frames[i], so the two lists must have the same order and
// the definitions must outlive the built sheets. Surfaces passed in are borrowed and never
// destroyed here.
constexpr double kPageWidth = 2800;
constexpr double kMargin = 40;
constexpr double kThumbH = 170, kThumbW = 240;
constexpr double kLabel = 17;
constexpr double kCellGap = 18;
constexpr double kBlockMaxW = 1340;
constexpr double kHeader = 44;

// Keeps the frame's pixel rectangle in its sheet beside the scaled size, because drawing needs
// both. cellW can exceed w when a caption is wider than the picture.
struct Cell {
    PlacedFrame frame;
    std::string label, size;
    double scale = 1, w = 0, h = 0;  // thumbnail size
    double x = 0, y = 0;             // inside the block
    double cellW = 0;
};

struct Block {
    const BuiltSheet* sheet = nullptr;
    // Set for sheet blocks as well as the icon: it is the surface that every cell of the block is
    // cut from.
    cairo_surface_t* image = nullptr;  // for the icon block
    std::string title;
    std::vector<Cell> cells;
    double w = 0, h = 0, x = 0, y = 0;
};

// Paints a two-tone board behind a thumbnail so that transparent areas show. The clip trims
// squares that overhang the right or bottom edge, and the save and restore pair keeps it from
// affecting later drawing.
void Checker(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    SetColor(cr, Hex("#3a3450"));
    cairo_paint(cr);
    SetColor(cr, Hex("#2c2740"));
    for (double yy = y; yy < y + h; yy += 12)
        for (double xx = x + (static_cast<int>((yy - y) / 12) % 2) * 12; xx < x + w; xx += 24) cairo_rectangle(cr, xx, yy, 12, 12);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Fills rows from left to right and starts a new one when a cell would pass kBlockMaxW. Positions
// are relative to the block's corner, so the block can be placed later. The measure context serves
// only to size text.
Block Layout(cairo_t* measure, const BuiltSheet* sheet, cairo_surface_t* image, const std::string& title,
             const std::vector<std::pair<std::string, PlacedFrame>>& frames) {
    Block b;
    b.sheet = sheet;
    b.image = image;
    b.title = title;
    // Rows start below kHeader, which leaves room for the block title.
    double x = 0, y = kHeader, rowH = 0;
    for (const auto& [label, frame] : frames) {
        Cell c;
        c.frame = frame;
        c.label = label;
        c.size = std::to_string(frame.w) + " x " + std::to_string(frame.h);
        // Shrinks to fit both limits but never enlarges, because of the 1.0. A 480 x 340 frame
        // gets min(1, 0.5, 0.5) and becomes 240 x 170; a 96 x 144 frame keeps its size.
        c.scale = std::min({1.0, kThumbH / frame.h, kThumbW / frame.w});
        c.w = frame.w * c.scale;
        c.h = frame.h * c.scale;
        c.cellW = std::max({c.w, TextWidth(measure, c.label, kLabel), TextWidth(measure, c.size, kLabel * 0.8)});
        // The x > 0 test lets a cell wider than the whole block stay in its row; without it such a
        // cell would leave an empty row above itself.
        if (x > 0 && x + c.cellW > kBlockMaxW) {
            x = 0;
            y += rowH + kCellGap;
            rowH = 0;
        }
        c.x = x;
        c.y = y;
        x += c.cellW + kCellGap;
        // Reserves the full thumbnail height plus two caption lines however small the picture is:
        // 170 + 17 * 2.6 = 214.2.
        rowH = std::max(rowH, kThumbH + kLabel * 2.6);
        // x already includes the gap after this cell, which must not count toward the block's
        // width.
        b.w = std::max(b.w, x - kCellGap);
        b.cells.push_back(c);
    }
    // A long title over few frames would otherwise run into the next block. The size 24 has to
    // match the one used when the title is drawn.
    b.w = std::max(b.w, TextWidth(measure, title, 24));
    b.h = y + rowH;
    return b;
}
}  // namespace

// Returns a new surface that the caller must destroy.
cairo_surface_t* RenderContactSheet(const std::vector<BuiltSheet>& sheets, cairo_surface_t* icon) {
    // Text can only be measured through a context, and the page does not exist yet, so a 1 x 1
    // surface stands in for it.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    std::vector<Block> blocks;
    for (const BuiltSheet& s : sheets) {
        std::vector<std::pair<std::string, PlacedFrame>> frames;
        for (size_t i = 0; i < s.placed.size(); ++i)
            frames.emplace_back(std::to_string(i) + " " + s.def->frames[i].name, s.placed[i]);
        const int w = cairo_image_surface_get_width(s.image), h = cairo_image_surface_get_height(s.image);
        blocks.push_back(Layout(measure, &s, s.image,
                                s.def->name + ".png  " + std::to_string(w) + " x " + std::to_string(h) + " px, " +
                                    std::to_string(s.placed.size()) + " frames",
                                frames));
    }
    const int iw = cairo_image_surface_get_width(icon), ih = cairo_image_surface_get_height(icon);
    // The icon becomes a block with a single frame covering its whole surface, so it takes the
    // same path as the sheets.
    blocks.push_back(Layout(measure, nullptr, icon, "icon.png  512 x 512 px", {{"app icon", PlacedFrame{0, 0, iw, ih, {}}}}));
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);

    // Shelf-pack the blocks over the page.
    double x = kMargin, y = kMargin + 70, rowH = 0;
    for (Block& b : blocks) {
        // The right limit is 2800 - 40 = 2760. After a block 1300 wide, x is 40 + 1300 + 70 =
        // 1410, so one of 1340 ends at 2750 and fits; one of 1360 would end at 2770 and moves
        // down. The first block of a row stays whatever its width.
        if (x > kMargin && x + b.w > kPageWidth - kMargin) {
            x = kMargin;
            y += rowH + 50;
            rowH = 0;
        }
        b.x = x;
        b.y = y;
        x += b.w + 70;
        rowH = std::max(rowH, b.h);
    }
    // Rounded up so that the last row and the bottom margin are not cut by a fraction of a pixel.
    const int pageH = static_cast<int>(std::ceil(y + rowH + kMargin));

    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kPageWidth), pageH);
    cairo_t* cr = cairo_create(page);
    cairo_rectangle(cr, 0, 0, kPageWidth, pageH);
    FillWith(cr, Linear(0, 0, 0, pageH, {{0, Hex("#181236")}, {1, Hex("#0e0a20")}}));
    TextLeft(cr, "Keyfall sprite sheets", kMargin, kMargin + 34, 40, kWhite);
    TextLeft(cr, "frame number and name under each picture; sizes in pixels at 1.5 px per UI unit", kMargin + 520,
             kMargin + 34, 20, WithAlpha(kWhite, 0.6));
    for (const Block& b : blocks) {
        TextLeft(cr, b.title, b.x, b.y + 26, 24, kGold);
        for (const Cell& c : b.cells) {
            // Centres the picture across its cell and rests it on the bottom of the thumbnail
            // area, so captions in a row line up whatever the heights. A picture 100 high starts
            // 170 - 100 = 70 down.
            const double tx = b.x + c.x + (c.cellW - c.w) / 2, ty = b.y + c.y + (kThumbH - c.h);
            Checker(cr, tx, ty, c.w, c.h);
            cairo_save(cr);
            cairo_translate(cr, tx, ty);
            cairo_scale(cr, c.scale, c.scale);
            // Shifts the sheet so that the frame's corner lands on the origin. The rectangle below
            // then limits the fill to this frame and keeps its neighbours out.
            cairo_set_source_surface(cr, b.image, -c.frame.x, -c.frame.y);
            // The filter belongs to the pattern that the previous call created, so it has to be
            // set after the source.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_rectangle(cr, 0, 0, c.frame.w, c.frame.h);
            cairo_fill(cr);
            cairo_restore(cr);
            TextLeft(cr, c.label, b.x + c.x, b.y + c.y + kThumbH + kLabel * 1.3, kLabel, kWhite);
            // This baseline lies 170 + 40.8 = 210.8 below the cell's top, just inside the 214.2
            // that Layout reserves; larger captions need that value raised too.
            TextLeft(cr, c.size, b.x + c.x, b.y + c.y + kThumbH + kLabel * 2.4, kLabel * 0.8, WithAlpha(kWhite, 0.5));
        }
    }
    cairo_destroy(cr);
    // Finishes pending drawing so that code reading the pixels directly sees the complete page.
    cairo_surface_flush(page);
    return page;
}

// Builds fixed prose followed by one table per sheet, in the order given. Nothing in it depends on
// time or environment, so equal sheets give equal text.
std::string ReadmeText(const std::vector<BuiltSheet>& sheets) {
    std::ostringstream out;
    // The scale, padding and index tables in this prose are literals, not taken from constants
    // such as kPixelsPerUnit, so a change there has to be repeated here by hand.
    out << "# Sprite sheets\n\n"
           "Every picture of the game, drawn by code in `tools/artgen/` (Cairo) in one night-concert style. Do not "
           "edit these files by hand: change the generator and regenerate. `docs/sprites.png` shows every sheet on one "
           "page with each frame's number and name.\n\n"
           "## Format\n\n"
           "Each sheet is `<sheet>.png` plus `<sheet>.json`:\n\n"
           "```json\n"
           "{ \"image\": \"<sheet>.png\", \"pixelsPerUnit\": 1.5,\n"
           "  \"frames\": [ { \"name\": \"digit0\", \"x\": 2, \"y\": 2, \"w\": 96, \"h\": 144, \"border\": [0,0,0,0] }, ... ],\n"
           "  \"colors\": { \"lstColor0\": \"#rrggbb\", ... } }\n"
           "```\n\n"
           "- Frame index = position in `frames`; an inline `<sprite=N>` in a label means frame N of the label's sheet.\n"
           "- `x`, `y`, `w`, `h` are pixels of the PNG, top-left origin; frames are packed with 2 px of transparent "
           "padding. Every frame is drawn at 1.5 px per UI unit (the canvas is 720 x 1280 UI units), so a frame's size "
           "in UI units is its pixel size / 1.5.\n"
           "- `border` (left, top, right, bottom, pixels) is the 9-slice border: the edges keep their size and the middle "
           "stretches. All zero means: scale the whole frame.\n"
           "- `colors` only in `moons.json`: the four tints of the background colour steps (`lstColor`).\n"
           "- Labels and prices on buttons are drawn by the game; only the logo, badges, banners and count-down "
           "pictures carry letters.\n"
           "- `icon.png` (512 x 512) is the app icon.\n\n"
           "## Regenerating\n\n"
           "Needs Debian's `libcairo2-dev` (brings FreeType and libpng) and `fonts-dejavu-core` (DejaVu Sans Bold). "
           "Playing the game needs neither.\n\n"
           "```sh\n"
           "tools/artgen/regenerate.sh            # configures build-art/, builds keyfall-artgen, runs it on the repo\n"
           "# or, in a configured tree:\n"
           "cmake --build <dir> --target keyfall-artgen && <dir>/tools/artgen/keyfall-artgen <repo root>\n"
           "```\n\n"
           "The output is byte-identical from run to run (fixed drawing, no time stamps, PNGs written through libpng "
           "with fixed settings); `regenerate.sh --check` regenerates twice into temporary folders and compares both "
           "runs with each other and with the committed files, byte for byte.\n\n"
           "## Inline sprite numbers at a glance\n\n"
           "| label | sheet | `<sprite=N>` |\n|---|---|---|\n"
           "| score / combo | `score` | N = digit 0-9; 10 = combo mark |\n"
           "| gold amounts, prices, reward coins | `gold` | 0 = coin (1 = gem) |\n"
           "| level row `HEAD` | `heads` | min(level index, 19) |\n"
           "| level row `BESTSTAR`, menu and mode best stars | `beststars` | best-stars code 0-6 (0 none, 1-3 stars, 4-6 crowns) |\n"
           "| level row `FAV` | `hearts` | 0 off, 1 on |\n"
           "| level row `STATUS` | `badges` | badge code - 1 (0 New, 1 Hot, 2 Top) |\n\n"
           "Other pictures are picked by frame name: a theme's `tile`, `long`, `hold`, `preview` and `item` from "
           "`theme<id>` (theme id = shop item id; the coming-soon item, id 99, uses `shop` frame `comingsoon`); "
           "`lstBG[i]` = `sky<i>` `sky`, `lstMoon[i]` = `moons` `moon<i>`, `lstColor[i]` = `colors.lstColor<i>` of `moons`; "
           "`lstCountStart[i]` = frame i of `countdown`.\n\n"
           "## Sheets\n\n";
    for (const BuiltSheet& s : sheets) {
        const int w = cairo_image_surface_get_width(s.image), h = cairo_image_surface_get_height(s.image);
        out << "### " << s.def->name << "\n\n" << s.def->purpose << " (" << w << " x " << h << " px)\n\n";
        out << "| # | name | size (px) | 9-slice border | used for |\n|---|---|---|---|---|\n";
        for (size_t i = 0; i < s.placed.size(); ++i) {
            const PlacedFrame& p = s.placed[i];
            // One non-zero side is enough to print all four: 12,0,12,0 appears in full, while four
            // zeros become "-".
            const bool sliced = p.border[0] || p.border[1] || p.border[2] || p.border[3];
            // Names and notes go in unescaped, so a "|" in one of them would split its table cell.
            out << "| " << i << " | `" << s.def->frames[i].name << "` | " << p.w << " x " << p.h << " | "
                << (sliced ? std::to_string(p.border[0]) + "," + std::to_string(p.border[1]) + "," +
                                 std::to_string(p.border[2]) + "," + std::to_string(p.border[3])
                           : std::string("-"))
                << " | " << s.def->frames[i].note << " |\n";
        }
        if (!s.def->colors.empty()) {
            out << "\nColours:";
            for (const auto& [name, value] : s.def->colors) out << " `" << name << "` " << value << ";";
            out << "\n";
        }
        // The blank line ends the table or colour line, so the next heading is not read as part of
        // it.
        out << "\n";
    }
    return out.str();
}

}  // namespace kf::art
