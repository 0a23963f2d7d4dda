// What an audio device keeps of the sounds it played: nothing by default, what the script's `log` has not read yet
// (bounded), or everything for tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/HeadlessAudio.h"

namespace kf {
namespace {

struct Recorder {
    HeadlessAudio audio;
    AudioClip clip;
    int played = 0;
    Recorder() { clip.name = "SoundNotes/60"; }
    // n one-shots, each on its own source number so that events can be told apart.
    void Play(int n) {
        for (int i = 0; i < n; ++i) audio.PlayOneShot(++played, clip, 1.f);
    }
};

TEST(AudioRecording, ADeviceThatNobodyReadsKeepsNothing) {
    Recorder r;
    r.Play(20000);
    r.audio.Play(1, r.clip, true, 1.f);
    r.audio.Stop(1);
    EXPECT_TRUE(r.audio.Events().empty()) << "a normal run would grow with every sound";
    EXPECT_TRUE(r.audio.TakeNew().empty());
}

TEST(AudioRecording, UnreadEventsAreKeptUntilTakenThenLetGo) {
    Recorder r;
    r.Play(5);   // before anyone asked: not kept
    r.audio.KeepUnread();
    r.Play(3);
    auto first = r.audio.TakeNew();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first.front().source, 6);
    EXPECT_TRUE(r.audio.Events().empty()) << "what was read is let go";
    r.Play(2);
    auto second = r.audio.TakeNew();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second.front().source, 9);
    EXPECT_EQ(r.audio.TakeDropped(), 0u);
}

TEST(AudioRecording, UnreadEventsPastTheBoundLoseTheOldestAndCountThem) {
    Recorder r;
    r.audio.KeepUnread();
    const int total = static_cast<int>(AudioDevice::kMaxUnread) * 3 + 7;
    r.Play(total);
    EXPECT_LE(r.audio.Events().size(), AudioDevice::kMaxUnread);
    auto kept = r.audio.TakeNew();
    const size_t dropped = r.audio.TakeDropped();
    EXPECT_EQ(kept.size() + dropped, static_cast<size_t>(total)) << "every sound is either kept or counted";
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().source, total) << "the newest are the ones kept";
    EXPECT_EQ(kept.front().source, static_cast<int>(dropped) + 1);
    EXPECT_EQ(r.audio.TakeDropped(), 0u) << "the count starts again";
}

TEST(AudioRecording, KeepAllHoldsEveryEventAcrossReadsAndOutranksKeepUnread) {
    Recorder r;
    r.audio.KeepAll();
    r.audio.KeepUnread();   // a script started in a test must not cut the test's own record
    r.Play(4);
    EXPECT_EQ(r.audio.TakeNew().size(), 4u);
    r.Play(static_cast<int>(AudioDevice::kMaxUnread));
    EXPECT_EQ(r.audio.TakeNew().size(), AudioDevice::kMaxUnread) << "each read gives only what is new";
    EXPECT_EQ(r.audio.Events().size(), AudioDevice::kMaxUnread + 4);
    EXPECT_EQ(r.audio.TakeDropped(), 0u);
    r.audio.ClearEvents();
    r.Play(1);
    EXPECT_EQ(r.audio.TakeNew().size(), 1u);
}

}  // namespace
}  // namespace kf
