// Standard MIDI File writer for the asset generator.
#include "Midi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <tuple>

namespace kf::audiogen {

namespace {

// Turns a song into a single-track MIDI file. Tempo, channel setup, notes and pedal changes are
// first collected as events at absolute ticks, in whatever order is handy. Sorting by tick and
// then by rank fixes their final order, and only then are the ticks turned into the delta times
// the format stores. The whole file is built in memory, because the track's length comes before
// its data.
struct Event {
    long tick;
    // Ranks used below: 0 tempo, 1 channel setup, 2 note-off, 3 pedal change, 4 note-on, 9 end of
    // track.
    int order;  // at the same tick: note-offs and pedal-ups before pedal-downs and note-ons
    std::vector<std::uint8_t> bytes;
};

// Splits the value into 7-bit groups, lowest first, then emits them in reverse; all but the last
// byte carry the 0x80 flag. 960 becomes 0x87 0x40.
void PutVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = value & 0x7F;
    while ((value >>= 7) != 0) buf[n++] = std::uint8_t(0x80 | (value & 0x7F));
    while (n > 0) out.push_back(buf[--n]);
}

long Ticks(double beats) { return std::lround(beats * kTicksPerBeat); }

}  // namespace

bool WriteMidi(const std::string& path, const MidiSong& song, std::string& error) {
    std::vector<Event> events;
    // Stored in three bytes, high byte first: 125 bpm gives 480000, or 07 53 00.
    const auto tempo = std::uint32_t(std::lround(60e6 / song.bpm));
    events.push_back({0, 0, {0xFF, 0x51, 0x03, std::uint8_t(tempo >> 16), std::uint8_t(tempo >> 8), std::uint8_t(tempo)}});
    std::vector<int> channels;
    for (const MidiNote& n : song.notes)
        if (std::find(channels.begin(), channels.end(), n.channel) == channels.end()) channels.push_back(n.channel);
    if (channels.empty()) channels.push_back(0);
    for (int ch : channels) {
        // The channel is OR-ed into the low four bits of the status byte, so it must lie in 0..15.
        events.push_back({0, 1, {std::uint8_t(0xC0 | ch), std::uint8_t(song.program)}});
        events.push_back({0, 1, {std::uint8_t(0xB0 | ch), 91, std::uint8_t(song.reverb)}});
        events.push_back({0, 1, {std::uint8_t(0xB0 | ch), 93, 0}});  // no chorus
    }
    long last = 0;
    for (const MidiNote& n : song.notes) {
        // The end is rounded from its absolute beat, so errors don't add up. At least one tick is
        // kept, as a note-off on the same tick would sort before its note-on and leave the note
        // sounding.
        const long on = Ticks(n.start), off = std::max(on + 1, Ticks(n.start + n.length));
        events.push_back({on, 4, {std::uint8_t(0x90 | n.channel), std::uint8_t(n.key), std::uint8_t(n.velocity)}});
        events.push_back({off, 2, {std::uint8_t(0x80 | n.channel), std::uint8_t(n.key), 0}});
        last = std::max(last, off);
    }
    if (song.sustainPedal) {
        for (double beat : song.pedalDown) {
            const long t = Ticks(beat);
            for (int ch : channels) {
                // For a chord on tick 1920 the pedal lifts at 1919 and goes down at 1921, so the
                // old chord is damped before the new one is caught. At tick 0 there is nothing to
                // lift, and the tick would be negative.
                if (t > 0) events.push_back({t - 1, 3, {std::uint8_t(0xB0 | ch), 64, 0}});
                events.push_back({t + 1, 3, {std::uint8_t(0xB0 | ch), 64, 127}});
            }
        }
        if (song.pedalOffAt >= 0)
            for (int ch : channels) events.push_back({Ticks(song.pedalOffAt), 3, {std::uint8_t(0xB0 | ch), 64, 0}});
    }
    // A pedal press can fall after the last note-off, and the end marker must not precede it.
    for (const Event& e : events) last = std::max(last, e.tick);
    last = std::max(last, Ticks(song.endBeat));
    events.push_back({last, 9, {0xFF, 0x2F, 0x00}});
    // Stable, so events equal in tick and rank keep the order they were added in.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return std::tie(a.tick, a.order) < std::tie(b.tick, b.order); });

    std::vector<std::uint8_t> track;
    long now = 0;
    for (const Event& e : events) {
        // The sort keeps each delta from going negative, which the unsigned cast would turn into a
        // huge wait.
        PutVarLen(track, std::uint32_t(e.tick - now));
        now = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                      std::uint8_t(kTicksPerBeat >> 8), std::uint8_t(kTicksPerBeat & 0xFF),
                                      'M', 'T', 'r', 'k'};
    const auto size = std::uint32_t(track.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(std::uint8_t(size >> shift));
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace kf::audiogen
