// A small reader of standard MIDI files (formats 0, 1 and 2): the notes with their start and length in ticks.
// Truncated or damaged files give the notes read so far and a warning, never a crash.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kf::midi {

struct Note {
    int64_t start = 0;    // ticks from the start of the file
    int64_t length = 0;   // ticks
    int key = 60;         // MIDI note number
    int channel = 0;      // 0-based; 9 is the drum channel
    int velocity = 0;
    int track = 0;
};

struct File {
    int format = 0;
    int division = 480;            // ticks per quarter note
    int64_t tempo = 500000;        // microseconds per quarter note (the first tempo event)
    std::vector<Note> notes;       // sorted by start, then key
    std::vector<std::string> warnings;
    std::string error;             // set when nothing usable could be read
    [[nodiscard]] bool Ok() const { return error.empty(); }
};

namespace detail {

struct Cursor {
    const unsigned char* p;
    size_t n;
    size_t i = 0;
    [[nodiscard]] bool Has(size_t k) const { return i + k <= n && i + k >= i; }
    uint32_t Be(int bytes) {
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) v = (v << 8) | p[i++];
        return v;
    }
    // A variable-length quantity of at most four bytes; false when cut off.
    bool Vlq(uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (!Has(1)) return false;
            const unsigned char b = p[i++];
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return true;   // a fifth continuation byte is malformed; take what we have
    }
};

inline void ReadTrack(Cursor c, int track, File& f, std::vector<std::string>& warnings) {
    int64_t now = 0;
    unsigned char running = 0;
    std::map<std::pair<int, int>, std::vector<std::pair<int64_t, int>>> open;   // (channel, key) -> starts
    bool cut = false;
    while (c.i < c.n) {
        uint32_t delta;
        if (!c.Vlq(delta)) { cut = true; break; }
        now += delta;
        if (!c.Has(1)) { cut = true; break; }
        unsigned char status = c.p[c.i];
        if (status & 0x80) ++c.i;
        else if (running) status = running;
        else { warnings.push_back("track " + std::to_string(track) + ": data byte without a status"); break; }

        if (status == 0xFF) {
            if (!c.Has(1)) { cut = true; break; }
            const unsigned char type = c.p[c.i++];
            uint32_t len;
            if (!c.Vlq(len) || !c.Has(len)) { cut = true; break; }
            if (type == 0x51 && len == 3 && f.tempo == 500000) {
                const uint32_t t = (uint32_t{c.p[c.i]} << 16) | (uint32_t{c.p[c.i + 1]} << 8) | c.p[c.i + 2];
                if (t > 0) f.tempo = t;
            }
            c.i += len;
            if (type == 0x2F) break;   // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (!c.Vlq(len) || !c.Has(len)) { cut = true; break; }
            c.i += len;
            running = 0;
            continue;
        }
        if (status >= 0xF0) continue;   // system common/real-time bytes carry no data we need
        running = status;
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (!c.Has(dataBytes)) { cut = true; break; }
        const int a = c.p[c.i] & 0x7F;
        const int b = dataBytes == 2 ? (c.p[c.i + 1] & 0x7F) : 0;
        c.i += dataBytes;
        if (kind == 0x90 && b > 0) {
            open[{channel, a}].emplace_back(now, b);
        } else if (kind == 0x80 || (kind == 0x90 && b == 0)) {
            auto it = open.find({channel, a});
            if (it != open.end() && !it->second.empty()) {
                auto [start, vel] = it->second.front();
                it->second.erase(it->second.begin());
                f.notes.push_back({start, now - start, a, channel, vel, track});
            }
        }
    }
    if (cut) warnings.push_back("track " + std::to_string(track) + " is cut off; notes read so far are kept");
    // Notes never released end where the track ends.
    for (auto& [key, starts] : open)
        for (auto [start, vel] : starts) f.notes.push_back({start, now - start, key.second, key.first, vel, track});
}

}  // namespace detail

inline File Read(std::string_view bytes) {
    File f;
    detail::Cursor c{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    if (!c.Has(14) || bytes.substr(0, 4) != "MThd") {
        f.error = "not a standard MIDI file (no MThd header)";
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
    if (division & 0x8000) {
        // SMPTE time: ticks per second; read as if a quarter note lasted half a second.
        const int fps = 256 - static_cast<int>((division >> 8) & 0xFF);
        const int perFrame = static_cast<int>(division & 0xFF);
        f.division = std::max(1, fps * perFrame / 2);
        f.warnings.push_back("SMPTE timing read as 120 beats per minute");
    } else {
        f.division = static_cast<int>(division);
    }
    if (f.division <= 0) {
        f.error = "the MIDI header gives 0 ticks per quarter note";
        return f;
    }
    uint32_t track = 0;
    while (c.i < c.n && track < std::max<uint32_t>(tracks, 1) + 64) {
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
            detail::ReadTrack(detail::Cursor{c.p + c.i, available}, static_cast<int>(track), f, f.warnings);
            ++track;
        }
        c.i += available;
    }
    if (track < tracks) f.warnings.push_back("the header announces " + std::to_string(tracks) + " tracks, found " +
                                             std::to_string(track));
    std::stable_sort(f.notes.begin(), f.notes.end(), [](const Note& x, const Note& y) {
        return x.start != y.start ? x.start < y.start : x.key < y.key;
    });
    return f;
}

}  // namespace kf::midi
