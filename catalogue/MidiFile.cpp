#include "catalogue/MidiFile.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <utility>

namespace kf::midi {
namespace {

struct Cursor {
    const unsigned char* p;
    size_t n;
    size_t i = 0;
    [[nodiscard]] bool Has(size_t k) const { return k <= n && i <= n - k; }
    uint32_t Be(int bytes) {
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) v = (v << 8) | p[i++];
        return v;
    }
    enum class Vlq { Ok, Cut, Malformed };
    // A variable-length quantity of at most four bytes.
    Vlq ReadVlq(uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (!Has(1)) return Vlq::Cut;
            const unsigned char b = p[i++];
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return Vlq::Ok;
        }
        return Vlq::Malformed;
    }
};

// Track and sequence names keep printable text only, at most this many bytes.
constexpr size_t kNameBytes = 80;

std::string CleanName(const unsigned char* p, size_t n) {
    std::string out;
    for (size_t k = 0; k < n && out.size() < kNameBytes; ++k) {
        const unsigned char ch = p[k];
        if (ch >= 0x20 && ch < 0x7F) out += static_cast<char>(ch);
        else if (ch == '\t') out += ' ';
        else if (ch >= 0x80) out += static_cast<char>(ch);   // UTF-8 bytes; checked by whoever shows the name
    }
    return out;
}

struct Reading {
    File& f;
    const Limits& limits;
    size_t events = 0;
    bool full = false;   // the note or event limit was reached: nothing more is read
};

void ReadTrack(Cursor c, int track, Reading& r) {
    File& f = r.f;
    const std::string where = "track " + std::to_string(track + 1);
    int64_t now = 0;
    unsigned char running = 0;
    int program[16] = {};
    std::map<std::pair<int, int>, std::deque<std::pair<int64_t, int>>> open;   // (channel, key) -> starts
    std::string stop;   // why the track was left before its end
    std::string name;
    while (c.i < c.n && stop.empty()) {
        if (++r.events > r.limits.maxEvents) {
            stop = "more than " + std::to_string(r.limits.maxEvents) + " events in the file; the rest is left out";
            r.full = true;
            break;
        }
        uint32_t delta;
        if (const auto v = c.ReadVlq(delta); v != Cursor::Vlq::Ok) {
            stop = v == Cursor::Vlq::Cut ? "is cut off" : "has a malformed time";
            break;
        }
        if (now + delta > r.limits.maxTicks) {
            stop = "runs past the longest time read; it stops there";
            break;
        }
        now += delta;
        if (!c.Has(1)) { stop = "is cut off"; break; }
        unsigned char status = c.p[c.i];
        if (status & 0x80) ++c.i;
        else if (running) status = running;
        else { stop = "has a data byte without a status"; break; }

        if (status == 0xFF) {
            if (!c.Has(1)) { stop = "is cut off"; break; }
            const unsigned char type = c.p[c.i++];
            uint32_t len;
            if (c.ReadVlq(len) != Cursor::Vlq::Ok || !c.Has(len)) { stop = "is cut off"; break; }
            const unsigned char* data = c.p + c.i;
            c.i += len;
            if (type == 0x03 && name.empty()) name = CleanName(data, len);
            if (type == 0x51) {
                if (len != 3) {
                    f.warnings.push_back(where + ": a tempo event of " + std::to_string(len) + " bytes is left out");
                    continue;
                }
                const int64_t t = (int64_t{data[0]} << 16) | (int64_t{data[1]} << 8) | data[2];
                if (t == 0) f.warnings.push_back(where + ": a tempo of 0 is left out");
                else if (f.tempos.size() < r.limits.maxTempos) f.tempos.push_back({now, t});
            }
            if (type == 0x2F) break;   // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (c.ReadVlq(len) != Cursor::Vlq::Ok || !c.Has(len)) { stop = "is cut off"; break; }
            c.i += len;
            running = 0;
            continue;
        }
        if (status > 0xF0) {
            stop = "has a system byte that has no place in a file";
            break;
        }
        running = status;
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (!c.Has(dataBytes)) { stop = "is cut off"; break; }
        const int a = c.p[c.i] & 0x7F;
        const int b = dataBytes == 2 ? (c.p[c.i + 1] & 0x7F) : 0;
        c.i += dataBytes;
        if (kind == 0xC0) {
            program[channel] = a;
        } else if (kind == 0x90 && b > 0) {
            if (f.notes.size() + open.size() >= r.limits.maxNotes) {
                stop = "more than " + std::to_string(r.limits.maxNotes) + " notes in the file; the rest is left out";
                r.full = true;
                break;
            }
            open[{channel, a}].emplace_back(now, b);
        } else if (kind == 0x80 || (kind == 0x90 && b == 0)) {
            auto it = open.find({channel, a});
            if (it != open.end()) {
                auto [start, vel] = it->second.front();
                it->second.pop_front();
                if (it->second.empty()) open.erase(it);
                f.notes.push_back({start, now - start, a, channel, vel, track, program[channel]});
            }
        }
    }
    if (!stop.empty()) f.warnings.push_back(where + " " + stop + "; notes read so far are kept");
    // Notes never released end where the track ends (a drum is struck, not held: its release does not matter).
    int unfinished = 0;
    for (auto& [key, starts] : open)
        for (auto [start, vel] : starts) {
            f.notes.push_back({start, now - start, key.second, key.first, vel, track, program[key.first]});
            unfinished += key.first != 9;
        }
    if (unfinished > 0) {
        f.unfinished += unfinished;
        f.warnings.push_back(where + ": " + std::to_string(unfinished) +
                             " notes are never released; they end with the track");
    }
    f.endTick = std::max(f.endTick, now);
    f.trackNames.push_back(std::move(name));
}

}  // namespace

File Read(std::string_view bytes, const Limits& limits) {
    File f;
    if (bytes.empty()) {
        f.error = "the file is empty";
        return f;
    }
    if (bytes.size() > limits.maxBytes) {
        f.error = "the file is larger than " + std::to_string(limits.maxBytes >> 20) + " MB, more than any song needs";
        return f;
    }
    Cursor c{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    if (bytes.substr(0, 4) != "MThd") {
        f.error = "not a standard MIDI file (no MThd header)";
        return f;
    }
    if (!c.Has(14)) {
        f.error = "the MIDI header is cut off";
        return f;
    }
    c.i = 4;
    const uint32_t headerLen = c.Be(4);
    if (headerLen < 6 || !c.Has(headerLen)) {
        f.error = "the MIDI header is cut off";
        return f;
    }
    f.format = static_cast<int>(c.Be(2));
    const uint32_t tracks = c.Be(2);
    const uint32_t division = c.Be(2);
    c.i += headerLen - 6;
    if (f.format > 2) {
        f.error = "the MIDI header gives an unknown format (" + std::to_string(f.format) + ")";
        return f;
    }
    bool smpte = false;
    if (division & 0x8000) {
        // SMPTE time: ticks per second, read as if a quarter note lasted half a second.
        const int fps = 256 - static_cast<int>((division >> 8) & 0xFF);
        const int perFrame = static_cast<int>(division & 0xFF);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
            f.error = "the MIDI header gives a timing of " + std::to_string(fps) + " frames of " +
                      std::to_string(perFrame) + " ticks a second, which is not a SMPTE rate";
            return f;
        }
        f.division = std::max(1, fps * perFrame / 2);
        smpte = true;
        f.warnings.push_back("SMPTE timing read as 120 beats per minute");
    } else {
        f.division = static_cast<int>(division);
    }
    if (f.division <= 0) {
        f.error = "the MIDI header gives 0 ticks per quarter note";
        return f;
    }
    Reading r{f, limits};
    uint32_t track = 0;
    while (c.i < c.n && !r.full) {
        if (!c.Has(8)) {
            f.warnings.push_back("trailing bytes after the last chunk");
            break;
        }
        const std::string_view id = bytes.substr(c.i, 4);
        c.i += 4;
        const uint32_t len = c.Be(4);
        const size_t available = std::min<size_t>(len, c.n - c.i);
        if (available < len) f.warnings.push_back("chunk " + std::string(id) + " is cut off");
        if (id == "MTrk") {
            if (track >= static_cast<uint32_t>(limits.maxTracks)) {
                f.warnings.push_back("more than " + std::to_string(limits.maxTracks) + " tracks; the rest is left out");
                break;
            }
            ReadTrack(Cursor{c.p + c.i, available}, static_cast<int>(track), r);
            ++track;
        }
        c.i += available;
    }
    f.tracks = static_cast<int>(track);
    if (track != tracks)
        f.warnings.push_back("the header announces " + std::to_string(tracks) + " tracks, found " +
                             std::to_string(track));
    std::stable_sort(f.notes.begin(), f.notes.end(), [](const Note& x, const Note& y) {
        return x.start != y.start ? x.start < y.start : x.key < y.key;
    });
    // The tempo map: a later change at the same tick wins; SMPTE files keep their fixed rate.
    if (smpte) f.tempos.clear();
    std::stable_sort(f.tempos.begin(), f.tempos.end(),
                     [](const TempoChange& x, const TempoChange& y) { return x.tick < y.tick; });
    std::vector<TempoChange> map;
    for (const TempoChange& t : f.tempos) {
        if (!map.empty() && map.back().tick == t.tick) map.back() = t;
        else map.push_back(t);
    }
    if (map.empty() || map.front().tick > 0) map.insert(map.begin(), TempoChange{0, 500000});
    f.tempos = std::move(map);
    f.tempo = f.tempos.front().usPerQuarter;
    f.tempoSeconds.assign(f.tempos.size(), 0.0);
    for (size_t k = 1; k < f.tempos.size(); ++k)
        f.tempoSeconds[k] = f.tempoSeconds[k - 1] + static_cast<double>(f.tempos[k].tick - f.tempos[k - 1].tick) *
                                                        static_cast<double>(f.tempos[k - 1].usPerQuarter) /
                                                        (1e6 * f.division);
    return f;
}

double File::SecondsAt(int64_t tick) const {
    const double perTick = 1e6 * std::max(division, 1);
    if (tempos.empty() || tempoSeconds.size() != tempos.size())
        return static_cast<double>(tick) * 500000.0 / perTick;
    auto it = std::upper_bound(tempos.begin(), tempos.end(), tick,
                               [](int64_t t, const TempoChange& c) { return t < c.tick; });
    const size_t k = it == tempos.begin() ? 0 : static_cast<size_t>(it - tempos.begin()) - 1;
    return tempoSeconds[k] + static_cast<double>(tick - tempos[k].tick) * static_cast<double>(tempos[k].usPerQuarter) / perTick;
}

int64_t File::TempoAt(int64_t tick) const {
    if (tempos.empty()) return 500000;
    auto it = std::upper_bound(tempos.begin(), tempos.end(), tick,
                               [](int64_t t, const TempoChange& c) { return t < c.tick; });
    return it == tempos.begin() ? tempos.front().usPerQuarter : std::prev(it)->usPerQuarter;
}

}  // namespace kf::midi
