// A level heard offline: the headless game autoplays it while an audio device of this tool mixes what the game
// plays exactly as the SDL device does (the same decoded samples, the same note mixer with its headroom and limiter,
// effects added as the SDL mixer adds its channels), buffer by buffer at the device rate, and the figures a mix is
// judged by are read from the result.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sdl/NoteMixer.h"

namespace kf::render {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 256;   // the SDL device's buffer

struct Options {
    std::filesystem::path assets;    // a folder holding catalogue.json, metadata/, SoundNotes/ and sfx/
    int level = 0;                   // index in the catalogue
    MixMastering mastering;          // the game's unless a test asks for another
    int voices = NoteMixer::kDefaultVoices;
    double tailSeconds = 5;          // kept after the game has ended, for the last notes to ring out
};

// One sound the game started: the buffer it starts in (buffers of kBufferFrames from the render's start).
struct Start {
    uint64_t buffer = 0;
    std::string clip;
    int source = 0;
    float volume = 1;
};

struct Result {
    std::string error;               // empty when the level played
    std::vector<int16_t> stream;     // interleaved stereo at kRate
    std::vector<Start> starts;
    std::vector<float> bufferGain;   // the limiter's lowest gain in each buffer
    uint64_t playBegin = 0, playEnd = 0;   // the buffers where the tiles start to run and where the game is won
    bool won = false;
    double seconds = 0;
    int mostVoices = 0;              // most notes sounding at once
    uint64_t stolen = 0;             // notes cut off by the voice limit
    [[nodiscard]] bool Ok() const { return error.empty(); }
};

// Plays the level through its count-down to its end (or 10 minutes at most) and the tail.
[[nodiscard]] Result RenderLevel(const Options& options);

struct Figures {
    int peak = 0;                    // largest sample, of 32767
    double peakDb = -120, truePeakDb = -120;   // dBFS; the true peak read between samples (4 times oversampled)
    int clipped = 0;                 // samples at full scale
    // Over the song itself (from the first tile to the win):
    double loudness = -120;          // integrated (gated) loudness, LUFS
    double loudest3s = -120;         // the loudest 3 s, LUFS
    double quietReductionDb = 0;     // most gain the limiter took off in the song's quieter half (3 s stretches)
    double mostReductionDb = 0;      // most it took off anywhere in the song
    int mostVoices = 0;
    uint64_t stolen = 0;
    double effectMarginDb = 99;      // the least an effect of the song (a star) stood over the 3 s of mix before it
    std::string quietestEffect;
};

// The figures a mix is judged by, read from a render.
[[nodiscard]] Figures Measure(const Result& r, const std::filesystem::path& assets);

// A RIFF WAVE file of 16-bit stereo at kRate.
bool WriteWav(const std::filesystem::path& file, const std::vector<int16_t>& stereo);

}  // namespace kf::render
