// Sheet loading on the real renderer (SDL's offscreen driver, software renderer): pixels decoded ahead on the
// decoder's workers draw exactly as those decoded at the first draw; a broken image gives its one log line and the
// plain-colour fallback either way; a resized window keeps drawing and gets its sheets at the new size; and the sky,
// decoded at the canvas's size, looks like the full-size sky drawn into the same canvas.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/UI.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

// A 300 x 200 sheet at 1.5 px per UI unit (decoded below its size in a 450 x 800 window): frame "pic" is a colour
// ramp with a hard-edged square and a clear margin; frame "solid" is opaque orange.
void WriteSheets(const fs::path& dir) {
    fs::create_directories(dir / "sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 300, 200, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            Uint8* p = px + y * s->pitch + x * 4;
            const bool margin = x < 10 || x >= 190 || y < 10 || y >= 190;
            const bool square = x >= 60 && x < 140 && y >= 60 && y < 140;
            if (x >= 200) {
                p[0] = 255; p[1] = 128; p[2] = 0; p[3] = 255;
            } else if (margin) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else {
                p[0] = static_cast<Uint8>(x);
                p[1] = static_cast<Uint8>(y);
                p[2] = square ? 255 : 40;
                p[3] = 255;
            }
        }
    IMG_SavePNG(s, (dir / "sprites" / "art.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(dir / "sprites" / "art.json") << R"({"image":"art.png","pixelsPerUnit":1.5,"frames":[
        {"name":"pic","x":0,"y":0,"w":200,"h":200},{"name":"solid","x":200,"y":0,"w":100,"h":200}]})";
    std::ofstream(dir / "sprites" / "broken.png") << "not a picture at all";
    std::ofstream(dir / "sprites" / "broken.json") << R"({"image":"broken.png","pixelsPerUnit":1.5,"frames":[
        {"name":"pic","x":0,"y":0,"w":64,"h":64}]})";
    // A PNG cut off in its pixel data: its header reads, its rows do not.
    std::ifstream whole(dir / "sprites" / "art.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "sprites" / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(dir / "sprites" / "truncated.json") << R"({"image":"truncated.png","pixelsPerUnit":1.5,"frames":[
        {"name":"pic","x":0,"y":0,"w":200,"h":200}]})";
}

struct Picture {
    int w = 0, h = 0;
    std::vector<Uint8> rgba;
    [[nodiscard]] const Uint8* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4]; }
};

struct SheetLoading : ::testing::Test {
    fs::path assets;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    GameObject* canvas = nullptr;

    void SetUp() override {
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        assets = fs::temp_directory_path() / ("kf-sheet-loading-" + std::to_string(getpid()));
        WriteSheets(assets);
    }
    void TearDown() override {
        Close();
        IMG_Quit();
        SDL_Quit();
        fs::remove_all(assets);
    }
    void Close() {
        t.reset();
        window.reset();
    }
    void Open(int w, int h, const fs::path& root) {
        window = test::HiddenSoftwareWindow(w, h);
        ASSERT_TRUE(window->Ok()) << window->Error();
        t = std::make_unique<test::TestEngine>(root);
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        canvas = (*t)->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
    }
    Image* AddImage(const char* sprite, Vector2 size, Vector2 pos) {
        GameObject* o = canvas->AddChild(sprite);
        o->SetSize(size);
        o->SetAnchoredPosition(pos);
        auto* img = o->AddComponent<Image>();
        img->sprite = (*t)->sprites.Get(sprite);
        img->color = Color::White();
        return img;
    }
    // The canvas as the player sees it after one more frame.
    Picture Frame() {
        t->Frames(1);
        window->Render(**t);
        Picture p;
        p.w = window->Viewport().w;
        p.h = window->Viewport().h;
        p.rgba.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 4);
        EXPECT_EQ(SDL_RenderReadPixels(window->Renderer(), &window->Viewport(), SDL_PIXELFORMAT_RGBA32, p.rgba.data(), p.w * 4), 0);
        return p;
    }
    // The output pixel at a canvas point (UI units from the canvas centre).
    const Uint8* At(const Picture& p, Vector2 ui) {
        const Vector2 s = (*t)->camera.WorldToScreenPoint(canvas->TransformPoint(ui));
        return p.At(static_cast<int>(s.x), static_cast<int>(s.y));
    }
};

TEST_F(SheetLoading, PixelsDecodedAheadDrawExactlyAsThoseDecodedAtTheFirstDraw) {
    // At the first draw, drawn at once after asking (whatever the workers have done by then), decoded ahead, and
    // decoded by a decoder started before the window, which its renderer took over (the game's first screen).
    enum Way { AtDraw, JustAsked, Ahead, BeforeWindow };
    const char* names[] = {"decoded at the first draw", "asked for just before the first draw", "decoded ahead",
                           "decoded from before the window"};
    Picture shot[4];
    for (int way : {AtDraw, JustAsked, Ahead, BeforeWindow}) {
        SCOPED_TRACE(names[way]);
        // A sheet that cannot be read is left out quietly: the engine's library reports it when the game asks.
        std::unique_ptr<SheetDecoder> early =
            way == BeforeWindow ? StartSheetDecodes(assets, {"nosuchsheet", "art"}, CanvasHeightFor(450, 800)) : nullptr;
        if (way == BeforeWindow) {
            ASSERT_NE(early, nullptr);
        }
        Open(450, 800, assets);
        if (way == BeforeWindow) {
            window->Scene().AdoptDecoder(std::move(early));
            window->Scene().FinishPrefetch((*t)->sprites);
        }
        AddImage("art/pic", {400, 400}, {-100, 200});
        AddImage("art/solid", {100, 200}, {250, -300});
        Image* turned = AddImage("art/pic", {300, 300}, {0, -350});
        turned->gameObject->localRotation = 30;
        if (way != AtDraw) (*t)->sprites.Prefetch("art");
        if (way == Ahead) window->Scene().FinishPrefetch((*t)->sprites);
        shot[way] = Frame();
        const SheetLoadStats& stats = window->Scene().SheetStats();
        if (way == AtDraw) {
            EXPECT_EQ(stats.decodedAtDraw, 1);
        }
        if (way == Ahead || way == BeforeWindow) {
            EXPECT_EQ(stats.madeAhead, 1);
            EXPECT_EQ(stats.decodedAtDraw + stats.readyAtDraw, 0);
        }
        EXPECT_EQ(stats.madeAhead + stats.decodedAtDraw + stats.readyAtDraw, 1) << "one texture for the sheet, whichever way it came";
        const Uint8* solid = At(shot[way], {250, -300});
        EXPECT_EQ(solid[0], 255);
        EXPECT_NEAR(solid[1], 128, 1);
        EXPECT_EQ(solid[2], 0);
        Close();
    }
    for (int way : {JustAsked, Ahead, BeforeWindow}) {
        SCOPED_TRACE(names[way]);
        ASSERT_EQ(shot[way].w, shot[AtDraw].w);
        ASSERT_EQ(shot[way].h, shot[AtDraw].h);
        size_t differing = 0;
        for (size_t i = 0; i < shot[AtDraw].rgba.size(); ++i) differing += shot[way].rgba[i] != shot[AtDraw].rgba[i];
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(SheetLoading, NoDecoderIsStartedBeforeTheWindowWhenNoneOfItsSheetsCanBeRead) {
    test::LogCapture log;
    EXPECT_EQ(StartSheetDecodes(assets, {}, 800), nullptr);
    EXPECT_EQ(StartSheetDecodes(assets, {"nosuchsheet", "../sprites/art"}, 800), nullptr);
    EXPECT_TRUE(log.lines.empty());
    // The renderer keeps its own decoder then.
    Open(450, 800, assets);
    window->Scene().AdoptDecoder(nullptr);
    AddImage("art/solid", {100, 200}, {250, -300});
    const Picture shot = Frame();
    EXPECT_EQ(At(shot, {250, -300})[0], 255);
    EXPECT_EQ(window->Scene().SheetStats().decodedAtDraw, 1);
}

TEST_F(SheetLoading, ABrokenImageLogsOnceAndShowsPlainColourWhetherAskedAheadOrNot) {
    for (const char* sheet : {"broken", "truncated"})
        for (int ahead = 0; ahead < 2; ++ahead) {
            SCOPED_TRACE(std::string(sheet) + (ahead ? ", asked ahead" : ", first met at a draw"));
            test::LogCapture log;
            Open(450, 800, assets);
            Image* img = AddImage((std::string(sheet) + "/pic").c_str(), {200, 200}, {0, 0});
            img->color = Color::Hex(0x20c040);
            if (ahead) {
                (*t)->sprites.Prefetch(sheet);
                window->Scene().FinishPrefetch((*t)->sprites);
            }
            for (int frame = 0; frame < 3; ++frame) {
                const Picture p = Frame();
                const Uint8* c = At(p, {0, 0});
                EXPECT_NEAR(c[0], 0x20, 1);
                EXPECT_NEAR(c[1], 0xc0, 1);
                EXPECT_NEAR(c[2], 0x40, 1);
            }
            const std::string start = std::string("sprite sheet ") + sheet + ": image \"";
            const std::string file = std::string(sheet) + ".png\" not loaded (";
            int lines = 0;
            for (const auto& l : log.lines)
                if (l.find(start) == 0 && l.find(file) != std::string::npos &&
                    l.find("); its pictures show as plain colour") != std::string::npos)
                    ++lines;
            EXPECT_EQ(lines, 1);
            Close();
        }
}

TEST_F(SheetLoading, AResizedWindowKeepsDrawingAndGetsItsSheetsAtTheNewSize) {
    Open(225, 400, assets);
    AddImage("art/pic", {400, 400}, {0, 0});
    AddImage("art/solid", {100, 200}, {250, -300});
    (*t)->sprites.Prefetch("art");
    window->Scene().FinishPrefetch((*t)->sprites);
    const Picture small = Frame();
    ASSERT_EQ(small.w, 225);

    SDL_SetWindowSize(window->Window(), 450, 800);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(window->UpdateViewport()) << "the window took its new size";
    const Vector2 s = window->ViewportSize();
    (*t)->SetScreen(s, {0, 0, s.x, s.y});
    Picture large = Frame();   // drawn at once with the small pixels; the sharper ones are asked for
    ASSERT_EQ(large.w, 450);
    ASSERT_EQ(large.h, 800);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(window->Renderer(), &outW, &outH);
    EXPECT_EQ(outW, 450) << "the renderer draws into the resized window's surface";
    EXPECT_EQ(outH, 800);
    window->Scene().FinishPrefetch((*t)->sprites);
    EXPECT_EQ(window->Scene().SheetStats().rescaled, 1);
    large = Frame();
    // The whole new canvas is drawn: the solid frame in its place near the bottom right, the ramp in the middle.
    const Uint8* solid = At(large, {250, -300});
    EXPECT_EQ(solid[0], 255);
    EXPECT_NEAR(solid[1], 128, 1);
    const Uint8* inSquare = At(large, {0, 0});
    EXPECT_EQ(inSquare[2], 255);
    EXPECT_NEAR(inSquare[0], 100, 4);
    const Uint8* corner = large.At(2, 2);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "outside the pictures the canvas is black";
}

TEST_F(SheetLoading, TheSkyDecodedAtTheCanvasSizeLooksLikeTheFullSizeSky) {
    Picture shot[2];
    for (int full = 0; full < 2; ++full) {
        Open(450, 800, KF_ASSETS_DIR);
        if (full) window->Scene().SetCanvasHeight(0);   // every sheet at its own size
        AddImage("sky0/sky", {720, 1280}, {0, 0});
        AddImage("moons/moon0", {160, 160}, {-150, 300});
        shot[full] = Frame();
        Close();
    }
    // Both softened over 5 x 5 pixels (so that edges smoothed by the averaging and edges cut by the full-size
    // sampling compare alike), then the mean difference and the share of pixels far apart: a picture shifted by a
    // pixel, stretched or miscoloured fails them.
    auto soft = [](const Picture& p) {
        std::vector<float> out(static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 3, 0.f);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    float sum = 0;
                    int n = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) {
                            const int xx = x + dx, yy = y + dy;
                            if (xx < 0 || yy < 0 || xx >= p.w || yy >= p.h) continue;
                            sum += p.At(xx, yy)[c];
                            ++n;
                        }
                    out[(static_cast<size_t>(y) * static_cast<size_t>(p.w) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(c)] = sum / static_cast<float>(n);
                }
        return out;
    };
    ASSERT_EQ(shot[0].w, shot[1].w);
    ASSERT_EQ(shot[0].h, shot[1].h);
    const std::vector<float> a = soft(shot[0]), b = soft(shot[1]);
    double sum = 0;
    size_t far = 0;
    for (size_t i = 0; i < a.size(); i += 3) {
        float worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            sum += std::abs(a[i + c] - b[i + c]);
            worst = std::max(worst, std::abs(a[i + c] - b[i + c]));
        }
        far += worst > 32;
    }
    const size_t pixels = a.size() / 3;
    // (The whole sky moved by one pixel gives a mean of about 1.1 and 1.8 % far apart; as it should be, 0.6 and 0.25 %.)
    EXPECT_LT(sum / static_cast<double>(a.size()), 0.9);
    EXPECT_LT(static_cast<double>(far) / static_cast<double>(pixels), 0.006);
}

// Each sky on a sheet of its own, with its moon from the moons' sheet, draws its own colour step at the canvas's
// size: a sheet that named another sky's picture, or none, would draw two steps alike or nothing.
TEST_F(SheetLoading, EachSkySheetDrawsItsOwnColourStep) {
    std::vector<Picture> shots;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("sky " + std::to_string(i));
        Open(450, 800, KF_ASSETS_DIR);
        const std::string sky = "sky" + std::to_string(i) + "/sky";
        const std::string moon = "moons/moon" + std::to_string(i);
        Image* img = AddImage(sky.c_str(), {720, 1280}, {0, 0});
        ASSERT_TRUE(img->sprite.Valid()) << sky;
        ASSERT_TRUE(AddImage(moon.c_str(), {160, 160}, {-150, 300})->sprite.Valid()) << moon;
        shots.push_back(Frame());
        Close();
    }
    for (size_t i = 0; i < shots.size(); ++i)
        for (size_t j = i + 1; j < shots.size(); ++j) {
            ASSERT_EQ(shots[i].rgba.size(), shots[j].rgba.size());
            double sum = 0;
            for (size_t k = 0; k < shots[i].rgba.size(); k += 4)
                for (size_t c = 0; c < 3; ++c) sum += std::abs(int(shots[i].rgba[k + c]) - int(shots[j].rgba[k + c]));
            // The steps are skies of different hues: tens of levels apart on average, where one sky drawn twice is 0.
            EXPECT_GT(sum / static_cast<double>(shots[i].rgba.size() / 4 * 3), 10.0) << "skies " << i << " and " << j;
        }
}

}  // namespace
}  // namespace kf
