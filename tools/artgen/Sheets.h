// The sheet lists of the sprite generator, and the few pictures that several sheets share.
#pragma once

#include "tools/artgen/Draw.h"
#include "tools/artgen/Sheet.h"

#include <string>
#include <vector>

namespace kf::art {

std::vector<SheetDef> PlaySheets();  // themes, play background, score, gold, stars, count-down, banners, effects
std::vector<SheetDef> MenuSheets();  // level rows, panels and buttons of every screen, loading screen

void DrawThemeTile(cairo_t* cr, int theme, double x, double y, double w, double h);
void DrawSkyStep(cairo_t* cr, int step, double w, double h);
void DrawStar(cairo_t* cr, double cx, double cy, double r, bool on);
void DrawCrown(cairo_t* cr, double cx, double cy, double r, bool on);
void DrawGlowText(cairo_t* cr, const std::string& text, double cx, double cy, double size, Rgba fill, Rgba glow);
void DrawSparkle(cairo_t* cr, double x, double y, double r, Rgba c);

}  // namespace kf::art
