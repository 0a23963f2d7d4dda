// Frame rendering, shelf packing, and the deterministic PNG and JSON writers of the sprite generator.
#include "tools/artgen/Sheet.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>

namespace kf::art {

namespace {
// Renders a sheet's frames to pixels, packs them into one image and writes that image and its
// description as PNG and JSON. BuildSheet drives the work: RenderFrame draws each frame, Pack is
// tried at many widths, and the chosen layout is copied into the final surface. Frame order is the
// link between the steps, since sizes, placements and definitions are matched by index. SheetJson
// reads the definition through a pointer kept in the result, so the SheetDef must outlive it, and
// FreeSheet releases the image at the end.
constexpr int kPadding = 2;
constexpr int kMaxSide = 4096;

// Rounds to the nearest pixel, halves away from zero: 33 units at 1.5 pixels per unit is 49.5, so
// 50. RenderFrame and BuildSheet both use it, which keeps surface and slot sizes equal.
int Px(double units) { return static_cast<int>(std::lround(units * kPixelsPerUnit)); }

// `placed` has one entry per input size in the same order; width and height include the padding
// around the outside.
struct Packing {
    std::vector<PlacedFrame> placed;
    int width = 0, height = 0;
};

// Shelf packing in frame order: a frame goes on the current shelf if it fits, else on a new shelf below.
Packing Pack(const std::vector<std::pair<int, int>>& sizes, int maxWidth) {
    Packing p;
    int x = kPadding, y = kPadding, shelf = 0;
    for (auto [w, h] : sizes) {
        // The second test keeps a frame that is too wide on an empty shelf instead of opening
        // another one. With maxWidth 100 and frames 40x30, 40x20 and 30x10, the third would need
        // 86 + 30 + 2 = 118, so it goes to x 2, y 34, and the sheet becomes 86 x 46.
        if (x + w + kPadding > maxWidth && x > kPadding) {
            y += shelf + kPadding;
            x = kPadding;
            shelf = 0;
        }
        // The borders stay zero here; BuildSheet fills them in.
        p.placed.push_back({x, y, w, h, {0, 0, 0, 0}});
        x += w + kPadding;
        shelf = std::max(shelf, h);
        p.width = std::max(p.width, x);
    }
    p.height = y + shelf + kPadding;
    return p;
}
}  // namespace

// The caller owns the returned surface. The scale lets `draw` work in UI units, and it receives
// the frame's size in those units too.
cairo_surface_t* RenderFrame(const FrameDef& frame) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Px(frame.w), Px(frame.h));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kPixelsPerUnit, kPixelsPerUnit);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    frame.draw(cr, frame.w, frame.h);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

BuiltSheet BuildSheet(const SheetDef& sheet) {
    BuiltSheet built;
    // Keeps only a pointer, so `sheet` must stay alive and in place as long as the result is used.
    built.def = &sheet;
    std::vector<cairo_surface_t*> frames;
    std::vector<std::pair<int, int>> sizes;
    int widest = 0;
    for (const FrameDef& f : sheet.frames) {
        frames.push_back(RenderFrame(f));
        sizes.emplace_back(Px(f.w), Px(f.h));
        widest = std::max(widest, Px(f.w) + 2 * kPadding);
    }
    // Try every shelf width and keep the packing of least area that fits the side limit (ties: the squarer one).
    Packing packing = Pack(sizes, widest);
    bool found = false;
    // Starts at the widest frame with its padding, as anything narrower could not hold it.
    for (int maxWidth = widest; maxWidth <= kMaxSide; maxWidth += 2) {
        Packing p = Pack(sizes, maxWidth);
        if (p.height > kMaxSide || p.width > kMaxSide) continue;
        const long long a = static_cast<long long>(p.width) * p.height;
        const long long best = static_cast<long long>(packing.width) * packing.height;
        if (!found || a < best ||
            (a == best && std::abs(p.width - p.height) < std::abs(packing.width - packing.height))) {
            packing = p;
            found = true;
        }
    }
    // An oversized sheet is only reported; building carries on with the layout at hand.
    if (packing.width > kMaxSide || packing.height > kMaxSide)
        std::fprintf(stderr, "artgen: sheet %s is %d x %d, over %d px\n", sheet.name.c_str(), packing.width,
                     packing.height, kMaxSide);

    built.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, packing.width, packing.height);
    cairo_t* cr = cairo_create(built.image);
    // Copies pixels with their alpha as they are instead of blending them. This context is not
    // scaled, because placements are already in pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (size_t i = 0; i < frames.size(); ++i) {
        PlacedFrame place = packing.placed[i];
        // Borders are defined in UI units and stored in pixels, like the rest of the placement.
        for (int k = 0; k < 4; ++k) place.border[k] = Px(sheet.frames[i].border[k]);
        cairo_set_source_surface(cr, frames[i], place.x, place.y);
        cairo_rectangle(cr, place.x, place.y, place.w, place.h);
        cairo_fill(cr);
        built.placed.push_back(place);
        cairo_surface_destroy(frames[i]);
    }
    cairo_destroy(cr);
    cairo_surface_flush(built.image);
    return built;
}

// Clearing the pointer makes a repeated call harmless.
void FreeSheet(BuiltSheet& sheet) {
    if (sheet.image) cairo_surface_destroy(sheet.image);
    sheet.image = nullptr;
}

bool WritePng(cairo_surface_t* surface, const std::string& path) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so the branch handles a failed setup
    // as well as a failure during the writing below.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::fprintf(stderr, "artgen: PNG encoding failed for %s\n", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA.
            const uint32_t px = src[x];
            const unsigned a = px >> 24;
            unsigned r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
            // Fully transparent pixels are written as zero, which also avoids dividing by an alpha
            // of 0.
            if (a == 0) {
                r = g = b = 0;
            } else if (a < 255) {
                // Undoes the premultiplication, rounding to nearest: red 64 at alpha 128 gives
                // (16320 + 64) / 128 = 128. The cap handles a channel larger than its alpha.
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            row[x * 4 + 0] = static_cast<unsigned char>(r);
            row[x * 4 + 1] = static_cast<unsigned char>(g);
            row[x * 4 + 2] = static_cast<unsigned char>(b);
            row[x * 4 + 3] = static_cast<unsigned char>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only on closing, so a failure here counts as a failed
    // write.
    return std::fclose(file) == 0;
}

namespace {
// Escapes quotes and backslashes only, so names must not contain line breaks or other control
// characters.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
}  // namespace

std::string SheetJson(const BuiltSheet& sheet) {
    std::ostringstream out;
    // The scale is literal text, separate from kPixelsPerUnit, so the two have to be changed
    // together.
    out << "{ \"image\": " << JsonString(sheet.def->name + ".png") << ", \"pixelsPerUnit\": 1.5,\n  \"frames\": [\n";
    for (size_t i = 0; i < sheet.placed.size(); ++i) {
        const PlacedFrame& p = sheet.placed[i];
        out << "    { \"name\": " << JsonString(sheet.def->frames[i].name) << ", \"x\": " << p.x << ", \"y\": " << p.y
            << ", \"w\": " << p.w << ", \"h\": " << p.h << ", \"border\": [" << p.border[0] << "," << p.border[1]
            << "," << p.border[2] << "," << p.border[3] << "] }" << (i + 1 < sheet.placed.size() ? "," : "") << "\n";
    }
    out << "  ]";
    // The "colors" key is left out entirely when the sheet defines none.
    if (!sheet.def->colors.empty()) {
        out << ",\n  \"colors\": { ";
        for (size_t i = 0; i < sheet.def->colors.size(); ++i)
            out << (i ? ", " : "") << JsonString(sheet.def->colors[i].first) << ": "
                << JsonString(sheet.def->colors[i].second);
        out << " }";
    }
    out << "\n}\n";
    return out.str();
}

bool WriteText(const std::string& path, const std::string& text) {
    // Binary mode prevents newline translation, so the bytes are the same on each platform.
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Closing before the test flushes the data, so a late write error is caught along with a
    // failed open.
    file.close();
    if (!file) std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

}  // namespace kf::art
