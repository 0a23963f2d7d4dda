// keyfall-artgen: draws every sprite sheet of the game into assets/sprites/ and the contact sheet docs/sprites.png.
// Usage: keyfall-artgen <repo root> [--only <sheet>]
#include "tools/artgen/Draw.h"
#include "tools/artgen/Sheet.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Runs the whole generation as one pass: each selected sheet is built in memory, written as a PNG
// with a JSON beside it, and kept until the end. The icon, contact sheet and README come last
// because they cover the full set. The exit code is 2 for missing arguments, 1 for a failed
// directory or write, and 0 otherwise.
int main(int argc, char** argv) {
    using namespace kf::art;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <repo root> [--only <sheet>]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::string only;
    // An empty `only` means every sheet, so any other second argument leaves the full run in
    // place.
    if (argc >= 4 && std::string(argv[2]) == "--only") only = argv[3];

    const std::filesystem::path spritesDir = root / "assets" / "sprites";
    const std::filesystem::path docsDir = root / "docs";
    std::error_code ec;
    std::filesystem::create_directories(spritesDir, ec);
    std::filesystem::create_directories(docsDir, ec);
    // The error codes above are not read; this test alone decides, and directories that already
    // exist pass.
    if (!std::filesystem::is_directory(spritesDir) || !std::filesystem::is_directory(docsDir)) {
        std::fprintf(stderr, "artgen: cannot create %s or %s\n", spritesDir.c_str(), docsDir.c_str());
        return 1;
    }
    if (!LoadFont())
        std::fprintf(stderr, "artgen: DejaVu Sans Bold not found (install fonts-dejavu-core); using the fallback font\n");

    const std::vector<SheetDef> defs = AllSheets();
    std::vector<BuiltSheet> built;
    bool ok = true;
    for (const SheetDef& def : defs) {
        if (!only.empty() && def.name != only) continue;
        built.push_back(BuildSheet(def));
        const BuiltSheet& b = built.back();
        // `&=` still evaluates the call after an earlier failure, so one bad write changes the
        // exit code without stopping the remaining sheets.
        ok &= WritePng(b.image, (spritesDir / (def.name + ".png")).string());
        ok &= WriteText((spritesDir / (def.name + ".json")).string(), SheetJson(b));
        std::printf("%-10s %4d x %4d px  %2zu frames\n", def.name.c_str(), cairo_image_surface_get_width(b.image),
                    cairo_image_surface_get_height(b.image), b.placed.size());
    }
    // A filtered run holds only part of the set and would overwrite the contact sheet and README
    // with it.
    if (only.empty()) {
        cairo_surface_t* icon = RenderIcon();
        ok &= WritePng(icon, (spritesDir / "icon.png").string());
        cairo_surface_t* contact = RenderContactSheet(built, icon);
        ok &= WritePng(contact, (docsDir / "sprites.png").string());
        std::printf("contact sheet %d x %d px\n", cairo_image_surface_get_width(contact),
                    cairo_image_surface_get_height(contact));
        cairo_surface_destroy(contact);
        cairo_surface_destroy(icon);
        ok &= WriteText((spritesDir / "README.md").string(), ReadmeText(built));
    }
    for (BuiltSheet& b : built) FreeSheet(b);
    UnloadFont();
    return ok ? 0 : 1;
}
