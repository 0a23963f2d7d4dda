// Measurements the generator checks its output with: pitch (YIN difference function with a spectral
// cross-check), RMS loudness, peak, onset latency.
#pragma once
#include <cstddef>
#include <vector>

namespace kf::audiogen {

[[nodiscard]] double NoteFrequency(int note);  // equal temperament, A4 = note 69 = 440 Hz

// Fundamental frequency of a pitched sound, searched between `minHz` and `maxHz` over the frames
// [begin, begin + length). YIN: the first lag whose cumulative-mean-normalised difference dips under the
// threshold, refined by parabolic interpolation; it finds the period even when the fundamental partial is
// weak, so it does not jump an octave up on low piano notes. 0 when nothing periodic is found.
[[nodiscard]] double YinPitch(const std::vector<float>& x, int rate, std::size_t begin, std::size_t length,
                              double minHz, double maxHz);

// Spectrum of a Hann-windowed, zero-padded stretch of a signal, for reading off partials precisely.
class Spectrum {
public:
    Spectrum(const std::vector<float>& x, int rate, std::size_t begin, std::size_t length);
    struct Peak {
        double hz = 0;
        double magnitude = 0;
    };
    // The strongest peak within +-`tolerance` (relative) of `aroundHz`, refined by parabolic interpolation
    // of the log magnitude; hz 0 when the range is empty.
    [[nodiscard]] Peak PeakNear(double aroundHz, double tolerance) const;

private:
    std::vector<double> magnitude_;
    double binHz_ = 1;
};

struct PitchReading {
    double hz = 0;      // the note's pitch: its fundamental partial, or a low harmonic divided by its number
    int partial = 0;    // which partial gave `hz` (1 = fundamental)
    double yinHz = 0;   // period estimate, read over half to twice the expected pitch (shows octave errors)
};

// Pitch of a piano-like tone near an expected fundamental. Piano partials are stretched (each one sharper
// than its harmonic place), so a period estimate reads high; the pitch is read instead from the fundamental
// partial, or, when that partial is weak (low notes), from the lowest strong harmonic divided by its number.
// Partials are searched within 8 % of their expected place, so a sample a semitone off is still found; the
// period estimate over a wide range guards against octave errors.
[[nodiscard]] PitchReading MeasurePitch(const std::vector<float>& x, int rate, double expectedHz);

[[nodiscard]] double Rms(const std::vector<float>& x, std::size_t begin, std::size_t length);
[[nodiscard]] double Peak(const std::vector<float>& x);
// First frame whose magnitude reaches `fraction` of the peak.
[[nodiscard]] std::size_t FirstAbove(const std::vector<float>& x, double fraction);

}  // namespace kf::audiogen
