// The 87 piano note samples SoundNotes/21 .. SoundNotes/107, rendered one note at a time from the FluidR3 GM
// soundfont's grand piano, then trimmed, pitch-checked (and corrected), cut where they have rung out,
// loudness-matched and encoded.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "Analysis.h"
#include "Generate.h"
#include "Loudness.h"
#include "Midi.h"
#include "Process.h"

namespace kf::audiogen {

namespace {

// A note rings until its level is 40 dB under its start, then the rest fades to zero over kTail. Low notes ring
// far longer than the memory for all samples allows (A0 takes about 13 s to fall 40 dB), so a note that has not
// rung out by kRelease is released there, as a player lifting the key: the soundfont's damper takes it 40 dB
// down within about 0.1 s. kRelease stays above the longest held tile of the songs (8 units, 3.2 s at the
// Original speed), so no held tile hears the damper.
constexpr double kRelease = 4.2;
constexpr double kTail = 0.2;
constexpr double kRingDrop = 40;      // dB under the start where a note counts as rung out
constexpr double kRenderHold = 6.0;   // seconds the key is held in the first rendering: long enough to see kRelease
// Neighbouring notes' rings (to kRingDrop) differ by at most this factor: a note that would ring much longer than a
// neighbour (the soundfont changes sample zones within an octave) is faded gently into a smooth curve across the
// keyboard, under the 25 % a player hears as a jump, with room for the 50 ms steps of the measure.
constexpr double kRingStep = 1.15;
constexpr double kLeadIn = 0.0005;    // kept before the detected onset, faded in so the start does not click
// Every note is matched on the measure the effects are mastered to: K-weighted loudness of its loudest 400 ms.
constexpr double kTargetLoudness = -19.3;  // where the piano sat in the mix before the samples rang longer
constexpr double kMaxPeak = 0.89;     // -1 dBFS: the gain is lowered when a note would peak above it
constexpr double kCorrectAbove = 0.003;  // renderings further off than 5 cents are resampled onto the note
constexpr double kMaxDeviation = 0.01;   // what the written file must meet
constexpr float kQuality = 0.35f;

struct NoteResult {
    int note = 0;
    double renderedHz = 0;   // pitch of fluidsynth's rendering
    double renderedYinHz = 0;  // its period estimate (octave check)
    int partial = 0;          // partial the pitch was read from
    double finalHz = 0;      // pitch measured on the decoded Ogg file
    double gain = 1;
    double peak = 0;
    double rmsDb = 0;
    double loudness = 0;     // of the decoded file, as the effects are measured
    double seconds = 0;      // length of the decoded file
    double ringSeconds = 0;  // time until the written note is 40 dB under its start
    double ringRendered = 0; // the same as rendered (at most kRelease)
    bool faded = false;      // faded to ring no longer than its neighbours allow
    bool released = false;   // rendered again with the key lifted at kRelease
    double releaseDb = 0;    // then: how far under its start the held note was at kRelease
    double onsetMs = 0;      // time from the file start to -20 dB of the peak
    bool resampled = false;
    bool gainLimited = false;
    std::uintmax_t bytes = 0;
    bool ok = false;
};

// Cubic (Catmull-Rom) resampling by `ratio` input frames per output frame.
std::vector<float> Resample(const std::vector<float>& x, double ratio) {
    std::vector<float> out;
    const auto n = std::size_t(double(x.size()) / ratio);
    out.reserve(n);
    auto at = [&](long i) { return i < 0 || i >= long(x.size()) ? 0.0f : x[std::size_t(i)]; };
    for (std::size_t i = 0; i < n; ++i) {
        const double pos = double(i) * ratio;
        const long k = long(pos);
        const double t = pos - double(k);
        const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
        out.push_back(float(p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)))));
    }
    return out;
}

// One note held for `hold` seconds (velocity 96, no reverb, no chorus), mono, the silence before the attack
// trimmed. Empty on failure, with a line on stderr.
std::vector<float> RenderNote(const Options& options, int note, double hold) {
    const std::string midiPath = (std::filesystem::path(options.workDir) / ("note" + std::to_string(note) + ".mid")).string();
    MidiSong song;
    song.bpm = 60;  // one beat = one second
    song.reverb = 0;
    song.notes.push_back({0, hold, note, 96, 0});
    song.endBeat = hold + 1.0;
    std::string error;
    Wave rendered;
    if (!WriteMidi(midiPath, song, error) || !RenderMidi(midiPath, options.workDir, false, rendered, error)) {
        std::fprintf(stderr, "error: note %d: %s\n", note, error.c_str());
        return {};
    }
    std::filesystem::remove(midiPath);
    std::vector<float> x = rendered.Mono();
    const std::size_t onset = FirstAbove(x, 0.01);
    const auto lead = std::size_t(kLeadIn * kRate);
    const std::size_t start = onset > lead ? onset - lead : 0;
    x.erase(x.begin(), x.begin() + long(start));
    return x;
}

// A rendering on its note, before it is cut: the samples and how long they ring as rendered.
struct Rendered {
    std::vector<float> x;
    double ring = -1;   // seconds to kRingDrop under the start; negative when it never gets there
};

Rendered RenderOnPitch(const Options& options, int note, NoteResult& result) {
    result.note = note;
    const double expected = NoteFrequency(note);
    std::vector<float> x = RenderNote(options, note, kRenderHold);
    if (x.empty()) return {};
    // A note still ringing at the release time is rendered again with the key lifted there.
    const std::vector<double> held = LevelEnvelope(x);
    double ring = SecondsUntilDrop(held, kRingDrop);
    if (ring < 0 || ring > kRelease) {
        const auto at = std::min(held.size() - 1, std::size_t(kRelease / kEnvelopeWindowSeconds));
        result.releaseDb = held[at] - *std::max_element(held.begin(), held.begin() + long(std::min<std::size_t>(held.size(), 6)));
        x = RenderNote(options, note, kRelease);
        if (x.empty()) return {};
        result.released = true;
    }

    const PitchReading reading = MeasurePitch(x, kRate, expected);
    result.renderedHz = reading.hz;
    result.renderedYinHz = reading.yinHz;
    result.partial = reading.partial;
    if (reading.hz > 0 && reading.yinHz > 0 && std::fabs(std::log2(reading.yinHz / reading.hz)) > 0.4) {
        std::fprintf(stderr, "error: note %d: period estimate %.2f Hz disagrees with the partials (%.2f Hz): octave error?\n", note,
                     reading.yinHz, reading.hz);
        return {};
    }
    if (result.renderedHz <= 0) {
        std::fprintf(stderr, "error: note %d: no pitch found\n", note);
        return {};
    }
    if (std::fabs(result.renderedHz / expected - 1) > kCorrectAbove) {
        // Play the rendering faster or slower so that its fundamental lands on the note.
        x = Resample(x, expected / result.renderedHz);
        result.resampled = true;
    }

    // Read after the pitch correction, which stretches the note a little.
    ring = SecondsUntilDrop(LevelEnvelope(x), kRingDrop);
    if (ring < 0) std::fprintf(stderr, "error: note %d never falls %.0f dB\n", note, kRingDrop);
    return {std::move(x), ring};
}

// Fades `x` from half of `target` on, evenly in dB, so that it is kRingDrop under its start by `target` seconds (on
// the envelope's 50 ms windows) instead of later: the gentlest such fade, found by halving.
void FadeToRing(std::vector<float>& x, double target) {
    const double aim = std::max(1.0, std::floor(target / kEnvelopeWindowSeconds + 1e-9)) * kEnvelopeWindowSeconds;
    const double from = 0.5 * aim;
    auto faded = [&](double dbPerSecond) {
        std::vector<float> y = x;
        for (std::size_t i = std::size_t(from * kRate); i < y.size(); ++i)
            y[i] *= float(std::pow(10.0, -dbPerSecond * (double(i) / kRate - from) / 20));
        return y;
    };
    auto ringsBy = [&](double dbPerSecond) {
        const double ring = SecondsUntilDrop(LevelEnvelope(faded(dbPerSecond)), kRingDrop);
        return ring >= 0 && ring <= aim + 1e-9;
    };
    double gentle = 0, steep = 10;
    while (!ringsBy(steep) && steep < 1e4) steep *= 2;
    for (int step = 0; step < 14; ++step) {
        const double mid = 0.5 * (gentle + steep);
        (ringsBy(mid) ? steep : gentle) = mid;
    }
    x = faded(steep);
}

// The smooth curve of rings: each note's as rendered, or shorter where a neighbour within the keyboard rings so much
// shorter that the step between them would exceed kRingStep per semitone.
std::vector<double> RingCurve(const std::vector<double>& rendered) {
    std::vector<double> target(rendered.size());
    for (std::size_t n = 0; n < rendered.size(); ++n) {
        target[n] = rendered[n];
        for (std::size_t m = 0; m < rendered.size(); ++m)
            if (rendered[m] > 0)
                target[n] = std::min(target[n], rendered[m] * std::pow(kRingStep, std::fabs(double(n) - double(m))));
    }
    return target;
}

void FinishNote(const Options& options, std::vector<float> x, double ringTarget, double ringRendered, NoteResult& result) {
    const int note = result.note;
    const double expected = NoteFrequency(note);
    const auto lead = std::size_t(kLeadIn * kRate);
    result.ringRendered = ringRendered;
    if (ringTarget < ringRendered - 0.5 * kEnvelopeWindowSeconds) {
        FadeToRing(x, ringTarget);
        result.faded = true;
    }
    // Cut where the note has rung out: the tail fades from there, so the fade only ever touches what is already
    // 40 dB down.
    const double ring = SecondsUntilDrop(LevelEnvelope(x), kRingDrop);
    if (ring < 0) {
        std::fprintf(stderr, "error: note %d never falls %.0f dB\n", note, kRingDrop);
        return;
    }
    result.ringSeconds = ring;
    const auto fadeFrom = std::size_t(ring * kRate);
    const auto frames = fadeFrom + std::size_t(kTail * kRate);
    x.resize(frames, 0.0f);
    for (std::size_t i = 0; i < lead && i < frames; ++i) x[i] *= float(SmoothStep(double(i + 1) / double(lead + 1)));
    for (std::size_t i = fadeFrom; i < frames; ++i)
        x[i] *= float(1.0 - SmoothStep(double(i - fadeFrom) / double(frames - 1 - fadeFrom)));

    double gain = std::pow(10.0, (kTargetLoudness - LoudestWindowLoudness(x)) / 20);
    const double peak = Peak(x) * gain;
    if (peak > kMaxPeak) {
        gain *= kMaxPeak / peak;
        result.gainLimited = true;
    }
    for (float& v : x) v *= float(gain);
    result.gain = gain;

    Wave wave;
    wave.samples = std::move(x);
    const std::string outPath = (std::filesystem::path(options.assetsDir) / "SoundNotes" / (std::to_string(note) + ".ogg")).string();
    Wave decoded;
    result.ok = WriteChecked(outPath, wave, kQuality, &decoded);
    const std::vector<float> y = decoded.Mono();
    result.finalHz = MeasurePitch(y, kRate, expected).hz;
    result.peak = Peak(y);
    result.rmsDb = 20 * std::log10(std::max(Rms(y, 0, std::size_t(0.25 * kRate)), 1e-9));
    result.loudness = LoudestWindowLoudness(y);
    result.seconds = double(y.size()) / kRate;
    result.onsetMs = 1000.0 * double(FirstAbove(y, 0.1)) / kRate;
    result.bytes = std::filesystem::file_size(outPath);
    const double finalDeviation = std::fabs(result.finalHz / expected - 1);
    if (finalDeviation > kMaxDeviation) {
        std::fprintf(stderr, "error: note %d measures %.3f Hz, expected %.3f Hz\n", note, result.finalHz, expected);
        result.ok = false;
    }
    if (result.onsetMs > 10) {
        std::fprintf(stderr, "error: note %d starts late (%.1f ms)\n", note, result.onsetMs);
        result.ok = false;
    }
}

}  // namespace

int GenerateNotes(const Options& options) {
    std::filesystem::create_directories(std::filesystem::path(options.assetsDir) / "SoundNotes");
    std::vector<NoteResult> results(kLastNote - kFirstNote + 1);
    std::vector<Rendered> rendered(results.size());
    auto parallel = [&](auto work) {
        std::atomic<int> next{kFirstNote};
        std::vector<std::thread> workers;
        for (int j = 0; j < options.jobs; ++j)
            workers.emplace_back([&] {
                for (int note; (note = next++) <= kLastNote;) work(std::size_t(note - kFirstNote));
            });
        for (std::thread& t : workers) t.join();
    };
    parallel([&](std::size_t i) { rendered[i] = RenderOnPitch(options, kFirstNote + int(i), results[i]); });
    std::vector<double> rings;
    for (const Rendered& r : rendered) rings.push_back(r.ring);
    const std::vector<double> curve = RingCurve(rings);
    parallel([&](std::size_t i) {
        if (rendered[i].ring > 0) FinishNote(options, std::move(rendered[i].x), curve[i], rendered[i].ring, results[i]);
    });

    int problems = 0;
    double maxRendered = 0, maxFinal = 0, maxStep = 0;
    std::uintmax_t total = 0;
    double minRms = 0, maxRms = -200, maxOnset = 0, maxPeak = 0, minLoud = 0, maxLoud = -200, seconds = 0;
    int released = 0, limited = 0;
    double minRelease = 0, maxRelease = -200;
    std::printf("note  expected_hz  rendered_hz  yin_hz  partial  dev_cents  final_hz  dev_cents  resampled  gain   peak   rms_db  "
                "lufs   ring_s  length_s  onset_ms  bytes\n");
    for (const NoteResult& r : results) {
        const double expected = NoteFrequency(r.note);
        const double c0 = 1200 * std::log2(std::max(r.renderedHz, 1e-9) / expected);
        const double c1 = 1200 * std::log2(std::max(r.finalHz, 1e-9) / expected);
        std::printf("%4d  %11.3f  %11.3f  %8.2f  %7d  %+9.1f  %8.3f  %+9.1f  %9s  %5.2f  %5.3f  %6.1f  %5.1f  %6.2f  %8.2f  %8.2f  %zu%s%s%s\n",
                    r.note, expected, r.renderedHz, r.renderedYinHz, r.partial, c0, r.finalHz, c1, r.resampled ? "yes" : "no", r.gain,
                    r.peak, r.rmsDb, r.loudness, r.ringSeconds, r.seconds, r.onsetMs, std::size_t(r.bytes),
                    r.released ? ("  (released at " + std::to_string(int(std::lround(r.releaseDb))) + " dB)").c_str() : "",
                    r.gainLimited ? "  (peak-limited)" : "",
                    r.faded ? ("  (faded from a ring of " + std::to_string(r.ringRendered).substr(0, 4) + " s)").c_str() : "");
        if (!r.ok) ++problems;
        maxRendered = std::max(maxRendered, std::fabs(r.renderedHz / expected - 1));
        maxFinal = std::max(maxFinal, std::fabs(r.finalHz / expected - 1));
        total += r.bytes;
        minRms = std::min(minRms, r.rmsDb);
        maxRms = std::max(maxRms, r.rmsDb);
        minLoud = std::min(minLoud, r.loudness);
        maxLoud = std::max(maxLoud, r.loudness);
        maxOnset = std::max(maxOnset, r.onsetMs);
        maxPeak = std::max(maxPeak, r.peak);
        seconds += r.seconds;
        released += r.released;
        if (r.released) minRelease = std::min(minRelease, r.releaseDb), maxRelease = std::max(maxRelease, r.releaseDb);
        limited += r.gainLimited;
        if (&r != &results.front()) maxStep = std::max(maxStep, std::fabs(r.loudness - (&r)[-1].loudness));
    }
    // Lengths by octave (C to B; the first row starts at A0).
    std::printf("length by octave:");
    for (int c = 12; c <= kLastNote; c += 12) {
        double lo = 1e9, hi = 0;
        for (const NoteResult& r : results)
            if (r.note >= c && r.note < c + 12) lo = std::min(lo, r.seconds), hi = std::max(hi, r.seconds);
        if (hi > 0) std::printf("  %d: %.2f-%.2f s", c / 12 - 1, lo, hi);
    }
    std::printf("\n");
    // Decoded memory as the game keeps the notes: 16-bit at 48 kHz, mono (and stereo for comparison).
    const double monoMb = seconds * kRate * 2 / 1e6;
    std::printf("notes: max deviation rendered %.2f %% (%.1f cents), after correction %.2f %% (%.1f cents); "
                "loudness %.2f..%.2f LUFS (max step between neighbours %.2f dB); rms %.1f..%.1f dBFS; max peak %.3f; "
                "max onset %.2f ms; %d released at %.1f s (%.0f to %.0f dB under their start), %d peak-limited; %.1f s of sound, decoded %.1f MB mono / %.1f MB stereo "
                "(16-bit, 48 kHz); files %.1f KiB\n",
                maxRendered * 100, 1200 * std::log2(1 + maxRendered), maxFinal * 100, 1200 * std::log2(1 + maxFinal), minLoud, maxLoud,
                maxStep, minRms, maxRms, maxPeak, maxOnset, released, kRelease, maxRelease, minRelease, limited, seconds, monoMb, 2 * monoMb,
                double(total) / 1024.0);
    if (maxStep >= 3) {
        std::fprintf(stderr, "error: neighbouring notes differ by %.2f dB\n", maxStep);
        ++problems;
    }
    if (monoMb > 30) {
        std::fprintf(stderr, "error: the decoded notes take %.1f MB, over the 30 MB budget\n", monoMb);
        ++problems;
    }
    return problems;
}

}  // namespace kf::audiogen
