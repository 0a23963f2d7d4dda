// A reader of standard MIDI files (formats 0, 1 and 2) for files from anywhere: the notes with their start and
// length in ticks, the tempo map, the track names. Everything it takes from the file is bounded (size, tracks,
// events, notes, time); a damaged or cut-off file gives the notes read so far and a warning, a file it cannot use
// at all an error sentence, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kf::midi {

struct Limits {
    size_t maxBytes = size_t{4} << 20;     // a larger file is refused
    int maxTracks = 256;                   // track chunks past this are left out
    size_t maxEvents = 2'000'000;          // events of the whole file; the rest is left out
    size_t maxNotes = 100'000;             // notes of the whole file; the rest is left out
    int64_t maxTicks = int64_t{1} << 40;   // a track running past this tick stops there
    size_t maxTempos = 10'000;             // tempo changes past this are left out
};

struct Note {
    int64_t start = 0;    // ticks from the start of the file
    int64_t length = 0;   // ticks
    int key = 60;         // MIDI note number
    int channel = 0;      // 0-based; 9 is the drum channel
    int velocity = 0;
    int track = 0;        // index of the track chunk
    int program = 0;      // the channel's program when the note started
};

struct TempoChange {
    int64_t tick = 0;
    int64_t usPerQuarter = 500000;
};

struct File {
    int format = 0;
    int division = 480;             // ticks per quarter note (SMPTE files: read at 120 beats a minute)
    int64_t tempo = 500000;         // microseconds per quarter note at the start
    std::vector<TempoChange> tempos;   // by tick, the first at tick 0
    std::vector<double> tempoSeconds;  // the seconds at which each tempo change comes
    std::vector<Note> notes;        // sorted by start, then key
    std::vector<std::string> trackNames;   // by track chunk ("" when it has none)
    int tracks = 0;                 // track chunks read
    int64_t endTick = 0;            // the latest end of a track
    int unfinished = 0;             // notes never released, ended at the end of their track
    std::vector<std::string> warnings;
    std::string error;              // set when nothing usable could be read
    [[nodiscard]] bool Ok() const { return error.empty(); }
    // Seconds from the start of the file to a tick, through the tempo map.
    [[nodiscard]] double SecondsAt(int64_t tick) const;
    // The tempo in force at a tick.
    [[nodiscard]] int64_t TempoAt(int64_t tick) const;
};

[[nodiscard]] File Read(std::string_view bytes, const Limits& limits = {});

// The same reading a slice at a time, for a caller that must keep its frames (the browser, which has no threads):
// each Step reads about `work` events (or sorts as many notes) and returns true once the file is read. The bytes
// must outlive the reader. Its file is Read's, to the byte.
class Reader {
public:
    static constexpr size_t kStepWork = 4096;
    explicit Reader(std::string_view bytes, const Limits& limits = {});
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    bool Step(size_t work = kStepWork);
    [[nodiscard]] bool Done() const;
    [[nodiscard]] double Progress() const;   // 0 to 1
    // The file (reading what is left first).
    [[nodiscard]] File Take();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace kf::midi
