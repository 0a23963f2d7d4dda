// Running the Debian command-line tools the generator relies on (fluidsynth), by fork/exec without a shell.
#pragma once
#include <string>
#include <vector>

#include "Wave.h"

namespace kf::audiogen {

// Runs argv[0] (looked up in PATH) with its output discarded; true when it exits with status 0.
bool RunProgram(const std::vector<std::string>& argv, std::string& error);

// Where the General MIDI soundfont is installed (Debian's fluid-soundfont-gm).
inline const char* kSoundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Renders a MIDI file through fluidsynth into a 48 kHz stereo wave. `reverb` switches fluidsynth's reverb unit.
bool RenderMidi(const std::string& midiPath, const std::string& workDir, bool reverb, Wave& out, std::string& error);

}  // namespace kf::audiogen
