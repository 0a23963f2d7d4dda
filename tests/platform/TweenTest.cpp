// The tweening engine on a headless engine stepped by 1/60 s: easing values, the frame rule, loops, sequences,
// from values, killing, zero-length tweens, callbacks that change the tween list, destroyed targets, punch, shake
// and counters.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/AnimationCurve.h"
#include "platform/Audio.h"
#include "platform/Ease.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

class TweenTest : public ::testing::Test {
protected:
    test::TestEngine eng;
    GameObject* obj = eng->CreateRoot("Obj");
    void Frames(int n) { eng.Frames(n); }
    TweenEngine& tweens() { return eng->tweens(); }
};

// --- easing ---

struct EaseCase {
    Ease ease;
    float t;
    float expected;
};

TEST(EaseTest, KnownValues) {
    const EaseCase cases[] = {
        {Ease::Linear, 0.5f, 0.5f},        {Ease::InSine, 0.5f, 0.2928932f},  {Ease::OutSine, 0.5f, 0.7071068f},
        {Ease::InOutSine, 0.25f, 0.1464466f}, {Ease::InQuad, 0.5f, 0.25f},   {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InOutQuad, 0.75f, 0.875f}, {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},    {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},   {Ease::InOutQuart, 0.75f, 0.96875f}, {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},  {Ease::InOutQuint, 0.25f, 0.015625f}, {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},   {Ease::InOutExpo, 0.25f, 0.015625f}, {Ease::InCirc, 0.5f, 0.1339746f},
        {Ease::OutCirc, 0.5f, 0.8660254f}, {Ease::InOutCirc, 0.25f, 0.0669873f}, {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f}, {Ease::InOutBack, 0.5f, 0.5f},    {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::OutElastic, 0.5f, 1.015625f}, {Ease::InOutElastic, 0.5f, 0.5f}, {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f}, {Ease::OutBounce, 0.2f, 0.3025f}, {Ease::InOutBounce, 0.25f, 0.1171875f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 2e-5f) << EaseName(c.ease) << " at " << c.t;
}

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOneExactly) {
    for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
        const auto e = static_cast<Ease>(i);
        EXPECT_EQ(Evaluate(e, 0.f), 0.f) << EaseName(e);
        EXPECT_EQ(Evaluate(e, 1.f), 1.f) << EaseName(e);
        EXPECT_NE(EaseName(e), "?");
    }
}

TEST(AnimationCurveTest, HermitePiecesAndHeldEnds) {
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 1, 1);
    EXPECT_NEAR(line.Evaluate(0.3f), 0.3f, 1e-6f);
    // Flat tangents: the smoothstep 3s^2 - 2s^3.
    const AnimationCurve smooth = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(smooth.Evaluate(0.25f), 0.15625f, 1e-6f);
    EXPECT_NEAR(smooth.Evaluate(0.5f), 0.5f, 1e-6f);
    EXPECT_EQ(smooth.Evaluate(-1.f), 0.f);
    EXPECT_EQ(smooth.Evaluate(2.f), 1.f);
    // Three keys, given out of order, with a tangent: the middle key is hit and the slope shows on its right.
    AnimationCurve c{{1, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 2, 4, 4}};
    EXPECT_EQ(c.Keys()[1].time, 0.5f);
    EXPECT_NEAR(c.Evaluate(0.5f), 2.f, 1e-6f);
    EXPECT_GT(c.Evaluate(0.55f), 2.f);
    // An infinite tangent holds the value until the next key.
    AnimationCurve step{{0, 1, 0, INFINITY}, {1, 5, 0, 0}};
    EXPECT_EQ(step.Evaluate(0.99f), 1.f);
    EXPECT_EQ(step.Evaluate(1.f), 5.f);
    EXPECT_EQ(AnimationCurve{}.Evaluate(0.5f), 0.f);
}

TEST_F(TweenTest, DefaultEaseIsOutQuadAndCurvesEaseTooScaledToTheirLastKey) {
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
    Tweens::MoveX(obj, 100, 1.f);
    GameObject* b = eng->CreateRoot("B");
    // A curve running over 0..2 is stretched to the tween: at half time it is read at 1.
    auto* curve = b->AddComponent<TweenCurve>();
    curve->curve = AnimationCurve{{0, 0, 0, 0}, {1, 0.1f, 0, 0}, {2, 1, 0, 0}};
    Tweens::MoveX(b, 100, 1.f).SetEase(curve);
    Frames(30);
    EXPECT_NEAR(obj->localPosition.x, 75.f, 0.01f);
    EXPECT_NEAR(b->localPosition.x, 10.f, 0.01f);
    Frames(30);
    EXPECT_EQ(b->localPosition.x, 100.f);
}

// --- the frame rule ---

TEST_F(TweenTest, TweenMadeBeforeTheFramesCompletesExactlyInTheFrameThatReachesItsDuration) {
    int completed = 0;
    uint64_t frame = 0;
    Tween t = Tweens::MoveX(obj, 10, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
        ++completed;
        frame = Time::frameCount();
    });
    Frames(1);
    EXPECT_NEAR(obj->localPosition.x, 10.f / 30, 1e-4f);   // one full frame of progress, not zero
    Frames(28);
    EXPECT_EQ(completed, 0);
    EXPECT_LT(obj->localPosition.x, 10.f);
    EXPECT_TRUE(t.IsActive());
    Frames(1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(frame, 30u);
    EXPECT_EQ(obj->localPosition.x, 10.f);
    EXPECT_FALSE(t.IsActive());
    Frames(5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, FrameTimesAHairShortOfTheDurationStillReachTheEnd) {
    // Three frames of 0.1f (0.100000001) add up to less than 0.3f (0.300000012): the tween and the sequence pass
    // must still end in the third frame, not a frame late.
    int completes = 0;
    Tweens::MoveX(obj, 10, 0.3f).OnComplete([&] { ++completes; });
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::MoveY(obj, 10, 0.3f)).AppendCallback([&] { completes += 10; });
    for (int i = 0; i < 3; ++i) eng->Step(0.1f);
    EXPECT_EQ(completes, 11);
    EXPECT_EQ(obj->localPosition, (Vector2{10, 10}));
}

// Makes a 0.5 s tween in its Update of a chosen frame.
class StartsTween : public Component {
public:
    uint64_t onFrame = 3;
    uint64_t completedFrame = 0;
protected:
    void Update() override {
        if (Time::frameCount() == onFrame)
            Tweens::MoveX(gameObject, 1, 0.5f).OnComplete([this] { completedFrame = Time::frameCount(); });
    }
};

TEST_F(TweenTest, TweenMadeDuringAFrameStartsCountingInTheNextFrameLikeARoutineWait) {
    auto* maker = obj->AddComponent<StartsTween>();
    // And one made by a completion callback in the tween phase of frame 30.
    uint64_t chainedDone = 0;
    Tweens::Rotate(eng->CreateRoot("Chain"), 5, 0.5f).OnComplete([&] {
        Tweens::Rotate(eng->CreateRoot("Next"), 5, 0.5f).OnComplete([&] { chainedDone = Time::frameCount(); });
    });
    Frames(70);
    EXPECT_EQ(maker->completedFrame, 33u);
    EXPECT_EQ(chainedDone, 60u);
}

// --- loops ---

struct LoopCase {
    LoopType type;
    float at15, at30, at45, at60, at75, at90;
};

TEST_F(TweenTest, LoopsLandOnTheirValuesAtTheirFrames) {
    const LoopCase cases[] = {
        {LoopType::Restart, 5, 0, 5, 0, 5, 10},
        {LoopType::Yoyo, 5, 10, 5, 0, 5, 10},
        {LoopType::Incremental, 5, 10, 15, 20, 25, 30},
    };
    for (const auto& c : cases) {
        obj->localPosition = {0, 7};
        int steps = 0, completes = 0;
        std::vector<uint64_t> stepFrames;
        Tween t = Tweens::MoveX(obj, 10, 0.5f)
                      .SetEase(Ease::Linear)
                      .SetLoops(3, c.type)
                      .OnStepComplete([&] { stepFrames.push_back(Time::frameCount()); ++steps; })
                      .OnComplete([&] { ++completes; });
        const uint64_t f0 = Time::frameCount();
        const float expected[] = {c.at15, c.at30, c.at45, c.at60, c.at75};
        for (float e : expected) {
            Frames(15);
            EXPECT_NEAR(obj->localPosition.x, e, 1e-3f) << "loop type " << static_cast<int>(c.type) << " frame "
                                                         << Time::frameCount() - f0;
        }
        EXPECT_EQ(completes, 0);
        Frames(15);
        EXPECT_EQ(obj->localPosition.x, c.at90);
        EXPECT_EQ(obj->localPosition.y, 7.f);
        EXPECT_EQ(completes, 1);
        EXPECT_EQ(stepFrames, (std::vector<uint64_t>{f0 + 30, f0 + 60, f0 + 90}));
        EXPECT_FALSE(t.IsActive());
    }
}

TEST_F(TweenTest, EndlessLoopsKeepTime) {
    // A steady turn of 90 degrees per second made of endless incremental passes.
    Tweens::Rotate(obj, -90, 1.f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental);
    // A pulse between 1 and 1.05 that never leaves its range.
    GameObject* pulse = eng->CreateRoot("Pulse");
    Tween yo = Tweens::Scale(pulse, 1.05f, 0.35f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    float lo = 2, hi = 0;
    for (int i = 0; i < 600; ++i) {
        Frames(1);
        lo = std::min(lo, pulse->localScale.y);
        hi = std::max(hi, pulse->localScale.y);
    }
    EXPECT_NEAR(obj->localRotation, -900.f, 0.01f);
    EXPECT_NEAR(lo, 1.f, 1e-3f);
    EXPECT_NEAR(hi, 1.05f, 1e-3f);
    EXPECT_TRUE(yo.IsActive());
    // 10 s = 28 passes and 4/7 of one; pass 28 (even) runs forward.
    EXPECT_NEAR(pulse->localScale.x, 1 + 0.05f * (10.f - 28 * 0.35f) / 0.35f, 1e-3f);
}

// --- sequences ---

TEST_F(TweenTest, JoinedGroupIntervalAndAppendedStepsLandOnTheirTimes) {
    // A star flies in: fade, grow and a full incremental turn together, a pause, then a move with a joined shrink.
    auto* img = obj->AddComponent<Image>();
    obj->localPosition = {0, 0};
    uint64_t doneFrame = 0;
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::Fade(img, 1, 0.5f).From(0.f).SetEase(Ease::Linear))
        .Join(Tweens::Scale(obj, 2, 0.5f).From(0.f).SetEase(Ease::Linear))
        .Join(Tweens::Rotate(obj, 180, 0.25f).From(0.f).SetEase(Ease::Linear).SetLoops(2, LoopType::Incremental))
        .AppendInterval(0.75f)
        .Append(Tweens::Move(obj, {300, 400}, 0.5f).SetEase(Ease::InCirc))
        .Join(Tweens::Scale(obj, 1, 0.5f).SetEase(Ease::InCirc))
        .OnComplete([&] { doneFrame = Time::frameCount(); });
    EXPECT_EQ(img->alpha(), 0.f);   // from values apply at once
    EXPECT_EQ(obj->localScale.x, 0.f);
    EXPECT_FLOAT_EQ(sq.Duration(), 1.75f);
    Frames(15);
    EXPECT_NEAR(img->alpha(), 0.5f, 1e-3f);
    EXPECT_NEAR(obj->localRotation, 180.f, 0.05f);
    Frames(15);
    EXPECT_EQ(img->alpha(), 1.f);
    EXPECT_EQ(obj->localScale.x, 2.f);
    EXPECT_EQ(obj->localRotation, 360.f);
    Frames(45);   // 1.25 s: the pause is over, the move has not begun
    EXPECT_EQ(obj->localPosition, (Vector2{0, 0}));
    EXPECT_EQ(obj->localScale.x, 2.f);
    Frames(29);
    EXPECT_EQ(doneFrame, 0u);
    Frames(1);
    EXPECT_EQ(doneFrame, 105u);
    EXPECT_EQ(obj->localPosition, (Vector2{300, 400}));
    EXPECT_EQ(obj->localScale, (Vector2{1, 1}));
}

TEST_F(TweenTest, InsertsCallbacksAndPrependedIntervalsFireInOrderAtTheirFrames) {
    std::vector<std::pair<std::string, uint64_t>> log;
    auto mark = [&](std::string what) { return [&, what] { log.emplace_back(what, Time::frameCount()); }; };
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::MoveX(obj, 1, 0.5f).OnComplete(mark("move done")))
        .AppendCallback(mark("after move"))
        .InsertCallback(0.25f, mark("inserted"))
        .Insert(0.1f, Tweens::MoveY(obj, 1, 0.1f).OnStart(mark("y start")))
        .PrependInterval(0.5f)
        .InsertCallback(0, mark("at zero"))
        .OnComplete(mark("sequence done"));
    Frames(70);
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"at zero", 1}, {"y start", 36}, {"inserted", 45}, {"move done", 60}, {"after move", 60}, {"sequence done", 60}};
    EXPECT_EQ(log, expected);
}

TEST_F(TweenTest, LoopedSequencesNeverDriftFromTheClock) {
    // 0.25 s passes: the end-of-pass callback must land on every 15th frame, for 40 passes.
    std::vector<uint64_t> frames;
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::MoveX(obj, 10, 0.1f).SetEase(Ease::Linear))
        .AppendInterval(0.15f)
        .AppendCallback([&] { frames.push_back(Time::frameCount()); })
        .SetLoops(-1);
    Frames(600);
    ASSERT_EQ(frames.size(), 40u);
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], 15 * (i + 1)) << "pass " << i;
    // A restarted pass shows the start again: 1/60 s into pass 41, the move is 1/6 of the way.
    EXPECT_NEAR(obj->localPosition.x, 0.f, 1e-3f);
    Frames(1);
    EXPECT_NEAR(obj->localPosition.x, 10.f / 6, 1e-3f);
}

TEST_F(TweenTest, YoyoAndNestedSequences) {
    GameObject* b = eng->CreateRoot("B");
    Tween inner = Tweens::Sequence();
    inner.Append(Tweens::MoveY(b, 10, 0.25f).SetEase(Ease::Linear)).SetLoops(2, LoopType::Restart);
    int innerPasses = 0;
    inner.OnStepComplete([&] { ++innerPasses; });
    Tween outer = Tweens::Sequence();
    outer.Append(Tweens::MoveX(obj, 10, 0.5f).SetEase(Ease::Linear)).Append(inner).SetLoops(2, LoopType::Yoyo);
    EXPECT_FLOAT_EQ(outer.Duration(), 1.f);
    Frames(39);   // 0.65 s: 0.15 s into the inner sequence's first pass
    EXPECT_EQ(obj->localPosition.x, 10.f);
    EXPECT_NEAR(b->localPosition.y, 6.f, 1e-3f);
    EXPECT_EQ(innerPasses, 0);
    Frames(21);   // 1 s: the forward pass is over
    EXPECT_NEAR(b->localPosition.y, 10.f, 1e-3f);
    EXPECT_EQ(innerPasses, 2);
    Frames(45);   // 1.75 s: back at 0.25 s of the timeline
    EXPECT_NEAR(obj->localPosition.x, 5.f, 1e-3f);
    EXPECT_NEAR(b->localPosition.y, 0.f, 1e-3f);
    Frames(15);
    EXPECT_EQ(obj->localPosition.x, 0.f);
    EXPECT_FALSE(outer.IsActive());
}

TEST_F(TweenTest, SequenceRefusesTweensThatCannotJoin) {
    test::LogCapture logs;
    Tween running = Tweens::MoveX(obj, 1, 1.f);
    Frames(1);
    Tween sq = Tweens::Sequence();
    sq.Append(running).Append(sq);
    EXPECT_FLOAT_EQ(sq.Duration(), 0.f);
    EXPECT_TRUE(logs.Contains("cannot"));
    Frames(2);
    EXPECT_TRUE(running.IsActive());   // still running on its own
    EXPECT_FALSE(sq.IsActive());       // an empty sequence completes at its first update
}

// --- from values ---

TEST_F(TweenTest, FromValuesAndChangedStarts) {
    auto* img = obj->AddComponent<Image>();
    img->SetAlpha(0.4f);
    Tweens::Fade(img, 1.f, 0.5f).SetEase(Ease::Linear).From();   // from 1 back to the current 0.4
    EXPECT_EQ(img->alpha(), 1.f);
    obj->localPosition = {5, 6};
    Tweens::MoveX(obj, 20, 0.5f).SetEase(Ease::Linear).From(-20.f);
    EXPECT_EQ(obj->localPosition, (Vector2{-20, 6}));
    GameObject* b = eng->CreateRoot("B");
    b->localScale = {3, 3};
    Tween grow = Tweens::Scale(b, 2, 0.5f).SetEase(Ease::Linear).ChangeStartValue(Vector2{0, 1});
    EXPECT_EQ(b->localScale.x, 3.f);   // not applied until it runs
    Frames(15);
    EXPECT_NEAR(img->alpha(), 0.7f, 1e-3f);
    EXPECT_NEAR(obj->localPosition.x, 0.f, 1e-3f);
    EXPECT_NEAR(b->localScale.x, 1.f, 1e-3f);
    EXPECT_NEAR(b->localScale.y, 1.5f, 1e-3f);
    Frames(15);
    EXPECT_EQ(img->alpha(), 0.4f);
    EXPECT_EQ(obj->localPosition, (Vector2{20, 6}));
    EXPECT_EQ(b->localScale, (Vector2{2, 2}));
    // Relative: the end is an offset from where the object is when the tween starts.
    obj->localPosition = {0, 100};
    Tweens::MoveY(obj, 50, 0.1f).SetRelative();
    obj->localPosition.y = 200;
    Frames(6);
    EXPECT_EQ(obj->localPosition.y, 250.f);
    (void)grow;
}

// --- every kind writes its own value ---

TEST_F(TweenTest, EveryKindReachesItsEndOnItsOwnField) {
    GameObject* canvas = eng->CreateRoot("Canvas");
    canvas->isUI = true;
    canvas->rect.sizeDelta = {720, 1280};
    GameObject* ui = canvas->AddChild("Ui");
    auto* img = ui->AddComponent<Image>();
    auto* cg = canvas->AddComponent<CanvasGroup>();
    auto* src = obj->AddComponent<AudioSource>();
    GameObject* parent = eng->CreateRoot("Parent");
    parent->localPosition = {100, 0};
    GameObject* child = parent->AddChild("Child");
    float value = 2;
    Tweens::Width(ui, 300, 0.2f);
    Tweens::AnchorPosY(ui, -40, 0.2f);
    Tweens::Tint(img, Color{1, 0, 0, 0.5f}, 0.2f);
    Tweens::Fill(img, 0.25f, 0.2f);
    Tweens::Fade(cg, 0.3f, 0.2f);
    Tweens::Fade(src, 0.f, 0.2f);
    Tweens::MoveWorld(child, {10, 20}, 0.2f);
    Tweens::To([&] { return value; }, [&](float v) { value = v; }, 8, 0.2f);
    Frames(12);
    EXPECT_EQ(ui->Size(), (Vector2{300, 100}));
    EXPECT_NEAR(ui->AnchoredPosition().x, 0.f, 1e-4f);
    EXPECT_NEAR(ui->AnchoredPosition().y, -40.f, 1e-4f);
    EXPECT_EQ(img->color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(img->fillAmount, 0.25f);
    EXPECT_EQ(cg->alpha, 0.3f);
    EXPECT_EQ(src->volume(), 0.f);
    EXPECT_EQ(eng.audio.Volume(src->Id()), 0.f);
    EXPECT_NEAR(child->WorldPosition().x, 10.f, 1e-4f);
    EXPECT_NEAR(child->localPosition.x, -90.f, 1e-4f);
    EXPECT_EQ(value, 8.f);
}

// --- killing ---

TEST_F(TweenTest, KillNeverCompletesAndDeadHandlesAreHarmless) {
    int completes = 0, kills = 0;
    Tween t = Tweens::MoveX(obj, 10, 0.5f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    Frames(10);
    const float reached = obj->localPosition.x;
    t.Kill();
    EXPECT_FALSE(t.IsActive());
    Frames(40);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(obj->localPosition.x, reached);
    // Every call on the dead (and now forgotten) handle does nothing.
    t.Kill(true);
    t.Complete();
    t.Restart();
    t.SetEase(Ease::InBack).SetLoops(3).OnComplete([&] { ++completes; });
    Frames(40);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(obj->localPosition.x, reached);
    EXPECT_FALSE(Tween{}.IsActive());
    // Kill with completion jumps to the end.
    Tween u = Tweens::MoveX(obj, 50, 1.f).OnComplete([&] { ++completes; });
    Frames(3);
    u.Kill(true);
    EXPECT_EQ(obj->localPosition.x, 50.f);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, KillTargetMatchesWhatATweenWritesAndItsGivenTarget) {
    auto* label = obj->AddComponent<Label>();
    Tween scale = Tweens::Scale(obj, 2, 1.f);                        // the object's transform
    Tween shrink = Tweens::Scale(obj, 1, 1.f).SetTarget(label);      // a scale step whose target is the label
    Tween fadeLabel = Tweens::Fade(label, 0, 1.f);                   // the label's own colour
    Tween fadeObj = Tweens::Fade(obj, 0, 1.f);                       // through the object: its Graphic
    Frames(2);
    tweens().KillTarget(label);
    EXPECT_TRUE(scale.IsActive());
    EXPECT_FALSE(shrink.IsActive());
    EXPECT_FALSE(fadeLabel.IsActive());
    EXPECT_FALSE(fadeObj.IsActive());   // it writes the label
    Tween again = Tweens::Fade(obj, 0.5f, 1.f);
    EXPECT_TRUE(Tweens::IsTweening(obj));
    Tweens::Kill(obj, true);
    EXPECT_FALSE(scale.IsActive());
    EXPECT_FALSE(again.IsActive());
    EXPECT_EQ(obj->localScale.x, 2.f);   // completed
    EXPECT_EQ(label->alpha(), 0.5f);
    EXPECT_FALSE(Tweens::IsTweening(obj));
}

TEST_F(TweenTest, DestroyedTargetsKillTheirTweensWithoutCompletion) {
    int completes = 0;
    GameObject* a = eng->CreateRoot("A");
    GameObject* b = eng->CreateRoot("B");
    auto* bImg = b->AddComponent<Image>();
    Tween t = Tweens::MoveX(a, 10, 0.5f).OnComplete([&] { ++completes; });
    // A sequence with a step on b: b dies mid-way, the rest of the sequence goes on.
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::Fade(bImg, 0, 0.5f)).Join(Tweens::MoveX(obj, 5, 0.5f)).OnComplete([&] { completes += 10; });
    // And a tween whose own update destroys its object during the frame (removal waits for the frame's end).
    GameObject* c = eng->CreateRoot("C");
    Tween selfDestroy = Tweens::MoveY(c, 10, 0.5f).OnUpdate([c] { c->Destroy(); });
    Frames(10);
    EXPECT_FALSE(selfDestroy.IsActive());
    a->Destroy();   // outside a frame: at once
    b->Destroy();
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(sq.IsActive());
    Frames(30);
    EXPECT_EQ(completes, 10);
    EXPECT_EQ(obj->localPosition.x, 5.f);
    EXPECT_EQ(tweens().ActiveCount(), 0u);
}

// --- set at once ---

TEST_F(TweenTest, ZeroLengthTweensApplyInTheCallWithTheirCallbacks) {
    auto* img = obj->AddComponent<Image>();
    int completes = 0;
    Tweens::Fade(img, 0.f, 0.f).OnComplete([&] { ++completes; });
    EXPECT_EQ(img->alpha(), 0.f);
    EXPECT_EQ(completes, 1);
    int counted = -1;
    Tweens::Count(0, 77, 0.f, [&](int v) { counted = v; });
    EXPECT_EQ(counted, 77);
    // Delayed or in a sequence, a zero-length tween waits for its turn instead.
    Tweens::Fade(img, 1.f, 0.f).SetDelay(0.5f).OnComplete([&] { ++completes; });
    EXPECT_EQ(img->alpha(), 0.f);
    GameObject* b = eng->CreateRoot("B");
    Tween sq = Tweens::Sequence();
    sq.AppendInterval(0.25f).Append(Tweens::MoveX(b, 9, 0));
    EXPECT_EQ(b->localPosition.x, 0.f);
    Frames(15);
    EXPECT_EQ(b->localPosition.x, 9.f);
    EXPECT_EQ(img->alpha(), 0.f);
    Frames(15);
    EXPECT_EQ(img->alpha(), 1.f);
    EXPECT_EQ(completes, 2);
}

// --- callbacks that change the tween list ---

TEST_F(TweenTest, CallbacksMayKillMakeAndDestroyDuringTheUpdate) {
    GameObject* b = eng->CreateRoot("B");
    GameObject* c = eng->CreateRoot("C");
    int bCompletes = 0, made = 0;
    Tween later = Tweens::MoveX(b, 10, 0.5f).OnComplete([&] { ++bCompletes; });
    Tween self;
    self = Tweens::MoveX(obj, 10, 0.5f).OnUpdate([&] {
        if (Time::frameCount() == 3) {
            later.Kill();                     // a tween further down the list
            self.Kill();                      // itself
            for (int i = 0; i < 50; ++i)      // many new ones (the list grows while it is walked)
                Tweens::MoveY(c, 1, 0.1f).OnComplete([&] { ++made; });
            Tweens::Kill(c);                  // and kills some of them right away
            Tweens::Rotate(c, 90, 0.1f).OnComplete([&] { ++made; });
        }
    });
    Frames(20);
    EXPECT_FALSE(self.IsActive());
    EXPECT_EQ(bCompletes, 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(c->localRotation, 90.f);
    EXPECT_EQ(tweens().ActiveCount(), 0u);
}

TEST_F(TweenTest, AThrowingCallbackKillsOnlyItsTween) {
    test::LogCapture logs;
    GameObject* b = eng->CreateRoot("B");
    Tween bad = Tweens::MoveX(obj, 10, 0.5f).OnUpdate([] { throw std::runtime_error("boom"); });
    Tweens::MoveX(b, 10, 0.1f);
    EXPECT_NO_THROW(Frames(10));
    EXPECT_FALSE(bad.IsActive());
    EXPECT_EQ(b->localPosition.x, 10.f);
    EXPECT_TRUE(logs.Contains("boom"));
}

// --- control ---

TEST_F(TweenTest, PausePlayRestartCompleteAndElapsed) {
    Tween t = Tweens::MoveX(obj, 10, 1.f).SetEase(Ease::Linear).SetDelay(0.25f);
    Frames(15);
    EXPECT_NEAR(obj->localPosition.x, 0.f, 1e-5f);
    EXPECT_NEAR(t.Elapsed(), 0.f, 1e-5f);
    Frames(30);
    EXPECT_NEAR(t.Elapsed(), 0.5f, 1e-4f);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    Frames(30);
    EXPECT_NEAR(obj->localPosition.x, 5.f, 1e-3f);
    t.Play();
    Frames(15);
    EXPECT_NEAR(obj->localPosition.x, 7.5f, 1e-3f);
    t.Restart();   // back to the start value, delay included
    EXPECT_EQ(obj->localPosition.x, 0.f);
    Frames(30);
    EXPECT_NEAR(obj->localPosition.x, 2.5f, 1e-3f);
    int completes = 0;
    Tween forever = Tweens::Rotate(obj, 10, 1.f).SetLoops(-1).OnComplete([&] { ++completes; });
    Frames(90);
    forever.Complete();   // the end of the current pass
    EXPECT_EQ(obj->localRotation, 10.f);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(forever.IsActive());
}

// --- punch, shake, counters ---

TEST_F(TweenTest, PunchSwingsAndReturnsExactlyToTheStart) {
    obj->localScale = {1, 1};
    obj->localRotation = 30;
    Tweens::PunchScale(obj, {0.25f, 0.25f}, 0.25f, 20, 1).SetEase(Ease::Linear);
    Tweens::PunchRotation(obj, 45, 0.5f, 6, 0.5f);
    float hi = 1, lo = 1, rotHi = 30, rotLo = 30;
    for (int i = 0; i < 40; ++i) {
        Frames(1);
        hi = std::max(hi, obj->localScale.x);
        lo = std::min(lo, obj->localScale.x);
        rotHi = std::max(rotHi, obj->localRotation);
        rotLo = std::min(rotLo, obj->localRotation);
    }
    EXPECT_GT(hi, 1.15f);
    EXPECT_LE(hi, 1.25f + 1e-4f);
    EXPECT_LT(lo, 0.95f);          // elasticity 1 swings back past the start
    EXPECT_GT(rotHi, 60.f);
    EXPECT_GE(rotLo, 30 - 45 * 0.5f - 1e-3f);   // elasticity 0.5 halves the back-swing
    EXPECT_EQ(obj->localScale, (Vector2{1, 1}));
    EXPECT_EQ(obj->localRotation, 30.f);
}

TEST_F(TweenTest, ShakeStaysWithinItsStrengthEndsOnTheStartAndFollowsTheSeed) {
    auto run = [&](uint64_t seed) {
        Random::Seed(seed);
        obj->localPosition = {50, 60};
        Tweens::ShakePosition(obj, 1.f, 1.2f, 10, 90, false, true);
        std::vector<Vector2> path;
        float far = 0;
        for (int i = 0; i < 60; ++i) {
            Frames(1);
            path.push_back(obj->localPosition);
            far = std::max(far, (obj->localPosition - Vector2{50, 60}).Length());
        }
        EXPECT_LE(far, 1.2f + 1e-4f);
        EXPECT_GT(far, 0.5f);
        EXPECT_EQ(obj->localPosition, (Vector2{50, 60}));
        return path;
    };
    const auto a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_NE(a[10], c[10]);
    obj->localRotation = 0;
    Tweens::ShakeRotation(obj, 0.5f, 20);
    Frames(30);
    EXPECT_EQ(obj->localRotation, 0.f);
}

TEST_F(TweenTest, CountersEndExactlyOnTheirValue) {
    std::vector<int> seen;
    Tweens::Count(0, 1234, 0.617f, [&](int v) { seen.push_back(v); }).SetEase(Ease::Linear);
    float f = 0;
    Tweens::Count(40.f, 140.3f, 0.5f, [&](float v) { f = v; });
    Frames(60);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1234);
    EXPECT_EQ(seen.size(), 38u);   // 0.617 s is reached in frame 38
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_GT(seen.front(), 0);
    EXPECT_EQ(f, 140.3f);
    // Counting down with From: from the given end to the given start.
    int down = -1;
    Tweens::Count(10, 0, 0.1f, [&](int v) { down = v; }).From();
    EXPECT_EQ(down, 0);
    Frames(6);
    EXPECT_EQ(down, 10);
}

}  // namespace
}  // namespace kf
