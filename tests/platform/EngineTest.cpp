// Lifecycle, activation, singletons and destruction of the engine's objects and components.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Hook calls of all Recorders in the order they happened. It lives outside the components, so an
// OnDestroy entry can still be read when its component is gone. Tests compare the whole list,
// which catches a wrong order as well as a repeated or extra call.
std::vector<std::string> journal;

// Writes each lifecycle hook to the journal under the name it has at that moment. Update only
// counts, so running frames does not fill the journal.
class Recorder : public Component {
public:
    explicit Recorder(std::string n) : name(std::move(n)) {}
    std::string name;
    int updates = 0;
protected:
    void Awake() override { journal.push_back(name + ".Awake"); }
    void OnEnable() override { journal.push_back(name + ".OnEnable"); }
    void Start() override { journal.push_back(name + ".Start"); }
    void Update() override { ++updates; }
    void OnDisable() override { journal.push_back(name + ".OnDisable"); }
    void OnDestroy() override { journal.push_back(name + ".OnDestroy"); }
};

class Manager : public Component, public Singleton<Manager> {};

class EngineTest : public ::testing::Test {
protected:
    // The engine is new for each test, but the journal is a global and would still hold the
    // entries of the test before.
    void SetUp() override { journal.clear(); }
    test::TestEngine t;
};

TEST_F(EngineTest, HooksRunInLifecycleOrder) {
    GameObject* o = t->CreateRoot("A");
    auto* r = o->AddComponent<Recorder>("a");
    // On an active object both hooks have run by the time AddComponent returns. Start waits for
    // the first frame, and that same frame already updates, so two frames make two updates.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    t.Frames(2);
    EXPECT_EQ(journal.back(), "a.Start");
    EXPECT_EQ(r->updates, 2);
    o->SetActive(false);
    t.Frames(3);
    EXPECT_EQ(r->updates, 2) << "an inactive object gets no Update";
    o->SetActive(true);
    o->SetActive(true);   // no change: no second OnEnable
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.OnDisable", "a.OnEnable"}));
    // An active object is disabled before it is destroyed, so two entries are added. Neither o nor
    // r is used after this.
    o->Destroy();   // outside a frame: at once
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.OnDisable", "a.OnEnable",
                                                 "a.OnDisable", "a.OnDestroy"}));
    EXPECT_EQ(t->Find("A"), nullptr);
}

TEST_F(EngineTest, ComponentOnInactiveObjectAwakesAtItsFirstActivation) {
    GameObject* o = t->CreateRoot("A", false);
    GameObject* child = o->AddChild("B");
    auto* a = o->AddComponent<Recorder>("a");
    child->AddComponent<Recorder>("b");
    EXPECT_TRUE(journal.empty()) << "fields set after AddComponent are in place before Awake";
    a->name = "a2";
    o->SetActive(true);
    // Each object gets both its hooks before the walk goes down to its child. The entry says a2
    // because the name was changed before Awake read it.
    EXPECT_EQ(journal, (std::vector<std::string>{"a2.Awake", "a2.OnEnable", "b.Awake", "b.OnEnable"}));
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "a2.Awake"), 1);
    GameObject* never = t->CreateRoot("Never", false);
    never->AddComponent<Recorder>("n");
    never->Destroy();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "n.OnDestroy"), 0) << "a component that never woke gets no OnDestroy";
}

TEST_F(EngineTest, ActivationPropagatesParentFirstAndDeactivationChildFirst) {
    GameObject* p = t->CreateRoot("P");
    GameObject* c = p->AddChild("C");
    GameObject* g = c->AddChild("G", false);
    p->AddComponent<Recorder>("p");
    c->AddComponent<Recorder>("c");
    g->AddComponent<Recorder>("g");
    journal.clear();

    p->SetActive(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.OnDisable", "p.OnDisable"})) << "g was never enabled";
    EXPECT_FALSE(c->ActiveInHierarchy());
    // activeSelf is the object's own flag and survives the parent's change; ActiveInHierarchy also
    // depends on the ancestors.
    EXPECT_TRUE(c->activeSelf());

    journal.clear();
    g->SetActive(true);   // under an inactive parent: still inactive
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(g->ActiveInHierarchy());
    p->SetActive(true);
    // p and c were awake already and only get OnEnable, while g does both steps here, its own flag
    // having been set while p was off.
    EXPECT_EQ(journal, (std::vector<std::string>{"p.OnEnable", "c.OnEnable", "g.Awake", "g.OnEnable"}))
        << "g wakes the first time it is active in the hierarchy";
    EXPECT_TRUE(g->ActiveInHierarchy());
}

// A parent's OnEnable that starts work on a child (a routine, as a controller resetting its background does) must
// find the child active, whether the child is activated with it or was active under it all along.
TEST_F(EngineTest, ParentOnEnableFindsItsSubtreeActiveAndCanStartRoutinesThere) {
    // Counts before it waits, so a step taken at the start would add one to those of the frames.
    // The checks on ticks are therefore lower bounds.
    struct Child : Component {
        int ticks = 0;
        Routine Tick() {
            for (;;) {
                ++ticks;
                co_await NextFrame();
            }
        }
    };
    struct Parent : Component {
        Child* child = nullptr;
        GameObject* hideOnEnable = nullptr;
        // Zero stands for a routine that was not started, which is what the checks below look for.
        RoutineId started = 0;
        bool childActiveSeen = false;
    protected:
        void OnEnable() override {
            childActiveSeen = child->gameObject->ActiveInHierarchy();
            started = child->StartRoutine(child->Tick());
            // Runs while root is still being activated, before the walk has come to the hidden
            // object.
            if (hideOnEnable) hideOnEnable->SetActive(false);
        }
    };
    // Created inactive so that child and hideOnEnable can be filled in before OnEnable reads them;
    // on an active root the hook would run inside AddComponent with child still null.
    GameObject* root = t->CreateRoot("Screen", false);
    GameObject* deep = root->AddChild("Panel")->AddChild("Background");
    auto* child = deep->AddComponent<Child>();
    GameObject* hidden = root->AddChild("Hidden");
    hidden->AddComponent<Recorder>("hidden");
    auto* parent = root->AddComponent<Parent>();
    parent->child = child;
    parent->hideOnEnable = hidden;

    root->SetActive(true);
    EXPECT_TRUE(parent->childActiveSeen);
    EXPECT_NE(parent->started, 0u) << "the routine on the grandchild was refused";
    t.Frames(3);
    EXPECT_GE(child->ticks, 3);
    EXPECT_TRUE(journal.empty()) << "an object its parent's hook deactivated before the walk reached it gets no hooks";
    EXPECT_FALSE(hidden->ActiveInHierarchy());

    // Every opening, not only the first.
    root->SetActive(false);
    child->ticks = 0;
    parent->hideOnEnable = nullptr;
    root->SetActive(true);
    EXPECT_NE(parent->started, 0u);
    t.Frames(2);
    EXPECT_GE(child->ticks, 2);
}

// Relies on A updating before B, in the order they were created. Destroy called inside the frame
// makes B inactive at once, so B misses its Start and Update, and its OnDestroy follows before
// Frames returns.
TEST_F(EngineTest, DestroyDuringFrameIsDeferredAndSkipsLaterUpdates) {
    GameObject* a = t->CreateRoot("A");
    GameObject* b = t->CreateRoot("B");
    struct Killer : Component {
        GameObject* victim = nullptr;
        void Update() override { victim->Destroy(); }
    };
    a->AddComponent<Killer>()->victim = b;
    auto* rb = b->AddComponent<Recorder>("b");
    (void)rb;
    // One frame only: in a second, Killer would call Destroy through a pointer to an object that
    // is gone.
    t.Frames(1);
    EXPECT_EQ(t->Find("B"), nullptr);
    EXPECT_EQ(journal.back(), "b.OnDestroy");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "b.Start"), 0) << "b went inactive before its turn to update";
}

// The engine sits in an inner block so that the slot, which is static, can be checked after the
// engine's destructor has run. A slot left filled would point at a dead component and keep the
// next engine's first Manager out.
TEST(EngineSingleton, FirstWinsAndTeardownReleasesTheSlot) {
    {
        test::TestEngine t;
        auto* first = t->CreateRoot("M1")->AddComponent<Manager>();
        t->CreateRoot("M2")->AddComponent<Manager>();
        EXPECT_EQ(Manager::instance, first);
        t->Find("M1")->Destroy();
        EXPECT_EQ(Manager::instance, nullptr) << "the second one does not take over a released slot by itself";
        // M2 is still there but claims nothing; the slot is filled again only when a new Manager
        // is added.
        t->CreateRoot("M3")->AddComponent<Manager>();
        EXPECT_NE(Manager::instance, nullptr);
    }
    EXPECT_EQ(Manager::instance, nullptr);
}

TEST_F(EngineTest, FindAndHierarchyEdits) {
    GameObject* a = t->CreateRoot("A");
    GameObject* x = a->AddChild("X");
    GameObject* y = a->AddChild("Y");
    x->AddChild("Leaf");
    EXPECT_EQ(t->Find("Leaf"), x->Child(0));
    EXPECT_EQ(a->FindPath("X/Leaf"), x->Child(0));
    // Y moves from index 1 to 0 and pushes X from 0 to 1.
    y->SetSiblingIndex(0);
    EXPECT_EQ(a->Child(0), y);
    EXPECT_EQ(x->SiblingIndex(), 1);
    x->Child(0)->SetParent(y);
    EXPECT_EQ(a->FindPath("Y/Leaf"), y->Child(0));
    x->SetActive(false);
    // With true the search takes active objects only; with false it finds the inactive X too.
    EXPECT_EQ(t->FindAll("X", true).size(), 0u);
    EXPECT_EQ(t->FindAll("X", false).size(), 1u);
}

TEST_F(EngineTest, UiRectanglesResolveAnchorsAndPivots) {
    GameObject* canvas = t->CreateRoot("Canvas");
    canvas->isUI = true;
    canvas->rect.sizeDelta = {720, 1280};
    GameObject* bar = canvas->AddChild("Bar");
    bar->rect.anchorMin = {0, 0};
    bar->rect.anchorMax = {1, 0};   // stretched along the bottom
    bar->rect.pivot = {0.5f, 0};
    bar->rect.sizeDelta = {-20, 100};
    bar->SetAnchoredPosition({0, 10});
    // The width is the anchored span plus sizeDelta, 720 - 20 = 700. Both vertical anchors are 0,
    // so the span there is nothing and the height is the 100 itself.
    EXPECT_EQ(bar->Size(), (Vector2{700, 100}));
    // Measured from the canvas's centre: its bottom edge is at -640, and the bar's pivot lies 10
    // above it.
    EXPECT_EQ(bar->localPosition, (Vector2{0, -630}));
    const Rect r = bar->LocalRect();
    // Relative to the pivot, which is at the middle of the bottom edge: x starts at -350 and y at
    // 0. On the canvas the bar covers y from -630 to -530, so -600 is inside and -500 above it.
    EXPECT_EQ(r, (Rect{-350, 0, 700, 100}));
    EXPECT_TRUE(bar->ContainsScenePoint({300, -600}));
    EXPECT_FALSE(bar->ContainsScenePoint({300, -500}));

    GameObject* box = canvas->AddChild("Box");
    box->SetSize({100, 50});
    box->localRotation = 90;
    box->localScale = {2, 2};
    EXPECT_TRUE(box->ContainsScenePoint({0, 95})) << "rotated a quarter turn and doubled, the box is 100 wide, 200 high";
    EXPECT_FALSE(box->ContainsScenePoint({95, 0}));
}

TEST_F(EngineTest, CanvasFillsTheCameraView) {
    t->camera.orthographicSize = 1040;   // scene units of half the screen height
    GameObject* root = t->CreateRoot("UITheme");
    root->AddComponent<Canvas>()->matchWidthOrHeight = 1;
    EXPECT_FLOAT_EQ(root->localScale.x, 1.625f) << "1280 UI units span 2 x 1040 scene units";
    EXPECT_EQ(root->Size(), (Vector2{720, 1280}));
    // The corner lies at (-585, 1040) in the scene after scaling by 1.625. It lands on pixel (0,
    // 0), so screen y runs downwards while scene y runs upwards.
    const Vector2 topLeft = t->camera.WorldToScreenPoint(root->TransformPoint({-360, 640}));
    EXPECT_NEAR(topLeft.x, 0, 1e-3);
    EXPECT_NEAR(topLeft.y, 0, 1e-3);
    const Vector2 back = t->camera.ScreenToWorldPoint({540, 960});
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
}

// Keeping the whole reference in view: a screen taller than 9:16 grows the canvas's height, a wider one its width,
// and a 9:16 screen gives the same canvas as matching the height.
TEST_F(EngineTest, AnExpandingCanvasKeepsTheWholeReferenceInView) {
    struct Case {
        Vector2 screen, canvas;
    };
    // The smaller of the two screen-to-reference ratios sets the scale. For 1080 x 2400 these are
    // 1.5 and 1.875, so the height becomes 2400 / 1.5 = 1600; for 1536 x 2048 they are 2.13 and
    // 1.6, so the width becomes 1536 / 1.6 = 960.
    for (Case c : {Case{{1080, 1920}, {720, 1280}}, Case{{1080, 2400}, {720, 1600}}, Case{{390, 844}, {720, 844 * 720.f / 390}},
                   Case{{1536, 2048}, {960, 1280}}, Case{{800, 600}, {1706.667f, 1280}}}) {
        SCOPED_TRACE(::testing::Message() << c.screen.x << " x " << c.screen.y);
        t->SetScreen(c.screen, {0, 0, c.screen.x, c.screen.y});
        GameObject* root = t->CreateRoot("UITheme");
        auto* canvas = root->AddComponent<Canvas>();
        canvas->screenMatchMode = Canvas::ScreenMatch::Expand;
        // The match mode was set after AddComponent, so the fit is asked for once it is in place.
        t->FitCanvas(*canvas);
        EXPECT_NEAR(root->Size().x, c.canvas.x, 0.01f);
        EXPECT_NEAR(root->Size().y, c.canvas.y, 0.01f);
        EXPECT_GE(root->Size().x, 720 - 0.01f);
        EXPECT_GE(root->Size().y, 1280 - 0.01f);
        t->DestroyLater(root);
    }
}

// A new screen shape lays the canvas out again: what is anchored to an edge keeps its distance from it, what is
// centred stays, what stretches follows the new size.
TEST_F(EngineTest, ANewScreenShapeKeepsEdgeAnchoredObjectsAtTheirEdges) {
    GameObject* root = t->CreateRoot("UITheme");
    auto* canvas = root->AddComponent<Canvas>();
    canvas->screenMatchMode = Canvas::ScreenMatch::Expand;
    t->FitCanvas(*canvas);
    ASSERT_EQ(root->Size(), (Vector2{720, 1280}));
    auto add = [](GameObject* parent, const char* name, float anchorY) {
        GameObject* o = parent->AddChild(name);
        o->isUI = true;
        // Equal anchors tie the object to one point of its parent, 1 being the top edge and 0 the
        // bottom, so its size stays fixed when the parent grows.
        o->rect.anchorMin = o->rect.anchorMax = {0.5f, anchorY};
        o->SetSize({100, 60});
        return o;
    };
    // Stretched over the whole canvas with nothing added. The objects below hang on this page, so
    // a new canvas size has to pass through it to reach them.
    GameObject* page = root->AddChild("Page");
    page->isUI = true;
    page->rect.anchorMin = {0, 0};
    page->rect.anchorMax = {1, 1};
    page->rect.sizeDelta = {0, 0};
    GameObject* top = add(page, "Top", 1);
    top->SetAnchoredPosition({10, -40});
    GameObject* bottom = add(page, "Bottom", 0);
    bottom->SetAnchoredPosition({0, 66});
    GameObject* middle = add(page, "Middle", 0.5f);
    middle->SetAnchoredPosition({0, 100});
    GameObject* inner = add(top, "Inner", 1);   // anchored to the top of an object whose size stays
    inner->SetAnchoredPosition({0, -5});
    const Vector2 innerBefore = inner->localPosition;

    for (Vector2 screen : {Vector2{1080, 2400}, Vector2{390, 844}, Vector2{1080, 1920}}) {
        SCOPED_TRACE(::testing::Message() << screen.x << " x " << screen.y);
        // No FitCanvas call and no frame follow, so SetScreen itself has to lay everything out
        // again. At 1080 x 2400 h is 1600, which puts Top at 800 - 40 = 760 and Bottom at -800 +
        // 66 = -734. The last shape is the one the test began with, so the layout has to shrink
        // back as well.
        t->SetScreen(screen, {0, 0, screen.x, screen.y});
        const float h = root->Size().y;
        EXPECT_NEAR(page->Size().y, h, 0.01f);
        EXPECT_NEAR(top->localPosition.y, h / 2 - 40, 0.01f) << "40 units below the top edge";
        EXPECT_FLOAT_EQ(top->localPosition.x, 10);
        EXPECT_NEAR(bottom->localPosition.y, -h / 2 + 66, 0.01f) << "66 units above the bottom edge";
        EXPECT_FLOAT_EQ(middle->localPosition.y, 100);
        // Top keeps its height of 60, so Inner stays at 30 - 5 = 25 whatever the screen.
        EXPECT_EQ(inner->localPosition, innerBefore);
    }
}

}  // namespace
}  // namespace kf
