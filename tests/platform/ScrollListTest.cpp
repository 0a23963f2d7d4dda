// The recycling list: how many rows exist, which entry each visible row shows after scrolling, dragging and
// flinging with the mouse or a finger, the mouse wheel, and entries removed while the list is scrolled.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/ScrollList.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

struct ScrollListFixture : ::testing::Test {
    test::TestEngine t;
    GameObject* canvas = nullptr;
    GameObject* view = nullptr;
    ScrollList* list = nullptr;
    std::vector<std::string> entries;
    int created = 0;

    void Make(float viewHeight, float rowHeight, float spacing, int count) {
        canvas = t->CreateRoot("Canvas");
        canvas->AddComponent<Canvas>();
        view = canvas->AddChild("List");
        view->SetSize({400, viewHeight});
        view->AddComponent<Image>();   // presses between rows still reach the list
        list = view->AddComponent<ScrollList>();
        list->rowHeight = rowHeight;
        list->spacing = spacing;
        list->createRow = [this](GameObject* row) {
            ++created;
            GameObject* text = row->AddChild("Text");
            text->AddComponent<Label>();
        };
        list->bindRow = [this](GameObject* row, int index) {
            row->FindPath("Text")->GetComponent<Label>()->SetText(entries.at(static_cast<size_t>(index)));
        };
        entries.clear();
        for (int i = 0; i < count; ++i) entries.push_back("entry " + std::to_string(i));
        list->SetCount(count);
    }

    [[nodiscard]] float Pitch() const { return list->rowHeight + list->spacing; }

    // Every active row sits where its entry is and shows that entry's text; every entry in view has a row.
    void ExpectRowsMatch() {
        const float h = view->Size().y;
        std::set<int> shown;
        for (GameObject* row : list->Rows()) {
            const int entry = list->EntryOf(row);
            ASSERT_EQ(row->activeSelf(), entry >= 0) << row->name;
            if (entry < 0) continue;
            EXPECT_TRUE(shown.insert(entry).second) << "entry " << entry << " shown twice";
            EXPECT_EQ(row->name, std::to_string(entry));
            EXPECT_EQ(row->FindPath("Text")->GetComponent<Label>()->text(), entries.at(static_cast<size_t>(entry)));
            const float top = static_cast<float>(entry) * Pitch() - list->ScrollPosition();
            EXPECT_NEAR(row->AnchoredPosition().y, -top, 1e-3f) << "row of entry " << entry;
            EXPECT_NEAR(row->Size().x, 400.f, 1e-3f);
        }
        for (int e = 0; e < list->Count(); ++e) {
            const float top = static_cast<float>(e) * Pitch() - list->ScrollPosition();
            const bool inView = top < h && top + list->rowHeight > 0;
            EXPECT_EQ(shown.count(e) == 1, inView) << "entry " << e << " at " << top;
        }
    }

    Vector2 Screen(Vector2 ui) { return t->camera.WorldToScreenPoint(view->TransformPoint(ui)); }

    // A press at `from`, moved to `to` over `frames` frames, released unless told not to (list space, UI units).
    void Drag(bool touch, Vector2 from, Vector2 to, int frames, bool release = true) {
        auto& in = t->input;
        in.platform = touch ? RuntimePlatform::Android : RuntimePlatform::Desktop;
        if (touch) in.TouchDown(3, Screen(from)); else in.MouseDown(Screen(from));
        t.Frames(1);
        for (int i = 1; i <= frames; ++i) {
            const Vector2 p = Screen(Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(frames)));
            if (touch) in.TouchMove(3, p); else in.MouseMove(p);
            t.Frames(1);
        }
        if (!release) return;
        if (touch) in.TouchUp(3); else in.MouseUp(Screen(to));
        t.Frames(1);
    }
};

TEST_F(ScrollListFixture, OnlyTheRowsThatFitPlusOneExist) {
    struct Case { float view, row, spacing; int count; size_t rows; };
    const Case cases[] = {
        {500, 50, 10, 100, 10},   // 8.33 pitches in view -> 9 + 1
        {480, 60, 0, 100, 9},     // exactly 8 rows fit; a scrolled view shows parts of 9
        {500, 50, 10, 4, 4},      // fewer entries than fit
        {100, 200, 0, 50, 2},     // rows taller than the view
        {500, 50, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " row " << c.row << " spacing " << c.spacing << " count " << c.count);
        Make(c.view, c.row, c.spacing, c.count);
        EXPECT_EQ(list->Rows().size(), c.rows);
        for (float pos : {0.f, 37.f, 1234.5f, 1e9f}) {
            list->SetScrollPosition(pos);
            t.Frames(1);
            ExpectRowsMatch();
        }
        EXPECT_EQ(list->Rows().size(), c.rows) << "scrolling makes no new rows";
        EXPECT_EQ(created, static_cast<int>(c.rows));
        canvas->Destroy();
        created = 0;
    }
}

TEST_F(ScrollListFixture, VisibleRowsShowTheirEntriesAtEveryScrollPosition) {
    Make(500, 50, 10, 100);
    for (float pos = 0; pos <= list->MaxScroll() + 100; pos += 17.f) {
        list->SetScrollPosition(pos);
        ExpectRowsMatch();
    }
    EXPECT_FLOAT_EQ(list->MaxScroll(), 100 * 50 + 99 * 10 - 500.f);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll()) << "clamped at the end";
    list->ScrollTo(42);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 42 * 60.f);
    ExpectRowsMatch();
    list->ScrollTo(99);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll()) << "the last rows cannot scroll above the bottom";
    ExpectRowsMatch();
}

TEST_F(ScrollListFixture, ScrollingLessThanARowRebindsNothing) {
    Make(500, 50, 10, 100);
    int binds = 0;
    auto bind = list->bindRow;
    list->bindRow = [&](GameObject* row, int i) { ++binds; bind(row, i); };
    list->SetScrollPosition(5);    // still the same entries in view
    EXPECT_EQ(binds, 0);
    list->SetScrollPosition(65);   // entry 0 leaves, entry 9 stays, entry 10 arrives: one row moves
    EXPECT_EQ(binds, 1);
    ExpectRowsMatch();
}

class ScrollListDrag : public ScrollListFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ScrollListDrag, TheContentFollowsThePointerThenFlingsAndStops) {
    const bool touch = GetParam();
    Make(500, 50, 10, 100);
    // Slowly up by 150 units: the list scrolls down the entries by as much, with no fling left at the end.
    Drag(touch, {0, -100}, {0, 50}, 30, false);
    EXPECT_NEAR(list->ScrollPosition(), 150.f, 0.5f);
    EXPECT_TRUE(list->IsDragging());
    ExpectRowsMatch();
    for (int i = 0; i < 10; ++i) t.Frames(1);   // held still
    auto& in = t->input;
    if (touch) in.TouchUp(3); else in.MouseUp(Screen({0, 50}));
    t.Frames(1);
    EXPECT_FALSE(list->IsDragging());
    const float afterSlow = list->ScrollPosition();
    t.Seconds(1);
    EXPECT_NEAR(list->ScrollPosition(), afterSlow, 3.f) << "a drag that stopped before release barely flings";

    // A quick flick: the list goes on after release, slows and stops.
    Drag(touch, {0, -150}, {0, 150}, 6);
    const float atRelease = list->ScrollPosition();
    EXPECT_GT(list->Velocity(), 500.f);
    t.Seconds(0.5);
    const float halfSecond = list->ScrollPosition();
    EXPECT_GT(halfSecond, atRelease + 100.f);
    t.Seconds(6);
    EXPECT_EQ(list->Velocity(), 0.f);
    const float stopped = list->ScrollPosition();
    t.Seconds(1);
    EXPECT_EQ(list->ScrollPosition(), stopped);
    ExpectRowsMatch();

    // Dragging down at the top, or flinging past the end, stops at the end.
    list->ScrollTo(0);
    Drag(touch, {0, 0}, {0, -200}, 5);
    EXPECT_EQ(list->ScrollPosition(), 0.f);
    list->ScrollTo(95);
    Drag(touch, {0, -200}, {0, 200}, 4);
    t.Seconds(2);
    EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll());
    EXPECT_EQ(list->Velocity(), 0.f);
    ExpectRowsMatch();
}

TEST_P(ScrollListDrag, APressStopsAFling) {
    const bool touch = GetParam();
    Make(500, 50, 10, 100);
    Drag(touch, {0, -150}, {0, 150}, 6);
    ASSERT_GT(list->Velocity(), 0.f);
    auto& in = t->input;
    if (touch) in.TouchDown(4, Screen({0, 0})); else in.MouseDown(Screen({0, 0}));
    t.Frames(1);
    EXPECT_EQ(list->Velocity(), 0.f);
    const float held = list->ScrollPosition();
    t.Seconds(0.5);
    EXPECT_EQ(list->ScrollPosition(), held);
}

// A row scrolled partly above the list reaches under whatever lies above the view (here a tab drawn before the list):
// there the row is not seen, so the press is the tab's. Where the row shows, it takes its presses as before.
TEST_P(ScrollListDrag, ARowTakesPressesOnlyWhereTheListShowsIt) {
    const bool touch = GetParam();
    canvas = t->CreateRoot("Canvas");
    canvas->AddComponent<Canvas>();
    int tabClicks = 0;
    GameObject* tab = canvas->AddChild("Tab");
    tab->SetSize({400, 40});
    tab->SetAnchoredPosition({0, 270});
    tab->AddComponent<Image>();
    tab->AddComponent<Button>()->onClick = [&tabClicks] { ++tabClicks; };
    view = canvas->AddChild("List");
    view->SetSize({400, 500});
    view->AddComponent<Image>();
    list = view->AddComponent<ScrollList>();
    list->rowHeight = 100;
    std::vector<int> rowClicks;
    list->createRow = [this, &rowClicks](GameObject* row) {
        row->AddComponent<Image>();
        row->AddComponent<Button>()->onClick = [this, row, &rowClicks] { rowClicks.push_back(list->EntryOf(row)); };
    };
    list->bindRow = [](GameObject*, int) {};
    list->SetCount(20);
    list->SetScrollPosition(50);   // entry 0: its lower half in view, its upper half under the tab
    t.Frames(1);
    auto tap = [&](Vector2 at) {
        auto& in = t->input;
        in.platform = touch ? RuntimePlatform::Android : RuntimePlatform::Desktop;
        if (touch) in.TouchDown(5, Screen(at)); else in.MouseDown(Screen(at));
        t.Frames(1);
        if (touch) in.TouchUp(5); else in.MouseUp(Screen(at));
        t.Frames(1);
    };
    tap({0, 270});
    EXPECT_EQ(tabClicks, 1) << "the tab the player sees takes the press";
    EXPECT_TRUE(rowClicks.empty()) << "the hidden part of entry 0 took it";
    tap({0, 230});
    EXPECT_EQ(rowClicks, std::vector<int>{0}) << "the part of entry 0 in view still takes presses";
    EXPECT_EQ(tabClicks, 1);
}

INSTANTIATE_TEST_SUITE_P(MouseAndFinger, ScrollListDrag, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Finger" : "Mouse"; });

TEST_F(ScrollListFixture, RemovingEntriesWhileScrolledRebindsAndClamps) {
    Make(500, 50, 10, 100);
    list->ScrollTo(40);
    // Entries 0..4 go: the same indices now hold other entries, so every visible row must show the new contents.
    entries.erase(entries.begin(), entries.begin() + 5);
    list->SetCount(static_cast<int>(entries.size()));
    EXPECT_FLOAT_EQ(list->ScrollPosition(), 40 * 60.f) << "the position is kept while it is still in range";
    ExpectRowsMatch();
    EXPECT_EQ(list->Rows().front()->FindPath("Text") != nullptr, true);

    // Scrolled to the very end, the last 30 go: the list clamps to the new end.
    list->ScrollTo(95);
    entries.resize(entries.size() - 30);
    list->SetCount(static_cast<int>(entries.size()));
    EXPECT_FLOAT_EQ(list->ScrollPosition(), list->MaxScroll());
    EXPECT_FLOAT_EQ(list->MaxScroll(), 65 * 50 + 64 * 10 - 500.f);
    ExpectRowsMatch();

    // Down to fewer entries than fit, then none.
    entries.resize(3);
    list->SetCount(3);
    EXPECT_EQ(list->ScrollPosition(), 0.f);
    ExpectRowsMatch();
    entries.clear();
    list->SetCount(0);
    for (GameObject* row : list->Rows()) EXPECT_FALSE(row->activeSelf());
    t.Frames(2);
    ExpectRowsMatch();
}

TEST_F(ScrollListFixture, ACountChangeKeepsTheFlingOnlyWhenAsked) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "stop");
        Make(500, 50, 10, 100);
        list->keepVelocityOnCountChange = keep;
        Drag(false, {0, -150}, {0, 150}, 6);
        const float v = list->Velocity();
        ASSERT_GT(v, 0.f);
        entries.push_back("new");
        list->SetCount(101);
        if (keep) EXPECT_EQ(list->Velocity(), v);
        else EXPECT_EQ(list->Velocity(), 0.f);
        ExpectRowsMatch();
        canvas->Destroy();
    }
}

TEST_F(ScrollListFixture, TheWheelScrollsARowANotchWhereNothingCoversTheList) {
    // 100 entries of 60 units in a 500-unit view: the end is at 100 * 60 - 10 - 500.
    struct Case {
        const char* what;
        float from;
        std::vector<float> notches;   // one wheel turn a frame
        Vector2 at;                   // list space
        bool covered;
        float expected;
    };
    const float end = 100 * 60 - 10 - 500;
    const Case cases[] = {
        {"towards the player: down the list, a row a notch", 0, {-1, -2}, {0, 0}, false, 180},
        {"away from the player: up the list", 600, {1}, {0, 0}, false, 540},
        {"a fraction of a notch (a touchpad): a fraction of a row", 600, {0.5f}, {0, 0}, false, 570},
        {"up at the top: stays there", 30, {3}, {0, 0}, false, 0},
        {"down at the end: stays there", end - 10, {-5}, {0, 0}, false, end},
        {"outside the list: nothing", 600, {-1}, {0, 400}, false, 600},
        {"under a covering overlay: nothing", 600, {-1}, {0, 0}, true, 600},
        {"over a row's own picture: the list scrolls", 600, {-1}, {0, 230}, false, 660},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(500, 50, 10, 100);
        if (c.covered) {
            GameObject* overlay = canvas->AddChild("Overlay");
            overlay->SetSize({720, 1280});
            overlay->AddComponent<Image>();
        }
        list->SetScrollPosition(c.from);
        t.Frames(1);
        for (float n : c.notches) {
            t->input.Wheel(Screen(c.at), n);
            t.Frames(1);
        }
        EXPECT_FLOAT_EQ(list->ScrollPosition(), c.expected);
        ExpectRowsMatch();
        canvas->Destroy();
        t.Frames(1);
    }
}

TEST_F(ScrollListFixture, AWheelNotchStopsAFling) {
    Make(500, 50, 10, 100);
    Drag(false, {0, -150}, {0, 150}, 6);
    ASSERT_GT(list->Velocity(), 0.f);
    const float before = list->ScrollPosition();
    t->input.Wheel(Screen({0, 0}), 1);
    t.Frames(1);
    EXPECT_EQ(list->Velocity(), 0.f);
    const float after = list->ScrollPosition();
    EXPECT_LE(after, before);
    t.Seconds(0.5);
    EXPECT_EQ(list->ScrollPosition(), after);
}

}  // namespace
}  // namespace kf
