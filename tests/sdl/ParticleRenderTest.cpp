// Particles through the real renderer on SDL's offscreen driver: each live particle drawn at its place in its colour
// and size, turned, the whole system in one batch of its sheet, and nothing drawn once it has run out.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/Particles.h"
#include "platform/UI.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Draws particle systems with the software renderer, reads the frame back and compares single
// pixels or the scene's batch and triangle counts with worked-out values. The fixture builds a
// canvas with a black background, System adds an emitter, the test's engine frames let it emit,
// Draw fills the pixel buffer and At looks up a canvas point in it. At therefore shows the last
// Draw, not the engine's present state.
struct Rgb {
    int r, g, b;
};

// An 8 x 8 white sheet with two frames: the whole of it, and its left half.
void WriteSheet(const std::filesystem::path& dir) {
    // The sheet is plain white, so a tinted particle shows its own start colour. The JSON stream
    // is a temporary, closed at the end of its statement, so the file is complete before an engine
    // opens the folder.
    std::filesystem::create_directories(dir / "sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    IMG_SavePNG(s, (dir / "sprites" / "dots.png").c_str());
    SDL_FreeSurface(s);
    std::ofstream(dir / "sprites" / "dots.json") << R"({"image":"dots.png","pixelsPerUnit":0.1,"frames":[
        {"name":"square","x":0,"y":0,"w":8,"h":8},{"name":"tall","x":0,"y":0,"w":4,"h":8}]})";
}

// The process id in the folder name keeps test processes running side by side from sharing or
// deleting each other's sheet.
struct ParticleRender : ::testing::Test {
    std::filesystem::path assets;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<test::TestEngine> t;
    GameObject* canvas = nullptr;
    std::vector<Uint8> pixels;
    int outW = 0, outH = 0;

    void SetUp() override {
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        assets = std::filesystem::temp_directory_path() / ("kf-particle-render-" + std::to_string(getpid()));
        WriteSheet(assets);
        window = test::HiddenSoftwareWindow(450, 800);
        ASSERT_TRUE(window->Ok()) << window->Error();
        t = std::make_unique<test::TestEngine>(assets);
        const Vector2 s = window->ViewportSize();
        (*t)->SetScreen(s, {0, 0, s.x, s.y});
        canvas = (*t)->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        GameObject* bg = canvas->AddChild("Background");
        // 720 x 1280 has the window's shape (450 / 720 = 800 / 1280 = 0.625). Black beneath makes
        // the expected blends simple to work out.
        bg->SetSize({720, 1280});
        bg->AddComponent<Image>()->color = Color::Black();
        SDL_GetRendererOutputSize(window->Renderer(), &outW, &outH);
    }
    void TearDown() override {
        // Engine and window go before SDL shuts down, since the window's renderer belongs to it.
        t.reset();
        window.reset();
        IMG_Quit();
        SDL_Quit();
        std::filesystem::remove_all(assets);
    }
    // A system at a canvas point that starts with `count` still particles of 60 units in `color` and emits no more.
    ParticleSystem* System(Vector2 at, int count, Color color, const char* frame = "dots/square") {
        // The object is switched on only at the end, once the burst, size, colour and sprite are
        // set, so its burst at time 0 uses them. A rate of 0 leaves that burst as the only source
        // of particles.
        GameObject* o = canvas->AddChild("Effect", false);
        o->isUI = true;
        o->SetSize({0, 0});
        o->SetAnchoredPosition(at);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->rateOverTime = 0;
        ps->bursts = {{0.f, count}};
        ps->duration = 100;
        ps->startLifetime = 1.f;
        ps->startSpeed = 0.f;
        ps->startSize = 60.f;
        ps->startColor = color;
        ps->sprite = (*t)->sprites.Get(frame);
        o->SetActive(true);
        return ps;
    }
    void Draw() {
        window->Render(**t);
        // Four bytes a pixel, rows packed without padding: the pitch given to SDL is outW * 4,
        // which At relies on.
        pixels.assign(static_cast<size_t>(outW) * static_cast<size_t>(outH) * 4, 0);
        ASSERT_EQ(SDL_RenderReadPixels(window->Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), outW * 4), 0);
    }
    // The point must lie inside the window, and Draw must have run. The viewport's corner is added
    // because the pixels cover the whole output. With a 450-pixel-wide output, pixel (10, 2)
    // starts at byte (2 * 450 + 10) * 4 = 3640.
    Rgb At(Vector2 ui) {
        const Vector2 s = (*t)->camera.WorldToScreenPoint(canvas->TransformPoint(ui));
        const int x = static_cast<int>(s.x) + window->Viewport().x, y = static_cast<int>(s.y) + window->Viewport().y;
        const Uint8* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(outW) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

void ExpectColor(Rgb got, Rgb want, const char* what) {
    // Three steps of tolerance absorb blending's rounding: half of 255 is 127.5, which may come
    // out as 127 or 128.
    EXPECT_NEAR(got.r, want.r, 3) << what;
    EXPECT_NEAR(got.g, want.g, 3) << what;
    EXPECT_NEAR(got.b, want.b, 3) << what;
}

TEST_F(ParticleRender, LiveParticlesAreDrawnAtTheirPlaceInTheirColourAndSize) {
    System({-200, 300}, 1, Color::Hex(0xff0000));
    System({200, -300}, 1, Color::Hex(0x00ff00, 0.5f));
    t->Frames(1);
    Draw();
    ExpectColor(At({-200, 300}), {255, 0, 0}, "a red particle at its system");
    // Half of 60 is 30, so 26 is inside and 36 outside. The diagonal probe is about 37 from the
    // centre, so it also shows that the picture is square, not round.
    ExpectColor(At({-200 + 26, 300 - 26}), {255, 0, 0}, "inside its 60 units");
    ExpectColor(At({-200 + 36, 300}), {0, 0, 0}, "outside its 60 units");
    ExpectColor(At({200, -300}), {0, 128, 0}, "half-transparent green over black");
}

TEST_F(ParticleRender, ATurnedParticleTurnsItsPicture) {
    // The half-width frame: 60 wide and 120 tall; turned a quarter it lies across.
    ParticleSystem* ps = System({0, 0}, 1, Color::White(), "dots/tall");
    // System has already switched the emitter on, so it is cleared and played again for the burst
    // to take the new rotation.
    ps->startRotation = 90.f;
    ps->Clear();
    ps->Play();
    t->Frames(1);
    ASSERT_EQ(ps->particleCount(), 1u);
    Draw();
    // Turned, the picture reaches 60 units sideways and 30 up, so 50 is inside one way and outside
    // the other. Unturned, both results would swap.
    ExpectColor(At({50, 0}), {255, 255, 255}, "across, 50 units right of the centre");
    ExpectColor(At({0, 50}), {0, 0, 0}, "not up");
}

TEST_F(ParticleRender, ASystemIsOneBatchOfItsSheetAndNothingOnceItHasRunOut) {
    t->Frames(1);
    Draw();
    // Counted before the system exists, so the later figures are differences that leave out what
    // the canvas itself draws.
    const size_t baseBatches = window->Scene().LastBatches();
    const size_t baseTriangles = window->Scene().LastTriangles();
    ParticleSystem* ps = System({0, 0}, 300, Color::White());
    t->Frames(1);
    ASSERT_EQ(ps->particleCount(), 300u);
    Draw();
    // Two triangles a particle: 300 * 2 = 600.
    EXPECT_EQ(window->Scene().LastTriangles(), baseTriangles + 600);
    EXPECT_EQ(window->Scene().LastBatches(), baseBatches + 1);
    // Sixty more frames take the particles past their lifetime of 1, and the spent burst adds no
    // new ones.
    t->Frames(60);
    ASSERT_EQ(ps->particleCount(), 0u);
    Draw();
    EXPECT_EQ(window->Scene().LastTriangles(), baseTriangles);
}

}  // namespace
}  // namespace kf
