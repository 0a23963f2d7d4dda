// The song makers' side of charts: checking a chart resource as the game would read it (with warnings the game
// does not care about but a player would), and turning the notes of a MIDI file into a chart.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/ChartReader.h"
#include "gameplay/PlayLayout.h"
#include "gameplay/SpawnNode.h"
#include "catalogue/MidiFile.h"

namespace kf::charttool {

// The first note sample and the last one the game ships.
constexpr int kLowestNote = 21;
constexpr int kHighestNote = 107;
// The game's own numbers, so a chart's length reads as it plays: the tile height of the play screen, and the
// Original scroll speed in UI units per second (the field's speed is in scene units).
constexpr int kSizeNode = PlayLayout::kSizeNode;
constexpr double kOriginalSpeed = static_cast<double>(SpawnNode::kSpeedOriginal) / PlayLayout::kScaleUI;

// A chart file is either the resource (Base64) or its JSON; JSON starts with '{' after any blank.
inline bool LooksLikeJson(std::string_view text) {
    for (char ch : text) {
        if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') continue;
        return ch == '{';
    }
    return false;
}

inline ChartParse ParseChartFile(std::string_view text) {
    return LooksLikeJson(text) ? ChartReader::FromJsonText(text) : ChartReader::Decode(text);
}

struct Check {
    ChartProblem problem;                // the fault that makes the chart unplayable, if any
    std::vector<std::string> warnings;   // playable, but probably not what the author meant
    int tiles = 0, longTiles = 0, doubles = 0, entries = 0;
    double seconds = 0;                  // estimated length at Original speed
    [[nodiscard]] bool Ok() const { return problem.Ok(); }
};

// Checks a chart as the game reads it, laid out with the given tile height.
inline Check CheckChart(std::string_view text, int sizeNode = kSizeNode) {
    Check out;
    ChartParse parse = ParseChartFile(text);
    if (!parse.Ok()) {
        out.problem = parse.problem;
        return out;
    }
    const Chart& chart = parse.chart;
    ChartLayoutInput in;
    in.sizeNode = sizeNode;
    in.range = [](int a, int) { return a; };   // lanes do not matter for a check; keep it deterministic
    ChartRead read = ChartReader::LayOut(chart, in);
    if (!read.Ok()) {
        out.problem = read.problem;
        return out;
    }
    out.entries = static_cast<int>(chart.tiles.size());
    for (size_t i = 0; i < chart.tiles.size(); ++i) {
        const ChartEntry& e = chart.tiles[i];
        const std::string at = "tiles[" + std::to_string(i) + "]: ";
        for (const ChartNote& n : e.notes)
            if (n.id < kLowestNote || n.id > kHighestNote)
                out.warnings.push_back(at + "note " + std::to_string(n.id) + " has no sample (21 to 107)");
        if (i > 0) {
            const ChartEntry& prev = chart.tiles[i - 1];
            if (e.start < prev.start) out.warnings.push_back(at + "starts before the entry before it");
            else if (!e.notes.empty() && !prev.notes.empty() && e.start - prev.start < chart.tickPerTile)
                out.warnings.push_back(at + "starts less than one tile after the entry before it (tiles overlap)");
        }
    }
    const ChartLayout& l = read.layout;
    // Tiles come from the entries with notes, in order.
    size_t tile = 0;
    for (size_t i = 0; i < chart.tiles.size() && tile < l.lstTiles.size(); ++i) {
        if (chart.tiles[i].notes.empty()) continue;
        const InfoDataTiles& t = l.lstTiles[tile++];
        for (int32_t d : t.lstAppear)
            if (d > std::max(t.duration, sizeNode)) {
                out.warnings.push_back("tiles[" + std::to_string(i) + "]: a note sounds " + std::to_string(d) +
                                       " units after the touch, after its tile has passed");
                break;
            }
    }
    out.tiles = l.totalNotes;
    for (const InfoDataTiles& t : l.lstTiles) {
        out.longTiles += t.isLongNotes;
        out.doubles += t.isDouble;
    }
    const InfoDataTiles& last = l.lstTiles.back();
    const double span = static_cast<double>(last.yPos) + last.duration - l.lstTiles.front().yPos;
    out.seconds = span / kOriginalSpeed;
    return out;
}

struct ImportOptions {
    int tileTicks = 0;     // ticks of one plain tile; 0 = one beat (the file's ticks per quarter note)
    int channel = -1;      // only this channel (0-based); -1 = every channel but the drums
};

// MIDI notes to a chart: notes starting within one tile's ticks of a group's first note share that tile (a chord
// sounds at once, later notes get their delay as an absolute "appear"); a group whose notes start together and
// are held for two tiles or more, with room before the next group, becomes a long tile.
inline ChartParse ImportMidi(const midi::File& file, const ImportOptions& opt, std::string author) {
    ChartParse out;
    std::vector<midi::Note> notes;
    for (const midi::Note& n : file.notes) {
        if (opt.channel >= 0 ? n.channel != opt.channel : n.channel == 9) continue;
        midi::Note m = n;
        while (m.key < kLowestNote) m.key += 12;
        while (m.key > kHighestNote) m.key -= 12;
        notes.push_back(m);
    }
    const int64_t T = opt.tileTicks > 0 ? opt.tileTicks : file.division;
    Chart& chart = out.chart;
    chart.tickPerTile = static_cast<int32_t>(std::clamp<int64_t>(T, 1, INT32_MAX));
    chart.bpm = static_cast<int32_t>(std::lround(60000000.0 / static_cast<double>(std::max<int64_t>(file.tempo, 1))));
    chart.author = std::move(author);
    const int64_t snap = std::max<int64_t>(1, T / 16);   // closer than this to the group's start counts as a chord
    size_t i = 0;
    while (i < notes.size()) {
        const int64_t t0 = notes[i].start;
        size_t j = i;
        while (j < notes.size() && notes[j].start < t0 + T) ++j;
        const int64_t next = j < notes.size() ? notes[j].start : INT64_MAX;
        if (t0 > INT32_MAX) break;   // beyond what a chart can hold
        ChartEntry e;
        e.start = static_cast<int32_t>(t0);
        bool together = true;
        int64_t held = 0;
        for (size_t k = i; k < j; ++k) {
            const int64_t off = notes[k].start - t0;
            const bool atOnce = off < snap;
            together = together && atOnce;
            held = std::max(held, notes[k].length);
            const int64_t appear = atOnce ? 0 : notes[k].start;
            e.notes.push_back({notes[k].key, static_cast<int32_t>(std::min<int64_t>(appear, INT32_MAX))});
        }
        int64_t duration = T;
        if (together && held >= 2 * T && next - t0 >= 2 * T) duration = std::min(held, next - t0);
        e.duration = static_cast<int32_t>(std::min<int64_t>(duration, INT32_MAX));
        chart.tiles.push_back(std::move(e));
        i = j;
    }
    if (chart.tiles.empty()) out.problem = {ChartFault::NoNotes, "the MIDI file has no notes to play", -1};
    return out;
}

}  // namespace kf::charttool
