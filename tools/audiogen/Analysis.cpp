// Pitch, loudness and onset measurements for the asset generator.
#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace kf::audiogen {

// Measures sample buffers in two ways: over time and by frequency. MeasurePitch joins both, taking
// a period from YinPitch and partial peaks from a Spectrum, whose constructor does the windowing
// and FFT once so that PeakNear can be asked repeatedly. Rms, Peak and FirstAbove read the samples
// directly.
double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

double YinPitch(const std::vector<float>& x, int rate, std::size_t begin, std::size_t length, double minHz, double maxHz) {
    const auto maxLag = std::size_t(std::ceil(rate / minHz)) + 2;
    // The floor of 2 gives the parabola a left neighbour and leaves 0 free to mean "no dip found"
    // in `best`.
    const auto minLag = std::max<std::size_t>(2, std::size_t(std::floor(rate / maxHz)));
    // The difference sum reads up to `maxLag` samples past the window, so the window shrinks near
    // the end of the signal, but never below `maxLag` samples.
    if (begin + length + maxLag > x.size()) {
        if (x.size() < begin + maxLag * 2) return 0;
        length = x.size() - begin - maxLag;
    }
    std::vector<double> d(maxLag + 1, 0.0);
    for (std::size_t tau = 1; tau <= maxLag; ++tau) {
        double sum = 0;
        for (std::size_t i = begin; i < begin + length; ++i) {
            const double diff = double(x[i]) - double(x[i + tau]);
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    std::vector<double> cmnd(maxLag + 1, 1.0);
    double running = 0;
    for (std::size_t tau = 1; tau <= maxLag; ++tau) {
        running += d[tau];
        // Divides by the mean difference over lags 1 to `tau`. Silence leaves `running` at 0, and
        // the value 1 then makes it fail the 0.6 limit below.
        cmnd[tau] = running > 0 ? d[tau] * double(tau) / running : 1.0;
    }
    // First dip under the threshold (then its local minimum); otherwise the global minimum in range.
    constexpr double kThreshold = 0.15;
    std::size_t best = 0;
    for (std::size_t tau = minLag; tau < maxLag; ++tau) {
        // Multiples of the period dip as well, so taking the first dip rather than the deepest
        // avoids reading an octave low.
        if (cmnd[tau] < kThreshold) {
            while (tau + 1 < maxLag && cmnd[tau + 1] < cmnd[tau]) ++tau;
            best = tau;
            break;
        }
    }
    if (best == 0) {
        best = minLag;
        for (std::size_t tau = minLag; tau < maxLag; ++tau)
            if (cmnd[tau] < cmnd[best]) best = tau;
        if (cmnd[best] > 0.6) return 0;
    }
    double lag = double(best);
    if (best > 1 && best < maxLag) {
        const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
        // With a = 0.3, b = 0.1, c = 0.2 the denominator is 0.3 and the shift +0.167, so lag 100
        // becomes 100.167.
        const double denom = a - 2 * b + c;
        if (denom > 0) lag += 0.5 * (a - c) / denom;
    }
    return double(rate) / lag;
}

namespace {

// In-place radix-2 transform; the size must be a power of two, which the Spectrum constructor
// ensures.
void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversal order: `j` is `i` with its bits mirrored, for n = 8 index 1 pairs with 4. The
    // `i < j` test swaps each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / double(len);
        const std::complex<double> wl(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

}  // namespace

Spectrum::Spectrum(const std::vector<float>& x, int rate, std::size_t begin, std::size_t length) {
    begin = std::min(begin, x.size());
    length = std::min(length, x.size() - begin);
    // One second at 48 kHz needs 192000 points, so n becomes 262144 and bins lie about 0.18 Hz
    // apart. Padding makes the bins finer, not the resolution of close partials.
    std::size_t n = 1;
    while (n < length * 4 || n < 65536) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < length; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(std::max<std::size_t>(length - 1, 1)));
        a[i] = x[begin + i] * w;
    }
    Fft(a);
    // The input is real, so the upper half of the transform mirrors the lower and is dropped.
    magnitude_.resize(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) magnitude_[k] = std::abs(a[k]);
    binHz_ = double(rate) / double(n);
}

Spectrum::Peak Spectrum::PeakNear(double aroundHz, double tolerance) const {
    // `lo` starts at 1 and `hi` stops one short of the last bin, so both neighbours of `best`
    // exist for the interpolation.
    const auto lo = std::size_t(std::max(1.0, aroundHz * (1 - tolerance) / binHz_));
    const auto hi = std::min(magnitude_.size() - 2, std::size_t(aroundHz * (1 + tolerance) / binHz_) + 1);
    if (lo >= hi) return {};
    std::size_t best = lo;
    for (std::size_t k = lo; k <= hi; ++k)
        if (magnitude_[k] > magnitude_[best]) best = k;
    // The tiny constant keeps the logarithm finite for bins of zero magnitude.
    const double l = std::log(magnitude_[best - 1] + 1e-30), m = std::log(magnitude_[best] + 1e-30),
                 r = std::log(magnitude_[best + 1] + 1e-30);
    double offset = 0;
    const double denom = l - 2 * m + r;
    if (denom < 0) offset = 0.5 * (l - r) / denom;
    return {(double(best) + offset) * binHz_, magnitude_[best]};
}

PitchReading MeasurePitch(const std::vector<float>& x, int rate, double expectedHz) {
    PitchReading reading;
    // Skip the hammer noise; low notes need a longer window for several periods.
    const auto begin = std::size_t(0.08 * rate);
    // The window spans twelve expected periods but at least 0.1 s: about 0.44 s at 27.5 Hz, 0.1 s
    // at 440 Hz. The factor 2.1 keeps a reading exactly an octave off inside the search range.
    reading.yinHz = YinPitch(x, rate, begin, std::size_t(std::max(0.1, 12.0 / expectedHz) * rate), expectedHz / 2.1,
                             std::min(expectedHz * 2.1, rate / 4.0));
    // One second of the sustained tone resolves even the lowest fundamental (27.5 Hz) to well under a cent.
    const Spectrum spectrum(x, rate, begin, std::size_t(rate));
    constexpr int kPartials = 6;
    Spectrum::Peak peaks[kPartials + 1];
    double strongest = 0;
    // Partials above 45 % of the sample rate are not searched; their entries stay zero and fail
    // the `hz > 0` test below.
    for (int k = 1; k <= kPartials && k * expectedHz < rate * 0.45; ++k) {
        peaks[k] = spectrum.PeakNear(k * expectedHz, 0.08);
        strongest = std::max(strongest, peaks[k].magnitude);
    }
    for (int k = 1; k <= 3; ++k) {
        // Should partials 1 and 2 be too weak and partial 3 peak at 82.8 Hz, the result is 27.6
        // Hz. If none of the three reaches a quarter of the strongest, `hz` and `partial` stay 0.
        if (peaks[k].hz > 0 && peaks[k].magnitude >= 0.25 * strongest) {
            reading.hz = peaks[k].hz / k;
            reading.partial = k;
            break;
        }
    }
    return reading;
}

double Rms(const std::vector<float>& x, std::size_t begin, std::size_t length) {
    // Clamping `begin` first keeps the subtraction from wrapping; a range past the end becomes
    // empty and yields 0.
    begin = std::min(begin, x.size());
    length = std::min(length, x.size() - begin);
    if (length == 0) return 0;
    double sum = 0;
    for (std::size_t i = begin; i < begin + length; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(length));
}

double Peak(const std::vector<float>& x) {
    double peak = 0;
    for (float v : x) peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

std::size_t FirstAbove(const std::vector<float>& x, double fraction) {
    // A silent signal gives threshold 0, so frame 0 matches; an empty one returns its size, 0.
    const double threshold = Peak(x) * fraction;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= threshold) return i;
    return x.size();
}

}  // namespace kf::audiogen
