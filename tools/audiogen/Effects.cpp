// The game's short sound effects, synthesised: mallet and bell tones (additive partials with exponential
// decays), square-ish coin blips, band-passed noise for claps and swishes. One voice family and one scale
// (C major / pentatonic around C5..C7) keep the set coherent. Each clip is mastered to the piano: its loudness
// (K-weighted, loudest 400 ms) is set to that of the note samples, so no effect jumps out over the song.
// Each clip is written to sfx/<Name>.ogg.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <vector>

#include "Analysis.h"
#include "Generate.h"
#include "Loudness.h"

namespace kf::audiogen {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kQuality = 0.4f;

struct Partial {
    double ratio;   // frequency relative to the fundamental
    double amp;
    double decay;   // time constant in seconds
};

// Timbres shared by the clips.
const std::vector<Partial> kMallet = {{1, 1, 0.09}, {2.0, 0.18, 0.05}, {3.93, 0.12, 0.02}, {9.2, 0.04, 0.006}};
const std::vector<Partial> kBell = {{1, 1, 0.35}, {2.0, 0.35, 0.25}, {2.76, 0.22, 0.18}, {4.07, 0.12, 0.12},
                                    {5.4, 0.06, 0.08}};
const std::vector<Partial> kCoin = {{1, 1, 0.4}, {3, 0.3, 0.3}, {5, 0.15, 0.2}, {7, 0.07, 0.15}};
const std::vector<Partial> kBeep = {{1, 1, 10}, {2, 0.12, 10}, {3, 0.05, 10}};
const std::vector<Partial> kBuzz = {{1, 1, 0.5},  {2, 0.5, 0.4},  {3, 0.33, 0.3}, {4, 0.25, 0.25},
                                    {5, 0.2, 0.2}, {6, 0.16, 0.2}, {7, 0.12, 0.15}, {8, 0.1, 0.1}};

double Note(int midi) { return NoteFrequency(midi); }

// Deterministic noise (the same on every machine, unlike the standard distributions).
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Next() {  // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return double(state_ >> 11) / double(1ull << 52) - 1.0;
    }

private:
    std::uint64_t state_;
};

// RBJ band-pass biquad (constant 0 dB peak gain).
class BandPass {
public:
    BandPass(double hz, double q) {
        const double w = 2 * kPi * hz / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
        b0_ = alpha / a0;
        b2_ = -alpha / a0;
        a1_ = -2 * std::cos(w) / a0;
        a2_ = (1 - alpha) / a0;
    }
    double Process(double x) {
        const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class Clip {
public:
    explicit Clip(double seconds) : x_(std::size_t(seconds * kRate), 0.0) {}

    // An additive tone starting at `at` seconds: partials decaying on their own time constants, a short
    // raised-cosine attack, a glide of the pitch by `glide` (frequency ratio at `length`), cut with a 4 ms fade.
    void Tone(double at, double hz, double length, double amp, const std::vector<Partial>& partials,
              double attack = 0.002, double glide = 1.0) {
        const auto start = std::size_t(at * kRate);
        const auto frames = std::size_t(length * kRate);
        std::vector<double> phase(partials.size(), 0.0);
        const double release = 0.004;
        for (std::size_t i = 0; i < frames && start + i < x_.size(); ++i) {
            const double t = double(i) / kRate;
            const double f = hz * std::pow(glide, t / length);
            double env = SmoothStep(t / attack) * (1 - SmoothStep((t - (length - release)) / release));
            double v = 0;
            for (std::size_t p = 0; p < partials.size(); ++p) {
                const double pf = f * partials[p].ratio;
                if (pf >= kRate * 0.45) continue;
                phase[p] += 2 * kPi * pf / kRate;
                v += partials[p].amp * std::exp(-t / partials[p].decay) * std::sin(phase[p]);
            }
            x_[start + i] += amp * env * v;
        }
    }

    // Band-passed noise with an attack and an exponential decay.
    void NoiseBurst(double at, double length, double amp, double hz, double q, double decay, std::uint64_t seed,
                    double attack = 0.001) {
        Noise noise(seed);
        BandPass filter(hz, q);
        const auto start = std::size_t(at * kRate);
        const auto frames = std::size_t(length * kRate);
        for (std::size_t i = 0; i < frames && start + i < x_.size(); ++i) {
            const double t = double(i) / kRate;
            const double env = SmoothStep(t / attack) * std::exp(-t / decay) * (1 - SmoothStep((t - (length - 0.004)) / 0.004));
            x_[start + i] += amp * env * filter.Process(noise.Next());
        }
    }

    // One hand clap: a few quick bursts of band-passed noise, then a short diffuse tail.
    void Clap(double at, double amp, double hz, std::uint64_t seed) {
        Noise jitter(seed);
        double t = at;
        for (int burst = 0; burst < 3; ++burst) {
            NoiseBurst(t, 0.012, amp * (0.7 + 0.15 * burst), hz, 1.6, 0.003, seed * 7 + std::uint64_t(burst));
            t += 0.008 + 0.003 * jitter.Next();
        }
        NoiseBurst(t, 0.16, amp, hz * 0.9, 1.1, 0.035, seed * 13 + 5);
    }

    // Ends with a short fade so the last sample is zero, at a working peak of 0.5; the level is set when the clip
    // is mastered to the piano.
    Wave Finish() {
        constexpr double peak = 0.5;
        const std::size_t fade = std::min<std::size_t>(x_.size(), std::size_t(0.006 * kRate));
        for (std::size_t i = 0; i < fade; ++i) x_[x_.size() - 1 - i] *= SmoothStep(double(i) / double(fade));
        double current = 0;
        for (double v : x_) current = std::max(current, std::fabs(v));
        Wave wave;
        wave.samples.resize(x_.size());
        const double gain = current > 0 ? peak / current : 0;
        for (std::size_t i = 0; i < x_.size(); ++i) wave.samples[i] = float(x_[i] * gain);
        return wave;
    }

private:
    std::vector<double> x_;
};

struct Effect {
    const char* name;
    const char* description;
    std::function<Wave()> make;
    double offsetDb = 0;  // loudness relative to the piano
};


// The count-up plays five ticks in every 400 ms, which adds up to several dB more than one tick: the tick sits at
// the quiet end of the range so the run of ticks stays near the piano.
constexpr double kScoreTickOffsetDb = -1.5;
constexpr double kScoreTickEvery = 0.08;

std::vector<Effect> Effects() {
    std::vector<Effect> list;
    list.push_back({"Click", "ordinary button: a short mallet tick on E6", [] {
        Clip c(0.09);
        c.NoiseBurst(0, 0.006, 0.3, 4000, 1.0, 0.0015, 1);
        c.Tone(0, Note(88), 0.09, 1, kMallet);
        return c.Finish();
    }});
    list.push_back({"ClickMenu", "bottom page button of the menu: a rounder mallet tick on A5", [] {
        Clip c(0.11);
        c.NoiseBurst(0, 0.006, 0.25, 3000, 1.0, 0.0015, 2);
        c.Tone(0, Note(81), 0.11, 1, kMallet);
        c.Tone(0.0, Note(88), 0.06, 0.25, kMallet);
        return c.Finish();
    }});
    list.push_back({"ClickPage", "category tab: a soft page swish with a light tick on G5", [] {
        Clip c(0.14);
        c.NoiseBurst(0, 0.13, 0.9, 2600, 0.9, 0.05, 3, 0.03);
        c.Tone(0.02, Note(79), 0.1, 0.5, kMallet);
        return c.Finish();
    }});
    list.push_back({"ClickPlay", "start or resume play: two rising mallet notes, E6 then B6", [] {
        Clip c(0.26);
        c.Tone(0, Note(88), 0.1, 1, kMallet);
        c.Tone(0.07, Note(95), 0.19, 1, kMallet);
        return c.Finish();
    }});
    list.push_back({"ClickItem", "shop item: a short upward pop on C6", [] {
        Clip c(0.12);
        c.Tone(0, Note(84), 0.12, 1, kMallet, 0.002, 1.18);
        c.NoiseBurst(0, 0.008, 0.2, 5000, 1.0, 0.002, 4);
        return c.Finish();
    }});
    list.push_back({"CurUp", "gold added: a coin, B5 then E6", [] {
        Clip c(0.42);
        c.Tone(0, Note(83), 0.07, 0.8, kCoin, 0.001);
        c.Tone(0.065, Note(88), 0.355, 0.8, kCoin, 0.001);
        return c.Finish();
    }});
    list.push_back({"CurShow", "reward animation starts: a sparkle of rising bells, C6 to G7", [] {
        Clip c(0.85);
        const int notes[] = {84, 88, 91, 96, 100, 103};
        for (int i = 0; i < 6; ++i) c.Tone(0.045 * i, Note(notes[i]), 0.85 - 0.045 * i, 0.6, kBell, 0.002);
        c.NoiseBurst(0, 0.5, 0.08, 9000, 2.0, 0.15, 5, 0.05);
        return c.Finish();
    }});
    list.push_back({"NotCur", "payment refused: two low buzzy notes falling, Eb4 then Bb3", [] {
        Clip c(0.36);
        c.Tone(0, Note(63), 0.15, 1, kBuzz, 0.004, 0.98);
        c.Tone(0.17, Note(58), 0.19, 1, kBuzz, 0.004, 0.97);
        return c.Finish();
    }});
    list.push_back({"RubyUpdate", "gem count changes: a glassy double chime, A6 and E7", [] {
        Clip c(0.9);
        c.Tone(0, Note(93), 0.9, 1, kBell, 0.001);
        c.Tone(0.09, Note(100), 0.81, 0.8, kBell, 0.001);
        c.NoiseBurst(0.05, 0.4, 0.06, 10000, 2.0, 0.12, 6, 0.03);
        return c.Finish();
    }});
    list.push_back({"SpinReward", "reward spin: a run of pentatonic mallet notes up two octaves, ending on a bell", [] {
        Clip c(1.15);
        const int run[] = {72, 74, 76, 79, 81, 84, 86, 88, 91, 93, 96};
        for (int i = 0; i < 11; ++i) c.Tone(0.05 * i, Note(run[i]), 0.12, 0.7, kMallet);
        c.Tone(0.55, Note(96), 0.6, 0.8, kBell);
        c.Tone(0.55, Note(88), 0.6, 0.5, kBell);
        return c.Finish();
    }});
    list.push_back({"Unlock", "theme unlocked: a latch click, then a C major arpeggio of bells", [] {
        Clip c(1.1);
        c.NoiseBurst(0, 0.01, 0.5, 3500, 1.2, 0.003, 7);
        c.NoiseBurst(0.03, 0.01, 0.35, 2500, 1.2, 0.003, 8);
        const int chord[] = {72, 76, 79, 84};
        for (int i = 0; i < 4; ++i) c.Tone(0.08 + 0.07 * i, Note(chord[i]), 1.02 - 0.07 * i, 0.5, kBell);
        return c.Finish();
    }});
    list.push_back({"ClapWin", "third star: a short round of applause (many claps, thinning out)", [] {
        Clip c(1.5);
        Noise random(9);
        for (int i = 0; i < 46; ++i) {
            const double u = (random.Next() + 1) / 2;
            const double at = 1.15 * u * u;  // denser at the start
            const double hz = 1000 + 700 * (random.Next() + 1) / 2;
            c.Clap(at, 0.5 + 0.3 * random.Next() * 0.5, hz, std::uint64_t(100 + i));
        }
        return c.Finish();
    }});
    list.push_back({"NodeCoin", "gold note of the bonus rain: a bright quick coin, E6 then B6", [] {
        Clip c(0.3);
        c.Tone(0, Note(88), 0.05, 0.8, kCoin, 0.001);
        c.Tone(0.045, Note(95), 0.255, 0.8, kCoin, 0.001);
        return c.Finish();
    }});
    list.push_back({"Fail", "tile missed: a falling buzz from G4 to G3 over a low thud", [] {
        Clip c(0.75);
        c.Tone(0, Note(67), 0.75, 1, kBuzz, 0.005, 0.5);
        c.Tone(0, Note(66), 0.75, 0.6, kBuzz, 0.005, 0.5);  // a semitone below, for a sour beat
        c.Tone(0, 70, 0.3, 1.2, {{1, 1, 0.08}}, 0.002, 0.7);
        return c.Finish();
    }});
    list.push_back({"ScoreUp", "one tick of the score count-up (clips repeat every 80 ms): a tiny E7 tick", [] {
        Clip c(0.04);
        c.Tone(0, Note(100), 0.04, 1, kMallet, 0.0008);
        return c.Finish();
    }, kScoreTickOffsetDb});
    list.push_back({"StarLine", "star earned during play: a star chime, G6 then D7", [] {
        Clip c(0.75);
        c.Tone(0, Note(91), 0.75, 0.9, kBell, 0.001);
        c.Tone(0.07, Note(98), 0.68, 0.8, kBell, 0.001);
        c.NoiseBurst(0.0, 0.45, 0.07, 9500, 2.0, 0.12, 10, 0.02);
        return c.Finish();
    }});
    list.push_back({"EndGame", "results screen opens: a soft fanfare, C5 E5 G5 rising into a C6 chord", [] {
        Clip c(1.6);
        c.Tone(0, Note(72), 0.25, 0.6, kBell);
        c.Tone(0.12, Note(76), 0.25, 0.6, kBell);
        c.Tone(0.24, Note(79), 0.25, 0.6, kBell);
        for (int n : {72, 76, 79, 84}) c.Tone(0.38, Note(n), 1.22, 0.5, kBell);
        return c.Finish();
    }});
    list.push_back({"CountStart", "count-down step: a short A5 beep", [] {
        Clip c(0.16);
        c.Tone(0, Note(81), 0.16, 1, kBeep, 0.004);
        return c.Finish();
    }});
    list.push_back({"CountEnd", "last count-down step: a longer beep an octave higher (A6)", [] {
        Clip c(0.42);
        c.Tone(0, Note(93), 0.42, 1, {{1, 1, 0.25}, {2, 0.12, 0.2}, {3, 0.05, 0.15}}, 0.004);
        return c.Finish();
    }});
    // The results' stars climb through C major, each fuller than the one before, and none uses the play screen's
    // star chime (G6 and D7), so a star of the results never sounds like a star earned while playing.
    const int starNotes[3][4] = {{88, 95, 0, 0}, {89, 93, 96, 0}, {84, 96, 100, 103}};
    const char* starText[3] = {"results star 1: a star chime on E6 and B6", "results star 2: a star chime rising through F6, A6 and C7",
                               "results star 3: a fuller star chime on C6 under C7, E7 and G7"};
    for (int s = 0; s < 3; ++s) {
        static const char* names[3] = {"StarEG0", "StarEG1", "StarEG2"};
        list.push_back({names[s], starText[s], [s, starNotes] {
            Clip c(1.0);
            int voice = 0;
            for (int n : starNotes[s]) {
                if (!n) continue;
                const bool under = s == 2 && voice == 0;  // the third star's low C sounds with the first bell
                const double at = under ? 0 : 0.06 * (s == 2 ? voice - 1 : voice);
                c.Tone(at, Note(n), 1.0 - at, under ? 0.5 : 0.8, kBell, 0.001);
                ++voice;
            }
            c.NoiseBurst(0.0, 0.55, 0.08, 9000 + 800 * s, 2.0, 0.15, std::uint64_t(20 + s), 0.02);
            return c.Finish();
        }});
    }
    return list;
}

}  // namespace

int GenerateEffects(const Options& options) {
    const auto dir = std::filesystem::path(options.assetsDir) / "sfx";
    std::filesystem::create_directories(dir);
    double reference = 0;
    if (!PianoReference(options.assetsDir, reference)) {
        std::fprintf(stderr, "error: the effects are mastered to the note samples: generate the notes first\n");
        return 1;
    }
    int problems = 0;
    std::ofstream readme(dir / "README.md");
    char level[32];
    std::snprintf(level, sizeof level, "%.2f", reference);
    readme << "# Sound effects\n\n"
              "Synthesised by `tools/audiogen` (`keyfall-audiogen sfx`); do not edit by hand, regenerate instead.\n"
              "Mono, 48 kHz, Ogg Vorbis. Resource path `sfx/<Name>`. The names are the effect clips of the\n"
              "effect manager (`SfxManager`); `StarEG0`..`StarEG2` are the results screen's star clips, in star order.\n\n"
              "Every clip is mastered to the piano: its loudness (K-weighted, loudest 400 ms; a clip shorter than that\n"
              "counts as followed by silence) is the median of the note samples C4-C6, "
           << level
           << " LUFS, give or take the\n"
              "offset in the table.\n\n"
              "| Clip | Length | Peak | Loudness vs piano | Sound |\n|---|---|---|---|---|\n";
    char line[512];
    std::printf("piano reference (median of notes %d-%d): %.2f LUFS\n", kReferenceFirstNote, kReferenceLastNote, reference);
    std::printf("effect        seconds  peak   before_vs_piano  after_vs_piano  bytes\n");
    for (const Effect& effect : Effects()) {
        const std::string path = (dir / (std::string(effect.name) + ".ogg")).string();
        double before = 0, beforeSeconds = 0;
        const bool hadFile = FileLoudness(path, before, beforeSeconds);
        Wave wave = effect.make();
        const double target = reference + effect.offsetDb;
        const double gain = std::pow(10.0, (target - LoudestWindowLoudness(wave.samples)) / 20);
        for (float& v : wave.samples) v = float(v * gain);
        if (Peak(wave.samples) > 0.89) {
            std::fprintf(stderr, "error: %s would peak at %.3f at the piano's loudness\n", effect.name, Peak(wave.samples));
            ++problems;
        }
        Wave decoded;
        if (!WriteChecked(path, wave, kQuality, &decoded)) ++problems;
        const double peak = Peak(decoded.samples);
        const double after = LoudestWindowLoudness(decoded.samples);
        if (std::fabs(after - target) > 0.5) {
            std::fprintf(stderr, "error: %s measures %.2f LUFS after encoding, mastered to %.2f\n", effect.name, after, target);
            ++problems;
        }
        char before_text[32] = "(new)";
        if (hadFile) std::snprintf(before_text, sizeof before_text, "%+.2f dB", before - reference);
        std::printf("%-12s  %7.3f  %5.3f  %15s  %+11.2f dB  %zu\n", effect.name, decoded.Seconds(), peak, before_text, after - reference,
                    std::size_t(std::filesystem::file_size(path)));
        std::snprintf(line, sizeof line, "| `%s` | %.2f s | %.2f | %+.1f dB | %s |\n", effect.name, decoded.Seconds(), peak,
                      after - reference, effect.description);
        readme << line;
        if (std::string(effect.name) == "ScoreUp") {
            // The tick as the count-up plays it: a second of ticks every 80 ms.
            std::vector<float> run(std::size_t(kRate), 0.0f);
            for (std::size_t at = 0; at < run.size(); at += std::size_t(kScoreTickEvery * kRate))
                for (std::size_t i = 0; i < decoded.samples.size() && at + i < run.size(); ++i) run[at + i] += decoded.samples[i];
            std::printf("%-12s  the count-up (a tick every 80 ms) measures %+.2f dB against the piano\n", "", LoudestWindowLoudness(run) - reference);
        }
    }
    return problems;
}

}  // namespace kf::audiogen
