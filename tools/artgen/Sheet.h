// A sprite sheet as the generator builds it: frames drawn in UI units, packed with padding, written as PNG + JSON.
#pragma once

#include <cairo.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kf::art {

// Pixels per UI unit of every frame: a 720 x 1280 canvas drawn at 1080 x 1920.
inline constexpr double kPixelsPerUnit = 1.5;

struct FrameDef {
    std::string name;
    double w = 0, h = 0;                  // size in UI units
    std::array<double, 4> border{0, 0, 0, 0};  // 9-slice border in UI units: left, top, right, bottom
    std::string note;                     // what a screen uses the frame for (README)
    std::function<void(cairo_t*, double w, double h)> draw;  // draws into (0,0)-(w,h) in UI units
};

struct SheetDef {
    std::string name;
    std::string purpose;  // one line for the README
    std::vector<FrameDef> frames;
    std::vector<std::pair<std::string, std::string>> colors;  // written as "colors", in this order
};

struct PlacedFrame {
    int x = 0, y = 0, w = 0, h = 0;
    std::array<int, 4> border{0, 0, 0, 0};
};

struct BuiltSheet {
    const SheetDef* def = nullptr;
    cairo_surface_t* image = nullptr;  // the packed sheet (owned)
    std::vector<PlacedFrame> placed;
};

// Renders one frame into its own surface of round(w * 1.5) x round(h * 1.5) pixels.
cairo_surface_t* RenderFrame(const FrameDef& frame);
// Renders and packs every frame of a sheet (2 px transparent padding, under 4096 px a side).
BuiltSheet BuildSheet(const SheetDef& sheet);
void FreeSheet(BuiltSheet& sheet);

// Writes a surface as an 8-bit RGBA PNG with libpng: fixed settings and no time stamp, so reruns give the same bytes.
bool WritePng(cairo_surface_t* surface, const std::string& path);
std::string SheetJson(const BuiltSheet& sheet);
bool WriteText(const std::string& path, const std::string& text);

// Every sheet of the game, in README order.
std::vector<SheetDef> AllSheets();
// The app icon, 512 x 512 pixels.
cairo_surface_t* RenderIcon();   // the 512 px app icon, rounded
// The web build's icons: rounded (favicon, the manifest's "any"), full bleed (the home screen of a phone that cuts
// its own shape) and maskable (the drawing inside the middle 80 %).
enum class IconShape { Rounded, FullBleed, Maskable };
cairo_surface_t* RenderIcon(int size, IconShape shape);
// One page showing every sheet, each frame with its number and name.
cairo_surface_t* RenderContactSheet(const std::vector<BuiltSheet>& sheets, cairo_surface_t* icon);
std::string ReadmeText(const std::vector<BuiltSheet>& sheets);

}  // namespace kf::art
