// The game's one random generator. Seeded once (`--seed`), so a seeded run draws the same numbers every time.
#pragma once
#include <cstdint>
#include <random>

#include "platform/Math.h"

namespace kf {

class Random {
public:
    static void Seed(uint64_t seed);
    // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Real number in [minInclusive, maxInclusive].
    static float Range(float minInclusive, float maxInclusive);
    // A point drawn uniformly from the disc of radius 1.
    static Vector2 InsideUnitCircle();
private:
    static std::mt19937_64& Engine();
};

}  // namespace kf
