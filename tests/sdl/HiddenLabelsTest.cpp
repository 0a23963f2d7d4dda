// Labels under a full-window opaque picture (the loading screen's sky): they are not drawn but laid out ahead, and
// once uncovered they look exactly as labels laid out at their first sight do, on both the fast and the plain path.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/UI.h"
#include "platform/sdl/SdlWindow.h"
#include "support/SdlTestWindow.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

std::vector<Uint8> Read(SdlWindow& window) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(window.Renderer(), &w, &h);
    std::vector<Uint8> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    EXPECT_EQ(SDL_RenderReadPixels(window.Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4), 0);
    return rgba;
}

// Pixels whose colour differs between two pictures of the same size.
size_t Differing(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

// Pixels of the viewport not of the colour `rgb`.
size_t NotOfColour(const std::vector<Uint8>& px, int outW, const SDL_Rect& v, Uint32 rgb) {
    size_t n = 0;
    for (int y = v.y; y < v.y + v.h; ++y)
        for (int x = v.x; x < v.x + v.w; ++x) {
            const Uint8* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(outW) + static_cast<size_t>(x)) * 4];
            if (p[0] != (rgb >> 16 & 0xff) || p[1] != (rgb >> 8 & 0xff) || p[2] != (rgb & 0xff)) ++n;
        }
    return n;
}

// A menu-like page: a background, labels of several sizes, faces, alignments and wrappings, an image among them, and
// over all of it a cover that fills the canvas and more.
struct Page {
    test::TestEngine t{std::filesystem::temp_directory_path()};
    GameObject* cover = nullptr;
    std::vector<Label*> labels;

    Page(SdlWindow& window, bool covered) {
        const Vector2 s = window.ViewportSize();
        t->SetScreen(s, {0, 0, s.x, s.y});
        GameObject* canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        Add(canvas, "Background", {720, 1280}, {0, 0})->AddComponent<Image>()->color = Color::Hex(0x203040);
        struct Text {
            const char* text;
            float size;
            bool bold;
            TextAlign align;
            bool wrap;
            float width;
        };
        float y = 520;
        for (const Text& l : {Text{"Keyfall", 90, true, TextAlign::Center, false, 700},
                              Text{"<color=#ffcc00>Gold</color> 1,250 <b>today</b>", 40, false, TextAlign::Left, false, 600},
                              Text{"A long line that wraps over the narrow box below it", 32, false, TextAlign::Center, true, 300},
                              Text{"Settings", 44, true, TextAlign::Right, false, 500},
                              Text{"<size=20>small</size> and <size=60>large</size>", 36, true, TextAlign::Center, true, 650}}) {
            GameObject* o = Add(canvas, l.text, {l.width, 180}, {0, y});
            auto* label = o->AddComponent<Label>();
            label->fontSize = l.size;
            label->bold = l.bold;
            label->align = l.align;
            label->wrap = l.wrap;
            label->color = Color::Hex(0xf0f0ff);
            label->SetText(l.text);
            labels.push_back(label);
            y -= 230;
        }
        Add(canvas, "Badge", {120, 120}, {250, -500})->AddComponent<Image>()->color = Color::Hex(0xc04020);
        // Over the middle of the title, after it: the title's words must stay under it.
        Add(canvas, "Sticker", {200, 60}, {0, 520})->AddComponent<Image>()->color = Color::Hex(0x40c040);
        cover = Add(canvas, "Cover", {900, 1500}, {0, 0});
        cover->AddComponent<Image>()->color = Color::Hex(0x5080c0);
        cover->SetActive(covered);
        t.Frames(1);
    }
    static GameObject* Add(GameObject* parent, const char* name, Vector2 size, Vector2 pos) {
        GameObject* o = parent->AddChild(name);
        o->SetSize(size);
        o->SetAnchoredPosition(pos);
        return o;
    }
};

struct SdlHiddenLabels : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError(); }
    void TearDown() override {
        IMG_Quit();
        SDL_Quit();
    }
};

// Labels laid out while covered, one of them changing its text meanwhile, draw exactly what labels seen at once draw,
// and seeing them lays nothing out: the work was done while they could not be seen.
TEST_F(SdlHiddenLabels, ALabelLaidOutAheadDrawsPixelForPixelLikeOneLaidOutAtFirstSight) {
    auto seen = test::HiddenSoftwareWindow(450, 800);
    auto hidden = test::HiddenSoftwareWindow(450, 800);
    ASSERT_TRUE(seen->Ok() && hidden->Ok());
    ASSERT_TRUE(seen->Scene().Text().HasFonts()) << "fonts-dejavu-core is needed";

    std::vector<Uint8> reference;
    {
        Page atOnce(*seen, false);
        atOnce.labels[1]->SetText("<color=#ffcc00>Gold</color> 1,300 <b>today</b>");
        seen->Render(*atOnce.t);
        reference = Read(*seen);
    }

    Page later(*hidden, true);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(hidden->Renderer(), &outW, &outH);
    SdlText& text = hidden->Scene().Text();
    // At least one label a frame is laid out whatever the budget, so the first five frames make every one.
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 5) later.labels[1]->SetText("<color=#ffcc00>Gold</color> 1,300 <b>today</b>");
        hidden->Render(*later.t);
        EXPECT_EQ(NotOfColour(Read(*hidden), outW, hidden->Viewport(), 0x5080c0), 0u) << "only the cover shows, frame " << frame;
    }
    EXPECT_EQ(text.LayoutsBuilt(), later.labels.size() + 1) << "each label laid out once while covered, the changed one again";
    EXPECT_GE(hidden->Scene().LabelsPreparedAhead(), later.labels.size() + 1);
    EXPECT_GT(text.Rasterised(), 0u);

    later.cover->SetActive(false);
    const uint64_t layouts = text.LayoutsBuilt(), rasterised = text.Rasterised();
    hidden->Render(*later.t);
    EXPECT_EQ(text.LayoutsBuilt(), layouts) << "nothing laid out when the labels are first seen";
    EXPECT_EQ(text.Rasterised(), rasterised) << "nor any word rasterised";
    const std::vector<Uint8> uncovered = Read(*hidden);
    EXPECT_EQ(Differing(uncovered, reference), 0u);
    EXPECT_GT(NotOfColour(uncovered, outW, hidden->Viewport(), 0x203040), 2000u) << "the labels and the badge show";
    // The sticker spans x 162..287, y 56..93 of the 450 x 800 window (0.625 pixels a unit).
    EXPECT_EQ(NotOfColour(uncovered, outW, {170, 60, 110, 30}, 0x40c040), 0u) << "labels drawn in their place in the walk";
}

// However the cover stops hiding the page (gone, faded a little, moved off an edge), what it hid is drawn in that
// very frame as the plain path, which leaves nothing out, draws it.
TEST_F(SdlHiddenLabels, WhatACoverHidIsDrawnAsBeforeOnceUncovered) {
    struct Case {
        const char* what;
        void (*uncover)(GameObject& cover);
    };
    for (const Case& c : {Case{"the cover deactivated", [](GameObject& o) { o.SetActive(false); }},
                          Case{"the cover faded a little", [](GameObject& o) { o.GetComponent<Image>()->color.a = 0.9f; }},
                          Case{"the cover moved off the top", [](GameObject& o) { o.SetAnchoredPosition({0, 300}); }}}) {
        SCOPED_TRACE(c.what);
        auto window = test::HiddenSoftwareWindow(450, 800);
        ASSERT_TRUE(window->Ok());
        Page page(*window, true);
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(window->Renderer(), &outW, &outH);
        for (int frame = 0; frame < 3; ++frame) window->Render(*page.t);
        ASSERT_EQ(NotOfColour(Read(*window), outW, window->Viewport(), 0x5080c0), 0u);
        ASSERT_GT(window->Scene().LabelsPreparedAhead(), 0u);

        c.uncover(*page.cover);
        window->Render(*page.t);
        const std::vector<Uint8> fast = Read(*window);
        window->Scene().SetFastPaths(false);
        window->Render(*page.t);
        const std::vector<Uint8> plain = Read(*window);
        window->Scene().SetFastPaths(true);
        EXPECT_EQ(Differing(fast, plain), 0u);
        EXPECT_NE(NotOfColour(fast, outW, window->Viewport(), 0x5080c0), 0u) << "the page shows";
    }
}

}  // namespace
}  // namespace kf
