// Timed steps: when waits end, how they add up, nesting, and stopping (never resumed afterwards).
#include <gtest/gtest.h>

#include <vector>

#include "platform/Time.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

class Steps : public Component {
public:
    std::vector<uint64_t> marks;   // frame numbers at which steps ran
    void Mark() { marks.push_back(Time::frameCount()); }

    Routine Halves() {
        Mark();
        co_await Seconds(0.25f);
        co_await Seconds(0.25f);
        Mark();
        co_await Seconds(0.5f);
        Mark();
    }
    Routine Odd() {
        // 0.02 s is 1.2 frames: the first wait ends on frame 2, 0.013 s late; each next 0.02 s counts from where the
        // last should have ended (0.04 s, 0.06 s, 0.08 s: frames 3, 4 and 5), not from the frame it did (4, 6, 8).
        for (int i = 0; i < 4; ++i) {
            co_await Seconds(0.02f);
            Mark();
        }
    }
    Routine Frames() {
        co_await NextFrame();
        Mark();
        co_await NextFrame();
        Mark();
    }
    bool flag = false;
    Routine Waiter() {
        co_await Until([this] { return flag; });
        Mark();
    }
    Routine Inner() {
        co_await Seconds(0.1f);
        Mark();
    }
    Routine Outer() {
        co_await Inner();
        Mark();   // same frame as the inner one's end
        co_await Inner();
        Mark();
    }
    Routine Forever() {
        for (;;) {
            co_await Seconds(0.1f);
            Mark();
        }
    }
};

// Starts the steps' Frames() routine from its own Update, in the middle of frame `at`.
class StartsInUpdate : public Steps {
public:
    uint64_t at = 3;
    void Update() override {
        if (Time::frameCount() == at) StartRoutine(Frames());
    }
};

class RoutineTest : public ::testing::Test {
protected:
    // Members are built in the order declared: the engine first, then the object from it, then the
    // component from the object. Reordering them would use a member before it exists.
    test::TestEngine t;
    GameObject* o = t->CreateRoot("O");
    Steps* s = o->AddComponent<Steps>();
};

TEST_F(RoutineTest, SecondsLandOnTheRightFramesAndAddUp) {
    s->StartRoutine(s->Halves());
    t.Frames(70);
    // The first mark is at 0 because it comes before any wait. Two waits of 0.25 s reach frame 30,
    // and 0.5 s more reaches 60.
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{0, 30, 60}));
}

TEST_F(RoutineTest, LeftoverTimeCarriesToTheNextWait) {
    s->StartRoutine(s->Odd());
    t.Frames(10);
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{2, 3, 4, 5}));
}

TEST_F(RoutineTest, NextFrameAndUntil) {
    s->StartRoutine(s->Frames());
    s->StartRoutine(s->Waiter());
    t.Frames(5);
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{1, 2}));
    s->flag = true;
    t.Frames(1);
    // Five frames have passed when flag is set, so the waiter's only mark falls on frame 6.
    EXPECT_EQ(s->marks.back(), 6u);
}

TEST_F(RoutineTest, NextFrameFromInsideAFrameWaitsForTheNextOne) {
    auto* inside = o->AddComponent<StartsInUpdate>();
    t.Frames(6);
    EXPECT_EQ(inside->marks, (std::vector<uint64_t>{4, 5})) << "started in frame 3's Update, before its routines run";
}

TEST_F(RoutineTest, NestedRoutineResumesItsCallerInTheSameFrame) {
    s->StartRoutine(s->Outer());
    t.Frames(20);
    // Each frame number comes twice: Inner marks as it ends and Outer marks straight after. The
    // second pair is 6 frames later.
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{6, 6, 12, 12}));
}

TEST_F(RoutineTest, DeactivationStopsForGood) {
    s->StartRoutine(s->Forever());
    t.Frames(13);
    // Marks fall on frames 6 and 12; the third would come at 18, after the object is deactivated.
    EXPECT_EQ(s->marks.size(), 2u);
    o->SetActive(false);
    t.Frames(30);
    o->SetActive(true);
    t.Frames(30);
    EXPECT_EQ(s->marks.size(), 2u) << "a stopped routine never resumes, even after reactivation";
    EXPECT_EQ(t->RoutineCount(), 0u);
    EXPECT_EQ(s->StartRoutine(s->Forever()) != 0, true);
    o->SetActive(false);
    EXPECT_EQ(s->StartRoutine(s->Forever()), 0u) << "an inactive object starts no routine";
}

TEST_F(RoutineTest, StopOneStopAllAndInvoke) {
    const RoutineId a = s->StartRoutine(s->Forever());
    s->StartRoutine(s->Forever());
    t.Frames(6);
    EXPECT_EQ(s->marks.size(), 2u);
    s->StopRoutine(a);
    t.Frames(6);
    EXPECT_EQ(s->marks.size(), 3u);
    s->StopAllRoutines();
    int called = 0;
    // Invoked after StopAllRoutines, so the call is not among what was stopped. A delay of 0.5 s
    // is 30 frames: 29 are too few and one more fires it.
    s->Invoke([&] { ++called; }, 0.5f);
    t.Frames(29);
    EXPECT_EQ(called, 0);
    t.Frames(1);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(s->marks.size(), 3u);
}

TEST_F(RoutineTest, HeldRoutinesStandStillForTheFramesTheyAreHeld) {
    // A wait under way when the hold comes, nested waits, a wait begun during the hold, and a condition met during
    // it: each ends as many frames later as it was held, and nothing is lost.
    s->StartRoutine(s->Halves());   // marks at 0, 30, 60 unheld
    s->StartRoutine(s->Outer());    // 6, 6, 12, 12 unheld
    s->StartRoutine(s->Waiter());
    t.Frames(4);
    s->HoldRoutines(true);
    EXPECT_TRUE(s->RoutinesHeld());
    int called = 0;
    s->Invoke([&] { ++called; }, 0.5f);   // begun in the held time: 30 frames counted from the release
    s->flag = true;
    t.Frames(10);   // frames 5 to 14 stand
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{0}));
    s->HoldRoutines(false);
    t.Frames(80);
    EXPECT_EQ(s->marks, (std::vector<uint64_t>{0, 15, 16, 16, 22, 22, 40, 70}));
    EXPECT_EQ(called, 1);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
    struct SelfStop : Component {
        int after = 0;
        Routine Run() {
            co_await Seconds(0.1f);
            gameObject->SetActive(false);
            ++after;   // the body goes on to its next wait
            co_await Seconds(0.1f);
            ++after;   // never reached
        }
    };
    auto* c = t->CreateRoot("S")->AddComponent<SelfStop>();
    c->StartRoutine(c->Run());
    t.Frames(30);
    EXPECT_EQ(c->after, 1);
}

TEST_F(RoutineTest, ExceptionInsideARoutineIsLoggedNotThrown) {
    test::LogCapture log;
    struct Thrower : Component {
        Routine Run() {
            co_await NextFrame();
            throw std::runtime_error("boom");
        }
    };
    auto* c = t->CreateRoot("T")->AddComponent<Thrower>();
    c->StartRoutine(c->Run());
    // The throw happens while the frames run, not in StartRoutine, so this is the call that must
    // not let it out.
    EXPECT_NO_THROW(t.Frames(3));
    EXPECT_TRUE(log.Contains("boom"));
}

}  // namespace
}  // namespace kf
