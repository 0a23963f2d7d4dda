// Checks the shipped sound assets by decoding them: every piano note sample has the pitch of its note, rings
// out before it ends, and sits level with its neighbours; the notes fit their memory budget; every effect is as
// loud as the piano; every music clip is real sound, and the menu music loops without a jump. The pitch reader
// here is written independently of the generator's; the loudness measure is the generator's own, so the test
// checks what the mix was balanced by.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include "tools/audiogen/Loudness.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kf::audiogen::LevelEnvelope;
using kf::audiogen::LoudestWindowLoudness;
using kf::audiogen::SecondsUntilDrop;

const std::string kAssets = KF_ASSETS_DIR;

struct Decoded {
    bool ok = false;
    int channels = 0;
    long rate = 0;
    std::vector<std::vector<float>> channel;  // one vector per channel

    [[nodiscard]] double Seconds() const { return channel.empty() ? 0 : double(channel[0].size()) / double(rate); }
    [[nodiscard]] std::vector<float> Mono() const {
        std::vector<float> out(channel.empty() ? 0 : channel[0].size(), 0.0f);
        for (const auto& c : channel)
            for (std::size_t i = 0; i < out.size(); ++i) out[i] += c[i] / float(channel.size());
        return out;
    }
};

Decoded Decode(const std::string& path) {
    Decoded d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return d;
    const vorbis_info* info = ov_info(&vf, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    d.channel.resize(std::size_t(d.channels));
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n < 0) {
            ov_clear(&vf);
            return d;
        }
        if (n == 0) break;
        for (int c = 0; c < d.channels; ++c) d.channel[std::size_t(c)].insert(d.channel[std::size_t(c)].end(), pcm[c], pcm[c] + n);
    }
    ov_clear(&vf);
    d.ok = !d.channel.empty() && !d.channel[0].empty();
    return d;
}

double Rms(const std::vector<float>& x, std::size_t begin, std::size_t end) {
    end = std::min(end, x.size());
    if (begin >= end) return 0;
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(end - begin));
}

double PeakOf(const std::vector<float>& x) {
    double p = 0;
    for (float v : x) p = std::max(p, double(std::fabs(v)));
    return p;
}

// Magnitude spectrum of one second of sound (Hann window, zero-padded to 2^18 points: 0.18 Hz bins).
class Spectrum {
public:
    Spectrum(const std::vector<float>& x, double rate, std::size_t begin, std::size_t length) : rate_(rate) {
        constexpr std::size_t n = 1 << 18;
        length = std::min({length, x.size() > begin ? x.size() - begin : 0, n});
        std::vector<std::complex<double>> a(n);
        for (std::size_t i = 0; i < length; ++i)
            a[i] = x[begin + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(length)));
        // iterative radix-2
        for (std::size_t i = 1, j = 0; i < n; ++i) {
            std::size_t bit = n >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(a[i], a[j]);
        }
        for (std::size_t len = 2; len <= n; len <<= 1) {
            const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(len));
            for (std::size_t i = 0; i < n; i += len) {
                std::complex<double> w = 1;
                for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                    const auto u = a[i + k], v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
            }
        }
        mag_.resize(n / 2);
        for (std::size_t k = 0; k < n / 2; ++k) mag_[k] = std::abs(a[k]);
        bin_ = rate / double(n);
    }
    // Strongest bin within +-tol of hz: {frequency, magnitude}.
    [[nodiscard]] std::pair<double, double> Around(double hz, double tol) const {
        const auto lo = std::size_t(std::max(1.0, hz * (1 - tol) / bin_));
        const auto hi = std::min(mag_.size() - 1, std::size_t(hz * (1 + tol) / bin_));
        std::size_t best = lo;
        for (std::size_t k = lo; k <= hi; ++k)
            if (mag_[k] > mag_[best]) best = k;
        return {double(best) * bin_, mag_[best]};
    }
    [[nodiscard]] double Rate() const { return rate_; }

private:
    std::vector<double> mag_;
    double bin_ = 1, rate_;
};

struct PitchResult {
    double hz = 0;        // read from the lowest strong partial near its harmonic place
    bool oddPartials = false;   // partial 1 or 3 is present (else the tone is really an octave higher)
    bool subharmonics = false;  // energy at half or one and a half times the pitch (tone an octave lower)
};

// Pitch of a tone expected near `expected`: the partials 1..6 are looked for within 7 % of their harmonic
// place; the pitch is partial p / p for the lowest p in 1..3 that is at least a quarter of the strongest.
PitchResult ReadPitch(const std::vector<float>& x, double rate, double expected) {
    const Spectrum s(x, rate, std::size_t(0.1 * rate), std::size_t(rate));
    std::pair<double, double> partial[7] = {};
    double strongest = 0;
    for (int k = 1; k <= 6 && k * expected < rate * 0.45; ++k) {
        partial[k] = s.Around(k * expected, 0.07);
        strongest = std::max(strongest, partial[k].second);
    }
    PitchResult r;
    for (int k = 1; k <= 3; ++k)
        if (partial[k].second >= 0.25 * strongest) {
            r.hz = partial[k].first / k;
            break;
        }
    r.oddPartials = partial[1].second >= 0.1 * strongest || partial[3].second >= 0.1 * strongest;
    const double sub = std::max(s.Around(0.5 * expected, 0.04).second, s.Around(1.5 * expected, 0.04).second);
    r.subharmonics = sub >= 0.1 * strongest;
    return r;
}

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// --- the pitch reader itself, on tones whose answer is known -------------------------------------------

std::vector<float> Tone(double f0, const std::vector<double>& partialAmps, double stretch = 0) {
    std::vector<float> x(96000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v = 0;
        for (std::size_t k = 0; k < partialAmps.size(); ++k) {
            const double n = double(k + 1);
            v += partialAmps[k] * std::sin(2 * std::numbers::pi * f0 * n * std::sqrt(1 + stretch * n * n) * double(i) / 48000.0);
        }
        x[i] = float(0.2 * v * std::exp(-double(i) / 48000.0));
    }
    return x;
}

TEST(SamplePitchReader, ReadsStretchedAndWeakFundamentalTonesAndFlagsOctaveErrors) {
    // A piano-like tone with stretched partials reads at its fundamental, not at the partials' average.
    PitchResult r = ReadPitch(Tone(261.63, {1, 0.6, 0.4, 0.3, 0.2, 0.1}, 0.0008), 48000, 261.63);
    EXPECT_NEAR(r.hz, 261.63 * std::sqrt(1.0008), 0.3);
    EXPECT_TRUE(r.oddPartials);
    EXPECT_FALSE(r.subharmonics);
    // A low tone with a nearly absent fundamental still reads at its pitch.
    r = ReadPitch(Tone(27.5, {0.05, 1, 0.8, 0.6, 0.4, 0.3}), 48000, 27.5);
    EXPECT_NEAR(r.hz, 27.5, 0.1);
    EXPECT_TRUE(r.oddPartials);
    // A semitone sharp is outside 2 %.
    r = ReadPitch(Tone(NoteHz(61), {1, 0.5, 0.3}), 48000, NoteHz(60));
    EXPECT_GT(std::fabs(r.hz / NoteHz(60) - 1), 0.02);
    // An octave too high has only even partials of the expected note; an octave too low has subharmonics.
    r = ReadPitch(Tone(2 * 220.0, {1, 0.5, 0.3}), 48000, 220.0);
    EXPECT_FALSE(r.oddPartials);
    r = ReadPitch(Tone(110.0, {1, 0.5, 0.3}), 48000, 220.0);
    EXPECT_TRUE(r.subharmonics);
}

// --- the 87 note samples -------------------------------------------------------------------------------

class NoteSample : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        path_ = kAssets + "/SoundNotes/" + std::to_string(GetParam()) + ".ogg";
        decoded_ = Decode(path_);
        ASSERT_TRUE(decoded_.ok) << path_ << " does not decode";
        x_ = decoded_.Mono();
    }
    std::string path_;
    Decoded decoded_;
    std::vector<float> x_;
};

TEST_P(NoteSample, HasThePitchOfItsNote) {
    const double expected = NoteHz(GetParam());
    const PitchResult r = ReadPitch(x_, double(decoded_.rate), expected);
    EXPECT_NEAR(r.hz / expected, 1.0, 0.02) << path_ << " reads " << r.hz << " Hz, note is " << expected << " Hz";
    EXPECT_TRUE(r.oddPartials) << path_ << " sounds an octave high";
    EXPECT_FALSE(r.subharmonics) << path_ << " sounds an octave low";
}

TEST_P(NoteSample, IsAMonoSoundThatStartsAtOnceAndFadesOut) {
    EXPECT_EQ(decoded_.rate, 48000);
    EXPECT_EQ(decoded_.channels, 1);
    EXPECT_GE(decoded_.Seconds(), 0.5);
    EXPECT_LE(decoded_.Seconds(), 5.0);
    const double peak = PeakOf(x_);
    EXPECT_LT(peak, 0.99) << "clipped";
    EXPECT_GT(Rms(x_, 0, 12000), 0.01) << "silent over its first quarter second";
    // The attack reaches a tenth of the peak within 10 ms, so a touch sounds at once.
    const auto first = std::find_if(x_.begin(), x_.end(), [&](float v) { return std::fabs(v) >= 0.1 * peak; });
    EXPECT_LT(first - x_.begin(), 480);
    // The tail is faded to (near) nothing: no click when the sample ends.
    EXPECT_LT(Rms(x_, x_.size() - 480, x_.size()), 0.002);
}

TEST_P(NoteSample, RingsOutBeforeItsFade) {
    // The fade at the end may only take away what is already 40 dB under the note's start: that point comes at
    // least 100 ms before the end. A fade that starts while the note still sounds reaches -40 dB only in its last
    // few dozen milliseconds.
    const double ringOut = SecondsUntilDrop(LevelEnvelope(x_), 40);
    ASSERT_GT(ringOut, 0) << path_ << " never falls 40 dB under its start";
    EXPECT_LE(ringOut, decoded_.Seconds() - 0.1) << path_ << " is faded while it still rings";
}

INSTANTIATE_TEST_SUITE_P(SoundNotes, NoteSample, testing::Range(21, 108),
                         [](const testing::TestParamInfo<int>& info) { return "Note" + std::to_string(info.param); });

TEST(NoteSamples, ShareOneLoudness) {
    // Over the first quarter second every note is within 6 dB of the median note.
    std::vector<double> levels;
    for (int n = 21; n <= 107; ++n) {
        const Decoded d = Decode(kAssets + "/SoundNotes/" + std::to_string(n) + ".ogg");
        ASSERT_TRUE(d.ok) << n;
        levels.push_back(20 * std::log10(Rms(d.Mono(), 0, 12000)));
    }
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(levels[i], median, 6.0) << "note " << 21 + i;
}

// Every note sample, decoded once for the tests over the whole keyboard.
const std::map<int, Decoded>& AllNotes() {
    static const std::map<int, Decoded> notes = [] {
        std::map<int, Decoded> m;
        for (int n = 21; n <= 107; ++n) m[n] = Decode(kAssets + "/SoundNotes/" + std::to_string(n) + ".ogg");
        return m;
    }();
    return notes;
}

TEST(NoteSamples, RingLongerInTheBassThanInTheTreble) {
    // A bass string rings for many seconds and the songs hold tiles up to 3.2 s: every note below C3 sounds
    // (within 40 dB of its start) for at least 3.5 s, lasts longer than any note from C6 up, and no octave lasts
    // longer than the one below it.
    double shortestBass = 1e9, longestTreble = 0;
    std::vector<double> octaveMedian;
    for (int c = 12; c <= 107; c += 12) {
        std::vector<double> lengths;
        for (int n = std::max(c, 21); n < c + 12 && n <= 107; ++n) {
            const Decoded& d = AllNotes().at(n);
            ASSERT_TRUE(d.ok) << n;
            lengths.push_back(d.Seconds());
            if (n < 48) {
                EXPECT_GE(SecondsUntilDrop(LevelEnvelope(d.Mono()), 40), 3.5) << "note " << n << " dies early";
                shortestBass = std::min(shortestBass, d.Seconds());
            }
            if (n >= 84) longestTreble = std::max(longestTreble, d.Seconds());
        }
        std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
        octaveMedian.push_back(lengths[lengths.size() / 2]);
    }
    EXPECT_GT(shortestBass, longestTreble);
    for (std::size_t k = 1; k < octaveMedian.size(); ++k)
        EXPECT_LE(octaveMedian[k], octaveMedian[k - 1] + 0.1) << "octave " << k - 1 << " rings longer than the one below it";
}

TEST(NoteSamples, RingOutSmoothlyFromNoteToNote) {
    // The time to 40 dB down changes gently along the keyboard: no note rings more than 25 % longer than its
    // neighbour, so a run across a sample zone of the soundfont does not jump from a long ring to a short one.
    double previous = 0;
    for (int n = 21; n <= 107; ++n) {
        const Decoded& d = AllNotes().at(n);
        ASSERT_TRUE(d.ok) << n;
        const double ring = SecondsUntilDrop(LevelEnvelope(d.Mono()), 40);
        ASSERT_GT(ring, 0) << "note " << n << " never falls 40 dB";
        if (n > 21) {
            EXPECT_LE(std::max(ring, previous) / std::min(ring, previous), 1.25)
                << "notes " << n - 1 << " and " << n << " ring out after " << previous << " s and " << ring << " s";
        }
        previous = ring;
    }
}

TEST(NoteSamples, FitTheirMemoryBudget) {
    // The game keeps every note decoded, mono 16-bit at 48 kHz: at most 30 MB for all of them.
    double bytes = 0;
    for (const auto& [n, d] : AllNotes()) {
        ASSERT_TRUE(d.ok) << n;
        bytes += double(d.channel[0].size()) * 2 * double(d.channels);
    }
    EXPECT_LE(bytes, 30e6);
}

TEST(NoteSamples, StepEvenlyInLevelAcrossTheKeyboard) {
    // The soundfont changes its recording every few notes; after matching, neighbouring notes differ by less
    // than 3 dB on the loudness the effects are mastered to.
    double previous = 0;
    for (const auto& [n, d] : AllNotes()) {
        ASSERT_TRUE(d.ok) << n;
        const double loudness = LoudestWindowLoudness(d.Mono());
        if (n > 21) {
            EXPECT_LT(std::fabs(loudness - previous), 3.0) << "notes " << n - 1 << " and " << n;
        }
        previous = loudness;
    }
}

// --- the loudness measure, on signals whose answer is known -----------------------------------------------

std::vector<float> Sine(double hz, double amplitude, double seconds, double decayDbPerSecond = 0) {
    std::vector<float> x(std::size_t(seconds * 48000));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 48000.0;
        x[i] = float(amplitude * std::pow(10.0, -decayDbPerSecond * t / 20) * std::sin(2 * std::numbers::pi * hz * t));
    }
    return x;
}

TEST(LoudnessMeasure, ReadsKnownTonesAndDecays) {
    // A full-scale 1 kHz sine reads -3.01 (the K filter is unity there, give or take its +0.69 dB offset).
    EXPECT_NEAR(LoudestWindowLoudness(Sine(1000, 1.0, 1.0)), -3.01, 0.05);
    EXPECT_NEAR(LoudestWindowLoudness(Sine(1000, 0.5, 1.0)), -9.03, 0.05);
    // Highs count more (the shelf gives +4 dB, of which 1 kHz already has 0.7), deep lows less.
    const double mid = LoudestWindowLoudness(Sine(1000, 0.5, 1.0));
    EXPECT_NEAR(LoudestWindowLoudness(Sine(8000, 0.5, 1.0)) - mid, 3.3, 0.2);
    EXPECT_LT(LoudestWindowLoudness(Sine(30, 0.5, 1.0)) - mid, -3.0);
    // A 40 ms tick is a tenth of the 400 ms window: 10 dB under the same tone held.
    EXPECT_NEAR(LoudestWindowLoudness(Sine(1000, 0.5, 0.04)) - mid, -10.0, 0.3);
    // Only the loudest window counts: a loud second after a quiet one reads as the loud one alone.
    std::vector<float> quietThenLoud = Sine(1000, 0.05, 1.0);
    const std::vector<float> loud = Sine(1000, 0.5, 1.0);
    quietThenLoud.insert(quietThenLoud.end(), loud.begin(), loud.end());
    EXPECT_NEAR(LoudestWindowLoudness(quietThenLoud), mid, 0.1);
    // A tone falling 20 dB a second is 40 dB down after 2 s; a steady one never is.
    EXPECT_NEAR(SecondsUntilDrop(LevelEnvelope(Sine(440, 0.5, 3.0, 20)), 40), 2.0, 0.06);
    EXPECT_LT(SecondsUntilDrop(LevelEnvelope(Sine(440, 0.5, 3.0)), 40), 0);
}

// --- effects and music -----------------------------------------------------------------------------------

// The in-game piano: the median loudness of the notes C4 to C6, where the songs' melodies lie.
double PianoLoudness() {
    std::vector<double> levels;
    for (int n = 60; n <= 84; ++n) levels.push_back(LoudestWindowLoudness(AllNotes().at(n).Mono()));
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

class EffectClip : public testing::TestWithParam<const char*> {};

TEST_P(EffectClip, DecodesToAShortAudibleUnclippedSound) {
    const std::string path = kAssets + "/sfx/" + GetParam() + ".ogg";
    const Decoded d = Decode(path);
    ASSERT_TRUE(d.ok) << path << " does not decode";
    EXPECT_EQ(d.rate, 48000);
    EXPECT_LE(d.Seconds(), 2.0);
    const std::vector<float> x = d.Mono();
    EXPECT_GT(Rms(x, 0, x.size()), 0.01) << "silent";
    EXPECT_LT(PeakOf(x), 0.99) << "clipped";
}

TEST_P(EffectClip, IsAsLoudAsThePiano) {
    const Decoded d = Decode(kAssets + "/sfx/" + GetParam() + ".ogg");
    ASSERT_TRUE(d.ok);
    static const double piano = PianoLoudness();
    EXPECT_NEAR(LoudestWindowLoudness(d.Mono()), piano, 2.0) << GetParam() << " against the piano's " << piano << " LUFS";
}

// The effect clips of the sound manager, then the three star clips of the results screen.
INSTANTIATE_TEST_SUITE_P(Sfx, EffectClip,
                         testing::Values("Click", "ClickMenu", "ClickPage", "ClickPlay", "ClickItem", "CurUp", "CurShow",
                                         "NotCur", "RubyUpdate", "SpinReward", "Unlock", "ClapWin", "NodeCoin", "Fail",
                                         "ScoreUp", "StarLine", "EndGame", "CountStart", "CountEnd", "StarEG0", "StarEG1",
                                         "StarEG2"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(EffectClips, ScoreTickEndsBeforeTheNextTick) {
    // The count-up plays ScoreUp every 0.08 s; a longer tick would smear into a buzz.
    const Decoded d = Decode(kAssets + "/sfx/ScoreUp.ogg");
    ASSERT_TRUE(d.ok);
    EXPECT_LT(d.Seconds(), 0.08);
}

// How much of a clip's sound lies on each semitone from C5 to C8: the strongest partial within 2 % of it.
std::vector<double> SemitoneProfile(const std::vector<float>& x) {
    const Spectrum s(x, 48000, 0, x.size());
    std::vector<double> profile;
    for (int n = 72; n <= 108; ++n) profile.push_back(s.Around(NoteHz(n), 0.02).second);
    return profile;
}

double Similarity(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    return ab / std::sqrt(aa * bb);
}

TEST(EffectClips, ResultsStarsAreNotThePlayScreensStarChime) {
    // The results' three star clips share neither their notes with the star earned during play nor with each
    // other: their semitone profiles overlap little (a copy of a chime, even retimed, overlaps almost wholly).
    std::vector<std::vector<double>> stars;
    for (const char* name : {"StarLine", "StarEG0", "StarEG1", "StarEG2"}) {
        const Decoded d = Decode(kAssets + "/sfx/" + name + ".ogg");
        ASSERT_TRUE(d.ok) << name;
        stars.push_back(SemitoneProfile(d.Mono()));
    }
    for (std::size_t i = 0; i < stars.size(); ++i)
        for (std::size_t j = i + 1; j < stars.size(); ++j)
            EXPECT_LT(Similarity(stars[i], stars[j]), 0.5) << "clips " << i << " and " << j << " (0 = StarLine, 1.. = StarEG0..)";
}

struct MusicCase {
    const char* name;
    double minSeconds, maxSeconds;
};

// Played in a loop, the step from the last sample to the first (and the bend across them) must be no larger
// than the 99th percentile (plus 5 %) of the steps the signal makes in the quarter second on either side of the join.
testing::AssertionResult JoinsSmoothly(const std::vector<float>& c) {
    const long n = long(c.size()), window = 12000;
    if (n < 2 * window) return testing::AssertionFailure() << "too short";
    auto at = [&](long i) { return double(c[std::size_t((i % n + n) % n)]); };
    std::vector<double> steps, bends;
    for (long i = -window; i < window; ++i) {
        if (i == 0 || i == 1) continue;
        steps.push_back(std::fabs(at(i) - at(i - 1)));
        bends.push_back(std::fabs(at(i) - 2 * at(i - 1) + at(i - 2)));
    }
    auto p99 = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() * 99 / 100), v.end());
        return v[v.size() * 99 / 100];
    };
    const double step = std::fabs(at(0) - at(-1)), stepLimit = 1.05 * p99(steps);
    const double bend = std::max(std::fabs(at(0) - 2 * at(-1) + at(-2)), std::fabs(at(1) - 2 * at(0) + at(-1)));
    const double bendLimit = 1.05 * p99(bends);
    if (step > stepLimit || bend > bendLimit)
        return testing::AssertionFailure() << "jump at the loop point: step " << step << " (limit " << stepLimit << "), bend "
                                           << bend << " (limit " << bendLimit << ")";
    return testing::AssertionSuccess();
}

TEST(LoopJoinCheck, PassesAWholeNumberOfPeriodsAndCatchesACutMidPeriod) {
    auto sine = [](std::size_t frames, double hz) {
        std::vector<float> x(frames);
        for (std::size_t i = 0; i < frames; ++i) x[i] = float(0.3 * std::sin(2 * std::numbers::pi * hz * double(i) / 48000.0));
        return x;
    };
    EXPECT_TRUE(JoinsSmoothly(sine(48000, 200)));   // 200 whole periods
    EXPECT_FALSE(JoinsSmoothly(sine(48060, 200)));  // stops a quarter period early: a jump
    std::vector<float> gap = sine(48000, 200);
    std::fill(gap.end() - 4000, gap.end(), 0.0f);   // silence before the loop point, music again after it
    EXPECT_FALSE(JoinsSmoothly(gap));
}

class MusicClip : public testing::TestWithParam<MusicCase> {};

TEST_P(MusicClip, DecodesToAudibleMusicOfItsLength) {
    const Decoded d = Decode(kAssets + "/music/" + GetParam().name + ".ogg");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, 48000);
    EXPECT_GE(d.Seconds(), GetParam().minSeconds);
    EXPECT_LE(d.Seconds(), GetParam().maxSeconds);
    const std::vector<float> x = d.Mono();
    EXPECT_GT(Rms(x, 0, x.size()), 0.02);
    EXPECT_LT(PeakOf(x), 0.99);
    // Audible throughout: no second of the clip is near silence.
    for (std::size_t s = 0; s + 48000 <= x.size(); s += 48000) EXPECT_GT(Rms(x, s, s + 48000), 0.005) << "second " << s / 48000;
}

TEST_P(MusicClip, EndJoinsItsStartWithoutAJump) {
    const Decoded d = Decode(kAssets + "/music/" + GetParam().name + ".ogg");
    ASSERT_TRUE(d.ok);
    for (const std::vector<float>& c : d.channel) {
        EXPECT_TRUE(JoinsSmoothly(c));
        // No gap at the loop point: both the last and the first 100 ms are well within the level of the music.
        const double level = Rms(c, 0, c.size());
        EXPECT_GT(Rms(c, c.size() - 4800, c.size()), level / 8) << "the end fades away before the loop point";
        EXPECT_GT(Rms(c, 0, 4800), level / 8) << "the start is near silence";
    }
}

INSTANTIATE_TEST_SUITE_P(Music, MusicClip, testing::Values(MusicCase{"BgMain", 60, 120}, MusicCase{"BgSpin", 20, 120}),
                         [](const testing::TestParamInfo<MusicCase>& info) { return std::string(info.param.name); });

}  // namespace
