// The real renderer on SDL's offscreen video driver and software renderer: pixels at known places for images,
// sprites (nine-slice and plain), fills, rotation, group alphas, labels, raw images, the letterbox, screenshots;
// and the mapping of window events into the canvas.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/ScrollList.h"
#include "platform/UI.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Gives renderer tests a real sprite sheet on disk, an engine and a hidden window, then compares
// pixels read back from the renderer. A test opens a window of a chosen size, adds objects under
// the canvas root, draws, and looks colours up either by canvas point or by output pixel. The
// read-back buffer is a snapshot, so a change to the scene shows up in the lookups only after
// another draw. Children added later are drawn over earlier ones, which is why backgrounds come
// first. The last test draws nothing and feeds SDL events to the input code instead.
struct Rgb {
    int r, g, b;
};

// A 16 x 8 sheet: frame 0 is solid green (8 x 8); frame 1 has a 2-pixel white border around a blue middle.
void WriteSheet(const std::filesystem::path& dir) {
    // Needed first: neither SDL_image nor an ofstream creates missing directories.
    std::filesystem::create_directories(dir / "sprites");
    // RGBA32 means the bytes lie in the order R, G, B, A on either endianness, so they can be
    // written one by one as p[0] to p[3].
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Rows are stepped by pitch, which is in bytes and may be larger than width times 4.
            Uint8* p = px + y * s->pitch + x * 4;
            // Within frame 1 (x 8 to 15) this leaves x 10 to 13 and y 2 to 5 blue. It is also true
            // for all of frame 0, but the colour choice below tests x < 8 first, so that does not
            // matter.
            const bool border = x < 10 || x > 13 || y < 2 || y > 5;
            Rgb c = x < 8 ? Rgb{0, 255, 0} : border ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
            p[0] = static_cast<Uint8>(c.r); p[1] = static_cast<Uint8>(c.g); p[2] = static_cast<Uint8>(c.b); p[3] = 255;
        }
    IMG_SavePNG(s, (dir / "sprites" / "test.png").c_str());
    SDL_FreeSurface(s);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before an engine looks for it. At 0.1 pixels per unit, one sheet pixel stands for 10 UI
    // units.
    std::ofstream(dir / "sprites" / "test.json") << R"({"image":"test.png","pixelsPerUnit":0.1,"frames":[
        {"name":"green","x":0,"y":0,"w":8,"h":8},
        {"name":"framed","x":8,"y":0,"w":8,"h":8,"border":[2,2,2,2]}]})";
}

struct SdlRender : ::testing::Test {
    // The process id in its name keeps test processes running at the same time out of each other's
    // files.
    std::filesystem::path assets;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    // Belongs to the engine of the latest Open; it must not be used once t is reset.
    GameObject* canvas = nullptr;
    // The last Draw's read-back: outW x outH pixels of 4 bytes, rows from the top, bars included.
    std::vector<Uint8> pixels;
    // The renderer's whole output in pixels, not the canvas's: for a 600 x 800 window outW is 600
    // while the viewport is 450 wide.
    int outW = 0, outH = 0;

    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test's body, so no test runs without a
        // video driver.
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        assets = std::filesystem::temp_directory_path() / ("kf-sdl-render-" + std::to_string(getpid()));
        WriteSheet(assets);
    }
    // The order matters: the engine goes first, then the window with its SDL objects while SDL is
    // still running, then the libraries, and the files last.
    void TearDown() override {
        t.reset();
        window.reset();
        IMG_Quit();
        SDL_Quit();
        std::filesystem::remove_all(assets);
    }
    // A window of w x h points with the engine's screen set to its letterboxed canvas, and a canvas root.
    void Open(int w, int h) {
        window = test::HiddenSoftwareWindow(w, h);
        ASSERT_TRUE(window->Ok()) << window->Error();
        t = std::make_unique<test::TestEngine>(assets);
        // The engine's screen is the canvas without the bars and starts at 0, 0; At adds the
        // viewport's offset again when it looks up a pixel.
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        canvas = (*t)->CreateRoot("Canvas");
        // 1 lets the height alone set the scale: 800 pixels for the reference's 1280 units give
        // 0.625 pixels per unit, which the positions in these tests rest on.
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        SDL_GetRendererOutputSize(window->Renderer(), &outW, &outH);
    }
    // Size and position are in UI units relative to the parent, with y upwards. No sprite is set,
    // so the image is a plain box of the colour until a test gives it one.
    GameObject* AddImage(GameObject* parent, const char* name, Vector2 size, Vector2 pos, Color c) {
        GameObject* o = parent->AddChild(name);
        o->SetSize(size);
        o->SetAnchoredPosition(pos);
        o->AddComponent<Image>()->color = c;
        return o;
    }
    // Renders the engine's present state without advancing a frame. The null rectangle reads the
    // full output, so the bars can be checked as well as the canvas.
    void Draw() {
        window->Render(**t);
        pixels.assign(static_cast<size_t>(outW) * static_cast<size_t>(outH) * 4, 0);
        ASSERT_EQ(SDL_RenderReadPixels(window->Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), outW * 4), 0);
    }
    // The output pixel at a canvas point (UI units from the canvas centre).
    Rgb At(Vector2 ui) {
        // Canvas units go to world, then to screen, where y runs downwards. In a 600 x 800 window
        // {-200, 400} becomes 225 - 125 = 100 and 400 - 250 = 150, and the 75-pixel bar moves it
        // to output pixel (175, 150).
        const Vector2 s = (*t)->camera.WorldToScreenPoint(canvas->TransformPoint(ui));
        return Pixel(static_cast<int>(s.x) + window->Viewport().x, static_cast<int>(s.y) + window->Viewport().y);
    }
    // Takes output coordinates, bars included; x must be below outW and y below outH. Alpha is
    // left out of the result.
    Rgb Pixel(int x, int y) {
        const Uint8* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(outW) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Compares each channel on its own, so a failure tells which one is off. Tests pass 0 for opaque
// colours and 2 where blending may round either way.
void ExpectColor(Rgb got, Rgb want, int tolerance, const char* what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST_F(SdlRender, TheAppsBackdropShowsOnlyWhileTheSceneDrawsNothing) {
    struct Case {
        const char* what;
        const char* backdrop;
        bool picture;   // the scene draws a small red box at the canvas's centre
        Rgb corner;     // what a corner of the canvas shows
    };
    const Rgb green{0, 255, 0}, black{0, 0, 0};
    // The third case uses the same valid backdrop as the first, so its black corners show that a
    // single small picture is enough to keep the backdrop away.
    for (const Case& c : {Case{"an empty scene with a backdrop", "test/green", false, green},
                          Case{"an empty scene without one", "", false, black},
                          Case{"a scene that draws something", "test/green", true, black},
                          Case{"a backdrop that names no sprite", "test/none", false, black}}) {
        SCOPED_TRACE(c.what);
        // Each case starts afresh. Open replaces the window before the engine, so both are
        // released here in TearDown's order instead.
        t.reset();
        window.reset();
        Open(450, 800);
        (*t)->app.backdrop = c.backdrop;
        if (c.picture) AddImage(canvas, "Box", {100, 100}, {0, 0}, Color::Hex(0xff0000));
        (*t)->sprites.Prefetch("test");
        window->Scene().FinishPrefetch((*t)->sprites);   // the sheet's texture ready, as it is a few frames in
        t->Frames(1);
        Draw();
        // The canvas reaches 360 units sideways and 640 up and down, so these points lie 20 units,
        // or 12 pixels, inside opposite corners.
        ExpectColor(At({-340, 620}), c.corner, 2, "the canvas's corner");
        ExpectColor(At({340, -620}), c.corner, 2, "the opposite corner");
        // 450 x 800 is exactly 9:16, so there are no bars and the output's first pixel belongs to
        // the canvas.
        ExpectColor(Pixel(0, 0), c.corner, 2, "the first pixel");
        if (c.picture) ExpectColor(At({0, 0}), {255, 0, 0}, 2, "the scene's own picture");
    }
}

TEST_F(SdlRender, ImagesGroupAlphasAndTheLetterbox) {
    Open(600, 800);   // wider than 9:16: bars left and right
    // 800 x 9 / 16 = 450, and the 150 pixels left over are split into two bars of 75.
    ASSERT_EQ(window->Viewport().w, 450);
    ASSERT_EQ(window->Viewport().x, 75);
    // Larger than the canvas on purpose: nothing may paint over the bars.
    AddImage(canvas, "Background", {3000, 3000}, {0, 0}, Color::Hex(0x0000ff));
    AddImage(canvas, "RedBox", {200, 200}, {-200, 400}, Color::Hex(0xff0000));
    GameObject* group = canvas->AddChild("Group");
    group->SetSize({720, 300});
    group->AddComponent<CanvasGroup>()->alpha = 0.5f;
    AddImage(group, "Half", {200, 200}, {200, 0}, Color::Hex(0xff0000));
    GameObject* inner = group->AddChild("Inner");
    // Nested in a group that is already at 0.5, so its child should end up at 0.5 x 0.5 = 0.25.
    inner->AddComponent<CanvasGroup>()->alpha = 0.5f;
    AddImage(inner, "Quarter", {200, 200}, {-200, 0}, Color::Hex(0x00ff00));
    GameObject* faded = AddImage(canvas, "Faded", {100, 100}, {0, -200}, Color::Hex(0xffffff, 0.5f));
    (void)faded;
    Draw();

    ExpectColor(At({-200, 400}), {255, 0, 0}, 0, "red box centre");
    // The box reaches 100 units from its centre: 90 is inside in both directions, and 115 in the
    // next check is outside.
    ExpectColor(At({-200 + 90, 400 + 90}), {255, 0, 0}, 0, "inside the red box's corner");
    ExpectColor(At({-200 + 115, 400}), {0, 0, 255}, 0, "just right of the red box");
    // 255 x 0.5 = 127.5 for both red and blue, which may round to 127 or 128; the tolerance covers
    // that.
    ExpectColor(At({200, 0}), {128, 0, 127}, 2, "a 50 % group halves red over blue");
    // Green is 255 x 0.25, about 64, and the blue below keeps the other three quarters, about 191.
    ExpectColor(At({-200, 0}), {0, 64, 191}, 2, "groups multiply: 25 % green over blue");
    ExpectColor(At({0, -200}), {128, 128, 255}, 2, "an image's own alpha");
    // The top, middle and bottom rows, so that paint spilling over only part of a bar is found
    // too.
    for (int y : {0, 400, 799}) {
        ExpectColor(Pixel(10, y), {0, 0, 0}, 0, "left bar");
        ExpectColor(Pixel(74, y), {0, 0, 0}, 0, "left bar edge");
        // The canvas covers x 75 to 524, so 74 is the last pixel of the left bar and 525 the first
        // of the right one.
        ExpectColor(Pixel(525, y), {0, 0, 0}, 0, "right bar edge");
        ExpectColor(Pixel(590, y), {0, 0, 0}, 0, "right bar");
        ExpectColor(Pixel(75, y), {0, 0, 255}, 0, "the canvas starts right after the bar");
    }
}

// A window taller than 9:16 is the game's all through: no bars, a canvas that keeps its width in view and grows in
// height, with the reference's 1280 units set by the window's width for the pictures' and words' sizes.
TEST_F(SdlRender, TallWindowsAreTheCanvasAllThrough) {
    Open(450, 1000);
    EXPECT_EQ(window->Viewport().y, 0);
    EXPECT_EQ(window->Viewport().h, 1000);
    EXPECT_EQ(window->Viewport().w, 450);
    // 450 x 16 / 9 = 800, less than the window's 1000, so the width decides. For 600 x 800 the
    // width would allow 1066, so the height of 800 decides.
    EXPECT_EQ(SdlWindow::ReferenceHeight(450, 1000), 800) << "the width sets the scale";
    EXPECT_EQ(SdlWindow::ReferenceHeight(600, 800), 800);
    EXPECT_EQ(CanvasHeightFor(450, 1000), 800);
    EXPECT_EQ(CanvasHeightFor(600, 800), 800);
    // Open's match by height would give 1000 / 1280 = 0.78 pixels per unit and cut the sides off.
    // Expand takes the smaller scale, 450 / 720 = 0.625, so the full 720 units fit across and the
    // canvas becomes 1600 units high.
    canvas->GetComponent<Canvas>()->screenMatchMode = Canvas::ScreenMatch::Expand;
    (*t)->FitCanvas(*canvas->GetComponent<Canvas>());
    AddImage(canvas, "Background", {3000, 3000}, {0, 0}, Color::Hex(0xffffff));
    // Spans -360 to -340 units, the outermost 12 pixels, so it is seen at x 3 only if the canvas's
    // left edge meets the window's.
    AddImage(canvas, "LeftEdge", {20, 200}, {-350, 0}, Color::Hex(0xff0000));
    Draw();
    ExpectColor(Pixel(225, 3), {255, 255, 255}, 0, "the top of the window is the canvas");
    ExpectColor(Pixel(225, 996), {255, 255, 255}, 0, "so is its bottom");
    ExpectColor(Pixel(3, 500), {255, 0, 0}, 0, "the canvas's left edge is the window's");
}

TEST_F(SdlRender, SpritesNineSliceFillAndRotation) {
    Open(450, 800);
    AddImage(canvas, "Background", {720, 1280}, {0, 0}, Color::Black());
    Engine& e = **t;
    // Plain frame, tinted: green times the colour.
    GameObject* plain = AddImage(canvas, "Plain", {100, 100}, {-250, 450}, Color::White());
    plain->GetComponent<Image>()->sprite = e.sprites.Get("test/green");
    // Framed sprite 200 units wide: nine-sliced, its 2-pixel border stays 20 units (12.5 px); stretched, it would be 50.
    GameObject* sliced = AddImage(canvas, "Sliced", {200, 200}, {0, 400}, Color::White());
    sliced->GetComponent<Image>()->sprite = e.sprites.Get("test/framed");
    // Without slicing, the frame's 8 pixels spread over 200 units, 25 each, so the 2-pixel border
    // becomes 50 units wide.
    GameObject* stretched = AddImage(canvas, "Stretched", {200, 200}, {0, 100}, Color::White());
    stretched->GetComponent<Image>()->sprite = e.sprites.Get("test/framed");
    stretched->GetComponent<Image>()->sliced = false;
    // Filled from the bottom to 25 %, and from the left to 50 %.
    GameObject* up = AddImage(canvas, "FillUp", {100, 200}, {250, 400}, Color::Hex(0xff0000));
    up->GetComponent<Image>()->filled = true;
    up->GetComponent<Image>()->fillAmount = 0.25f;
    GameObject* across = AddImage(canvas, "FillAcross", {200, 100}, {-200, -300}, Color::Hex(0xff0000));
    across->GetComponent<Image>()->filled = true;
    across->GetComponent<Image>()->fillMethod = FillMethod::Horizontal;
    across->GetComponent<Image>()->fillAmount = 0.5f;
    // A square turned 45 degrees: its centre is covered, the corners of its unturned box are not.
    GameObject* turned = AddImage(canvas, "Turned", {200, 200}, {200, -300}, Color::Hex(0x00ff00));
    turned->localRotation = 45;
    // Scaled by 2 around its pivot.
    GameObject* scaled = AddImage(canvas, "Scaled", {50, 50}, {0, -550}, Color::Hex(0xffff00));
    scaled->localScale = {2, 2};
    Draw();

    ExpectColor(At({-250, 450}), {0, 255, 0}, 0, "sprite frame 0");
    ExpectColor(At({0, 400}), {0, 0, 255}, 0, "nine-slice middle");
    ExpectColor(At({-100 + 6, 400}), {255, 255, 255}, 0, "nine-slice left border");
    // 35 units in from the left edge lies between the two border widths, 20 sliced and 50
    // stretched, so the same offset must give blue here and white in the next check.
    ExpectColor(At({-100 + 35, 400}), {0, 0, 255}, 0, "nine-slice: the border stays narrow");
    ExpectColor(At({-100 + 35, 100}), {255, 255, 255}, 0, "stretched: the border grows with the image");
    // The image spans y 300 to 500, so a quarter fill ends at 350: 325 is filled and 375 is not.
    ExpectColor(At({250, 300 + 25}), {255, 0, 0}, 0, "filled part (bottom quarter)");
    ExpectColor(At({250, 300 + 75}), {0, 0, 0}, 0, "unfilled part");
    // The image spans x -300 to -100, so half a fill ends at -200, midway between the two points
    // checked.
    ExpectColor(At({-250, -300}), {255, 0, 0}, 0, "filled part (left half)");
    ExpectColor(At({-150, -300}), {0, 0, 0}, 0, "unfilled part (right half)");
    ExpectColor(At({200, -300}), {0, 255, 0}, 0, "turned centre");
    // Turned, the square reaches 100 x 1.414 = 141 units along the axes. The point (90, 90) from
    // its centre lies outside, since 90 + 90 is more than 141, while (130, 0) lies inside.
    ExpectColor(At({200 + 90, -300 + 90}), {0, 0, 0}, 0, "turned: old corner is empty");
    ExpectColor(At({200 + 130, -300}), {0, 255, 0}, 0, "turned: its corner now points right");
    // 50 units scaled by 2 reach 50 either side of the centre, so 45 is inside and 55 is not.
    ExpectColor(At({45, -550}), {255, 255, 0}, 0, "scaled twice as big");
    ExpectColor(At({55, -550}), {0, 0, 0}, 0, "beyond the scaled size");
}

TEST_F(SdlRender, LabelsDrawRichTextAndRasteriseOnlyWhatChanged) {
    Open(450, 800);
    AddImage(canvas, "Background", {720, 1280}, {0, 0}, Color::Black());
    GameObject* o = canvas->AddChild("Title");
    o->SetSize({700, 200});
    o->SetAnchoredPosition({0, 300});
    auto* label = o->AddComponent<Label>();
    label->fontSize = 80;
    label->SetText("<color=red>RED</color> <color=#00ff00>GREEN</color> <sprite=0>");
    label->spriteSheet = (*t)->sprites.Sheet("test");
    // Checked before drawing, so a machine without the fonts gives this message rather than a row
    // of failed pixel counts.
    ASSERT_TRUE(window->Scene().Text().HasFonts()) << "fonts-dejavu-core is needed";
    Draw();
    int red = 0, green = 0, lit = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 450; ++x) {
            const Rgb p = Pixel(x, y);
            // The limits count only nearly pure colours; the blended pixels at the letters' edges
            // fall through to the count of lit ones.
            if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
            if (p.g > 200 && p.r < 60 && p.b < 60) ++green;
            if (p.r + p.g + p.b > 0) {
                ++lit;
                // The label's centre, 300 units up, is at y 400 - 187.5 = 212.5, so ink is allowed
                // from about 143 to 282.
                EXPECT_TRUE(y > 400 - 300 * 0.625 - 70 && y < 400 - 300 * 0.625 + 70) << "text outside its line at y " << y;
            }
        }
    EXPECT_GT(red, 200) << "the red run";
    EXPECT_GT(green, 400) << "the green run and the green sprite";
    const auto rasterised = window->Scene().Text().Rasterised();
    const auto layouts = window->Scene().Text().LayoutsBuilt();
    // The sprite comes from its sheet and does not count as a rasterised word.
    EXPECT_EQ(rasterised, 2u) << "two words, each rasterised once";
    Draw();
    Draw();
    EXPECT_EQ(window->Scene().Text().Rasterised(), rasterised) << "an unchanged label rasterises nothing";
    EXPECT_EQ(window->Scene().Text().LayoutsBuilt(), layouts) << "nor lays out again";
    label->SetText("<color=red>RED</color> BLUE");
    Draw();
    // RED keeps its text and colour, so its earlier raster serves again and only BLUE is added.
    EXPECT_EQ(window->Scene().Text().Rasterised(), rasterised + 1) << "only the new word";

    // Wrapping: a narrow label puts each word on its own line, centred.
    label->SetText("AAA BBB CCC");
    o->SetSize({260, 400});
    Draw();
    // Counts bands of neighbouring rows with ink, not single rows. A band is counted where it
    // starts, so the lines need at least one empty row between them.
    int rowsWithInk = 0;
    bool inRun = false;
    for (int y = 0; y < 800; ++y) {
        bool ink = false;
        // Stops at the first bright pixel, as one is enough to mark the row.
        for (int x = 0; x < 450 && !ink; ++x) ink = Pixel(x, y).r > 128;
        if (ink && !inRun) ++rowsWithInk;
        inRun = ink;
    }
    EXPECT_EQ(rowsWithInk, 3) << "three lines of text";
}

TEST_F(SdlRender, RawImagesFromDecodedPngBytes) {
    Open(450, 800);
    // Encode a 2 x 1 picture (red, blue) to PNG bytes, as a download would bring them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    const Uint8 data[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    // Both pixels lie in the only row, so the 8 bytes can be copied without regard to pitch.
    std::copy(data, data + 8, px);
    const auto file = assets / "pic.png";
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    TexturePtr tex = DecodeImage(bytes, "pic", &error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width, 2);
    EXPECT_EQ(tex->rgba[0], 255);
    // Byte 6 is the third byte of the second pixel, its blue.
    EXPECT_EQ(tex->rgba[6], 255);
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    // Bytes that are no picture must give a null texture and a reason, not a crash or an empty
    // picture.
    EXPECT_FALSE(DecodeImage(junk, "junk", &error));
    EXPECT_FALSE(error.empty());

    GameObject* o = canvas->AddChild("Raw");
    o->SetSize({400, 200});
    o->AddComponent<RawImage>()->texture = tex;
    Draw();
    // Each source pixel covers 200 units. The points lie outside the pixels' centres at -100 and
    // 100, away from the seam where smoothing could mix red and blue, and the limit of 200 leaves
    // room for some.
    EXPECT_GT(At({-150, 0}).r, 200);
    EXPECT_GT(At({150, 0}).b, 200);
}

TEST_F(SdlRender, ClippedListRowsStayInsideTheView) {
    Open(450, 800);
    AddImage(canvas, "Background", {720, 1280}, {0, 0}, Color::Black());
    GameObject* view = AddImage(canvas, "List", {400, 200}, {0, 0}, Color::Black());
    auto* list = view->AddComponent<ScrollList>();
    // The view spans y 100 to -100, the first row 100 to -50 and the second -50 to -200. So -90
    // and -110 both lie in the second row, on either side of the view's lower edge.
    list->rowHeight = 150;   // the second row sticks out below the view
    // Anchors from 0 to 1 with no size difference stretch the white fill over the row, whatever
    // size the list gives it.
    list->createRow = [](GameObject* row) {
        GameObject* fill = row->AddChild("Fill");
        fill->rect.anchorMin = {0, 0};
        fill->rect.anchorMax = {1, 1};
        fill->rect.sizeDelta = {0, 0};
        fill->SetAnchoredPosition({0, 0});
        fill->AddComponent<Image>()->color = Color::Hex(0xffffff);
    };
    list->SetCount(10);
    Draw();
    ExpectColor(At({0, -90}), {255, 255, 255}, 0, "second row inside the view");
    ExpectColor(At({0, -110}), {0, 0, 0}, 0, "second row clipped below the view");
    // The counterpart to the check above: the row does reach past the view, so it was the clipping
    // that hid it.
    list->clip = false;
    Draw();
    ExpectColor(At({0, -110}), {255, 255, 255}, 0, "unclipped, it shows");
}

TEST_F(SdlRender, ScreenshotsHoldTheCanvasOnly) {
    Open(600, 800);
    AddImage(canvas, "Background", {720, 1280}, {0, 0}, Color::Hex(0x0000ff));
    AddImage(canvas, "RedBox", {200, 200}, {-200, 400}, Color::Hex(0xff0000));
    const auto file = (assets / "shot.png").string();
    std::string error;
    // No Draw comes first: Screenshot is given the engine and renders the scene itself.
    ASSERT_TRUE(window->Screenshot(**t, file, error)) << error;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_TRUE(loaded);
    // The loaded file may have another pixel layout; converting it lets the lookup below read R,
    // G, B in that order.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    EXPECT_EQ(s->w, 450);
    EXPECT_EQ(s->h, 800);
    auto px = [&](int x, int y) {
        const Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
        return Rgb{p[0], p[1], p[2]};
    };
    // Coordinates count from the canvas's own corner: 225 - 125 = 100 and 400 - 250 = 150, without
    // the bar's 75.
    ExpectColor(px(100, 150), {255, 0, 0}, 0, "red box in the picture");
    // In the window itself x 2 would fall in the left bar, so blue here shows that the bar was cut
    // off.
    ExpectColor(px(2, 700), {0, 0, 255}, 0, "no bar in the picture");
    SDL_FreeSurface(s);
    // The folder does not exist, so saving must fail with a message.
    EXPECT_FALSE(window->Screenshot(**t, (assets / "no-such-dir" / "x.png").string(), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(SdlRender, WindowEventsBecomeCanvasInput) {
    Open(600, 800);
    SdlInput sdlInput;
    InputState& in = (*t)->input;
    // SDL_Event is a union in which motion and button events keep their position in different
    // members, so the type decides which one is filled.
    auto mouse = [](Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) { e.motion.x = x; e.motion.y = y; e.motion.which = which; }
        else { e.button.x = x; e.button.y = y; e.button.button = SDL_BUTTON_LEFT; e.button.which = which; }
        return e;
    };
    // SDL gives finger positions as fractions of the window, 0 to 1, unlike the mouse's pixels.
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    };
    // Desktop: the mouse, moved into the canvas's pixels (the left bar is 75 wide).
    sdlInput.Handle(mouse(SDL_MOUSEBUTTONDOWN, 300, 400), in, *window);
    EXPECT_TRUE(in.mouseDown);
    // 300 - 75 = 225; there is no bar at the top, so y stays 400.
    EXPECT_EQ(in.mousePosition, Vector2(225, 400));
    sdlInput.Handle(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f), in, *window);
    EXPECT_TRUE(in.touches.empty()) << "desktop plays the mouse SDL makes from touches";
    in.BeginFrame();

    // Touch mode: fingers get small stable ids; the mouse is a finger too; touches' mouse copies are dropped.
    in.platform = RuntimePlatform::Android;
    sdlInput.Handle(finger(SDL_FINGERDOWN, 1001, 0.5f, 0.25f), in, *window);
    sdlInput.Handle(finger(SDL_FINGERDOWN, 1002, 0.25f, 0.5f), in, *window);
    // SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch; taking it would add a
    // third touch for a finger already counted.
    sdlInput.Handle(mouse(SDL_MOUSEBUTTONDOWN, 300, 400, SDL_TOUCH_MOUSEID), in, *window);
    ASSERT_EQ(in.touches.size(), 2u);
    EXPECT_EQ(in.touches[0].fingerId, 0);
    // 0.5 x 600 - 75 = 225 and 0.25 x 800 = 200: the fraction is of the whole window, and the bar
    // is taken off afterwards.
    EXPECT_EQ(in.touches[0].position, Vector2(225, 200));
    EXPECT_EQ(in.touches[1].fingerId, 1);
    EXPECT_EQ(in.touches[1].position, Vector2(75, 400));
    in.BeginFrame();
    sdlInput.Handle(finger(SDL_FINGERUP, 1001, 0.5f, 0.25f), in, *window);
    // A real mouse pressed in the frame finger 0 lifted: 0 is not reused before the game sees that touch end.
    sdlInput.Handle(mouse(SDL_MOUSEBUTTONDOWN, 100, 100), in, *window);
    sdlInput.Handle(finger(SDL_FINGERMOTION, 1002, 0.3f, 0.5f), in, *window);
    // The lifted finger stays in the list for the rest of this frame, so the two fingers and the
    // mouse make three.
    ASSERT_EQ(in.touches.size(), 3u);
    EXPECT_EQ(in.touches[0].phase, TouchPhase::Ended);
    EXPECT_EQ(in.touches[1].phase, TouchPhase::Moved);
    EXPECT_EQ(in.touches[1].fingerId, 1) << "a finger keeps its id while down";
    // 0 is still held by the touch that ended this frame and 1 by the finger that is down, so the
    // mouse gets 2.
    EXPECT_EQ(in.touches[2].fingerId, 2);
    EXPECT_EQ(in.touches[2].phase, TouchPhase::Began);
    EXPECT_EQ(in.touches[2].position, Vector2(25, 100));
    in.BeginFrame();
    sdlInput.Handle(mouse(SDL_MOUSEBUTTONUP, 100, 100), in, *window);
    // The frame after the mouse's release frees 2 as well. Only 1 is still taken, by finger 1002,
    // so the next finger must get 0.
    in.BeginFrame();
    sdlInput.Handle(finger(SDL_FINGERDOWN, 1003, 0.5f, 0.5f), in, *window);
    EXPECT_EQ(in.touches.back().fingerId, 0) << "a later frame reuses the lowest free id";

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_SPACE;
    sdlInput.Handle(key, in, *window);
    key.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    sdlInput.Handle(key, in, *window);
    EXPECT_TRUE(in.keysDown.count(Key::Space));
    EXPECT_TRUE(in.keysDown.count(Key::Back));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdlInput.Handle(focus, in, *window);
    // Fatal, because the next line reads the optional's value; false there means that the focus
    // was lost.
    ASSERT_TRUE(in.focusChange.has_value());
    EXPECT_FALSE(*in.focusChange);
}

}  // namespace
}  // namespace kf
