// Keyfall's song notation (tools/songs/README.md): a song file with its catalogue fields, its tempo, named sections
// of note tokens and a play order, compiled into a chart that plays at the song's own tempo on the Original field.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "gameplay/ChartReader.h"

namespace kf::songs {

// Ticks of one beat of the song's tempo marking: a chart built here always counts 480 ticks a beat, so its
// "tickPerTile" (ticks that scroll by in one tile height) is what sets the tempo.
constexpr int kBeatTicks = 480;
// How late a grace ("~") is struck, in sixteenths of a tile: a little before half a tile, so that it pairs with the
// note it follows as a double.
constexpr int kGraceSixteenths = 6;
// A note held this many tiles or more, with nothing else starting meanwhile, is a long tile (1.2 s on the Original
// field); a shorter one is a plain tile, and the hand rests until the next.
constexpr int kLongTiles = 3;
// A section is played at most this many times in a song (each time varied).
constexpr int kMostPlays = 3;

// One note as the song plays it: its tick, its key and whether the tune (the lead of its item) plays it.
struct Voiced {
    int64_t tick = 0;
    int key = 0;
    bool lead = false;
};

struct Song {
    std::string name, singer, author;
    int status = 0, rank = 0, price = 0;
    int tempo = 0;        // beats a minute, the marking
    int beat = 1;         // notation units a beat
    int unitValue = 0;    // the note value of one unit: 4 a quarter, 8 an eighth, 12 a triplet eighth, 16 ...
    int was = 0;          // the level's id in the catalogue before the last reorder (0: a new level)
    Chart chart;
    int units = 0;        // length of the play order in units
    std::map<std::string, int> plays;   // times each lead section is played
    std::vector<Voiced> voices;          // every note struck, in time order
    double tileSeconds = 0;              // the time one tile height takes on the field it is built for
    [[nodiscard]] double SecondsOf(int64_t ticks) const {
        return chart.tickPerTile > 0 ? tileSeconds * static_cast<double>(ticks) / chart.tickPerTile : 0;
    }
};

// How much of the tune an accompaniment note sits above: a tune note (the highest note the lead strikes at its
// moment) is buried when a note of the accompaniment above it is struck with it (up to a grace later) or was struck
// before and still rings within 10 dB of its attack (the note samples' own decay, gameplay/NoteRing.h).
struct TuneOnTop {
    int tuneNotes = 0, buried = 0;
    int64_t firstBuriedTick = -1;
    [[nodiscard]] double Share() const { return tuneNotes ? static_cast<double>(buried) / tuneNotes : 0; }
};
// At most this share of the tune's notes may be buried.
constexpr double kMostBuriedShare = 0.05;
[[nodiscard]] TuneOnTop MeasureTuneOnTop(const Song& song);

// The long tiles held longer than one of their notes' samples sounds: "bar N: held 5.46 s, note 60 rings 4.40 s".
[[nodiscard]] std::vector<std::string> HeldPastTheirRing(const Song& song);

struct SongRead {
    Song song;
    std::string error;   // "line N: ..." when the file cannot be compiled
    [[nodiscard]] bool Ok() const { return error.empty(); }
};

// `tileSeconds` is the time one tile height takes to scroll by on the field the song is built for.
[[nodiscard]] SongRead CompileSong(std::string_view text, double tileSeconds);

// "C4" -> 60, "F#5" -> 78, "Bb3" -> 58; -1 when not a note name.
[[nodiscard]] int ParseNoteName(std::string_view token);

}  // namespace kf::songs
