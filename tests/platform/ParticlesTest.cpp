// Particle systems on the headless engine: emission by rate and bursts over time, lifetimes, motion, the looks over
// life, pause, clear, stop and emission off, a deactivated system, and what dump reports.
#include <gtest/gtest.h>

#include "platform/Particles.h"
#include "platform/Random.h"
#include "platform/Script.h"
#include "platform/UI.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Drives a ParticleSystem frame by frame on the test engine and checks its particles, state flags
// and dump. A test changes the fields SetUp left, calls Start to activate the object, then runs
// Frames and reads the result. The numbers rest on 60 frames to the second, so 30 frames are half
// a second. A burst at 0 is born in the first frame at age zero, which is why many tests run one
// frame on its own before they count time.
struct ParticleScene : ::testing::Test {
    test::TestEngine t;
    GameObject* object = nullptr;
    ParticleSystem* ps = nullptr;

    // A system that lives long and emits only what a test asks for; built inactive, then activated.
    void SetUp() override {
        // A fixed seed makes the random draws the same on each run.
        Random::Seed(3);
        object = t->CreateRoot("Effect", false);
        object->isUI = true;
        ps = object->AddComponent<ParticleSystem>();
        ps->rateOverTime = 0;
        // Far longer than any test runs, so particles die and passes repeat only where a test sets
        // shorter times.
        ps->startLifetime = 100.f;
        ps->duration = 100.f;
    }
    void Start() { object->SetActive(true); }
    void Frames(int n) { t.Frames(n); }
};

TEST_F(ParticleScene, TheRateEmitsItsCountOverTime) {
    struct Case {
        float rate;
        int frames;
        size_t expected;
    };
    // Whole particles only: 90/s for 2 frames gives 3, while 0.5/s for 90 frames is 0.75 of one
    // and gives none. At 60/s the very first frame already emits.
    for (Case c : {Case{10, 60, 10}, Case{30, 30, 15}, Case{7, 120, 14}, Case{60, 1, 1}, Case{90, 2, 3}, Case{0.5f, 90, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.rate << "/s over " << c.frames << " frames");
        // Deactivating drops the particles of the case before, so each count starts from zero.
        object->SetActive(false);
        ps->rateOverTime = c.rate;
        Start();
        Frames(c.frames);
        EXPECT_EQ(ps->particleCount(), c.expected);
    }
}

TEST_F(ParticleScene, BurstsComeAtTheirTimeInEveryPass) {
    ps->duration = 1.f;
    ps->bursts = {{0.f, 5}, {0.5f, 3}};
    Start();
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 5u) << "the burst at 0 comes with the first frame";
    Frames(28);   // 29 frames: just before 0.5 s
    EXPECT_EQ(ps->particleCount(), 5u);
    // Now 31 frames, 0.517 s. Checking at 29 and 31 leaves a frame of slack on both sides of the
    // burst time.
    Frames(2);
    EXPECT_EQ(ps->particleCount(), 8u);
    // 61 frames are 1.017 s, past the duration of 1 s, so the burst at 0 comes again: 8 + 5 = 13.
    // The one at 0.5 s is not due again until 1.5 s.
    Frames(30);   // into the second pass
    EXPECT_EQ(ps->particleCount(), 13u);
    EXPECT_EQ(ps->EmittedTotal(), 13u);
}

TEST_F(ParticleScene, AParticleLivesExactlyItsLifetime) {
    ps->startLifetime = 0.5f;
    ps->bursts = {{0.f, 4}};
    ps->duration = 10.f;
    Start();
    Frames(1);   // born
    Frames(29);
    EXPECT_EQ(ps->particleCount(), 4u) << "0.483 s old";
    // 30 frames after birth the age equals the lifetime, and that already ends the particle.
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 0u) << "0.5 s old";
}

TEST_F(ParticleScene, LifetimesAreDrawnFromTheirRange) {
    ps->startLifetime = {0.5f, 1.f};
    ps->bursts = {{0.f, 200}};
    ps->duration = 10.f;
    Start();
    Frames(1);
    for (const Particle& p : ps->Particles()) {
        EXPECT_GE(p.lifetime, 0.5f);
        EXPECT_LE(p.lifetime, 1.f);
    }
    Frames(29);
    EXPECT_EQ(ps->particleCount(), 200u) << "none is shorter than 0.5 s";
    // 29 + 31 = 60 frames after birth, an age of 1 s: even the longest possible draw has run out.
    Frames(31);
    EXPECT_EQ(ps->particleCount(), 0u) << "none is longer than 1 s";
}

TEST_F(ParticleScene, SpeedDirectionAndGravityMoveAParticle) {
    ps->bursts = {{0.f, 1}};
    ps->startSpeed = 100.f;
    ps->directionDegrees = 0;
    ps->spreadDegrees = 0;
    ps->gravity = 60.f;
    Start();
    // The birth frame moves nothing yet, so the 60 frames after it are exactly one second of
    // flight.
    Frames(1);
    Frames(60);
    ASSERT_EQ(ps->particleCount(), 1u);
    const Particle& p = ps->Particles()[0];
    EXPECT_NEAR(p.position.x, 100.f, 0.01f);
    // The exact fall is 60 / 2 = 30. Stepping by frames lands about 0.5 to one side of it,
    // depending on whether speed or position is advanced first, hence the wide tolerance.
    EXPECT_NEAR(p.position.y, -30.f, 0.6f) << "half of g t squared";
    EXPECT_NEAR(p.velocity.y, -60.f, 0.01f);
}

TEST_F(ParticleScene, SizeColourAndSheetFramesFollowTheLife) {
    const SpriteSheet* sheet = t->sprites.Sheet("effects");
    ASSERT_NE(sheet, nullptr);
    const Sprite a{sheet, 0}, b{sheet, 1}, c{sheet, 2};
    ps->startLifetime = 1.f;
    ps->startSize = 40.f;
    ps->sizeOverLife = {1.f, 0.5f};
    ps->colorOverLife = {{0.f, Color::White()}, {0.5f, Color{1, 0, 0, 1}}, {1.f, Color{1, 0, 0, 0}}};
    ps->textureSheetAnimation.enabled = true;
    ps->textureSheetAnimation.rows = {{a, b}, {c}};
    ps->bursts = {{0.f, 1}};
    Start();
    Frames(1);
    // Half of the one-second life: the size is 40 times 0.75, midway between 1 and 0.5, and the
    // colour sits right on the key at 0.5.
    Frames(30);
    ASSERT_EQ(ps->particleCount(), 1u);
    const Particle& p = ps->Particles()[0];
    EXPECT_NEAR(ps->SizeOf(p), 30.f, 0.01f);
    const Color half = ps->ColorOf(p);
    EXPECT_NEAR(half.g, 0.f, 0.01f);
    EXPECT_NEAR(half.a, 1.f, 0.01f);
    EXPECT_EQ(ps->SpriteOf(p), b) << "the second half of life shows the row's second frame";
    // At 0.75 of the life the alpha is midway between the keys at 0.5 and 1.
    Frames(15);
    EXPECT_NEAR(ps->ColorOf(ps->Particles()[0]).a, 0.5f, 0.01f);
    // The row is looked up when the sprite is asked for, so changing it also changes a particle
    // already alive.
    ps->textureSheetAnimation.rowIndex = 1;
    EXPECT_EQ(ps->SpriteOf(ps->Particles()[0]), c);
    ps->textureSheetAnimation.rowIndex = 7;
    EXPECT_EQ(ps->SpriteOf(ps->Particles()[0]), c) << "a row past the sheet shows the last row";
}

TEST_F(ParticleScene, PauseFreezesEverythingUntilPlay) {
    ps->rateOverTime = 30;
    ps->startSpeed = 50.f;
    Start();
    Frames(30);
    const size_t count = ps->particleCount();
    const Vector2 first = ps->Particles()[0].position;
    ps->Pause();
    EXPECT_TRUE(ps->isPaused());
    EXPECT_FALSE(ps->isEmitting());
    Frames(60);
    EXPECT_EQ(ps->particleCount(), count);
    EXPECT_EQ(ps->Particles()[0].position, first);
    ps->Play();
    Frames(30);
    // 30 frames at 30/s add 15. The 60 paused frames add nothing, and the earlier particles are
    // still there, so Play resumes here instead of starting over.
    EXPECT_EQ(ps->particleCount(), count + 15) << "it goes on where it was";
    EXPECT_NE(ps->Particles()[0].position, first);
}

TEST_F(ParticleScene, ClearEmptiesAPlayingSystemThatGoesOnEmitting) {
    ps->rateOverTime = 60;
    Start();
    Frames(30);
    ps->Clear();
    EXPECT_EQ(ps->particleCount(), 0u);
    EXPECT_TRUE(ps->isPlaying());
    Frames(10);
    // 10 frames at 60/s: the emptied system emits at its usual rate, with no refill of what was
    // cleared.
    EXPECT_EQ(ps->particleCount(), 10u);
}

TEST_F(ParticleScene, NothingIsLeftAliveOnceAStopHasRunOut) {
    ps->rateOverTime = 120;
    ps->startLifetime = {0.2f, 0.8f};
    Start();
    Frames(45);
    ASSERT_GT(ps->particleCount(), 0u);
    ps->Stop();
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isStopped()) << "the live ones run out first";
    // The total is compared because the live count falls as particles die and would hide new ones.
    const uint64_t emitted = ps->EmittedTotal();
    Frames(47);   // just under the longest lifetime
    EXPECT_EQ(ps->EmittedTotal(), emitted) << "a stopped system emits nothing";
    // 49 frames since the stop are 0.817 s, past the longest lifetime of 0.8 s.
    Frames(2);
    EXPECT_EQ(ps->particleCount(), 0u);
    EXPECT_TRUE(ps->isStopped());
    Frames(60);
    EXPECT_EQ(ps->particleCount(), 0u);
}

TEST_F(ParticleScene, EmissionOffLetsTheLiveParticlesRunOutWhileItPlays) {
    ps->rateOverTime = 60;
    ps->startLifetime = 0.5f;
    Start();
    Frames(20);
    ps->emissionEnabled = false;
    // 0.667 s outlasts the lifetime of 0.5 s. Unlike after Stop, the system still counts as
    // playing.
    Frames(40);
    EXPECT_EQ(ps->particleCount(), 0u);
    EXPECT_TRUE(ps->isPlaying());
    ps->emissionEnabled = true;
    Frames(6);
    // Six frames give six particles: the 40 frames with emission off are not made up for.
    EXPECT_EQ(ps->particleCount(), 6u);
}

TEST_F(ParticleScene, AOnePassSystemStopsAtItsEndAndARestartPlaysAgain) {
    ps->looping = false;
    ps->duration = 0.5f;
    ps->rateOverTime = 20;
    ps->startLifetime = 0.25f;
    Start();
    Frames(30);
    EXPECT_FALSE(ps->isPlaying());
    // One pass of 0.5 s at 20/s. The total is not reset by Play, so the second pass brings it to
    // 20.
    EXPECT_EQ(ps->EmittedTotal(), 10u);
    Frames(30);
    EXPECT_TRUE(ps->isStopped());
    ps->Play();
    Frames(30);
    EXPECT_EQ(ps->EmittedTotal(), 20u);
}

TEST_F(ParticleScene, ADeactivatedSystemHoldsNothingAndStartsAfreshWhenShownAgain) {
    ps->bursts = {{0.f, 6}};
    ps->duration = 1.f;
    ps->looping = false;
    Start();
    // 0.667 s into the single pass. Resuming from there would miss the burst at 0, so the six
    // particles seen later prove a restart.
    Frames(40);
    object->SetActive(false);
    EXPECT_EQ(ps->particleCount(), 0u);
    EXPECT_TRUE(ps->isStopped());
    object->SetActive(true);
    Frames(1);
    EXPECT_EQ(ps->particleCount(), 6u) << "the pass starts again from its top";
}

TEST_F(ParticleScene, NoMoreThanTheMaximumLive) {
    ps->rateOverTime = 6000;
    ps->maxParticles = 50;
    Start();
    // 100 particles fall due in each frame, so the limit is already met in the first.
    Frames(10);
    EXPECT_EQ(ps->particleCount(), 50u);
}

TEST_F(ParticleScene, DumpReportsTheSystemAndWhereItsParticlesAre) {
    ps->bursts = {{0.f, 3}};
    ps->spreadDegrees = 0;
    ps->directionDegrees = 90;
    ps->startSpeed = 60.f;
    ps->textureSheetAnimation.rowIndex = 2;
    Start();
    // One frame for the birth and 30 of flight: 0.5 s at 60/s straight up puts the particles at
    // 30.
    Frames(31);
    const Json j = ScriptRunner::Dump(*object);
    ASSERT_TRUE(j.contains("particles"));
    const Json& p = j["particles"];
    EXPECT_EQ(p["alive"], 3);
    EXPECT_EQ(p["emitted"], 3);
    EXPECT_EQ(p["playing"], true);
    EXPECT_EQ(p["row"], 2);
    EXPECT_NEAR(p["bounds"][3].get<double>(), 30.0, 0.11);
    // With no live particles the dump leaves the bounds out altogether instead of reporting an
    // empty box.
    ps->Clear();
    EXPECT_FALSE(ScriptRunner::Dump(*object)["particles"].contains("bounds"));
}

}  // namespace
}  // namespace kf
