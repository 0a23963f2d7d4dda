// When labels are laid out: under a full-window opaque picture (the loading screen's sky) they are not drawn but laid
// out ahead, and once uncovered look exactly as labels laid out at their first sight do, on both the fast and the
// plain path; while their scale moves (a popup growing) they keep the layout they have; and layouts outlive a song.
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
    bool ok = false;
    std::vector<Uint8> px = test::ReadPixels(window, ok);
    EXPECT_TRUE(ok) << SDL_GetError();
    return px;
}
size_t Differing(const std::vector<Uint8>& a, const std::vector<Uint8>& b) { return test::DifferingPixels(a, b); }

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
    TextLayout& text = hidden->Scene().Text();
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

// A popup-like panel with three labels over a background; `scale` is the panel's own.
struct Popup {
    test::TestEngine t{std::filesystem::temp_directory_path()};
    GameObject* panel = nullptr;

    Popup(SdlWindow& window, float scale) {
        const Vector2 s = window.ViewportSize();
        t->SetScreen(s, {0, 0, s.x, s.y});
        GameObject* canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1;
        Page::Add(canvas, "Background", {720, 1280}, {0, 0})->AddComponent<Image>()->color = Color::Hex(0x203040);
        panel = Page::Add(canvas, "Panel", {600, 500}, {0, 0});
        panel->AddComponent<Image>()->color = Color::Hex(0xe0e0e0);
        float y = 150;
        for (const char* text : {"Enjoying the game?", "Tell other players with a rating in the store.", "Rate now"}) {
            auto* label = Page::Add(panel, text, {520, 120}, {0, y})->AddComponent<Label>();
            label->fontSize = 36;
            label->wrap = true;
            label->align = TextAlign::Center;
            label->color = Color::Hex(0x302010);
            label->SetText(text);
            y -= 150;
        }
        panel->localScale = {scale, scale};
        t.Frames(1);
    }
};

struct SdlGrowingLabels : SdlHiddenLabels {};

// Labels on a panel that grows (a popup opening) or pulses keep one layout while their scale moves, drawn scaled,
// instead of rasterising their words at every size passed through, and end exactly as labels drawn at rest.
TEST_F(SdlGrowingLabels, APanelGrowingFromNothingLaysItsLabelsOutOnceAndEndsAsOneDrawnAtRest) {
    auto reference = test::HiddenSoftwareWindow(450, 800);
    auto growing = test::HiddenSoftwareWindow(450, 800);
    ASSERT_TRUE(reference->Ok() && growing->Ok());
    ASSERT_TRUE(growing->Scene().Text().HasFonts()) << "fonts-dejavu-core is needed";
    std::vector<Uint8> atRest;
    {
        Popup still(*reference, 1.f);
        reference->Render(*still.t);
        atRest = Read(*reference);
    }

    Popup popup(*growing, 0.f);
    TextLayout& text = growing->Scene().Text();
    growing->Render(*popup.t);   // at scale 0: nothing shows, yet the labels are laid out where they will rest
    const uint64_t layouts = text.LayoutsBuilt(), rasterised = text.Rasterised();
    EXPECT_EQ(layouts, 3u);
    for (int frame = 1; frame <= 9; ++frame) {   // 0.15 s at 60 frames a second
        popup.panel->localScale = Vector2{1, 1} * (static_cast<float>(frame) / 9.f);
        growing->Render(*popup.t);
    }
    growing->Render(*popup.t);   // held at 1 for a frame
    EXPECT_EQ(text.LayoutsBuilt(), layouts) << "no layout at the sizes passed through";
    EXPECT_EQ(text.Rasterised(), rasterised) << "nor any word rasterised at them";
    EXPECT_EQ(Differing(Read(*growing), atRest), 0u) << "at rest it is the panel drawn at rest";
}

// A panel that comes to rest at another scale than the canvas's is laid out afresh at that scale once it holds, and a
// pulse (a scale that moves and comes back) lays nothing out while it moves.
TEST_F(SdlGrowingLabels, APanelRestingAtHalfSizeIsLaidOutAtThatSizeOnceItHolds) {
    auto window = test::HiddenSoftwareWindow(450, 800);
    ASSERT_TRUE(window->Ok());
    ASSERT_TRUE(window->Scene().Text().HasFonts()) << "fonts-dejavu-core is needed";
    Popup popup(*window, 0.1f);
    TextLayout& text = window->Scene().Text();
    for (int frame = 1; frame <= 4; ++frame) {
        popup.panel->localScale = Vector2{1, 1} * (0.1f + 0.1f * static_cast<float>(frame));
        window->Render(*popup.t);
    }
    const uint64_t moving = text.LayoutsBuilt();
    window->Render(*popup.t);   // 0.5 held
    EXPECT_EQ(text.LayoutsBuilt(), moving + 3) << "each label laid out again at the scale it rests at";
    window->Render(*popup.t);
    EXPECT_EQ(text.LayoutsBuilt(), moving + 3) << "and kept";
    const std::vector<Uint8> rested = Read(*window);

    for (float s : {0.55f, 0.6f, 0.55f, 0.5f}) {
        popup.panel->localScale = {s, s};
        window->Render(*popup.t);
    }
    EXPECT_EQ(text.LayoutsBuilt(), moving + 3) << "a pulse back to the resting scale lays nothing out";
    EXPECT_EQ(Differing(Read(*window), rested), 0u);
}

// A screen hidden for a whole song (the menu while playing) keeps its labels' layouts, so coming back lays nothing out;
// layouts of labels drawn once and never again are dropped once there are many.
TEST_F(SdlGrowingLabels, LayoutsOutliveASongAwayButNotWithoutBound) {
    auto window = test::HiddenSoftwareWindow(90, 160);   // small: thousands of frames are drawn
    ASSERT_TRUE(window->Ok());
    ASSERT_TRUE(window->Scene().Text().HasFonts()) << "fonts-dejavu-core is needed";
    Popup popup(*window, 1.f);
    TextLayout& text = window->Scene().Text();
    window->Render(*popup.t);
    const std::vector<Uint8> before = Read(*window);
    popup.panel->SetActive(false);
    for (int frame = 0; frame < 60 * 130; ++frame) window->Render(*popup.t);   // a song of over two minutes
    popup.panel->SetActive(true);
    const uint64_t layouts = text.LayoutsBuilt();
    window->Render(*popup.t);
    EXPECT_EQ(text.LayoutsBuilt(), layouts) << "the panel's labels are laid out as they were";
    EXPECT_EQ(Differing(Read(*window), before), 0u);

    // Labels drawn once and never again (each hidden for good after its frame, as rows of a list rebuilt again and
    // again might be).
    GameObject* canvas = popup.panel->Parent();
    for (int i = 0; i < 1500; ++i) {
        GameObject* o = Page::Add(canvas, "Row", {300, 60}, {0, 0});
        auto* label = o->AddComponent<Label>();
        label->fontSize = 30;
        label->SetText("Row " + std::to_string(i % 7));
        window->Render(*popup.t);
        o->SetActive(false);
    }
    EXPECT_LE(text.CachedLayouts(), 1024u);
    const uint64_t after = text.LayoutsBuilt();
    window->Render(*popup.t);
    EXPECT_EQ(text.LayoutsBuilt(), after) << "the labels drawn every frame kept theirs";
}

}  // namespace
}  // namespace kf
