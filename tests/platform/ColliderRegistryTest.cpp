// The engine's collider registry and cached bounds: hierarchy order through edits, boxes that come and go during a
// frame, trigger exits, and point queries after a move within the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Physics2D.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// What the registry must agree with: live boxes found by walking the scene, parents before children.
void WalkLive(GameObject& o, std::vector<BoxCollider2D*>& out) {
    if (!o.ActiveInHierarchy()) return;
    for (auto& c : o.Components())
        if (auto* b = dynamic_cast<BoxCollider2D*>(c.get()); b && b->enabled) out.push_back(b);
    for (auto& child : o.Children()) WalkLive(*child, out);
}
std::vector<BoxCollider2D*> ReferenceOrder(Engine& e) {
    std::vector<BoxCollider2D*> out;
    WalkLive(e.Root(), out);
    return out;
}
// Every live box containing the point, topmost first, by the exact test alone.
std::vector<BoxCollider2D*> ReferenceHits(Engine& e, Vector2 p) {
    std::vector<BoxCollider2D*> out;
    const auto order = ReferenceOrder(e);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->ContainsScenePoint(p)) out.push_back(*it);
    return out;
}

// The bounds of the four corners taken through TransformPoint one by one: what SceneBounds must give, bit for bit.
Rect ReferenceBounds(const BoxCollider2D& b) {
    const Vector2 h = b.size * 0.5f;
    const Vector2 corners[4] = {b.offset + Vector2{-h.x, -h.y}, b.offset + Vector2{h.x, -h.y},
                                b.offset + Vector2{h.x, h.y}, b.offset + Vector2{-h.x, h.y}};
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (auto c : corners) {
        const Vector2 p = b.gameObject->TransformPoint(c);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

BoxCollider2D* AddBox(GameObject* o, Vector2 size, const char* tag = "") {
    o->tag = tag;
    auto* b = o->AddComponent<BoxCollider2D>();
    b->size = size;
    return b;
}

class ExitLog : public Component {
public:
    std::vector<std::string> tags;
    std::function<void(BoxCollider2D&)> onExit;
protected:
    void OnTriggerExit2D(BoxCollider2D& other) override {
        tags.push_back(other.gameObject->tag);
        if (onExit) onExit(other);
    }
};

// Runs `body` in its Update, inside the frame, after the trigger pass has read every box's bounds.
class DuringUpdate : public Component {
public:
    std::function<void()> body;
protected:
    void Update() override {
        if (body) body();
    }
};

TEST(ColliderRegistry, HierarchyOrderFollowsEveryKindOfEdit) {
    test::TestEngine t;
    // Three stacked boxes at the same place: the point query lists them all, so it shows the whole order.
    GameObject* a = t->CreateRoot("A");
    GameObject* b = t->CreateRoot("B");
    GameObject* c = t->CreateRoot("C");
    BoxCollider2D* boxB = AddBox(b, {100, 100});
    BoxCollider2D* boxC = AddBox(c, {100, 100});
    const auto expectOrder = [&](std::vector<BoxCollider2D*> order, const char* what) {
        EXPECT_EQ(t->Colliders(), order) << what;
        EXPECT_EQ(t->Colliders(), ReferenceOrder(*t)) << what;
        std::vector<BoxCollider2D*> topmostFirst(order.rbegin(), order.rend());
        EXPECT_EQ(Physics2D::OverlapPointAll({0, 0}), topmostFirst) << what;
        EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), order.empty() ? nullptr : order.back()) << what;
    };
    expectOrder({boxB, boxC}, "as created");

    GameObject* late = a->AddChild("Late");   // made after C, under the first root
    BoxCollider2D* boxLate = AddBox(late, {100, 100});
    expectOrder({boxLate, boxB, boxC}, "a box made later under an earlier parent comes first");

    c->SetSiblingIndex(0);
    expectOrder({boxC, boxLate, boxB}, "a root moved to the front takes its box with it");

    c->SetAsLastSibling();
    expectOrder({boxLate, boxB, boxC}, "and back to the end");

    late->SetParent(c);
    expectOrder({boxB, boxC, boxLate}, "a reparented box follows its new parent, after the parent's own box");

    BoxCollider2D* second = AddBox(b, {100, 100});
    expectOrder({boxB, second, boxC, boxLate}, "a second box on an object comes after its first");

    // A subtree without boxes moved under a box-holding object, then given a box: the counts have followed.
    GameObject* empty = t->CreateRoot("Empty");
    GameObject* deep = empty->AddChild("Deep");
    empty->SetParent(a);
    BoxCollider2D* boxDeep = AddBox(deep, {100, 100});
    expectOrder({boxDeep, boxB, second, boxC, boxLate}, "a box under a moved empty subtree");
    empty->SetParent(c);
    expectOrder({boxB, second, boxC, boxLate, boxDeep}, "the subtree moved again, now holding a box");

    b->Destroy();   // outside a frame: at once
    expectOrder({boxC, boxLate, boxDeep}, "a destroyed object's boxes leave without disturbing the rest");

    c->SetActive(false);
    expectOrder({}, "an inactive ancestor takes its boxes out of every query");
    c->SetActive(true);
    boxLate->enabled = false;
    expectOrder({boxC, boxDeep}, "a disabled box is skipped");
}

// Random edits of a scene, each followed by a comparison of the registry and the point query with a plain walk.
TEST(ColliderRegistry, RandomEditsAgreeWithAWalkOfTheScene) {
    test::TestEngine t;
    std::mt19937 rng(20240607);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::vector<GameObject*> objects;
    std::vector<BoxCollider2D*> boxes;
    const auto anyObject = [&]() -> GameObject* { return objects.empty() ? nullptr : objects[static_cast<size_t>(pick(static_cast<int>(objects.size())))]; };
    const float scales[] = {1.f, 2.f, 0.5f, -1.f, 0.f, 1.5f};
    const float angles[] = {0.f, 0.f, 90.f, 30.f, -45.f, 180.f};
    for (int step = 0; step < 300; ++step) {
        GameObject* o = anyObject();
        // Weighted towards edits that move boxes in the order; deactivation is undone more often than not, so
        // most of the scene stays live.
        static constexpr int kKinds[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 7, 8};
        switch (step < 20 ? (step % 2 ? 1 : 0) : kKinds[pick(16)]) {
            case 0: {
                GameObject* parent = o && pick(3) ? o : &t->Root();
                GameObject* child = parent == &t->Root() ? t->CreateRoot("R", pick(8) != 0)
                                                        : parent->AddChild("N", pick(8) != 0);
                child->localPosition = {static_cast<float>(pick(9) - 4) * 20.f, static_cast<float>(pick(9) - 4) * 20.f};
                objects.push_back(child);
                break;
            }
            case 1:
                if (o) {
                    auto* box = AddBox(o, {static_cast<float>(20 + pick(8) * 20), static_cast<float>(20 + pick(8) * 20)});
                    box->offset = {static_cast<float>(pick(5) - 2) * 10.f, 0};
                    boxes.push_back(box);
                }
                break;
            case 2:
                if (GameObject* p = anyObject(); o && p) o->SetParent(pick(4) ? p : &t->Root());
                break;
            case 3:
                if (o) o->SetSiblingIndex(pick(6));
                break;
            case 4:
                if (o) o->SetActive(pick(3) != 0);
                break;
            case 5:
                if (!boxes.empty()) {
                    auto* box = boxes[static_cast<size_t>(pick(static_cast<int>(boxes.size())))];
                    box->enabled = pick(3) != 0;
                }
                break;
            case 6:
                if (o) {
                    o->localScale = {scales[pick(6)], scales[pick(6)]};
                    o->localRotation = angles[pick(6)];
                }
                if (!boxes.empty() && pick(2)) {
                    auto* box = boxes[static_cast<size_t>(pick(static_cast<int>(boxes.size())))];
                    box->size.x += 10.f;
                    box->offset.y -= 10.f;
                }
                break;
            case 7:
                if (o && pick(3) == 0) {
                    std::erase_if(boxes, [o](BoxCollider2D* b) { return o->IsAncestorOf(b->gameObject); });
                    std::erase_if(objects, [o](GameObject* x) { return x != o && o->IsAncestorOf(x); });
                    std::erase(objects, o);
                    o->Destroy();
                }
                break;
            default:
                t.Frames(1);
                break;
        }
        ASSERT_EQ(t->Colliders(), ReferenceOrder(*t)) << "after step " << step;
        // Every box, live or not: cached bounds that missed an edit would differ here. Read alone and as one
        // batch sharing a pass (in turn, so each way also finds what the other cached).
        const TransformPass batch;
        for (size_t k = 0; k < boxes.size(); ++k) {
            BoxCollider2D* box = boxes[k];
            const Rect got = (step + k) % 2 ? box->SceneBounds() : box->SceneBounds(batch);
            const Rect want = ReferenceBounds(*box);
            ASSERT_TRUE(got == want) << "after step " << step << ": " << got.x << "," << got.y << " " << got.w << "x"
                                     << got.h << " against " << want.x << "," << want.y << " " << want.w << "x" << want.h;
        }
        // Points on a grid and on every live box's bound corners (where the exact test is on an edge).
        std::vector<Vector2> points;
        for (int x = -4; x <= 4; ++x) points.push_back({x * 37.f, x * -23.f});
        const auto live = ReferenceOrder(*t);
        for (size_t i = 0; i < live.size() && i < 8; ++i) {
            const Rect r = live[live.size() - 1 - i]->SceneBounds();
            points.push_back({r.x, r.y});
            points.push_back({r.x + r.w, r.y + r.h});
            points.push_back({r.x + r.w / 2, r.y});
        }
        for (Vector2 p : points) {
            const auto expected = ReferenceHits(*t, p);
            ASSERT_EQ(Physics2D::OverlapPointAll(p), expected) << "after step " << step << " at " << p.x << "," << p.y;
            ASSERT_EQ(Physics2D::OverlapPoint(p), expected.empty() ? nullptr : expected.front());
        }
    }
}

TEST(ColliderRegistry, ABoxDestroyedByAnExitHookLeavesCleanly) {
    test::TestEngine t;
    GameObject* wall = t->CreateRoot("Wall");
    AddBox(wall, {400, 100}, "wallbottom");
    auto* wallLog = wall->AddComponent<ExitLog>();
    GameObject* first = t->CreateRoot("First");
    AddBox(first, {50, 50}, "first");
    GameObject* second = t->CreateRoot("Second");
    AddBox(second, {50, 50}, "second");
    second->localPosition = {100, 0};
    auto* secondLog = second->AddComponent<ExitLog>();
    // The wall destroys the first box when it leaves, as the bottom area does with a tile.
    wallLog->onExit = [](BoxCollider2D& other) {
        if (other.gameObject->tag == "first") other.gameObject->Destroy();
    };
    t.Frames(1);
    first->localPosition = {0, 500};
    t.Frames(1);
    EXPECT_EQ(wallLog->tags, (std::vector<std::string>{"first"}));
    EXPECT_EQ(t->Find("First"), nullptr) << "removed at the end of the frame";
    EXPECT_EQ(t->Colliders().size(), 2u);
    t.Frames(2);
    EXPECT_EQ(wallLog->tags.size(), 1u) << "a destroyed box has no exits left";
    second->localPosition = {100, 500};
    t.Frames(1);
    EXPECT_EQ(wallLog->tags, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(secondLog->tags, (std::vector<std::string>{"wallbottom"})) << "both sides hear of an exit";
    EXPECT_EQ(t->Colliders().size(), 2u);
}

TEST(ColliderRegistry, ABoxDestroyedWhileOverlappingGetsNoLateExit) {
    test::TestEngine t;
    GameObject* wall = t->CreateRoot("Wall");
    AddBox(wall, {400, 100}, "wallbottom");
    auto* wallLog = wall->AddComponent<ExitLog>();
    GameObject* tile = t->CreateRoot("Tile");
    AddBox(tile, {50, 50}, "tile");
    auto* killer = t->CreateRoot("Killer")->AddComponent<DuringUpdate>();
    t.Frames(1);
    killer->body = [&] {
        tile->Destroy();
        killer->body = nullptr;
    };
    t.Frames(1);   // deactivated at once, removed at the end of the frame
    t.Frames(2);
    EXPECT_TRUE(wallLog->tags.empty()) << "the pair was dropped with the box, as it always was";
    EXPECT_EQ(t->Colliders().size(), 1u);
}

TEST(ColliderRegistry, ABoxAddedDuringUpdateIsQueriedAtOnceAndJoinsTheNextPass) {
    test::TestEngine t;
    GameObject* wall = t->CreateRoot("Wall");
    AddBox(wall, {400, 100}, "wallbottom");
    auto* wallLog = wall->AddComponent<ExitLog>();
    GameObject* holder = t->CreateRoot("Holder");
    auto* maker = t->CreateRoot("Maker")->AddComponent<DuringUpdate>();
    GameObject* made = nullptr;
    BoxCollider2D* seen = nullptr;
    t.Frames(1);
    maker->body = [&] {
        made = holder->AddChild("Made");
        AddBox(made, {50, 50}, "made");
        seen = Physics2D::OverlapPoint({0, 0});
        maker->body = nullptr;
    };
    t.Frames(1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(seen, made->GetComponent<BoxCollider2D>()) << "the new box is the topmost at once";
    t.Frames(1);   // now overlapping the wall in a pass
    made->localPosition = {0, 500};
    t.Frames(1);
    EXPECT_EQ(wallLog->tags, (std::vector<std::string>{"made"}));
}

TEST(ColliderRegistry, DeactivatingAnAncestorOrDisablingDuringUpdateEndsTheOverlap) {
    test::TestEngine t;
    GameObject* wall = t->CreateRoot("Wall");
    AddBox(wall, {400, 100}, "wallbottom");
    auto* wallLog = wall->AddComponent<ExitLog>();
    GameObject* field = t->CreateRoot("Field");
    GameObject* tile = field->AddChild("Tile");
    BoxCollider2D* box = AddBox(tile, {50, 50}, "tile");
    auto* changer = t->CreateRoot("Changer")->AddComponent<DuringUpdate>();
    t.Frames(1);
    changer->body = [&] { field->SetActive(false); changer->body = nullptr; };
    t.Frames(2);
    EXPECT_EQ(wallLog->tags.size(), 1u);
    field->SetActive(true);
    t.Frames(1);
    changer->body = [&] { box->enabled = false; changer->body = nullptr; };
    t.Frames(2);
    EXPECT_EQ(wallLog->tags.size(), 2u);
    box->enabled = true;
    t.Frames(3);
    EXPECT_EQ(wallLog->tags.size(), 2u) << "still overlapping: no exit while it stays";
}

// Each change is made inside a frame after the trigger pass has cached the bounds; the query must see it.
TEST(ColliderRegistry, PointQueryAfterAMoveWithinTheFrameSeesTheNewPlace) {
    struct Case {
        const char* what;
        std::function<void(GameObject& grand, GameObject& parent, GameObject& tile, BoxCollider2D& box)> change;
        Vector2 now;      // a point inside the box after the change
        Vector2 before;   // a point inside it before, outside after
    };
    const std::vector<Case> cases = {
        {"the object itself moves", [](auto&, auto&, auto& o, auto&) { o.localPosition = {300, 0}; }, {300, 0}, {0, 0}},
        {"its parent moves", [](auto&, auto& p, auto&, auto&) { p.localPosition.y -= 400; }, {0, -400}, {0, 0}},
        {"the grandparent shrinks", [](auto& g, auto&, auto&, auto&) { g.localScale = {0.25f, 0.25f}; }, {0, 10}, {0, 40}},
        {"the parent turns", [](auto&, auto& p, auto&, auto&) { p.localRotation = 90; }, {-40, 0}, {0, 40}},
        {"the box grows", [](auto&, auto&, auto&, auto& b) { b.size = {400, 40}; }, {150, 0}, {0, 30}},
        {"the box's offset changes", [](auto&, auto&, auto&, auto& b) { b.offset = {500, 0}; }, {500, 0}, {0, 0}},
        {"the object moves to a parent elsewhere",
         [](auto& g, auto&, auto& o, auto&) {
             GameObject* away = g.AddChild("Away");
             away->localPosition = {-600, 0};
             o.SetParent(away);
         },
         {-600, 40}, {0, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestEngine t;
        GameObject* grand = t->CreateRoot("Grand");
        GameObject* parent = grand->AddChild("Parent");
        GameObject* tile = parent->AddChild("Tile");
        tile->localPosition = {0, 40};
        BoxCollider2D* box = AddBox(tile, {60, 100});
        box->offset = {0, -40};   // centred on the scene's origin: -30..30 by -50..50
        auto* probe = t->CreateRoot("Probe")->AddComponent<DuringUpdate>();
        BoxCollider2D* atNow = nullptr;
        BoxCollider2D* atBefore = box;
        t.Frames(2);
        ASSERT_EQ(Physics2D::OverlapPoint(c.before), box);
        probe->body = [&] {
            ASSERT_EQ(Physics2D::OverlapPoint(c.before), box) << "cached from this frame's pass, still right";
            c.change(*grand, *parent, *tile, *box);
            atNow = Physics2D::OverlapPoint(c.now);
            atBefore = Physics2D::OverlapPoint(c.before);
            probe->body = nullptr;
        };
        t.Frames(1);
        EXPECT_EQ(atNow, box);
        EXPECT_EQ(atBefore, nullptr);
    }
}

bool SameBits(const Rect& a, const Rect& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w) &&
           std::bit_cast<uint32_t>(a.h) == std::bit_cast<uint32_t>(b.h);
}

// The bounds take shortcuts on chains that never turn (fewer min/max steps, no per-level tests); the bits must still
// be those of four TransformPoint calls, for -0, infinities, NaN, huge and tiny values alike.
TEST(ColliderRegistry, BoundsMatchAPlainWalkBitForBitOnOddValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.f, -0.f, 1.f, -1.f, 0.5f, 3.f, -250.f, 1e30f, -1e30f, 3e38f, 1e-45f, inf, -inf, nan};
    const float angles[] = {0.f, 0.f, 0.f, -0.f, 90.f, 30.f, nan};
    test::TestEngine t;
    std::mt19937 rng(7);
    const auto value = [&] { return values[std::uniform_int_distribution<size_t>(0, std::size(values) - 1)(rng)]; };
    const auto angle = [&] { return angles[std::uniform_int_distribution<size_t>(0, std::size(angles) - 1)(rng)]; };
    GameObject* grand = t->CreateRoot("Grand");
    GameObject* parent = grand->AddChild("Parent");
    GameObject* tile = parent->AddChild("Tile");
    BoxCollider2D* box = AddBox(tile, {60, 100});
    int unturned = 0;
    for (int round = 0; round < 3000; ++round) {
        for (GameObject* o : {grand, parent, tile}) {
            o->localPosition = {value(), value()};
            o->localScale = {value(), value()};
            o->localRotation = round % 2 ? angle() : 0.f;
        }
        box->size = {value(), value()};
        box->offset = {value(), value()};
        if (grand->localRotation == 0 && parent->localRotation == 0 && tile->localRotation == 0) ++unturned;
        const Rect want = ReferenceBounds(*box);
        ASSERT_TRUE(SameBits(box->SceneBounds(), want)) << "round " << round;
        const TransformPass pass;
        ASSERT_TRUE(SameBits(box->SceneBounds(pass), want)) << "round " << round << ", cached";
    }
    EXPECT_GT(unturned, 1500) << "most rounds take the unturned path";
}

// A batch shares one look at the transforms; a move between two batches is seen by the second, whether it is the
// box's own object, an ancestor, or a new parent.
TEST(ColliderRegistry, ASharedPassSeesAMoveMadeBetweenTwoBatches) {
    test::TestEngine t;
    GameObject* field = t->CreateRoot("Field");
    GameObject* other = t->CreateRoot("Other");
    other->localPosition = {0, 1000};
    std::vector<BoxCollider2D*> tiles;
    for (int i = 0; i < 4; ++i) {
        GameObject* tile = field->AddChild("Tile");
        tile->localPosition = {static_cast<float>(i) * 100.f, 0};
        tiles.push_back(AddBox(tile, {80, 80}));
    }
    const std::vector<std::function<void()>> moves = {
        [&] { field->localPosition.y -= 37.5f; },
        [&] { tiles[2]->gameObject->localPosition.x += 3.f; },
        [&] { field->localScale = {0.5f, 2.f}; },
        [&] { tiles[1]->gameObject->SetParent(other); },
        [&] { tiles[3]->size.y = 200.f; },
    };
    auto* probe = t->CreateRoot("Probe")->AddComponent<DuringUpdate>();
    int checked = 0;
    probe->body = [&] {
        for (const auto& move : moves) {
            const TransformPass before;
            std::vector<Rect> was;
            for (auto* b : tiles) was.push_back(b->SceneBounds(before));
            move();
            const TransformPass after;
            bool anyChanged = false;
            for (size_t i = 0; i < tiles.size(); ++i) {
                const Rect now = tiles[i]->SceneBounds(after);
                EXPECT_TRUE(SameBits(now, ReferenceBounds(*tiles[i]))) << "move " << checked << ", tile " << i;
                anyChanged = anyChanged || !(now == was[i]);
            }
            EXPECT_TRUE(anyChanged) << "move " << checked << " changed something to see";
            ++checked;
        }
        probe->body = nullptr;
    };
    t.Frames(2);
    EXPECT_EQ(checked, static_cast<int>(moves.size()));
}

}  // namespace
}  // namespace kf
