// The menu music: play, the 1 s fade-out, a new play during a fade, the spin clip, and mute against volume.
#include <gtest/gtest.h>

#include "shell/MusicManager.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Checks the music manager by comparing two views of one audio source: the settings on the source
// itself and what the headless audio reports for its id. The fixture wires source and clips while
// the object is inactive, then activates it. Each test starts music, steps time past or into the
// one-second fade, and looks at the state left behind.
struct MusicFixture : ::testing::Test {
    test::TestEngine t;
    MusicManager* music = nullptr;
    AudioSource* source = nullptr;
    void SetUp() override {
        GameObject* o = t->CreateRoot("MusicManager", false);
        music = o->AddComponent<MusicManager>();
        source = o->AddComponent<AudioSource>();
        music->aSource = source;
        music->BgMain = t.audio.Load(t->resources, "music/BgMain");
        music->BgSpin = t.audio.Load(t->resources, "music/BgSpin");
        o->SetActive(true);
        // A failed load ends the test here, before any check depends on a clip.
        ASSERT_TRUE(music->BgMain && music->BgSpin);
    }
    [[nodiscard]] bool Playing() const { return t.audio.IsPlaying(source->Id()); }
    // The volume that comes out, mute included, whereas the source's own volume ignores mute.
    [[nodiscard]] float Heard() const { return t.audio.Volume(source->Id()); }
};

TEST_F(MusicFixture, StopFadesOverOneSecondThenStops) {
    music->MusicMain_Play();
    EXPECT_TRUE(Playing());
    EXPECT_TRUE(source->loop);
    EXPECT_EQ(t.audio.Events().back().clip, "music/BgMain");
    music->MusicMain_Stop();
    EXPECT_FALSE(source->loop);
    t.Seconds(0.5);
    // 30 of 60 frames leave 1 - 0.5. The tolerance is slightly more than one frame's step of 1 /
    // 60.
    EXPECT_NEAR(source->volume(), 0.5f, 0.02f) << "linear";
    EXPECT_TRUE(Playing());
    t.Seconds(0.5);
    EXPECT_FLOAT_EQ(source->volume(), 0.f);
    EXPECT_FALSE(Playing());
}

TEST_F(MusicFixture, PlayAfterAFinishedStopRestartsAtFullVolume) {
    music->MusicMain_Play();
    music->MusicMain_Stop();
    t.Seconds(1.2);
    music->MusicMain_Play();
    EXPECT_FLOAT_EQ(source->volume(), 1.f);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(t.audio.Events().back().kind, AudioEvent::Kind::Play);
}

TEST_F(MusicFixture, PlayDuringAnUnfinishedStopCancelsTheFade) {
    music->MusicMain_Play();
    music->MusicMain_Stop();
    // About 0.6 s of the fade is left, so the 2 s below run well past the moment it would have
    // stopped the source.
    t.Seconds(0.4);   // backed out of the mode choice quickly
    music->MusicMain_Play();
    t.Seconds(2);
    EXPECT_TRUE(Playing()) << "the old fade does not stop the new music";
    EXPECT_FLOAT_EQ(source->volume(), 1.f);
}

TEST_F(MusicFixture, MuteAndVolumeStayIndependent) {
    music->VolumeMute(true);
    music->MusicMain_Play();
    EXPECT_TRUE(source->mute()) << "the play's volume reset does not undo the switch";
    EXPECT_FLOAT_EQ(source->volume(), 1.f);
    EXPECT_FLOAT_EQ(Heard(), 0.f);
    music->MusicMain_Stop();
    t.Seconds(1.1);
    music->MusicMain_Play();
    EXPECT_TRUE(source->mute());
    EXPECT_FLOAT_EQ(Heard(), 0.f);
    music->VolumeMute(false);
    // Sound returns without a new play, because muting left the volume at 1.
    EXPECT_FLOAT_EQ(Heard(), 1.f);
    EXPECT_FLOAT_EQ(source->volume(), 1.f);
}

TEST_F(MusicFixture, SpinSwitchesClipAndBackToTheMenuMusic) {
    music->MusicMain_Play();
    music->MusicSpin_Play();
    EXPECT_EQ(t.audio.Events().back().clip, "music/BgSpin");
    music->MusicSpin_Stop();
    // Nothing here calls the menu play again: stopping the spin music brings it back by itself.
    t.Seconds(1.1);
    EXPECT_EQ(t.audio.Events().back().clip, "music/BgMain");
    EXPECT_TRUE(Playing());
    EXPECT_FLOAT_EQ(source->volume(), 1.f);
}

}  // namespace
}  // namespace kf
