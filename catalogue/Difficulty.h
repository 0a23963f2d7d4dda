// How hard a chart is to play, measured on its layout as the game reads it: one measure for the shipped levels
// (the chart tool orders the catalogue by it) and the player's own songs (their band is shown on their rows).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "gameplay/InfoDataTiles.h"

namespace kf::difficulty {

// Bands: below kBeginnerBelow a beginner's song, below kMiddleBelow a middle one, else hard.
constexpr double kBeginnerBelow = 4.5, kMiddleBelow = 6.5;

// Two points per touch a second, up to three more for the share of doubles, two for the share of back-to-back
// tiles, and one for every ten tiles of the longest back-to-back run (at most three).
inline double DifficultyOf(double touchesPerSecond, double doubleShare, double quickShare, int longestQuickRun) {
    return 2.0 * touchesPerSecond + 3.0 * doubleShare + 2.0 * quickShare + std::min(longestQuickRun, 30) / 10.0;
}

inline const char* BandName(double difficulty) {
    return difficulty < kBeginnerBelow ? "beginner" : difficulty < kMiddleBelow ? "middle" : "hard";
}

struct Play {
    double seconds = 0;          // first tile's bottom to the last tile's top at `speed`
    int touches = 0;             // a double takes two
    double touchesPerSecond = 0;
    double doubleShare = 0;      // tiles that are doubles
    double quickShare = 0;       // tiles that follow a plain tile with (almost) no room between
    int longestQuickRun = 0;     // most plain tiles in a row with (almost) no room between them
    double difficulty = 0;
};

// `sizeNode` is the tile height the tiles were laid out with, `speed` the field's speed in the same units a second.
inline Play MeasurePlay(const std::vector<InfoDataTiles>& tiles, int sizeNode, double speed) {
    Play f;
    if (tiles.empty() || speed <= 0) return f;
    const InfoDataTiles& last = tiles.back();
    f.seconds = (static_cast<double>(last.yPos) + last.duration - tiles.front().yPos) / speed;
    int doubles = 0, quick = 0, run = 1;
    f.longestQuickRun = 1;
    for (size_t i = 0; i < tiles.size(); ++i) {
        doubles += tiles[i].isDouble;
        if (i == 0) continue;
        const int64_t room = static_cast<int64_t>(tiles[i].yPos) - (tiles[i - 1].yPos + tiles[i - 1].duration);
        if (room < sizeNode / 8 && !tiles[i - 1].isLongNotes) {
            ++quick;
            f.longestQuickRun = std::max(f.longestQuickRun, ++run);
        } else {
            run = 1;
        }
    }
    const double n = static_cast<double>(tiles.size());
    f.touches = static_cast<int>(tiles.size()) + doubles;
    f.touchesPerSecond = f.seconds > 0 ? f.touches / f.seconds : 0;
    f.doubleShare = doubles / n;
    f.quickShare = quick / n;
    f.difficulty = DifficultyOf(f.touchesPerSecond, f.doubleShare, f.quickShare, f.longestQuickRun);
    return f;
}

}  // namespace kf::difficulty
