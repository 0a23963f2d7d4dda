// Labels on a panel that grows (a popup opening) or pulses: they keep one layout while their scale moves, drawn
// scaled, instead of rasterising their words at every size passed through, and end exactly as labels drawn at rest.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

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

size_t Differing(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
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
        Add(canvas, "Background", {720, 1280}, {0, 0})->AddComponent<Image>()->color = Color::Hex(0x203040);
        panel = Add(canvas, "Panel", {600, 500}, {0, 0});
        panel->AddComponent<Image>()->color = Color::Hex(0xe0e0e0);
        float y = 150;
        for (const char* text : {"Enjoying the game?", "Tell other players with a rating in the store.", "Rate now"}) {
            auto* label = Add(panel, text, {520, 120}, {0, y})->AddComponent<Label>();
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
    static GameObject* Add(GameObject* parent, const char* name, Vector2 size, Vector2 pos) {
        GameObject* o = parent->AddChild(name);
        o->SetSize(size);
        o->SetAnchoredPosition(pos);
        return o;
    }
};

struct SdlGrowingLabels : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError(); }
    void TearDown() override {
        IMG_Quit();
        SDL_Quit();
    }
};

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
    SdlText& text = growing->Scene().Text();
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
    SdlText& text = window->Scene().Text();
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
    SdlText& text = window->Scene().Text();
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
        GameObject* o = Popup::Add(canvas, "Row", {300, 60}, {0, 0});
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
