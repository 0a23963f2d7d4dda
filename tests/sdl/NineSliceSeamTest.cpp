// Nine-sliced pictures at window sizes and positions that put their slice edges between pixels: the slices cover
// exactly the pixels one whole picture of the same rectangle covers, with no dark line between two of them.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/DrawList.h"
#include "platform/UI.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// One opaque white frame with 10-pixel borders (frame 0) and the same pixels without borders (frame 1): sliced or
// whole, the picture is white wherever it is drawn.
void WriteWhiteSheet(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    IMG_SavePNG(s, (dir / "sprites" / "white.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(dir / "sprites" / "white.json") << R"({"image":"white.png","pixelsPerUnit":1,"frames":[
        {"name":"sliced","x":0,"y":0,"w":40,"h":40,"border":[10,10,10,10]},
        {"name":"whole","x":0,"y":0,"w":40,"h":40}]})";
}

struct NineSliceSeams : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError(); }
    void TearDown() override {
        IMG_Quit();
        SDL_Quit();
    }
};

struct Case {
    int windowW, windowH;
    Vector2 size, at;   // UI units of the 720 x 1280 canvas
};

TEST_F(NineSliceSeams, SlicesCoverWhatOneWholePictureCovers) {
    const std::filesystem::path assets = std::filesystem::temp_directory_path() / ("kf-slices-" + std::to_string(getpid()));
    WriteWhiteSheet(assets);
    const Case cases[] = {
        {450, 800, {672, 146}, {0, 100}},          // a level row of the menu at the first-run size
        {450, 800, {112, 66}, {-300, 294}},        // a category tab
        {451, 797, {233.3f, 91.7f}, {-97.1f, 13.3f}},
        {333, 592, {100.5f, 300.25f}, {10.7f, -200.3f}},
        {541, 961, {57.f, 57.f}, {-0.3f, 0.6f}},   // borders shrunk to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        auto window = test::HiddenSoftwareWindow(c.windowW, c.windowH);
        ASSERT_TRUE(window->Ok()) << window->Error();
        test::TestEngine t(assets);
        const Vector2 s = window->ViewportSize();
        t->SetScreen(s, {0, 0, s.x, s.y});
        GameObject* canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        GameObject* o = canvas->AddChild("Panel");
        o->SetSize(c.size);
        o->localPosition = c.at;
        auto* img = o->AddComponent<Image>();
        img->sliced = true;
        for (bool fast : {true, false}) {
            SCOPED_TRACE(fast ? "fast paths" : "as SDL draws");
            window->Scene().SetFastPaths(fast);
            bool ok = false;
            img->sprite = t->sprites.Get("white", 1);
            t.Frames(1);
            window->Render(*t);
            window->Render(*t);
            const std::vector<Uint8> whole = test::ReadPixels(*window, ok);
            ASSERT_TRUE(ok);
            img->sprite = t->sprites.Get("white", 0);
            window->Render(*t);
            window->Render(*t);
            const std::vector<Uint8> sliced = test::ReadPixels(*window, ok);
            ASSERT_TRUE(ok);
            size_t lit = 0;
            for (size_t i = 0; i < whole.size(); i += 4) lit += whole[i] == 255;
            EXPECT_GT(lit, 0u);
            EXPECT_EQ(test::DifferingPixels(whole, sliced), 0u) << "of " << lit << " pixels of the whole picture";
        }
    }
    std::filesystem::remove_all(assets);
}

// The snapped edges, in output pixels: outer ones where a whole picture's copy lands, inner ones rounded between
// them, borders of nothing kept empty.
TEST(SliceEdges, SnapToSharedWholePixels) {
    struct Row {
        float in[4];
        float out[4];
    };
    const Row rows[] = {
        {{10.6f, 20.4f, 80.5f, 100.3f}, {10, 20, 81, 99}},   // the right edge at 10 + int(89.7)
        {{0, 7.5f, 50.49f, 60}, {0, 8, 50, 60}},
        {{5.2f, 5.2f, 30.1f, 30.1f}, {5, 5, 29, 29}},         // no borders: the inner edges stay on the outer
        {{3.9f, 4.2f, 4.3f, 4.4f}, {3, 4, 4, 4}},            // under a pixel: one pixel wide, at least
        {{-2.5f, 0.4f, 9.6f, 12.5f}, {-2, 0, 10, 13}},
    };
    for (const Row& r : rows) {
        float e[4] = {r.in[0], r.in[1], r.in[2], r.in[3]};
        SnapSliceEdges(e);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i], r.out[i]) << "edge " << i << " of " << r.in[0] << ".." << r.in[3];
    }
}

}  // namespace
}  // namespace kf
