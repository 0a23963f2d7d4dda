// Trigger exits and the point query of the box colliders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Physics2D.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Checks when two box colliders count as parted and which collider lies under a point. ExitLog
// sits on a box and keeps the tag of the other collider for each exit it is told of. Overlap is
// compared from frame to frame, so an exit test must run one frame with the boxes touching before
// it parts them and another to see the exit. The point queries need no frame and answer from the
// current positions.
class ExitLog : public Component {
public:
    std::vector<std::string> tags;
protected:
    void OnTriggerExit2D(BoxCollider2D& other) override { tags.push_back(other.gameObject->tag); }
};

// Borrowed pointers, which no test deletes.
struct Box {
    GameObject* o;
    BoxCollider2D* c;
};

// The size is the full width and height around the position: 100 high at y -700 covers -750 to
// -650.
Box MakeBox(Engine& e, const char* name, const char* tag, Vector2 pos, Vector2 size) {
    GameObject* o = e.CreateRoot(name);
    o->tag = tag;
    o->localPosition = pos;
    auto* c = o->AddComponent<BoxCollider2D>();
    c->size = size;
    return {o, c};
}

TEST(Physics2D, ExitFiresOnceWhenABoxLeavesAnotherWithTheOthersTag) {
    test::TestEngine t;
    Box wall = MakeBox(*t, "Wall", "wallbottom", {0, -700}, {720, 100});
    Box tile = MakeBox(*t, "Tile", "nodeofc", {0, -600}, {180, 200});
    auto* log = tile.o->AddComponent<ExitLog>();
    auto* wallLog = wall.o->AddComponent<ExitLog>();
    t.Frames(1);                          // overlapping: -700..-500 against -750..-650
    tile.o->localPosition.y = -800;       // still overlapping (-900..-700)
    t.Frames(1);
    EXPECT_TRUE(log->tags.empty());
    tile.o->localPosition.y = -951;       // -1051..-851: left the wall
    // More frames than needed, so that an exit reported again would show up as a second tag.
    t.Frames(3);
    EXPECT_EQ(log->tags, (std::vector<std::string>{"wallbottom"}));
    EXPECT_EQ(wallLog->tags, (std::vector<std::string>{"nodeofc"}));
}

TEST(Physics2D, TeleportingAwayCountsAsLeavingButNeverTouchingDoesNot) {
    test::TestEngine t;
    Box wall = MakeBox(*t, "Wall", "wallbottom", {0, 0}, {100, 100});
    Box a = MakeBox(*t, "A", "a", {500, 0}, {10, 10});
    auto* log = a.o->AddComponent<ExitLog>();
    t.Frames(1);
    a.o->localPosition = {0, 0};
    a.o->localPosition = {500, 0};   // in and out within one frame: never seen overlapping
    t.Frames(1);
    EXPECT_TRUE(log->tags.empty());
    a.o->localPosition = {0, 0};
    t.Frames(1);
    // The jump passes through no position in between. It is enough that one frame saw the boxes
    // overlap and the next did not.
    a.o->localPosition = {0, 5000};  // recycled to the top
    t.Frames(1);
    EXPECT_EQ(log->tags.size(), 1u);
    (void)wall;
}

TEST(Physics2D, DisablingEitherColliderEndsTheOverlap) {
    test::TestEngine t;
    Box wall = MakeBox(*t, "Wall", "wallbottom", {0, 0}, {100, 100});
    Box a = MakeBox(*t, "A", "a", {0, 0}, {10, 10});
    auto* log = a.o->AddComponent<ExitLog>();
    t.Frames(1);
    // The log is on the other box, which is told of the exit though it did not change itself.
    wall.c->enabled = false;
    t.Frames(1);
    EXPECT_EQ(log->tags.size(), 1u);
    wall.c->enabled = true;
    // This frame has to see the overlap again, or deactivating the wall would have nothing to end
    // and the count would stay at 1.
    t.Frames(1);
    wall.o->SetActive(false);
    t.Frames(1);
    EXPECT_EQ(log->tags.size(), 2u);
}

TEST(Physics2D, PointQueryReturnsTopmostLiveColliderFirst) {
    test::TestEngine t;
    Box low = MakeBox(*t, "Low", "nodeofc", {0, 0}, {200, 200});
    Box high = MakeBox(*t, "High", "notedouble", {50, 0}, {200, 200});
    // Built by hand because MakeBox makes roots and this one must hang under High.
    Box child = {high.o->AddChild("Child"), nullptr};
    child.o->localPosition = {0, 0};
    child.c = child.o->AddComponent<BoxCollider2D>();
    child.c->size = {20, 20};
    // All three boxes hold this point: Low spans x -100 to 100, High -50 to 150 and the child 40
    // to 60.
    EXPECT_EQ(Physics2D::OverlapPoint({50, 0}), child.c) << "a child comes after its parent in hierarchy order";
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), high.c);
    EXPECT_EQ(Physics2D::OverlapPoint({-90, 0}), low.c);
    EXPECT_EQ(Physics2D::OverlapPoint({500, 0}), nullptr);
    high.c->enabled = false;
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), low.c);
    // Deactivating the parent takes the child's enabled collider out of the query too, leaving Low
    // alone.
    high.o->SetActive(false);
    EXPECT_EQ(Physics2D::OverlapPointAll({50, 0}), (std::vector<BoxCollider2D*>{low.c}));
}

TEST(Physics2D, QueryFollowsScaleAndOffset) {
    test::TestEngine t;
    GameObject* root = t->CreateRoot("Root");
    root->localScale = {2, 2};
    GameObject* o = root->AddChild("Tile");
    o->localPosition = {100, 0};
    auto* c = o->AddComponent<BoxCollider2D>();
    c->size = {180, 370};
    c->offset = {0, 160};   // collider centred above the tile's bottom
    // The root doubles everything: the centre is at (200, 320) and the size 360 by 740, so the box
    // spans x 20 to 380 and y -50 to 690. This point lies on the top edge, which counts as inside.
    EXPECT_EQ(Physics2D::OverlapPoint({200, 690}), c);
    EXPECT_EQ(Physics2D::OverlapPoint({200, -40}), c);
    EXPECT_EQ(Physics2D::OverlapPoint({200, -60}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({390, 300}), nullptr);
}

}  // namespace
}  // namespace kf
