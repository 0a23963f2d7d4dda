// The label layout's rules, on a font of made-up metrics: line spacing by the font's line skip, a layout kept while
// its scale moves, a label first seen far below the canvas's scale, the layout cache and its cap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TextLayout.h"
#include "platform/UI.h"

namespace kf {
namespace {

// Every glyph is half the font's size wide; the line skip is larger than ascent + descent, so spacing by the one or
// the other shows.
class FakeFonts final : public FontMetrics {
public:
    [[nodiscard]] bool HasFonts() const override { return true; }
    bool FaceOf(bool, int pixels, Face& out) override {
        out = {pixels * 3 / 4, -(pixels / 4), pixels + pixels / 2};
        return true;
    }
    void Measure(bool, int pixels, std::string_view text, int& w, int& h) override {
        w = static_cast<int>(text.size()) * pixels / 2;
        h = pixels;
    }
    void Rasterise(bool bold, int pixels, const std::string& text, TextWord& word) override {
        Measure(bold, pixels, text, word.w, word.h);
        word.texture = ++made;
        rasterisedAt.push_back(pixels);
    }
    uintptr_t made = 0;
    std::vector<int> rasterisedAt;   // the font size of each word rasterised
};

struct TextLayoutTest : ::testing::Test {
    FakeFonts fonts;
    TextLayout text{fonts};
    static std::unique_ptr<Label> MakeLabel(std::string_view s, float fontSize = 20) {
        auto label = std::make_unique<Label>();
        label->fontSize = fontSize;
        label->wrap = false;
        label->SetText(s);
        return label;
    }
};

TEST_F(TextLayoutTest, LinesFollowTheFontsLineSkipAndTheBlockIsCentredOnItsGlyphs) {
    // At 1 pixel a unit, a 20-pixel font: ascent 15, descent -5, line skip 30.
    auto label = MakeLabel("ab\ncd");
    const auto& layout = text.LayOut(*label, {200, 100}, 1.f);
    ASSERT_EQ(layout.items.size(), 2u);
    const Rect first = layout.items[0].rect, second = layout.items[1].rect;
    EXPECT_FLOAT_EQ(first.y - second.y, 30.f) << "one line skip between the baselines";
    // Two lines take one skip plus the last line's glyphs (30 + 20 = 50 pixels), centred in 100: the first line's
    // top is 25 pixels below the box's top, so its 20-pixel word sits from 55 to 75 above the bottom.
    EXPECT_FLOAT_EQ(first.y, 55.f);
    EXPECT_FLOAT_EQ(first.h, 20.f);
    // Centred across: "ab" is 20 pixels wide in 200.
    EXPECT_FLOAT_EQ(first.x, 90.f);
}

TEST_F(TextLayoutTest, WordsWrapInsideTheRectangle) {
    auto label = MakeLabel("aaaa bbbb cccc");
    label->wrap = true;
    label->align = TextAlign::Left;
    // Each word is 40 pixels and a space 10: two words fit in 95, the third goes to the next line.
    const auto& layout = text.LayOut(*label, {95, 200}, 1.f);
    ASSERT_EQ(layout.items.size(), 3u);
    EXPECT_FLOAT_EQ(layout.items[0].rect.y, layout.items[1].rect.y);
    EXPECT_FLOAT_EQ(layout.items[1].rect.x, 50.f);
    EXPECT_FLOAT_EQ(layout.items[0].rect.y - layout.items[2].rect.y, 30.f);
    EXPECT_FLOAT_EQ(layout.items[2].rect.x, 0.f) << "a wrapped line starts at the left, its space dropped";
}

TEST_F(TextLayoutTest, AScaleThatMovesKeepsTheLayoutUntilItHolds) {
    auto label = MakeLabel("pulse");
    const Vector2 size{200, 60};
    text.LayOut(*label, size, 1.f);
    text.EndFrame();
    const uint64_t built = text.LayoutsBuilt(), words = text.Rasterised();
    // A pulse: the scale changes on each of three frames; nothing is laid out or rasterised again.
    for (float ppu : {1.1f, 1.2f, 1.3f}) {
        const auto& layout = text.LayOut(*label, size, ppu);
        ASSERT_EQ(layout.items.size(), 1u);
        EXPECT_FLOAT_EQ(layout.items[0].rect.h, 20.f) << "drawn scaled from the layout at 1 pixel a unit";
        text.EndFrame();
    }
    EXPECT_EQ(text.LayoutsBuilt(), built);
    EXPECT_EQ(text.Rasterised(), words);
    // The scale holds for a frame: laid out afresh at it.
    text.LayOut(*label, size, 1.3f);
    EXPECT_EQ(text.LayoutsBuilt(), built + 1);
    EXPECT_TRUE(text.IsLaidOut(*label, size, 1.3f));
    ASSERT_FALSE(fonts.rasterisedAt.empty());
    EXPECT_EQ(fonts.rasterisedAt.back(), 26);
    // New text is laid out at once, whatever the scale did.
    label->SetText("beat");
    text.LayOut(*label, size, 1.4f);
    EXPECT_EQ(text.LayoutsBuilt(), built + 2);
}

TEST_F(TextLayoutTest, ALabelFirstSeenFarBelowTheCanvasScaleIsLaidOutAtTheCanvasScale) {
    text.SetCanvasScale(2.f);
    auto growing = MakeLabel("pop");
    text.LayOut(*growing, {200, 60}, 0.1f);
    ASSERT_EQ(fonts.rasterisedAt.size(), 1u);
    EXPECT_EQ(fonts.rasterisedAt[0], 40) << "a 20-unit font at the canvas's 2 pixels a unit";
    EXPECT_FALSE(text.IsLaidOut(*growing, {200, 60}, 0.1f));
    // Near the canvas's scale a label is laid out at its own.
    auto settled = MakeLabel("rest");
    text.LayOut(*settled, {200, 60}, 1.9f);
    EXPECT_EQ(fonts.rasterisedAt.back(), 38);
}

TEST_F(TextLayoutTest, AnUnchangedLabelRasterisesNothingAndANewWordOnlyItself) {
    auto label = MakeLabel("gold 100");
    text.LayOut(*label, {300, 60}, 1.f);
    const uint64_t words = text.Rasterised();
    EXPECT_EQ(words, 2u);
    for (int frame = 0; frame < 3; ++frame) {
        text.LayOut(*label, {300, 60}, 1.f);
        text.EndFrame();
    }
    EXPECT_EQ(text.Rasterised(), words);
    label->SetText("gold 105");
    text.LayOut(*label, {300, 60}, 1.f);
    EXPECT_EQ(text.Rasterised(), words + 1) << "\"gold\" is kept";
}

TEST_F(TextLayoutTest, WordsNoLayoutHoldsGoAfterAWhileAndTheHeldOnesStay) {
    // A gold amount that keeps changing leaves a word behind at each change; the label's own words stay.
    auto gold = MakeLabel("gold 0");
    auto title = MakeLabel("shop");
    for (int amount = 0; amount < 50; ++amount) {
        gold->SetText("gold " + std::to_string(amount * 5));
        text.LayOut(*gold, {300, 60}, 1.f);
        text.LayOut(*title, {300, 60}, 1.f);
        text.EndFrame();
    }
    EXPECT_EQ(text.CachedWords(), 52u) << "gold, shop and the fifty amounts, all recent";
    // Ten seconds and more later, with the labels drawn as before, only the words their layouts hold are left.
    for (int frame = 0; frame < 700; ++frame) {
        text.LayOut(*gold, {300, 60}, 1.f);
        text.LayOut(*title, {300, 60}, 1.f);
        text.EndFrame();
    }
    EXPECT_EQ(text.CachedWords(), 3u) << "gold, the last amount, shop";
    const uint64_t rasterised = text.Rasterised();
    gold->SetText("gold 240");
    text.LayOut(*gold, {300, 60}, 1.f);
    EXPECT_EQ(text.Rasterised(), rasterised + 1) << "an amount left behind is made again, \"gold\" is still held";
    // A label not drawn for a while (a screen away during a song) keeps its layout, and with it its words.
    auto later = MakeLabel("results 7");
    text.LayOut(*later, {300, 60}, 1.f);
    for (int frame = 0; frame < 700; ++frame) text.EndFrame();
    EXPECT_TRUE(text.IsLaidOut(*later, {300, 60}, 1.f));
    EXPECT_EQ(text.CachedWords(), 5u) << "gold, 240, shop, results, 7: the layouts kept hold them; 245 went";
}

TEST_F(TextLayoutTest, TheCacheKeepsAtMostItsCapTheLeastRecentlyDrawnDroppedFirst) {
    std::vector<std::unique_ptr<Label>> labels;
    for (int i = 0; i < 1100; ++i) labels.push_back(MakeLabel("row"));
    // The last 100 made are drawn in an early frame, the other 1000 in the next: 1100 layouts, over the cap.
    const size_t early = labels.size() - 100;
    for (size_t i = early; i < labels.size(); ++i) text.LayOut(*labels[i], {100, 40}, 1.f);
    text.EndFrame();
    for (size_t i = 0; i < early; ++i) text.LayOut(*labels[i], {100, 40}, 1.f);
    text.EndFrame();
    EXPECT_LE(text.CachedLayouts(), TextLayout::kLayoutLimit);
    size_t earlyKept = 0, laterKept = 0;
    for (size_t i = 0; i < labels.size(); ++i) (i >= early ? earlyKept : laterKept) += text.IsLaidOut(*labels[i], {100, 40}, 1.f);
    EXPECT_EQ(earlyKept, 0u) << "the ones drawn longest ago go first";
    EXPECT_EQ(laterKept, text.CachedLayouts());
    // Under the cap nothing goes for a long while (the half hour), so a screen that comes back lays nothing out.
    for (int frame = 0; frame < 600; ++frame) text.EndFrame();
    EXPECT_EQ(text.CachedLayouts(), laterKept);
}

}  // namespace
}  // namespace kf
