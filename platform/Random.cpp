// Draws are written out by hand (not std distributions) so a seed gives the same numbers with any standard library.
#include "platform/Random.h"

#include <cmath>
#include <numbers>

namespace kf {

std::mt19937_64& Random::Engine() {
    static std::mt19937_64 engine(0x6b657966616c6cULL);
    return engine;
}

void Random::Seed(uint64_t seed) { Engine().seed(seed); }

namespace {
double Unit(std::mt19937_64& e) { return static_cast<double>(e() >> 11) * (1.0 / 9007199254740992.0); }
}  // namespace

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t v;
    do v = Engine()(); while (v >= limit);
    return static_cast<int>(minInclusive + static_cast<int64_t>(v % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * Unit(Engine()));
}

Vector2 Random::InsideUnitCircle() {
    const double r = std::sqrt(Unit(Engine()));
    const double a = 2 * std::numbers::pi * Unit(Engine());
    return {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
}

}  // namespace kf
