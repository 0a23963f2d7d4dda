// The generation steps of keyfall-audiogen (and its measuring step) and their shared helpers.
#pragma once
#include <string>
#include <vector>

#include "Wave.h"

namespace kf::audiogen {

struct Options {
    std::string assetsDir;  // output root: SoundNotes/, sfx/, music/ are written below it
    std::string workDir;    // scratch folder for MIDI and WAV files
    int jobs = 4;           // parallel fluidsynth renders
};

// The sampled piano keys.
constexpr int kFirstNote = 21, kLastNote = 107;

// Each returns the number of problems found (0 = every output written and every check passed).
int GenerateNotes(const Options& options);
int GenerateEffects(const Options& options);
int GenerateMusic(const Options& options);
// Prints the loudness of every shipped sound and of the piano reference; writes nothing.
int MeasureAssets(const Options& options);
// Measures how long every note sample under `assetsDir` rings and writes the table to `headerPath`.
int WriteRingTable(const Options& options, const std::string& headerPath);

// The piano level the effects are mastered to: the median loudness (LoudestWindowLoudness) of the note samples
// C4 to C6, the range the songs' melodies keep to, read from the files under `assetsDir`.
constexpr int kReferenceFirstNote = 60;
constexpr int kReferenceLastNote = 84;
bool PianoReference(const std::string& assetsDir, double& reference);
// Loudness (LoudestWindowLoudness) and length of a decoded Ogg file; false when it is missing or does not decode.
bool FileLoudness(const std::string& path, double& loudness, double& seconds);

// Encodes, decodes the file again and checks the decoded copy: same length (within one Vorbis block), not
// clipped (peak below 1), not silent. Prints one line on failure.
bool WriteChecked(const std::string& path, const Wave& wave, float quality, Wave* decoded = nullptr);

// Smooth ramps: 0 -> 1 over [0, 1] with zero slope at both ends.
[[nodiscard]] double SmoothStep(double t);

}  // namespace kf::audiogen
