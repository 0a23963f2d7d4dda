// A minimal Standard MIDI File writer: one track of timed note events, enough to let fluidsynth render
// a single piano note or one of the game's own arrangements.
#pragma once
#include <string>
#include <vector>

namespace kf::audiogen {

struct MidiNote {
    double start = 0;     // beats
    double length = 1;    // beats
    int key = 60;         // MIDI note number
    int velocity = 90;
    int channel = 0;
};

struct MidiSong {
    double bpm = 120;
    int program = 0;      // General MIDI program on every channel used (0 = acoustic grand piano)
    int reverb = 40;      // controller 91 sent at the start, 0..127
    bool sustainPedal = false;  // pedal changes come from `pedal` when true
    std::vector<double> pedalDown;  // beats where the pedal goes down (it is lifted just before each, then pressed)
    double pedalOffAt = -1;        // beat where the pedal is finally lifted (negative: never)
    std::vector<MidiNote> notes;
    double endBeat = 0;   // end-of-track time; at least the last note-off
};

constexpr int kTicksPerBeat = 960;

// Writes a format-0 file. Tempo is a whole number of microseconds per beat, so beats map to exact seconds
// only when 60e6 / bpm is an integer (the arrangements choose such tempos).
bool WriteMidi(const std::string& path, const MidiSong& song, std::string& error);

}  // namespace kf::audiogen
