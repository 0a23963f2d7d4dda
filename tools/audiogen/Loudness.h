// Loudness as the game's mix is balanced by: K-weighted mean square (the two-biquad K filter at 48 kHz) over the
// loudest 400 ms window, and a short-window level envelope for reading decays. Header-only, so the generator that
// masters the clips and the asset test that checks the shipped files measure with the same code.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kf::audiogen {

// Loudest 400 ms in LUFS-like units: -0.691 + 10 log10 of the K-weighted mean square. A clip shorter than the
// window counts as followed by silence, so a short tick measures quieter than a held tone of the same peak.
// The filter's coefficients are the 48 kHz ones; every asset of the game is at that rate.
[[nodiscard]] inline double LoudestWindowLoudness(const std::vector<float>& x) {
    constexpr std::size_t kWindow = 19200;  // 400 ms
    constexpr std::size_t kHop = 480;       // 10 ms
    // Head-related high shelf (+4 dB above about 1.5 kHz), then the revised low-frequency high-pass.
    constexpr double s1b0 = 1.53512485958697, s1b1 = -2.69169618940638, s1b2 = 1.19839281085285;
    constexpr double s1a1 = -1.69065929318241, s1a2 = 0.73248077421585;
    constexpr double s2b0 = 1.0, s2b1 = -2.0, s2b2 = 1.0;
    constexpr double s2a1 = -1.99004745483398, s2a2 = 0.99007225036621;
    const std::size_t frames = std::max(x.size(), kWindow);
    std::vector<double> squares(frames, 0.0);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double in = i < x.size() ? double(x[i]) : 0.0;
        const double y = s1b0 * in + s1b1 * x1 + s1b2 * x2 - s1a1 * y1 - s1a2 * y2;
        x2 = x1;
        x1 = in;
        const double z = s2b0 * y + s2b1 * y1 + s2b2 * y2 - s2a1 * z1 - s2a2 * z2;
        y2 = y1;
        y1 = y;
        z2 = z1;
        z1 = z;
        squares[i] = z * z;
    }
    // Prefix sums make every window O(1); windows start every 10 ms, and the last one ends at the last frame.
    std::vector<double> prefix(frames + 1, 0.0);
    for (std::size_t i = 0; i < frames; ++i) prefix[i + 1] = prefix[i] + squares[i];
    double loudest = 0;
    for (std::size_t start = 0;; start += kHop) {
        const std::size_t begin = std::min(start, frames - kWindow);
        loudest = std::max(loudest, (prefix[begin + kWindow] - prefix[begin]) / double(kWindow));
        if (begin == frames - kWindow) break;
    }
    return -0.691 + 10 * std::log10(std::max(loudest, 1e-20));
}

// Level in dB (20 log10 RMS) of consecutive 50 ms windows; the last, partial window is dropped.
[[nodiscard]] inline std::vector<double> LevelEnvelope(const std::vector<float>& x) {
    constexpr std::size_t kWindow = 2400;
    std::vector<double> levels;
    for (std::size_t begin = 0; begin + kWindow <= x.size(); begin += kWindow) {
        double sum = 0;
        for (std::size_t i = begin; i < begin + kWindow; ++i) sum += double(x[i]) * double(x[i]);
        levels.push_back(10 * std::log10(std::max(sum / double(kWindow), 1e-20)));
    }
    return levels;
}

constexpr double kEnvelopeWindowSeconds = 0.05;

// Seconds from the start until the envelope first lies `dropDb` below its loudest window of the first 300 ms
// (the start of a piano note); negative when it never does.
[[nodiscard]] inline double SecondsUntilDrop(const std::vector<double>& envelope, double dropDb) {
    if (envelope.empty()) return -1;
    const std::size_t head = std::min<std::size_t>(envelope.size(), 6);
    const double start = *std::max_element(envelope.begin(), envelope.begin() + long(head));
    for (std::size_t i = 0; i < envelope.size(); ++i)
        if (envelope[i] <= start - dropDb) return double(i) * kEnvelopeWindowSeconds;
    return -1;
}

}  // namespace kf::audiogen
