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
// The catalogue climbs without a cliff: no level is harder than the one before it by more than this.
constexpr double kLargestDifficultyStep = 0.75;
// The field keeps the hand moving: at most this share of its rows, between the first tile and the last, is empty.
// A rest written into the music (a breath between phrases, a quick waltz's held bar) leaves a row here and there;
// more than about one row in eight empty is a song that holds silent rows instead of alternating melody and
// accompaniment (slow songs with the tune alone on the beats came to 25 to 45 %).
constexpr double kMostEmptyRowShare = 0.12;
// The stretch of a song whose touches a second the hand feels as its hardest passage.
constexpr double kBusiestSeconds = 3;

// The difficulty figure, as the hand feels it: half a point per touch a second over the song and one and a half
// per touch a second over its busiest 3 s (the passage a player fails on), and up to three more for the share of
// doubles (two fingers at once). Tiles back to back are how a steady stream of notes looks on the field, not a
// harder one: they count in the touches, not on their own.
inline double DifficultyOf(double touchesPerSecond, double busiestPerSecond, double doubleShare) {
    return 0.5 * touchesPerSecond + 1.5 * busiestPerSecond + 3.0 * doubleShare;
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
    double busiestPerSecond = 0; // touches a second over the busiest kBusiestSeconds
    double difficulty = 0;
    double rows = 0;             // tile heights from the first tile's bottom to the last tile's top
    int emptyRows = 0;           // whole tile heights of field between tiles that no tile covers
    [[nodiscard]] double EmptyRowShare() const { return rows > 0 ? emptyRows / rows : 0; }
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
    // The busiest passage: the most touches whose tiles start within kBusiestSeconds of one another (a song
    // shorter than that counts its whole length).
    const double span = kBusiestSeconds * speed;
    int most = 0;
    for (size_t b = 0, e = 0, inside = 0; b < tiles.size(); ++b) {
        while (e < tiles.size() && tiles[e].yPos < tiles[b].yPos + span) inside += 1 + (tiles[e++].isDouble ? 1 : 0);
        most = std::max(most, static_cast<int>(inside));
        inside -= 1 + (tiles[b].isDouble ? 1 : 0);
    }
    f.busiestPerSecond = most / std::min(kBusiestSeconds, std::max(f.seconds, 1.0));
    f.difficulty = DifficultyOf(f.touchesPerSecond, f.busiestPerSecond, f.doubleShare);
    // Empty rows: a stretch of field between the tiles (after everything below it has ended, a long tile covering
    // all its rows) holds as many empty rows as whole tile heights fit in it. Tiles stand where their notes sound,
    // not on a grid, so a gap shorter than a row is the tempo's spacing, not a row the hand waits through.
    f.rows = static_cast<double>(static_cast<int64_t>(last.yPos) + last.duration - tiles.front().yPos) / sizeNode;
    int64_t covered = tiles.front().yPos;
    for (const InfoDataTiles& t : tiles) {
        if (t.yPos > covered) f.emptyRows += static_cast<int>((t.yPos - covered) / sizeNode);
        covered = std::max<int64_t>(covered, static_cast<int64_t>(t.yPos) + t.duration);
    }
    return f;
}

}  // namespace kf::difficulty
