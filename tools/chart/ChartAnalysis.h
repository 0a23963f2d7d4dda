// What a chart is like to play and to hear, measured from the chart and its layout as the game reads them: its
// length and tempo on the Original field, a difficulty figure, and how much of it repeats earlier material. The
// chart tool prints these and refuses shipped levels that break the content rules below.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gameplay/Difficulty.h"
#include "gameplay/ChartReader.h"
#include "tools/chart/ChartTools.h"

namespace kf::charttool {

// Song charts count this many ticks a beat of their "bpm" (the song builder writes them so), which with the
// field's tile height and scroll speed makes "tickPerTile" the tempo the song plays at.
constexpr int kTicksPerBeat = 480;
// Material is compared in windows of this many beats (two bars of four, or more than two of three).
constexpr int kWindowBeats = 8;

// The content rules of a shipped level.
constexpr double kShortestSeconds = 60, kLongestSeconds = 180;
constexpr double kTempoTolerance = 0.15;
constexpr int kMostPlays = 3;
// At least half of every level is music not heard before in it: a section may come three times, but then varied,
// and a varied repeat is new material; the unvaried returns of a song's own form (A B A) stay well under half.
constexpr double kMostRepeatedShare = 0.5;
// Difficulty bands and the largest step between levels (gameplay/Difficulty.h): only beginner and middle songs
// may be priced for the Hot page.
using difficulty::kBeginnerBelow;
using difficulty::kLargestDifficultyStep;
using difficulty::kMiddleBelow;
// The field keeps the hand moving (gameplay/Difficulty.h): at most this share of its rows is empty.
using difficulty::kMostEmptyRowShare;

// What the hand feels (difficulty::Play: length, touches, doubles, the busiest passage, the difficulty figure), and
// what the ear and the eye find in the chart.
struct Figures : difficulty::Play {
    double playedBpm = 0;        // the beats a minute the chart plays at on the Original field
    double markedBpm = 0;        // the chart's "bpm": its tempo marking
    double repeatedShare = 0;    // beats with notes inside a window that repeats an earlier window exactly
    int mostPlays = 0;           // most times one window of material comes, transposed or not, without overlapping
    [[nodiscard]] double TempoRatio() const { return markedBpm > 0 ? playedBpm / markedBpm : 0; }
};

using difficulty::BandName;
using difficulty::DifficultyOf;
using difficulty::kBusiestSeconds;

inline Figures Measure(const Chart& chart, const ChartLayout& layout, int sizeNode = kSizeNode,
                       double speed = kOriginalSpeed) {
    Figures f;
    const std::vector<InfoDataTiles>& tiles = layout.lstTiles;
    if (tiles.empty() || chart.tickPerTile <= 0) return f;
    static_cast<difficulty::Play&>(f) = difficulty::MeasurePlay(tiles, sizeNode, speed);
    const double beatSeconds = static_cast<double>(kTicksPerBeat) / chart.tickPerTile * sizeNode / speed;
    f.playedBpm = 60.0 / beatSeconds;
    f.markedBpm = chart.bpm;

    // The notes by beat: (offset in the beat, key), from the chart's own ticks.
    std::map<int64_t, std::vector<std::pair<int64_t, int>>> beats;
    for (const ChartEntry& e : chart.tiles)
        for (const ChartNote& note : e.notes) {
            const int64_t at = note.appear > e.start ? note.appear : e.start;
            beats[at / kTicksPerBeat].push_back({at % kTicksPerBeat, note.id});
        }
    if (beats.empty()) return f;
    for (auto& [b, notes] : beats) std::sort(notes.begin(), notes.end());
    const int64_t lastBeat = beats.rbegin()->first;
    // A window's material as text; `relative` measures keys from the window's lowest, so a transposed window reads
    // the same. Empty beats count, so a window also keeps its rests.
    auto window = [&](int64_t b, bool relative, int& onsets) {
        int lowest = 127;
        onsets = 0;
        if (relative)
            for (int64_t k = b; k < b + kWindowBeats; ++k)
                if (auto it = beats.find(k); it != beats.end())
                    for (const auto& [off, key] : it->second) lowest = std::min(lowest, key);
        std::string text;
        for (int64_t k = b; k < b + kWindowBeats; ++k) {
            text += '|';
            if (auto it = beats.find(k); it != beats.end())
                for (const auto& [off, key] : it->second) {
                    text += std::to_string(off) + ':' + std::to_string(relative ? key - lowest : key) + ' ';
                    ++onsets;
                }
        }
        return text;
    };
    std::map<std::string, int64_t> firstSeen;
    std::map<std::string, std::vector<int64_t>> starts;
    std::vector<bool> repeated(static_cast<size_t>(lastBeat + 1), false);
    for (int64_t b = beats.begin()->first; b + kWindowBeats <= lastBeat + 1; ++b) {
        if (!beats.count(b)) continue;   // windows start where something sounds
        int onsets = 0;
        const std::string exact = window(b, false, onsets);
        if (auto [it, added] = firstSeen.try_emplace(exact, b); !added)
            for (int64_t k = b; k < b + kWindowBeats; ++k) repeated[static_cast<size_t>(k)] = true;
        if (onsets >= 4) starts[window(b, true, onsets)].push_back(b);
    }
    int sounding = 0, again = 0;
    for (const auto& [b, notes] : beats) {
        ++sounding;
        again += repeated[static_cast<size_t>(b)];
    }
    f.repeatedShare = static_cast<double>(again) / sounding;
    for (const auto& [text, at] : starts) {
        int count = 0;
        int64_t free = INT64_MIN;
        for (int64_t b : at)
            if (b >= free) {
                ++count;
                free = b + kWindowBeats;
            }
        f.mostPlays = std::max(f.mostPlays, count);
    }
    return f;
}

// The content rules a shipped level keeps; each broken one as a sentence.
inline std::vector<std::string> BrokenRules(const Figures& f) {
    std::vector<std::string> out;
    char line[160];
    if (f.seconds < kShortestSeconds || f.seconds > kLongestSeconds) {
        std::snprintf(line, sizeof line, "lasts %.0f s; a level lasts %.0f to %.0f s", f.seconds, kShortestSeconds,
                      kLongestSeconds);
        out.emplace_back(line);
    }
    if (f.markedBpm <= 0 || f.TempoRatio() < 1 - kTempoTolerance || f.TempoRatio() > 1 + kTempoTolerance) {
        std::snprintf(line, sizeof line, "plays at %.0f beats a minute against its marking of %.0f (within %.0f %%)",
                      f.playedBpm, f.markedBpm, kTempoTolerance * 100);
        out.emplace_back(line);
    }
    if (f.mostPlays > kMostPlays) {
        std::snprintf(line, sizeof line, "plays one stretch of %d beats %d times; at most %d", kWindowBeats,
                      f.mostPlays, kMostPlays);
        out.emplace_back(line);
    }
    if (f.EmptyRowShare() > kMostEmptyRowShare) {
        std::snprintf(line, sizeof line, "leaves %.0f %% of its rows empty (%d of %.0f); at most %.0f %%",
                      f.EmptyRowShare() * 100, f.emptyRows, f.rows, kMostEmptyRowShare * 100);
        out.emplace_back(line);
    }
    if (f.repeatedShare >= kMostRepeatedShare) {
        std::snprintf(line, sizeof line, "repeats earlier material exactly in %.0f %% of its beats; less than %.0f %%",
                      f.repeatedShare * 100, kMostRepeatedShare * 100);
        out.emplace_back(line);
    }
    return out;
}

// Measures a chart resource (or its JSON) as the game reads and lays it out; false when it cannot be read.
inline bool MeasureText(std::string_view text, Figures& out, int sizeNode = kSizeNode) {
    ChartParse parse = ParseChartFile(text);
    if (!parse.Ok()) return false;
    ChartLayoutInput in;
    in.sizeNode = sizeNode;
    in.range = [](int a, int) { return a; };
    ChartRead read = ChartReader::LayOut(parse.chart, in);
    if (!read.Ok()) return false;
    out = Measure(parse.chart, read.layout, sizeNode);
    return true;
}

}  // namespace kf::charttool
