// The software renderer's fast paths (pre-scaled sheet pictures drawn by the renderer itself, opaque art and opaque
// insides copied, faded art blended from its full-alpha copy, nothing drawn and no clear under a full-screen opaque
// picture) against SDL stretching and blending every picture as drawn: the same pictures, and the hidden ones really
// left out.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/UI.h"
#include "platform/sdl/SdlWindow.h"
#include "support/GameFixture.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<Uint8> rgba;
};

Picture Read(SdlWindow& window) {
    Picture p;
    SDL_GetRendererOutputSize(window.Renderer(), &p.w, &p.h);
    p.rgba.assign(static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 4, 0);
    EXPECT_EQ(SDL_RenderReadPixels(window.Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, p.rgba.data(), p.w * 4), 0);
    return p;
}

struct Difference {
    int maxChannel = 0;
    double share = 0;   // of the pixels with a channel off by more than the tolerance
};

Difference Compare(const Picture& a, const Picture& b, int tolerance) {
    Difference d;
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return {255, 1};
    size_t off = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
        d.maxChannel = std::max(d.maxChannel, worst);
        if (worst > tolerance) ++off;
    }
    d.share = static_cast<double>(off) / static_cast<double>(a.rgba.size() / 4);
    return d;
}

// Fills the whole output with a colour the scene never uses, as if a stale frame were still there.
void Smear(SdlWindow& window) {
    SDL_SetRenderDrawColor(window.Renderer(), 255, 0, 255, 255);
    SDL_RenderClear(window.Renderer());
    SDL_RenderFlush(window.Renderer());
}

// Draws the engine's present state through both paths. A picture gets its copy at its second draw, so the fast path
// draws twice; the second time over a smeared output, which it must cover or clear wherever the scene leaves it
// (each frame drawn whole: a frame drawn in part counts on the window keeping what it showed).
std::pair<Picture, Picture> BothPaths(SdlWindow& window, Engine& engine) {
    window.Scene().SetPartialRedraw(false);
    window.Scene().SetFastPaths(false);
    window.Render(engine);
    Picture plain = Read(window);
    window.Scene().SetFastPaths(true);
    window.Render(engine);
    Smear(window);
    window.Render(engine);
    return {std::move(plain), Read(window)};
}

struct SdlFastPaths : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError(); }
    void TearDown() override {
        IMG_Quit();
        SDL_Quit();
    }
};

// Mid-game frames at the phone's 1080 x 1920: the sky, tiles of every kind scrolling (nine-sliced, long ones filling,
// doubles, touched ones fading), the score, the star line.
TEST_F(SdlFastPaths, MidGameFramesLookTheSame) {
    std::vector<test::ChartTile> tiles;
    for (int i = 0, tick = 0; i < 60; ++i) {
        const bool isLong = i % 5 == 3;
        test::ChartTile t{tick, isLong ? 960 : 480, {{48 + i % 30, 0}}};
        if (i % 4 == 1) t.notes.push_back({55 + i % 20, tick + 120});
        tiles.push_back(t);
        tick += t.duration;
    }
    test::GameScenario game(test::ChartJson(tiles));
    auto window = test::HiddenSoftwareWindow(1080, 1920);
    ASSERT_TRUE(window->Ok()) << window->Error();
    ASSERT_EQ(window->Viewport().w, 1080);
    ASSERT_EQ(window->Viewport().h, 1920);
    game.Play();
    game.Autoplay(true);
    double played = 0;
    for (double at : {0.5, 2.0, 4.5, 7.0}) {
        SCOPED_TRACE("at " + std::to_string(at) + " s of play");
        game.Seconds(at - played);
        played = at;
        const auto [plain, fast] = BothPaths(*window, *game.t->engine);
        const Difference d = Compare(plain, fast, 3);
        // The same stretch, done once instead of every frame: at most a rounding apart, and only along the edges
        // of pictures cut by the screen's top.
        EXPECT_LE(d.share, 0.002) << "largest difference " << d.maxChannel;
        EXPECT_LE(d.maxChannel, 64);
        EXPECT_GT(window->Scene().ScaledFrames(), 0u) << "the fast paths were not used";
    }
}

// A 16 x 8 sheet: frame 0 opaque green, frame 1 green with an alpha of one half.
void WriteSheet(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            Uint8* p = px + y * s->pitch + x * 4;
            p[0] = 0; p[1] = 200; p[2] = 0; p[3] = x < 8 ? 255 : 128;
        }
    IMG_SavePNG(s, (dir / "sprites" / "cover.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(dir / "sprites" / "cover.json") << R"({"image":"cover.png","pixelsPerUnit":1,"frames":[
        {"name":"solid","x":0,"y":0,"w":8,"h":8},{"name":"seethrough","x":8,"y":0,"w":8,"h":8}]})";
}

// A red box under a picture that fills the screen: which pictures hide it, and that both paths agree on the result.
// The box leaves a margin of the canvas uncovered, which must come out black unless the picture hides all of it (the
// clear left out), and so must the bars beside the canvas.
TEST_F(SdlFastPaths, OnlyAFullScreenOpaquePictureHidesWhatIsUnderIt) {
    const auto assets = std::filesystem::temp_directory_path() / ("kf-fast-paths-" + std::to_string(getpid()));
    WriteSheet(assets);
    struct Case {
        const char* what;
        int frame;
        float alpha;
        float size;   // of the covering picture, UI units (the canvas is 720 x 1280)
        bool hides;
    };
    for (const Case& c : {Case{"opaque, full screen", 0, 1.f, 2000, true}, Case{"opaque, faded", 0, 0.5f, 2000, false},
                          Case{"see-through art", 1, 1.f, 2000, false}, Case{"opaque, not all of the screen", 0, 1.f, 600, false}}) {
        SCOPED_TRACE(c.what);
        auto window = test::HiddenSoftwareWindow(500, 800);   // bars at the sides, which stay black
        ASSERT_GT(window->Viewport().x, 0);
        ASSERT_TRUE(window->Ok()) << window->Error();
        test::TestEngine t(assets);
        const Vector2 s = window->ViewportSize();
        t->SetScreen(s, {0, 0, s.x, s.y});
        GameObject* canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        GameObject* red = canvas->AddChild("Red");
        red->SetSize({600, 1000});
        red->AddComponent<Image>()->color = Color::Hex(0xff0000);
        GameObject* cover = canvas->AddChild("Cover");
        cover->SetSize({c.size, c.size});
        auto* img = cover->AddComponent<Image>();
        img->sprite = t->sprites.Get("cover", c.frame);
        img->color = Color::White().WithAlpha(c.alpha);
        t.Frames(1);

        const auto [plain, fast] = BothPaths(*window, *t);
        const Difference d = Compare(plain, fast, 1);
        EXPECT_EQ(d.share, 0) << "largest difference " << d.maxChannel;
        // The plain path draws both pictures; the fast one leaves out the red box exactly when it cannot be seen.
        window->Scene().SetFastPaths(false);
        window->Render(*t);
        const double both = window->Scene().LastOverdraw();
        window->Scene().SetFastPaths(true);
        window->Render(*t);
        window->Render(*t);
        const double fastDrawn = window->Scene().LastOverdraw();
        if (c.hides) EXPECT_NEAR(fastDrawn, both - 600.0 * 1000.0 / (720.0 * 1280.0), 0.01);
        else EXPECT_NEAR(fastDrawn, both, 0.01);
    }
    std::filesystem::remove_all(assets);
}

// Pre-scaled copies take no more than their budget, even when one frame draws more than it holds (the rest are
// stretched as drawn and look the same), are let go once not drawn, and a picture drawn at a new size every frame
// (a tween) does not get a new copy every frame.
TEST_F(SdlFastPaths, CopiesStayWithinTheirBudgetGoWhenUnusedAndAreNotRemadeForEverySize) {
    const auto assets = std::filesystem::temp_directory_path() / ("kf-fast-budget-" + std::to_string(getpid()));
    WriteSheet(assets);
    auto window = test::HiddenSoftwareWindow(450, 800);
    ASSERT_TRUE(window->Ok()) << window->Error();
    test::TestEngine t(assets);
    const Vector2 s = window->ViewportSize();
    t->SetScreen(s, {0, 0, s.x, s.y});
    GameObject* canvas = t->CreateRoot("Canvas");
    canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
    std::vector<GameObject*> pictures;
    for (int i = 0; i < 24; ++i) {
        // About 375 x 625 pixels each, every one its own size: 24 of them are far more than the budget.
        GameObject* o = canvas->AddChild("Picture" + std::to_string(i));
        o->SetSize({600.f + 3.f * static_cast<float>(i), 1000.f + 2.f * static_cast<float>(i)});
        auto* img = o->AddComponent<Image>();
        img->sprite = t->sprites.Get("cover", i % 2);
        pictures.push_back(o);
    }
    t.Frames(1);
    SdlRenderer& scene = window->Scene();
    const auto [plain, fast] = BothPaths(*window, *t);
    EXPECT_EQ(Compare(plain, fast, 3).share, 0) << "the pictures left without a copy look the same";
    EXPECT_GT(scene.ScaledFrames(), 0u);
    EXPECT_LE(scene.ScaledBytes(), scene.ScaledBudget());
    EXPECT_GT(scene.ScaledBytes(), scene.ScaledBudget() / 2) << "the budget is used";
    for (int frame = 0; frame < 10; ++frame) {
        window->Render(*t);
        ASSERT_LE(scene.ScaledBytes(), scene.ScaledBudget()) << "frame " << frame;
    }

    // Two pictures left: the others' copies go within a few seconds.
    for (size_t i = 2; i < pictures.size(); ++i) pictures[i]->SetActive(false);
    for (int frame = 0; frame < 150; ++frame) {
        t.Frames(1);
        window->Render(*t);
    }
    EXPECT_LE(scene.ScaledFrames(), 2u);
    // Each a texture and, when see-through, the pixels the renderer blends from.
    EXPECT_LE(scene.ScaledBytes(), size_t{2} * 2 * 400 * 640 * 4);

    // One of them grows a little every frame, as under a tween.
    for (int frame = 0; frame < 40; ++frame) {
        pictures[0]->SetSize({500.f + static_cast<float>(frame), 900.f + static_cast<float>(frame)});
        t.Frames(1);
        window->Render(*t);
    }
    EXPECT_LE(scene.ScaledFrames(), 2u + 4u) << "a few copies a second at most for the growing picture";
    const auto [plainNow, fastNow] = BothPaths(*window, *t);
    EXPECT_EQ(Compare(plainNow, fastNow, 3).share, 0);

    // A see-through picture over the whole window fading in, a new alpha every frame, drawn before the two: the
    // copies stay within the budget, and the last frame, drawn with whatever copies the fade left, looks as SDL
    // draws it.
    GameObject* fade = canvas->AddChild("Fade");
    fade->SetSize({720, 1280});
    fade->SetSiblingIndex(0);
    auto* veil = fade->AddComponent<Image>();
    veil->sprite = t->sprites.Get("cover", 1);
    for (int frame = 1; frame <= 8; ++frame) {
        veil->color.a = 0.1f * static_cast<float>(frame);
        t.Frames(1);
        window->Render(*t);
        ASSERT_LE(scene.ScaledBytes(), scene.ScaledBudget()) << "fade frame " << frame;
    }
    const Picture fastFade = Read(*window);
    scene.SetFastPaths(false);
    window->Render(*t);
    const Picture plainFade = Read(*window);
    scene.SetFastPaths(true);
    EXPECT_EQ(Compare(plainFade, fastFade, 3).share, 0);
    std::filesystem::remove_all(assets);
}

// A 64 x 96 tile as the game's are made: three clear rows and columns around it, a see-through rim five pixels
// wide, an opaque inside whose colour changes across it (a piece drawn in the wrong place shows); nine-sliced by
// 12-pixel borders.
void WriteTileSheet(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 96, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x) {
            const int edge = std::min({x, y, 63 - x, 95 - y});
            Uint8* p = px + y * s->pitch + x * 4;
            p[0] = static_cast<Uint8>(40 + 3 * x);
            p[1] = static_cast<Uint8>(30 + 2 * y);
            p[2] = 160;
            p[3] = edge < 3 ? 0 : edge < 8 ? static_cast<Uint8>(45 * (edge - 2)) : 255;
        }
    IMG_SavePNG(s, (dir / "sprites" / "tile.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(dir / "sprites" / "tile.json") << R"({"image":"tile.png","pixelsPerUnit":1,"frames":[
        {"name":"tile","x":0,"y":0,"w":64,"h":96,"border":[12,12,12,12]}]})";
}

// At 720 x 1280 one UI unit is one pixel, so a tile drawn 64 x 96 is not stretched.
struct TileScene {
    std::filesystem::path assets = std::filesystem::temp_directory_path() / ("kf-fast-tiles-" + std::to_string(getpid()));
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    GameObject* canvas = nullptr;
    TileScene() {
        WriteTileSheet(assets);
        WriteSheet(assets);
        window = test::HiddenSoftwareWindow(720, 1280);
        t = std::make_unique<test::TestEngine>(assets);
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        canvas = (*t)->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        // Bands of different colours under the tiles, so that a blend against the wrong pixel shows.
        const Color bands[4] = {Color::Hex(0xff0000), Color::Hex(0x20c040), Color::Hex(0x3050ff), Color::Hex(0xf0f0f0)};
        for (int i = 0; i < 4; ++i) {
            GameObject* band = canvas->AddChild("Band" + std::to_string(i));
            band->SetSize({180, 1280});
            band->localPosition = {-270.f + 180.f * static_cast<float>(i), 0};
            band->AddComponent<Image>()->color = bands[i];
        }
    }
    ~TileScene() {
        t.reset();
        window.reset();
        std::filesystem::remove_all(assets);
    }
    Image* Add(const char* sheet, int frame, Vector2 size, Vector2 at, float alpha = 1) {
        GameObject* o = canvas->AddChild(sheet);
        o->SetSize(size);
        o->localPosition = at;
        auto* img = o->AddComponent<Image>();
        img->sprite = (*t)->sprites.Get(sheet, frame);
        img->color = Color::White().WithAlpha(alpha);
        return img;
    }
};

// Tiles with opaque insides and see-through rims, at their own size, stretched as a long tile is, nine-sliced wide,
// and cut by the screen's edges: the fast path copies their insides and blends only their rims, and looks the same.
TEST_F(SdlFastPaths, TilesWithOpaqueInsidesLookTheSame) {
    TileScene scene;
    ASSERT_TRUE(scene.window->Ok()) << scene.window->Error();
    ASSERT_EQ(scene.window->Viewport().h, 1280);
    scene.Add("tile", 0, {64, 96}, {-300, 300});          // its own size, over the red band
    scene.Add("tile", 0, {64, 96}, {-181, 300});          // across two bands
    scene.Add("tile", 0, {64, 400}, {0, 0});              // a long tile
    scene.Add("tile", 0, {300, 120}, {180, -300});        // wide
    scene.Add("tile", 0, {64, 96}, {-350, 630});          // off the top left corner
    scene.Add("tile", 0, {64, 96}, {345, -620});          // off the bottom right corner
    scene.Add("tile", 0, {64, 96}, {200, 300}, 0.6f);     // faded
    scene.t->Frames(1);
    const auto [plain, fast] = BothPaths(*scene.window, **scene.t);
    const Difference d = Compare(plain, fast, 2);
    EXPECT_EQ(d.share, 0) << "largest difference " << d.maxChannel;
    EXPECT_GT(scene.window->Scene().ScaledFrames(), 0u) << "the tiles were not copied";
}

// Art whose alpha is not full blends, whether the art itself is opaque or see-through: from the copy made at full
// alpha, with no new copy for each alpha it fades through.
TEST_F(SdlFastPaths, FadedArtStillBlends) {
    TileScene scene;
    ASSERT_TRUE(scene.window->Ok()) << scene.window->Error();
    Image* solid = scene.Add("cover", 0, {150, 300}, {-270, 0});       // opaque green over the red band
    Image* seeThrough = scene.Add("cover", 1, {150, 300}, {-90, 0});   // half-alpha green over the green band
    Image* tile = scene.Add("tile", 0, {64, 96}, {90, 0});             // over the blue band
    scene.t->Frames(1);
    SdlRenderer& renderer = scene.window->Scene();
    scene.window->Render(**scene.t);
    scene.window->Render(**scene.t);
    const size_t copies = renderer.ScaledFrames();
    ASSERT_GT(copies, 0u);
    for (float alpha : {0.5f, 0.25f, 0.8f}) {
        SCOPED_TRACE("alpha " + std::to_string(alpha));
        for (Image* img : {solid, seeThrough, tile}) img->color = Color::White().WithAlpha(alpha);
        scene.window->Render(**scene.t);
        scene.window->Render(**scene.t);
        EXPECT_EQ(renderer.ScaledFrames(), copies) << "a fade makes no copies";
        const Picture fast = Read(*scene.window);
        // The opaque green's centre: red and green mixed by the alpha.
        const Uint8* p = &fast.rgba[(static_cast<size_t>(640) * 720 + 90) * 4];
        EXPECT_NEAR(p[0], 255 * (1 - alpha), 2);
        EXPECT_NEAR(p[1], 200 * alpha, 2);
        const auto [plain, again] = BothPaths(*scene.window, **scene.t);
        const Difference d = Compare(plain, again, 2);
        EXPECT_EQ(d.share, 0) << "largest difference " << d.maxChannel;
    }
}

}  // namespace
}  // namespace kf

namespace kf {
namespace {

// A 320 x 240 opaque picture whose red, green and blue all change across it (a swapped channel or a row off shows).
void WritePhotoSheet(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            Uint8* p = px + y * s->pitch + x * 4;
            p[0] = static_cast<Uint8>(2 * x + y);
            p[1] = static_cast<Uint8>(3 * y);
            p[2] = static_cast<Uint8>(250 - x);
            p[3] = 255;
        }
    IMG_SavePNG(s, (dir / "sprites" / "photo.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(dir / "sprites" / "photo.json") << R"({"image":"photo.png","pixelsPerUnit":1,"frames":[
        {"name":"photo","x":0,"y":0,"w":320,"h":240}]})";
}

// Large opaque art at its own size (the sky, a field's background) is copied row by row from its sheet with no pre-scaled
// copy made of it: the same bytes as SDL's blend, whole, cut by the screen's edge, under a picture that moves over
// it (drawn again in part), and stretched or faded (then drawn as before).
TEST_F(SdlFastPaths, OpaqueArtAtItsOwnSizeIsCopiedFromItsSheet) {
    TileScene scene;
    ASSERT_TRUE(scene.window->Ok()) << scene.window->Error();
    WritePhotoSheet(scene.assets);
    Image* inside = scene.Add("photo", 0, {320, 240}, {-200, 100});
    scene.Add("photo", 0, {320, 240}, {-340, -300});   // off the left edge
    scene.Add("photo", 0, {320, 240}, {100, 620});     // off the top edge
    scene.t->Frames(1);
    SdlRenderer& renderer = scene.window->Scene();
    const auto [plain, fast] = BothPaths(*scene.window, **scene.t);
    Difference d = Compare(plain, fast, 0);
    EXPECT_EQ(d.share, 0) << "largest difference " << d.maxChannel;
    EXPECT_EQ(renderer.ScaledFrames(), 0u);
    Image* over = scene.Add("cover", 1, {40, 40}, {-200, 100});

    // The picture over it moves: the frames drawn in part over what the window shows are the bytes of the frame
    // drawn whole.
    renderer.SetPartialRedraw(true);
    scene.window->Render(**scene.t);
    for (float x : {-190.f, -175.f, -160.f}) {
        over->gameObject->localPosition = {x, 110};
        scene.t->Frames(1);
        scene.window->Render(**scene.t);
        ASSERT_NE(renderer.LastRectangles(), nullptr) << "drawn whole";
        const Picture partial = Read(*scene.window);
        renderer.SetPartialRedraw(false);
        scene.window->Render(**scene.t);
        d = Compare(Read(*scene.window), partial, 0);
        EXPECT_EQ(d.share, 0) << "at " << x << ", largest difference " << d.maxChannel;
        renderer.SetPartialRedraw(true);
        scene.window->Render(**scene.t);
    }

    // Stretched, then faded: drawn from a copy as any other picture, looking the same.
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "faded" : "stretched");
        if (fade) inside->color = Color::White().WithAlpha(0.5f);
        else inside->gameObject->SetSize({150, 120});
        scene.t->Frames(1);
        const auto [plainAgain, fastAgain] = BothPaths(*scene.window, **scene.t);
        d = Compare(plainAgain, fastAgain, 2);
        EXPECT_EQ(d.share, 0) << "largest difference " << d.maxChannel;
    }
    EXPECT_GT(renderer.ScaledFrames(), 1u);
}

}  // namespace
}  // namespace kf
