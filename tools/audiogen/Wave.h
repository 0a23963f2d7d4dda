// Audio buffers of the asset generator: float samples in memory, WAV reading (fluidsynth's output) and
// Ogg Vorbis writing through libvorbisenc, plus reading back through libvorbisfile for the checks.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace kf::audiogen {

constexpr int kRate = 48000;

// Interleaved float samples in [-1, 1].
struct Wave {
    int channels = 1;
    int rate = kRate;
    std::vector<float> samples;

    [[nodiscard]] std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
    [[nodiscard]] double Seconds() const { return double(Frames()) / rate; }
    // Average of the channels.
    [[nodiscard]] std::vector<float> Mono() const;
};

// Reads a RIFF WAV with 16/24/32-bit integer or 32-bit float samples; false with `error` set otherwise.
bool ReadWav(const std::string& path, Wave& out, std::string& error);
// Encodes to Ogg Vorbis at the given quality (-0.1 .. 1.0). A fixed stream serial keeps the output reproducible.
bool WriteOgg(const std::string& path, const Wave& wave, float quality, std::string& error);
// Decodes an Ogg Vorbis file.
bool ReadOgg(const std::string& path, Wave& out, std::string& error);

}  // namespace kf::audiogen
