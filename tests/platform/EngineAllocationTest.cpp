// A steady engine frame allocates nothing: boxes crossing a wall with their exits, a reordered subtree of boxes,
// point queries, looping routines and short ones started now and then, looping tweens and a button clicked now and
// then, counted through this binary's operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/Physics2D.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace {
// Counts only on a thread that asked for it, so every other test of this binary allocates exactly as before.
thread_local bool counting = false;
thread_local long counted = 0;

void* Allocate(std::size_t n) {
    if (counting) ++counted;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (counting) ++counted;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (counting) ++counted;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kf {
namespace {

class ExitCount : public Component {
public:
    int exits = 0;
protected:
    void OnTriggerExit2D(BoxCollider2D&) override { ++exits; }
};

// Moves its tiles down through the wall, sends each back to the top when it has left, and now and then moves the
// lowest one to the front of its siblings, so the registry's order has to be recovered in steady play.
class Field : public Component {
public:
    std::vector<GameObject*> tiles;
    int hits = 0;
    int reorders = 0;
protected:
    void Update() override {
        for (GameObject* tile : tiles) {
            tile->localPosition.y -= 23.f;
            if (tile->localPosition.y < -400) {
                tile->localPosition.y += 800;
                tile->SetSiblingIndex(0);
                ++reorders;
            }
        }
        if (Physics2D::OverlapPoint({0, -100})) ++hits;
    }
};

class Beat : public Component {
public:
    int beats = 0;
    Routine Loop() {
        for (;;) {
            co_await Seconds(0.1f);
            ++beats;
            co_await NextFrame();
        }
    }
};

// Starts a short routine every few frames, as a tile does for the second note of a double: routine entries and
// coroutine frames come and go in steady play.
class Caller : public Component {
public:
    int calls = 0;
protected:
    void Update() override {
        if (++frames_ % 5 == 0) Invoke([this] { ++calls; }, 0.05f);
    }
private:
    int frames_ = 0;
};

TEST(EngineAllocation, ASteadyFrameAllocatesNothing) {
    test::TestEngine t;
    GameObject* wall = t->CreateRoot("Wall");
    wall->localPosition = {0, -200};
    wall->AddComponent<BoxCollider2D>()->size = {800, 100};
    auto* wallExits = wall->AddComponent<ExitCount>();
    GameObject* fieldObject = t->CreateRoot("Field");
    auto* field = fieldObject->AddComponent<Field>();
    for (int i = 0; i < 6; ++i) {
        GameObject* tile = fieldObject->AddChild("Tile");
        tile->localPosition = {static_cast<float>(i % 3) * 150.f - 150.f, static_cast<float>(i) * 130.f - 300.f};
        tile->AddComponent<BoxCollider2D>()->size = {120, 200};
        field->tiles.push_back(tile);
    }
    for (int i = 0; i < 4; ++i) {
        auto* beat = t->CreateRoot("Beat")->AddComponent<Beat>();
        beat->StartRoutine(beat->Loop());
        Tweens::MoveY(beat->gameObject, 50.f, 0.5f).SetLoops(-1, LoopType::Yoyo);
    }
    // A button on a canvas, pressed and released by the mouse now and then: the UI raycast, the press
    // bookkeeping and the click.
    GameObject* canvas = t->CreateRoot("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* buttonObject = canvas->AddChild("Button");
    buttonObject->SetSize({200, 200});
    buttonObject->AddComponent<Image>();
    int clicks = 0;
    buttonObject->AddComponent<Button>()->onClick = [&clicks] { ++clicks; };
    int frame = 0;
    const Vector2 centre = t->camera.WorldToScreenPoint(buttonObject->WorldPosition());
    t->AddInputSource([&frame, centre](InputState& input) {
        if (++frame % 7 == 0) input.MouseDown(centre);
        else if (frame % 7 == 1 && frame > 1) input.MouseUp(centre);
    });
    auto* caller = t->CreateRoot("Caller")->AddComponent<Caller>();
    t.Frames(240);   // every buffer at its steady size
    const int exitsBefore = wallExits->exits, reordersBefore = field->reorders, hitsBefore = field->hits;
    const int clicksBefore = clicks, callsBefore = caller->calls;
    counted = 0;
    counting = true;
    t.Frames(600);
    counting = false;
    EXPECT_EQ(counted, 0) << "heap allocations in 600 steady frames";
    // The frames did the work that would allocate if anything did.
    EXPECT_GT(wallExits->exits, exitsBefore);
    EXPECT_GT(field->reorders, reordersBefore);
    EXPECT_GT(field->hits, hitsBefore);
    EXPECT_GT(clicks, clicksBefore);
    EXPECT_GT(caller->calls, callsBefore);
    EXPECT_LE(t->RoutineCount(), 5u) << "the four loops and at most one short routine";
}

}  // namespace
}  // namespace kf
