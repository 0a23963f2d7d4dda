// The mix's master stage: the notes' headroom, and the limiter that keeps every sample of the stream under its
// ceiling with no more than its short look-ahead of delay, leaving a quiet mix untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/sdl/NoteMixer.h"

namespace kf {
namespace {

constexpr int kChannels = 2;

// Mixes `frames` frames in device-sized buffers of 256, the stream starting with what `effects` put in it.
std::vector<int16_t> MixOut(NoteMixer& mixer, int frames, const std::vector<int16_t>& effects = {}) {
    std::vector<int16_t> out(static_cast<size_t>(frames * kChannels), 0);
    std::copy(effects.begin(), effects.begin() + static_cast<long>(std::min(effects.size(), out.size())), out.begin());
    for (int at = 0; at < frames; at += 256)
        mixer.Mix(out.data() + static_cast<ptrdiff_t>(at) * kChannels, std::min(256, frames - at), kChannels);
    return out;
}

int Peak(const std::vector<int16_t>& v) {
    int p = 0;
    for (int16_t s : v) p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

TEST(MixLimiter, LoudChordsNeverReachTheCeilingWhateverTheirSum) {
    const MixMastering m;
    const int ceiling = static_cast<int>(std::lround(m.ceiling * 32767));
    struct Case {
        int voices;
        int16_t level;
        int16_t effect;   // what the effects already put into the stream
    };
    for (const Case c : {Case{4, 32000, 0}, Case{12, 30000, 0}, Case{40, 32767, 0}, Case{6, 20000, 20000}}) {
        SCOPED_TRACE(testing::Message() << c.voices << " voices at " << c.level << " over effects at " << c.effect);
        ASSERT_GT(c.voices * c.level * m.noteGain + c.effect, ceiling) << "a case the limiter has to act on";
        NoteMixer mixer(NoteMixer::kDefaultVoices, m, kChannels);
        // A tone, so the peaks come and go within each buffer.
        std::vector<int16_t> note(24000);
        for (size_t i = 0; i < note.size(); ++i)
            note[i] = static_cast<int16_t>(std::lround(c.level * std::sin(static_cast<double>(i) * 0.05)));
        for (int v = 0; v < c.voices; ++v) ASSERT_TRUE(mixer.Start(1, note.data(), static_cast<uint32_t>(note.size()), 1.f));
        std::vector<int16_t> effects(static_cast<size_t>(24000 * kChannels));
        for (size_t i = 0; i < effects.size(); ++i)
            effects[i] = static_cast<int16_t>(std::lround(c.effect * std::sin(static_cast<double>(i / 2) * 0.021)));
        const std::vector<int16_t> out = MixOut(mixer, 24000, effects);
        EXPECT_LE(Peak(out), ceiling);
        EXPECT_GT(Peak(out), ceiling * 9 / 10) << "limited to the ceiling, not far under it";
        EXPECT_LT(mixer.TakeLowestGain(), 1.f);
    }
}

TEST(MixLimiter, AQuietNoteComesOutAtItsHeadroomLateByTheLookAheadOnlyWithNoGainTakenOff) {
    const MixMastering m;
    ASSERT_LE(m.lookAheadFrames, m.rate / 1000) << "the look-ahead delays a note by at most 1 ms";
    NoteMixer mixer(NoteMixer::kDefaultVoices, m, kChannels);
    std::vector<int16_t> note(4800);
    for (size_t i = 0; i < note.size(); ++i) note[i] = static_cast<int16_t>(200 + (i * 37) % 9000);
    ASSERT_TRUE(mixer.Start(1, note.data(), static_cast<uint32_t>(note.size()), 1.f));
    const std::vector<int16_t> out = MixOut(mixer, 6000);
    for (int i = 0; i < m.lookAheadFrames; ++i) ASSERT_EQ(out[static_cast<size_t>(i * kChannels)], 0) << i;
    for (size_t i = 0; i < note.size(); ++i) {
        const auto expected = static_cast<int16_t>(std::lrint(note[i] * m.noteGain));
        const size_t at = (i + static_cast<size_t>(m.lookAheadFrames)) * kChannels;
        ASSERT_NEAR(out[at], expected, 1) << "frame " << i;
        ASSERT_EQ(out[at + 1], out[at]);
    }
    EXPECT_EQ(mixer.TakeLowestGain(), 1.f);
}

TEST(MixLimiter, TheGainFallsBeforeAPeakArrivesAndRecoversAfterIt) {
    MixMastering m;
    m.noteGain = 1;
    MixLimiter limiter(m, 1);
    // Quiet, one loud click, quiet again.
    std::vector<float> signal(48000, 1000.f);
    signal[10000] = 60000.f;
    std::vector<float> out = signal;
    std::vector<float> gains;
    for (size_t i = 0; i < out.size(); ++i) {
        limiter.Process(&out[i], 1);
        gains.push_back(limiter.Gain());
    }
    const size_t look = static_cast<size_t>(m.lookAheadFrames);
    EXPECT_LE(std::abs(out[10000 + look]), m.ceiling * 32767 + 0.5f) << "the click itself is held to the ceiling";
    EXPECT_FLOAT_EQ(gains[9999], 1.f) << "nothing happens before the click is within the look-ahead";
    for (size_t i = 10000; i <= 10000 + look; ++i)
        EXPECT_LT(std::abs(gains[i] - gains[i - 1]), 0.05f) << "the gain glides down over the look-ahead " << i;
    EXPECT_LT(gains[10000 + look], 0.5f);
    EXPECT_GT(gains[10000 + look + 48000 / 2], 0.95f) << "back near full gain half a second later";
}

// Long quiet stretches between peaks: the gain climbs back from each peak without a step (never snapped to 1 while
// its envelope is still recovering), stays exactly 1 once recovered, and falls again for the next peak.
TEST(MixLimiter, BetweenPeaksTheGainClimbsBackSmoothlyAndFallsAgainForTheNext) {
    MixMastering m;
    m.noteGain = 1;
    m.releaseSeconds = 0.05f;
    MixLimiter limiter(m, 1);
    constexpr size_t kSecond = 100000;   // the second peak, long after the first has been recovered from
    std::vector<float> signal(kSecond + 48000, 1000.f);
    for (size_t at : {size_t{10000}, kSecond, kSecond + 100}) signal[at] = 60000.f;
    std::vector<float> gains;
    for (float& v : signal) {
        limiter.Process(&v, 1);
        gains.push_back(limiter.Gain());
    }
    const size_t look = static_cast<size_t>(m.lookAheadFrames);
    for (size_t peak : {size_t{10000}, kSecond}) {
        EXPECT_LT(gains[peak + look], 0.5f) << "the peak at " << peak;
        EXPECT_LE(std::abs(signal[peak + look]), m.ceiling * 32767 + 0.5f);
    }
    for (size_t i = 10000 + look + 1; i < kSecond; ++i) {
        ASSERT_GE(gains[i], gains[i - 1]) << "frame " << i;
        ASSERT_LT(gains[i] - gains[i - 1], 0.01f) << "frame " << i;
    }
    EXPECT_EQ(gains[kSecond - 1], 1.f);
    const float quiet = 1000.f;
    EXPECT_EQ(signal[kSecond - 1000], quiet) << "a recovered stream passes unchanged";
}

}  // namespace
}  // namespace kf
