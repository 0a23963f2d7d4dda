// A MIDI file becomes a level of the player's own: the tune picked from its parts, placed on the tiles at the
// file's own timing, an accompaniment from the other parts under it, long tiles where the tune's notes ring, at
// most three minutes, named from the file, with its difficulty band. A file it cannot make a level of gets a
// sentence that says why.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/MidiFile.h"
#include "gameplay/ChartReader.h"

namespace kf::songimport {

// The longest an imported level plays.
constexpr double kLongestSeconds = 180;
// A silence this long between notes parts two pieces.
constexpr double kPieceGapSeconds = 12;
// The tune needs at least this many notes.
constexpr int kFewestTuneNotes = 8;
// At most this many notes of the accompaniment are struck together.
constexpr int kMostChordNotes = 3;
// The longest name kept, in bytes.
constexpr size_t kLongestName = 40;

struct Options {
    int sizeNode = 0;        // the play field's tile height in UI units
    double speed = 0;        // the Original field's speed in UI units a second
};

struct Imported {
    std::string error;       // a sentence for the player when no level could be made
    std::string name;        // from the file's title, else its file name
    Chart chart;
    double seconds = 0;      // as it plays on the Original field
    int bpm = 0;             // the file's main tempo
    double difficulty = 0;
    std::string band;        // "beginner", "middle" or "hard"
    int tuneTrack = -1, tuneChannel = -1;   // where the tune was found
    int tuneNotes = 0, accompanimentNotes = 0;
    std::vector<std::string> notes;   // what was changed on the way (cut at three minutes, parts left out)
    double emptyRowShare = 0;         // of the field's rows (difficulty::Play)
    std::string resource;             // the chart as the game stores it (Base64 of its JSON)
    [[nodiscard]] bool Ok() const { return error.empty(); }
};

[[nodiscard]] Imported Import(const midi::File& file, std::string_view fileName, const Options& opt);
// Reads the bytes first; a file the reader refuses gets its sentence.
[[nodiscard]] Imported ImportBytes(std::string_view bytes, std::string_view fileName, const Options& opt);

// One import done a step at a time, for a caller that must keep its frames (the browser has no threads): each Step
// does about `work` notes' worth and returns true once the level is made or refused. Import and ImportBytes run a
// job to its end; a job run in steps makes the same level.
class Job {
public:
    static constexpr size_t kStepWork = 2048;
    // From the file's bytes (read as part of the job), or from a file read already.
    Job(std::string bytes, std::string fileName, const Options& opt);
    Job(midi::File file, std::string fileName, const Options& opt);
    ~Job();
    Job(Job&&) noexcept;
    Job& operator=(Job&&) noexcept;
    bool Step(size_t work = kStepWork);
    [[nodiscard]] bool Done() const;
    [[nodiscard]] double Progress() const;   // 0 to 1
    // The level (doing what is left first).
    [[nodiscard]] Imported Take();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The name a song of this file would get: its title when it has a real one, else its file name made readable.
[[nodiscard]] std::string NameOf(const midi::File& file, std::string_view fileName);

}  // namespace kf::songimport
