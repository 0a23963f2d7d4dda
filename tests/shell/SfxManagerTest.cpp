// The effect manager through the headless recorder: which note plays, overlap, the sound switch, count-up ticks.
#include <gtest/gtest.h>

#include "platform/Time.h"
#include "shell/SfxManager.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Plays notes and effects through one audio source and reads back the recorded events, with their
// clip, kind, frame, time and volume. The sound switch is a static flag that outlives a test, so
// the fixture turns it on before and after each one. The object is created active and stepped one
// frame so that its notes are loaded, and the recording is then cleared, so each test counts only
// its own sounds.
struct SfxFixture : ::testing::Test {
    test::TestEngine t;
    SfxManager* sfx = nullptr;
    AudioSource* source = nullptr;
    void SetUp() override {
        SfxManager::isOn = true;
        GameObject* o = t->CreateRoot("SfxManager");
        source = o->AddComponent<AudioSource>();
        auto load = [&](const char* p) { return t->audio.Load(t->resources, p); };
        sfx = o->AddComponent<SfxManager>();
        sfx->aSource = source;
        sfx->ScoreUp = load("sfx/ScoreUp");
        sfx->Click = load("sfx/Click");
        sfx->lstClipStarEG = {load("sfx/StarEG0"), load("sfx/StarEG1"), load("sfx/StarEG2")};
        t.Frames(1);   // Start loads the notes
        t.audio.ClearEvents();
    }
    void TearDown() override { SfxManager::isOn = true; }
    std::vector<std::string> Clips() {
        std::vector<std::string> v;
        for (auto& e : t.audio.Events()) v.push_back(e.clip);
        return v;
    }
};

TEST_F(SfxFixture, NotesOutsideTheSampleRangePlayNothing) {
    // Samples cover notes 21 to 107, which makes 107 - 21 + 1 = 87. A note's index is its number
    // less 21, so note 60 sits at 39.
    ASSERT_EQ(sfx->lstSoundNotes.size(), 87u);
    for (int id : {20, 21, 107, 108, -5, 0}) sfx->PlaySoundNotes(id);
    EXPECT_EQ(Clips(), (std::vector<std::string>{"SoundNotes/21", "SoundNotes/107"}));
    EXPECT_EQ(sfx->lstSoundNotes[60 - 21]->name, "SoundNotes/60");
}

TEST_F(SfxFixture, NotesInOneFrameAllSoundAsOverlappingOneShots) {
    sfx->PlaySoundNotes(60);
    sfx->PlaySoundNotes(64);
    // The repeated 60 must give a third event, neither merged with the first nor cutting it off.
    sfx->PlaySoundNotes(60);
    ASSERT_EQ(t.audio.Events().size(), 3u);
    for (auto& e : t.audio.Events()) {
        EXPECT_EQ(e.kind, AudioEvent::Kind::OneShot);
        EXPECT_EQ(e.frame, t.audio.Events()[0].frame);
    }
}

TEST_F(SfxFixture, TheSwitchSilencesNotesAndEffectsButNotTheMusicSource) {
    GameObject* m = t->CreateRoot("Music");
    auto* music = m->AddComponent<AudioSource>();
    sfx->SFXSettingClick();
    EXPECT_FALSE(SfxManager::isOn);
    EXPECT_TRUE(source->mute());
    EXPECT_FLOAT_EQ(source->volume(), 1.f) << "the switch never touches the volume";
    sfx->PlaySoundNotes(60);
    sfx->SFX_Click();
    // An event recorded while the switch is off must carry volume 0.
    for (auto& e : t.audio.Events()) EXPECT_EQ(e.volume, 0.f) << e.clip;
    EXPECT_FLOAT_EQ(t.audio.Volume(source->Id()), 0.f);
    EXPECT_FLOAT_EQ(t.audio.Volume(music->Id()), 1.f);
    sfx->SFXSettingClick();
    sfx->PlaySoundNotes(62);
    EXPECT_EQ(t.audio.Events().back().volume, 1.f);
}

TEST_F(SfxFixture, CountScoreTicksEveryEightyMilliseconds) {
    struct Case {
        float time;
        int ticks;
    };
    // 0.5 / 0.08 = 6.25 gives 6 ticks and 2.5 / 0.08 = 31.25 gives 31, but even a time of 0 gives
    // one.
    for (Case c : {Case{0, 1}, Case{0.05f, 1}, Case{0.16f, 2}, Case{0.5f, 6}, Case{2.5f, 31}})
        EXPECT_EQ(SfxManager::CountScoreTicks(c.time), c.ticks) << c.time;

    sfx->SFX_CountScore(0.5f);
    // Twice the counted time, so a surplus tick would show up in the count.
    t.Seconds(1);
    const auto& ev = t.audio.Events();
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_EQ(ev[0].frame, 1u) << "the first tick sounds at once";
    // 0.08 s is 4.8 frames, so a tick can only land on a frame near its due time, and a gap may be
    // off by up to one frame.
    for (size_t i = 1; i < ev.size(); ++i) EXPECT_NEAR(ev[i].time - ev[i - 1].time, 0.08, 1.0 / 60 + 1e-6);
    // Six ticks have five gaps, 0.4 s in all. The same one-frame limit on the whole span means
    // that the rounding must not add up from tick to tick.
    EXPECT_NEAR(ev.back().time - ev.front().time, 0.4, 1.0 / 60);
}

TEST_F(SfxFixture, StarClipsByIndex) {
    sfx->SFX_StarEG(2);
    // Three clips are loaded, so 3 is just past the end. It and -1 must be ignored.
    sfx->SFX_StarEG(3);
    sfx->SFX_StarEG(-1);
    EXPECT_EQ(Clips(), (std::vector<std::string>{"sfx/StarEG2"}));
}

}  // namespace
}  // namespace kf
