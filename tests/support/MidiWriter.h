// Small standard MIDI files written by the tests: tracks of timed events, a header over them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kf::testmidi {

inline std::string Vlq(uint32_t v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>((v & 0x7F) | 0x80));
    return out;
}

inline std::string Be(uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A track built from events at absolute ticks (kept in order of adding for equal ticks).
class Track {
public:
    Track& Raw(int64_t tick, std::initializer_list<int> bytes) {
        std::string b;
        for (int x : bytes) b += static_cast<char>(x);
        events_.push_back({tick, seq_++, b});
        return *this;
    }
    Track& Name(const std::string& name) {
        events_.push_back({0, seq_++, std::string("\xFF\x03", 2) + Vlq(static_cast<uint32_t>(name.size())) + name});
        return *this;
    }
    Track& Tempo(int64_t tick, int bpm) {
        const uint32_t us = static_cast<uint32_t>(60000000 / bpm);
        return Raw(tick, {0xFF, 0x51, 0x03, int(us >> 16) & 0xFF, int(us >> 8) & 0xFF, int(us) & 0xFF});
    }
    Track& Program(int channel, int program) { return Raw(0, {0xC0 | channel, program}); }
    // A note from `tick` for `length` ticks.
    Track& Note(int64_t tick, int64_t length, int key, int channel = 0, int velocity = 80) {
        Raw(tick, {0x90 | channel, key, velocity});
        return Raw(tick + length, {0x80 | channel, key, 0});
    }
    // The track chunk; note-offs before note-ons at the same tick, so a repeated key is released first.
    [[nodiscard]] std::string Chunk() const {
        std::vector<Event> ev = events_;
        std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            return Off(a) && !Off(b);
        });
        std::string body;
        int64_t now = 0;
        for (const Event& e : ev) {
            body += Vlq(static_cast<uint32_t>(e.tick - now)) + e.bytes;
            now = e.tick;
        }
        body += std::string("\x00\xFF\x2F\x00", 4);
        return "MTrk" + Be(static_cast<uint32_t>(body.size()), 4) + body;
    }

private:
    struct Event {
        int64_t tick;
        int seq;
        std::string bytes;
    };
    static bool Off(const Event& e) {
        const auto s = static_cast<unsigned char>(e.bytes[0]);
        return (s & 0xF0) == 0x80;
    }
    std::vector<Event> events_;
    int seq_ = 0;
};

inline std::string File(int format, int division, const std::vector<Track>& tracks) {
    std::string out = "MThd" + Be(6, 4) + Be(static_cast<uint32_t>(format), 2) +
                      Be(static_cast<uint32_t>(tracks.size()), 2) + Be(static_cast<uint32_t>(division), 2);
    for (const Track& t : tracks) out += t.Chunk();
    return out;
}

}  // namespace kf::testmidi
