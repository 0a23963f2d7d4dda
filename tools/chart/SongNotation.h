// Keyfall's song notation (tools/songs/README.md): a song file with its catalogue fields, named sections of note
// tokens and a play order, compiled into a chart. One unit of the notation is one plain tile.
#pragma once
#include <string>
#include <string_view>

#include "gameplay/ChartReader.h"

namespace kf::songs {

// Ticks of one unit (one plain tile).
constexpr int kUnitTicks = 480;
// Where the second note of a quick pair sounds inside its unit: a little before the half, so that the pair is
// always laid out as a double (its delay must not pass half a tile, whatever the tile height).
constexpr int kPairTicks = 210;

struct Song {
    std::string name, singer, author;
    int status = 0, rank = 0, price = 0, bpm = 120;
    Chart chart;
    int units = 0;   // length of the play order in units
};

struct SongRead {
    Song song;
    std::string error;   // "line N: ..." when the file cannot be compiled
    [[nodiscard]] bool Ok() const { return error.empty(); }
};

[[nodiscard]] SongRead CompileSong(std::string_view text);

// "C4" -> 60, "F#5" -> 78, "Bb3" -> 58; -1 when not a note name.
[[nodiscard]] int ParseNoteName(std::string_view token);

}  // namespace kf::songs
