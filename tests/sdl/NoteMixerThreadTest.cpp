// The note mixer between two threads, as the game's thread and the audio callback use it: starts, volume changes and
// stops from one, buffers mixed on the other (run it under the thread sanitizer preset to check the hand-over).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/sdl/NoteMixer.h"

namespace kf {
namespace {

TEST(NoteMixerThreads, StartsVolumesAndStopsFromAnotherThreadNeverLeaveAVoiceBehind) {
    constexpr int kVoices = 6;
    NoteMixer mixer(kVoices, MixMastering::Flat(), 1);
    const std::vector<int16_t> note(20000, 3000);   // longer than the test's buffers add up to between stops
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> buffers{0};
    std::thread audio([&] {
        std::vector<int16_t> buffer(256 * 2);
        while (!done.load()) {
            std::fill(buffer.begin(), buffer.end(), int16_t{0});
            mixer.Mix(buffer.data(), 256, 2);
            // The notes are never negative: a sum past the 16-bit range saturates instead of wrapping around.
            for (int16_t v : buffer)
                if (v < 0) bad.fetch_add(1);
            buffers.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 400; ++round) {
        for (int i = 0; i < 10; ++i) (void)mixer.Start(1 + i % 3, note.data(), static_cast<uint32_t>(note.size()), 1.f);
        mixer.SetVolume(1 + round % 3, static_cast<float>(round % 5) / 4.f);
        if (round % 7 == 0)
            for (int s = 1; s <= 3; ++s) mixer.Stop(s);
        // A buffer between rounds, so calls land while the audio thread mixes.
        for (const int seen = buffers.load(); buffers.load() == seen;) std::this_thread::yield();
    }
    for (int s = 1; s <= 3; ++s) mixer.Stop(s);
    // The stop reaches every voice, the queued ones too: after one more buffer nothing sounds.
    for (int spin = 0; spin < 100000 && mixer.Playing() != 0; ++spin) std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(mixer.Playing(), 0) << "every voice ended with its stopped source";
    EXPECT_GT(mixer.Stolen(), 0u) << "ten starts a round against six voices: the oldest were cut";
    std::vector<int16_t> after(512, 0);
    mixer.Mix(after.data(), 256, 2);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
}

// A source beyond the slot table takes the slot used longest ago; that source's voices end rather than follow a
// stranger's volume, and the new source's volume applies to its own voice.
TEST(NoteMixerThreads, ASourceReusingAVolumeSlotEndsTheOldOnesVoices) {
    NoteMixer mixer(NoteMixer::kSourceSlots + 4, MixMastering::Flat(), 1);
    const std::vector<int16_t> note(4096, 1000);
    for (int s = 1; s <= NoteMixer::kSourceSlots; ++s) ASSERT_TRUE(mixer.Start(s, note.data(), 4096, 1.f));
    std::vector<int16_t> buffer(128, 0);
    mixer.Mix(buffer.data(), 128, 1);
    EXPECT_EQ(mixer.Playing(), NoteMixer::kSourceSlots);
    EXPECT_EQ(buffer[100], std::min(32767, NoteMixer::kSourceSlots * 1000));
    mixer.SetVolume(1000, 0.5f);
    ASSERT_TRUE(mixer.Start(1000, note.data(), 4096, 1.f));   // takes source 1's slot
    std::fill(buffer.begin(), buffer.end(), int16_t{0});
    mixer.Mix(buffer.data(), 128, 1);
    EXPECT_EQ(mixer.Playing(), NoteMixer::kSourceSlots) << "source 1's voice ended, source 1000's began";
    for (int s = 2; s <= NoteMixer::kSourceSlots; ++s) mixer.Stop(s);
    std::fill(buffer.begin(), buffer.end(), int16_t{0});
    mixer.Mix(buffer.data(), 128, 1);
    EXPECT_EQ(mixer.Playing(), 1);
    EXPECT_EQ(buffer[100], 500) << "the newcomer at its own half volume";
}

}  // namespace
}  // namespace kf
