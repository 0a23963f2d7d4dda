// Press areas: a control drawn smaller than a fingertip takes presses around its centre up to the minimum size,
// where nothing drawn above takes them; of two such areas the one whose picture is nearer the press wins; overlays,
// backdrops and a clipping list's edge keep their meaning.
#include <gtest/gtest.h>

#include <string>

#include "platform/ScrollList.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

struct PressAreas : ::testing::Test {
    test::TestEngine t;
    GameObject* canvas = nullptr;
    std::string clicked;
    void SetUp() override {
        canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>();
        // The headless screen is 1.5 pixels per UI unit: a 72-pixel minimum is 48 UI units.
        t->events.minPressPixels = 72;
    }
    GameObject* Picture(GameObject* parent, const char* name, Vector2 pos, Vector2 size) {
        GameObject* o = parent->AddChild(name);
        o->SetSize(size);
        o->SetAnchoredPosition(pos);
        o->AddComponent<Image>();
        return o;
    }
    GameObject* AddButton(GameObject* parent, const char* name, Vector2 pos, Vector2 size) {
        GameObject* o = Picture(parent, name, pos, size);
        o->AddComponent<Button>()->onClick = [this, name] { clicked += std::string(clicked.empty() ? "" : ",") + name; };
        return o;
    }
    Vector2 Screen(Vector2 ui) { return t->camera.WorldToScreenPoint(canvas->TransformPoint(ui)); }
    std::string Tap(Vector2 ui) {
        clicked.clear();
        t->input.MouseDown(Screen(ui));
        t.Frames(1);
        t->input.MouseUp(Screen(ui));
        t.Frames(1);
        return clicked;
    }
};

TEST_F(PressAreas, ASmallControlTakesPressesUpToTheMinimumAroundItsCentre) {
    AddButton(canvas, "Heart", {0, 0}, {20, 20});      // grown to 48 x 48: 24 units each way
    AddButton(canvas, "Play", {0, -300}, {200, 100});  // already larger than the minimum: as drawn
    AddButton(canvas, "Tab", {0, 300}, {200, 20});     // grown on its short side only
    const struct {
        Vector2 at;
        const char* reaches;
    } cases[] = {
        {{0, 0}, "Heart"},     {{0, 23}, "Heart"},    {{-23, 0}, "Heart"},   {{22, -22}, "Heart"},
        {{0, 26}, ""},         {{26, 0}, ""},         {{0, -300 + 49}, "Play"}, {{0, -300 + 53}, ""},
        {{99, -300}, "Play"},  {{103, -300}, ""},     {{90, 300 + 22}, "Tab"}, {{104, 300}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Tap(c.at), c.reaches) << "at " << c.at.x << ", " << c.at.y;
    t->events.minPressPixels = 0;
    EXPECT_EQ(Tap({0, 15}), "") << "without a minimum, only the picture takes presses";
    EXPECT_EQ(Tap({0, 9}), "Heart");
}

TEST_F(PressAreas, WhereTwoAreasOverlapTheNearerPictureTakesThePress) {
    AddButton(canvas, "Left", {0, 0}, {20, 20});    // picture from x -10 to 10
    AddButton(canvas, "Right", {30, 0}, {20, 20});  // picture from x 20 to 40, drawn above Left
    const struct {
        float x;
        const char* reaches;
    } cases[] = {{-20, "Left"}, {12, "Left"}, {14, "Left"}, {15, "Right"}, {16, "Right"}, {18, "Right"}, {50, "Right"}};
    for (const auto& c : cases) EXPECT_EQ(Tap({c.x, 0}), c.reaches) << "at x " << c.x;
    // A control whose picture is under the finger keeps it, though another's area reaches over it.
    AddButton(canvas, "Wide", {0, -100}, {200, 60});
    AddButton(canvas, "Dot", {0, -60}, {10, 10});   // its area reaches down over Wide's top
    EXPECT_EQ(Tap({0, -75}), "Wide");
    EXPECT_EQ(Tap({0, -62}), "Dot");
}

TEST_F(PressAreas, OverlaysStillBlockAndBackdropsGiveWay) {
    GameObject* panel = Picture(canvas, "Panel", {0, 0}, {400, 400});   // a plain picture under the close button
    AddButton(panel, "Close", {150, 150}, {16, 16});
    EXPECT_EQ(Tap({150, 150 - 20}), "Close") << "the press area reaches over the panel it sits on";
    EXPECT_EQ(Tap({150, 150 - 40}), "") << "past it, the panel keeps the press";
    GameObject* overlay = Picture(canvas, "Overlay", {0, 0}, {720, 1280});   // drawn above everything
    EXPECT_EQ(Tap({150, 150 - 20}), "");
    EXPECT_EQ(Tap({150, 150}), "") << "an overlay takes the taps of what is under it";
    overlay->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(Tap({150, 150 - 20}), "Close");
}

TEST_F(PressAreas, AControlInAClippingListTakesNoPressOutsideTheListsView) {
    GameObject* list = Picture(canvas, "List", {0, 0}, {300, 200});   // view from y -100 to 100
    list->AddComponent<ScrollList>()->clip = true;
    AddButton(list, "RowPlay", {0, 90}, {60, 16});   // at the view's top edge; its area reaches 16 units past it
    EXPECT_EQ(Tap({0, 90}), "RowPlay");
    EXPECT_EQ(Tap({0, 99}), "RowPlay");
    EXPECT_EQ(Tap({0, 106}), "") << "outside the list's view";
    EXPECT_EQ(Tap({0, 76}), "RowPlay") << "inside it";
}

}  // namespace
}  // namespace kf
