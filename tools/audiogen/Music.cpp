// The two music clips, from this game's own piano arrangements of public-domain melodies, rendered by
// fluidsynth from a MIDI file written here:
//   BgMain: a calm arrangement of Pachelbel's Canon in D (five passes over its eight-chord ground, 64 bpm).
//   BgSpin: a brisk arrangement of the "Ode to Joy" theme from Beethoven's ninth symphony (125 bpm).
// Both loop: the piece is rendered once followed by silence, and what still rings after the loop point
// (piano decay and reverb) is added onto the head, which is exactly what a listener hears when the clip is
// played around again, so the join has no click and no gap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "Analysis.h"
#include "Generate.h"
#include "Midi.h"
#include "Process.h"

namespace kf::audiogen {

namespace {

constexpr float kQuality = 0.3f;
constexpr double kTailSeconds = 8;  // rendered after the loop point and wrapped onto the head
constexpr double kMusicPeak = 0.8;

// Pitch names in octave 4 (C4 = 60).
enum : int { C = 60, Cs = 61, D = 62, E = 64, F = 65, Fs = 66, G = 67, A = 69, B = 71 };

void Add(MidiSong& song, double at, double length, int key, int velocity) {
    song.notes.push_back({at, length, key, velocity, 0});
}

// Pachelbel's ground: D A Bm F#m G D G A, two beats per chord.
MidiSong CanonArrangement(double& loopBeats) {
    MidiSong song;
    song.bpm = 64;  // 937500 us per beat: every beat is exactly 45000 frames at 48 kHz
    song.reverb = 60;
    song.sustainPedal = true;
    struct Chord {
        int bass;
        int arp[4];
    };
    const Chord chords[8] = {
        {D - 24, {D - 12, A - 12, D, Fs}}, {A - 36, {A - 24, E - 12, A - 12, Cs}},
        {B - 36, {B - 24, Fs - 12, B - 12, D}}, {Fs - 36, {Fs - 24, Cs - 12, Fs - 12, A - 12}},
        {G - 36, {G - 24, D - 12, G - 12, B - 12}}, {D - 24, {D - 12, A - 12, D, Fs}},
        {G - 36, {G - 24, D - 12, G - 12, B - 12}}, {A - 36, {A - 24, E - 12, A - 12, Cs}}};
    // Melodic voices over the ground, one entry per chord (a note or a run of them).
    const int halfNotes[8] = {Fs + 12, E + 12, D + 12, Cs + 12, B, A, B, Cs + 12};
    const int quarterNotes[16] = {A + 12, Fs + 12, E + 12, A + 12, Fs + 12, D + 12, Cs + 12, Fs + 12,
                                  B,      D + 12,  A,      Fs + 12, G + 12, B + 12, A + 12, Cs + 12};
    // The canon's running eighth-note line.
    const int eighths[32] = {D + 12, Cs + 12, D + 12, D,      Cs,     A,      E,      Fs,
                             D,      D + 12,  Cs + 12, B,     Cs + 12, Fs + 12, A + 12, B + 12,
                             G + 12, Fs + 12, E + 12, G + 12, Fs + 12, E + 12, D + 12, Cs + 12,
                             B,      A,       G,      Fs,     E,      G,      Fs,     E};
    constexpr int kPasses = 5;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int c = 0; c < 8; ++c) {
            const double at = pass * 16.0 + c * 2.0;
            const Chord& chord = chords[c];
            song.pedalDown.push_back(at);
            Add(song, at, 2.0, chord.bass, pass == 0 ? 52 : 58);
            // Broken chord in eighths, up and back; a gentle accent on the first of each pair.
            const int order[4] = {0, 1, 2, 3};
            for (int k = 0; k < 4; ++k) Add(song, at + 0.5 * k, 0.45, chord.arp[order[k]], k == 0 ? 50 : 42 + (k % 2) * 3);
            switch (pass) {
                case 1:
                    Add(song, at, 1.9, halfNotes[c], 64);
                    break;
                case 2:
                    Add(song, at, 0.95, quarterNotes[2 * c], 62);
                    Add(song, at + 1, 0.95, quarterNotes[2 * c + 1], 58);
                    break;
                case 3:
                    for (int k = 0; k < 4; ++k) Add(song, at + 0.5 * k, 0.48, eighths[4 * c + k], k == 0 ? 66 : 58);
                    break;
                case 4:
                    Add(song, at, 1.9, halfNotes[c] + 12, 50);  // the opening voice an octave up, quieter
                    break;
                default:
                    break;
            }
        }
    }
    loopBeats = kPasses * 16.0;
    song.pedalOffAt = loopBeats;
    song.endBeat = loopBeats + kTailSeconds * song.bpm / 60.0;
    return song;
}

// "Ode to Joy" in C: the sixteen-bar theme twice, first over an oom-pah left hand, then in octaves over
// walking eighths.
MidiSong OdeArrangement(double& loopBeats) {
    MidiSong song;
    song.bpm = 125;  // 480000 us per beat: 23040 frames
    song.reverb = 45;
    struct Note {
        int key;
        double beats;
    };
    const std::vector<Note> a = {{E + 12, 1}, {E + 12, 1}, {F + 12, 1}, {G + 12, 1}, {G + 12, 1}, {F + 12, 1},
                                 {E + 12, 1}, {D + 12, 1}, {C + 12, 1}, {C + 12, 1}, {D + 12, 1}, {E + 12, 1}};
    std::vector<Note> melody;
    auto append = [&](const std::vector<Note>& part) { melody.insert(melody.end(), part.begin(), part.end()); };
    append(a);
    append({{E + 12, 1.5}, {D + 12, 0.5}, {D + 12, 2}});
    append(a);
    append({{D + 12, 1.5}, {C + 12, 0.5}, {C + 12, 2}});
    append({{D + 12, 1}, {D + 12, 1}, {E + 12, 1}, {C + 12, 1}});
    append({{D + 12, 1}, {E + 12, 0.5}, {F + 12, 0.5}, {E + 12, 1}, {C + 12, 1}});
    append({{D + 12, 1}, {E + 12, 0.5}, {F + 12, 0.5}, {E + 12, 1}, {D + 12, 1}});
    append({{C + 12, 1}, {D + 12, 1}, {G, 2}});
    append(a);
    append({{D + 12, 1.5}, {C + 12, 0.5}, {C + 12, 2}});
    // One chord per half bar (root, third, fifth in octave 3), bars 1..16.
    const int cMaj[3] = {C - 12, E - 12, G - 12}, gMaj[3] = {G - 24, B - 24, D - 12};
    const int* harmony[32] = {cMaj, cMaj, gMaj, gMaj, cMaj, cMaj, gMaj, gMaj, cMaj, cMaj, gMaj, gMaj, cMaj, cMaj, gMaj, cMaj,
                              gMaj, gMaj, gMaj, cMaj, gMaj, cMaj, cMaj, gMaj, cMaj, cMaj, gMaj, gMaj, cMaj, cMaj, gMaj, cMaj};
    constexpr double kThemeBeats = 64;
    for (int pass = 0; pass < 2; ++pass) {
        const double base = pass * kThemeBeats;
        double t = base;
        for (const Note& n : melody) {
            Add(song, t, n.beats * 0.92, n.key, 80);
            if (pass == 1) Add(song, t, n.beats * 0.92, n.key + 12, 66);
            t += n.beats;
        }
        for (int h = 0; h < 32; ++h) {
            const int* chord = harmony[h];
            const double at = base + h * 2.0;
            if (pass == 0) {
                // oom-pah: the root low, then the triad, staccato
                Add(song, at, 0.9, chord[0] - 12, 64);
                for (int k = 0; k < 3; ++k) Add(song, at + 1, 0.45, chord[k], 50);
            } else {
                const int walk[4] = {chord[0] - 12, chord[2] - 12, chord[0], chord[2] - 12};
                for (int k = 0; k < 4; ++k) Add(song, at + 0.5 * k, 0.45, walk[k], k == 0 ? 66 : 54);
            }
        }
    }
    loopBeats = 2 * kThemeBeats;
    song.endBeat = loopBeats + kTailSeconds * song.bpm / 60.0;
    return song;
}

// Size of the jump across the loop point relative to the largest step between neighbouring samples near it.
double JoinRatio(const Wave& w) {
    const std::size_t frames = w.Frames();
    const auto window = std::size_t(0.25 * w.rate);
    double join = 0, local = 0;
    for (int c = 0; c < w.channels; ++c) {
        join = std::max(join, double(std::fabs(w.samples[c] - w.samples[(frames - 1) * w.channels + c])));
        for (std::size_t i = 1; i < window; ++i) {
            local = std::max(local, double(std::fabs(w.samples[i * w.channels + c] - w.samples[(i - 1) * w.channels + c])));
            const std::size_t j = frames - i;
            local = std::max(local, double(std::fabs(w.samples[j * w.channels + c] - w.samples[(j - 1) * w.channels + c])));
        }
    }
    return local > 0 ? join / local : 0;
}

bool RenderLoop(const Options& options, const char* name, const MidiSong& song, double loopBeats) {
    const std::string midiPath = (std::filesystem::path(options.workDir) / (std::string(name) + ".mid")).string();
    std::string error;
    Wave rendered;
    if (!WriteMidi(midiPath, song, error) || !RenderMidi(midiPath, options.workDir, true, rendered, error)) {
        std::fprintf(stderr, "error: %s: %s\n", name, error.c_str());
        return false;
    }
    std::filesystem::remove(midiPath);
    const auto loopFrames = std::size_t(std::llround(loopBeats * 60.0 / song.bpm * kRate));
    const int ch = rendered.channels;
    rendered.samples.resize(std::max(rendered.samples.size(), (loopFrames + std::size_t(kTailSeconds * kRate)) * ch), 0.0f);
    Wave loop;
    loop.channels = ch;
    loop.samples.assign(rendered.samples.begin(), rendered.samples.begin() + long(loopFrames * ch));
    const std::size_t tail = rendered.Frames() - loopFrames;
    for (std::size_t i = 0; i < std::min(tail, loopFrames) * ch; ++i) loop.samples[i] += rendered.samples[loopFrames * ch + i];
    const double peak = Peak(loop.samples);
    for (float& v : loop.samples) v *= float(kMusicPeak / peak);

    const std::string path = (std::filesystem::path(options.assetsDir) / "music" / (std::string(name) + ".ogg")).string();
    Wave decoded;
    bool ok = WriteChecked(path, loop, kQuality, &decoded);
    const double before = JoinRatio(loop), after = JoinRatio(decoded);
    std::printf("%-7s %6.2f s  %d ch  peak %.3f  rms %.1f dBFS  join/largest-step %.3f (decoded %.3f)  %zu bytes\n", name,
                decoded.Seconds(), decoded.channels, Peak(decoded.samples),
                20 * std::log10(Rms(decoded.samples, 0, decoded.samples.size())), before, after,
                std::size_t(std::filesystem::file_size(path)));
    if (after > 1.0) {
        std::fprintf(stderr, "error: %s jumps at its loop point\n", name);
        ok = false;
    }
    return ok;
}

}  // namespace

int GenerateMusic(const Options& options) {
    std::filesystem::create_directories(std::filesystem::path(options.assetsDir) / "music");
    int problems = 0;
    double beats = 0;
    const MidiSong canon = CanonArrangement(beats);
    if (!RenderLoop(options, "BgMain", canon, beats)) ++problems;
    const MidiSong ode = OdeArrangement(beats);
    if (!RenderLoop(options, "BgSpin", ode, beats)) ++problems;
    return problems;
}

}  // namespace kf::audiogen
