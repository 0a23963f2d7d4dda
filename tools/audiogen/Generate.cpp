// Helpers shared by the generation steps: checked writing of Ogg files and smooth ramps.
#include "Generate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Analysis.h"

namespace kf::audiogen {

// Eases values along half a cosine, and accepts an Ogg file only after reading it back from disk.
// The checks run on the decoded samples, since lossy encoding can change the peak, and a file that
// fails one stays on disk.
double SmoothStep(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return 0.5 - 0.5 * std::cos(t * 3.14159265358979323846);
}

bool WriteChecked(const std::string& path, const Wave& wave, float quality, Wave* decoded) {
    std::string error;
    if (!WriteOgg(path, wave, quality, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return false;
    }
    Wave back;
    if (!ReadOgg(path, back, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return false;
    }
    bool ok = true;
    // Cast to signed before subtracting: a decoded copy shorter than the source would otherwise
    // wrap to a huge unsigned difference.
    const long diff = std::labs(long(back.Frames()) - long(wave.Frames()));
    if (back.channels != wave.channels || back.rate != wave.rate || diff > 2048) {
        std::fprintf(stderr, "error: %s decodes to %d ch %d Hz %zu frames, wrote %d ch %d Hz %zu frames\n", path.c_str(),
                     back.channels, back.rate, back.Frames(), wave.channels, wave.rate, wave.Frames());
        ok = false;
    }
    const double peak = Peak(back.samples);
    if (peak >= 0.999) {
        std::fprintf(stderr, "error: %s clips after encoding (peak %.4f)\n", path.c_str(), peak);
        ok = false;
    }
    // An RMS of 1e-4 is -80 dBFS, so a nearly empty clip counts as silent too.
    if (Rms(back.samples, 0, back.samples.size()) < 1e-4) {
        std::fprintf(stderr, "error: %s is silent\n", path.c_str());
        ok = false;
    }
    // Filled even when a check failed, so the caller can still report on the result; untouched if
    // writing or decoding failed.
    if (decoded) *decoded = std::move(back);
    return ok;
}

}  // namespace kf::audiogen
