// keyfall-artgen: draws every sprite sheet of the game into assets/sprites/, the contact sheet docs/sprites.png and
// the browser build's icons into web/icons/.
// Usage: keyfall-artgen <repo root> [--only <sheet>]
#include "tools/artgen/Draw.h"
#include "tools/artgen/Sheet.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A Windows icon file holding one PNG (every browser reads that form).
bool WriteIco(const std::filesystem::path& png, const std::filesystem::path& ico, int size) {
    // Binary mode on both files keeps the PNG bytes unchanged on platforms that translate line
    // ends.
    std::FILE* in = std::fopen(png.c_str(), "rb");
    if (!in) return false;
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    // A short last block is appended by its real count n, and a count of 0 ends the loop.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(in);
    auto le16 = [](std::vector<unsigned char>& v, unsigned x) { v.push_back(x & 255); v.push_back((x >> 8) & 255); };
    // Low half first, so 22 becomes the bytes 16 00 00 00 in hex.
    auto le32 = [&](std::vector<unsigned char>& v, unsigned x) { le16(v, x & 0xffff); le16(v, x >> 16); };
    std::vector<unsigned char> out;
    le16(out, 0); le16(out, 1); le16(out, 1);                                            // header: one icon
    // Width and height take one byte each, so a size must stay below 256 to be stored as itself;
    // 32 fits.
    out.push_back(static_cast<unsigned char>(size)); out.push_back(static_cast<unsigned char>(size));
    out.push_back(0); out.push_back(0); le16(out, 1); le16(out, 32);                     // 32-bit colour
    // The offset 22 is the 6-byte header plus the one 16-byte entry (4 single bytes, two 16-bit
    // fields, two 32-bit fields). Adding a field or a second entry would move the PNG and change
    // this number.
    le32(out, static_cast<unsigned>(bytes.size())); le32(out, 22);                       // the PNG after the entry
    out.insert(out.end(), bytes.begin(), bytes.end());
    std::FILE* f = std::fopen(ico.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// The browser build's icons: the manifest's sizes, the home screen's, the favicon.
bool WriteWebIcons(const std::filesystem::path& dir) {
    using namespace kf::art;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const struct {
        const char* file;
        int size;
        IconShape shape;
    } icons[] = {
        {"icon-192.png", 192, IconShape::Rounded},       {"icon-512.png", 512, IconShape::Rounded},
        {"maskable-192.png", 192, IconShape::Maskable},  {"maskable-512.png", 512, IconShape::Maskable},
        {"apple-touch-icon.png", 180, IconShape::FullBleed}, {"favicon-32.png", 32, IconShape::Rounded},
    };
    bool ok = true;
    for (const auto& i : icons) {
        cairo_surface_t* s = RenderIcon(i.size, i.shape);
        // &= does not short-circuit, so one failed icon still lets the rest be drawn while ok
        // stays false.
        ok &= WritePng(s, (dir / i.file).string());
        cairo_surface_destroy(s);
    }
    // Has to follow the loop: it reads back the favicon-32.png written there, and the 32 must
    // match that entry's size. After any failure the .ico is not attempted.
    return ok && WriteIco(dir / "favicon-32.png", dir / "favicon.ico", 32);
}

}  // namespace

// Exit status is 2 for missing arguments, 1 when a directory or an output could not be written,
// and 0 otherwise.
int main(int argc, char** argv) {
    using namespace kf::art;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <repo root> [--only <sheet>]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::string only;
    // An empty name means a full run, which also makes the outputs that cover the whole set.
    if (argc >= 4 && std::string(argv[2]) == "--only") only = argv[3];

    const std::filesystem::path spritesDir = root / "assets" / "sprites";
    const std::filesystem::path docsDir = root / "docs";
    std::error_code ec;
    std::filesystem::create_directories(spritesDir, ec);
    std::filesystem::create_directories(docsDir, ec);
    // Tests the outcome instead of ec, which the second call overwrites; directories that already
    // existed pass too.
    if (!std::filesystem::is_directory(spritesDir) || !std::filesystem::is_directory(docsDir)) {
        std::fprintf(stderr, "artgen: cannot create %s or %s\n", spritesDir.c_str(), docsDir.c_str());
        return 1;
    }
    if (!LoadFont())
        std::fprintf(stderr, "artgen: DejaVu Sans Bold not found (install fonts-dejavu-core); using the fallback font\n");

    const std::vector<SheetDef> defs = AllSheets();
    // Keeps the built sheets alive past their own files, since the contact sheet and the readme
    // are made from all of them.
    std::vector<BuiltSheet> built;
    bool ok = true;
    for (const SheetDef& def : defs) {
        if (!only.empty() && def.name != only) continue;
        built.push_back(BuildSheet(def));
        // Valid only until the next push_back, which may move the elements, so it is taken afresh
        // on each pass.
        const BuiltSheet& b = built.back();
        ok &= WritePng(b.image, (spritesDir / (def.name + ".png")).string());
        ok &= WriteText((spritesDir / (def.name + ".json")).string(), SheetJson(b));
        std::printf("%-10s %4d x %4d px  %2zu frames\n", def.name.c_str(), cairo_image_surface_get_width(b.image),
                    cairo_image_surface_get_height(b.image), b.placed.size());
    }
    // With --only, built lacks the other sheets, so these shared files are left as they were.
    if (only.empty()) {
        // Used twice, for its own file and inside the contact sheet, so it is destroyed only after
        // both.
        cairo_surface_t* icon = RenderIcon();
        ok &= WritePng(icon, (spritesDir / "icon.png").string());
        cairo_surface_t* contact = RenderContactSheet(built, icon);
        ok &= WritePng(contact, (docsDir / "sprites.png").string());
        std::printf("contact sheet %d x %d px\n", cairo_image_surface_get_width(contact),
                    cairo_image_surface_get_height(contact));
        cairo_surface_destroy(contact);
        cairo_surface_destroy(icon);
        ok &= WriteText((spritesDir / "README.md").string(), ReadmeText(built));
        ok &= WriteWebIcons(root / "web" / "icons");
    }
    for (BuiltSheet& b : built) FreeSheet(b);
    UnloadFont();
    return ok ? 0 : 1;
}
