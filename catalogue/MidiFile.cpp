/*
 * Turns the bytes of a MIDI file into a File in phases: the header, the chunks one track at a
 * time, a sort of the notes, then the tempo map. Reader keeps its state between calls to Step, so
 * a caller can spread the work, while Read and Take drive the same steps to the end in one go.
 * Tracks append notes, tempo changes, names and warnings to one shared File, in file order, which
 * is why sorting waits until the last track is read. A bad header ends the reading with an error,
 * whereas damage inside a track ends only that track. SecondsAt and TempoAt then answer from the
 * finished tempo map.
 */
#include "catalogue/MidiFile.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "platform/SlicedSort.h"

namespace kf::midi {
namespace {

// A bounded view of bytes with a read position. Be does no checking of its own, so a caller must
// ask Has first.
struct Cursor {
    const unsigned char* p;
    size_t n;
    size_t i = 0;
    // Compares against n - k instead of computing i + k, so a huge length taken from the file
    // cannot overflow and pass the test.
    [[nodiscard]] bool Has(size_t k) const { return k <= n && i <= n - k; }
    uint32_t Be(int bytes) {
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) v = (v << 8) | p[i++];
        return v;
    }
    // Cut means the bytes ran out in the middle of the number, Malformed that the fourth byte
    // still asks for another.
    enum class Vlq { Ok, Cut, Malformed };
    // A variable-length quantity of at most four bytes.
    Vlq ReadVlq(uint32_t& out) {
        out = 0;
        for (int k = 0; k < 4; ++k) {
            if (!Has(1)) return Vlq::Cut;
            const unsigned char b = p[i++];
            // Each byte carries seven bits, highest first, and its top bit says that more follow:
            // 0x81 0x48 gives 1 * 128 + 72 = 200.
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

// What the tracks share: the file they append to and the counts that hold for the whole file, not
// for each track.
struct Reading {
    File& f;
    const Limits& limits;
    size_t events = 0;
    bool full = false;   // the note or event limit was reached: nothing more is read
};

// One track chunk read a number of events at a time.
struct TrackReading {
    // Covers this track's chunk alone, so no event can read into the next chunk.
    Cursor c;
    int track = 0;
    int64_t now = 0;
    unsigned char running = 0;
    int program[16] = {};
    // Notes struck and not yet released. A key struck again before its release queues a second
    // start, and a queue is erased when it empties, so front() on a queue found here is valid.
    std::map<std::pair<int, int>, std::deque<std::pair<int64_t, int>>> open;   // (channel, key) -> starts
    std::string stop;   // why the track was left before its end
    std::string name;
    bool ended = false;

    // Reads up to `work` events; true once the track is over (its end, a damage, a limit).
    bool Run(Reading& r, size_t& work) {
        File& f = r.f;
        while (!ended && c.i < c.n && stop.empty()) {
            // Leaves before Finish, with every field kept, so the next call goes on at the same
            // event.
            if (work == 0) return false;
            --work;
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
            // Checked before the addition, so the track's time, and with it the end of its open
            // notes, stays within the limit.
            if (now + delta > r.limits.maxTicks) {
                stop = "runs past the longest time read; it stops there";
                break;
            }
            now += delta;
            if (!c.Has(1)) { stop = "is cut off"; break; }
            // The byte is only looked at here. Without its top bit it is already the first data
            // byte of an event that reuses the last channel status, so it must not be consumed.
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
                // Steps over the data before looking at the type, so unknown events and the early
                // continue below still land on the next event.
                c.i += len;
                // The first name that has text left after cleaning is kept.
                if (type == 0x03 && name.empty()) name = CleanName(data, len);
                if (type == 0x51) {
                    if (len != 3) {
                        f.warnings.push_back(Where() + ": a tempo event of " + std::to_string(len) + " bytes is left out");
                        continue;
                    }
                    // Three bytes, highest first, in microseconds per quarter note: 07 A1 20 gives
                    // 500000, which is 120 beats a minute.
                    const int64_t t = (int64_t{data[0]} << 16) | (int64_t{data[1]} << 8) | data[2];
                    if (t == 0) f.warnings.push_back(Where() + ": a tempo of 0 is left out");
                    else if (f.tempos.size() < r.limits.maxTempos) f.tempos.push_back({now, t});
                }
                if (type == 0x2F) ended = true;   // end of track
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t len;
                if (c.ReadVlq(len) != Cursor::Vlq::Ok || !c.Has(len)) { stop = "is cut off"; break; }
                c.i += len;
                // A system exclusive event cancels running status, so a data byte straight after
                // it stops the track. The meta events above leave it in force.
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
            // Program change and channel pressure carry one data byte, the other channel events
            // two. A wrong count here would put every later event of the track out of step.
            const size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (!c.Has(dataBytes)) { stop = "is cut off"; break; }
            // The mask keeps keys, velocities and programs within 0 to 127 even when a damaged
            // file sets the top bit.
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
                // Releases pair with the oldest start of the same key. Starts at 0 and 100 with
                // releases at 150 and 200 give lengths of 150 and 100. A release with no open note
                // is ignored.
                auto it = open.find({channel, a});
                if (it != open.end()) {
                    // Copies the pair, since the pop that follows destroys the queue's own.
                    auto [start, vel] = it->second.front();
                    it->second.pop_front();
                    if (it->second.empty()) open.erase(it);
                    f.notes.push_back({start, now - start, a, channel, vel, track, program[channel]});
                }
            }
        }
        Finish(f);
        return true;
    }

    [[nodiscard]] std::string Where() const { return "track " + std::to_string(track + 1); }

    // Runs once per track, however the track ended, and adds a name even when it is empty, so
    // trackNames stays indexed by track.
    void Finish(File& f) {
        if (!stop.empty()) f.warnings.push_back(Where() + " " + stop + "; notes read so far are kept");
        // Notes never released end where the track ends (a drum is struck, not held: its release does not matter).
        int unfinished = 0;
        for (auto& [key, starts] : open)
            for (auto [start, vel] : starts) {
                f.notes.push_back({start, now - start, key.second, key.first, vel, track, program[key.first]});
                unfinished += key.first != 9;
            }
        if (unfinished > 0) {
            f.unfinished += unfinished;
            f.warnings.push_back(Where() + ": " + std::to_string(unfinished) +
                                 " notes are never released; they end with the track");
        }
        // Tracks run side by side, so the file ends with the longest of them.
        f.endTick = std::max(f.endTick, now);
        f.trackNames.push_back(std::move(name));
    }
};

// Notes of one chord share a start and are ordered from the lowest key up.
bool NoteBefore(const Note& x, const Note& y) { return x.start != y.start ? x.start < y.start : x.key < y.key; }
using NoteSort = SlicedSort<Note, bool (*)(const Note&, const Note&)>;

}  // namespace

// Everything a reading needs between steps. It lives on the heap and stays there when a Reader is
// moved, which keeps the references inside r valid.
struct Reader::State {
    std::string_view bytes;
    Limits limits;
    File f;
    Cursor c{nullptr, 0};
    // Bound to the members f and limits, so it must be declared after them.
    Reading r{f, limits};
    enum class Phase { Header, Chunks, Sort, Done } phase = Phase::Header;
    uint32_t announced = 0, track = 0;
    bool smpte = false;
    // Set while a track is partly read; empty between chunks.
    std::optional<TrackReading> reading;
    std::optional<NoteSort> sort;

    State(std::string_view b, const Limits& l) : bytes(b), limits(l), c{reinterpret_cast<const unsigned char*>(b.data()), b.size()} {}

    // The header; false when the file cannot be used.
    bool Header() {
        if (bytes.empty()) {
            f.error = "the file is empty";
            return false;
        }
        if (bytes.size() > limits.maxBytes) {
            f.error = "the file is larger than " + std::to_string(limits.maxBytes >> 20) + " MB, more than any song needs";
            return false;
        }
        if (bytes.substr(0, 4) != "MThd") {
            f.error = "not a standard MIDI file (no MThd header)";
            return false;
        }
        // Eight bytes of chunk id and length plus the six bytes of fields, so the reads below stay
        // in bounds.
        if (!c.Has(14)) {
            f.error = "the MIDI header is cut off";
            return false;
        }
        c.i = 4;
        const uint32_t headerLen = c.Be(4);
        if (headerLen < 6 || !c.Has(headerLen)) {
            f.error = "the MIDI header is cut off";
            return false;
        }
        f.format = static_cast<int>(c.Be(2));
        announced = c.Be(2);
        const uint32_t division = c.Be(2);
        // A longer header is allowed; the bytes past the three known fields are skipped so that
        // the first chunk is found.
        c.i += headerLen - 6;
        if (f.format > 2) {
            f.error = "the MIDI header gives an unknown format (" + std::to_string(f.format) + ")";
            return false;
        }
        if (division & 0x8000) {
            // SMPTE time: ticks per second, read as if a quarter note lasted half a second.
            const int fps = 256 - static_cast<int>((division >> 8) & 0xFF);
            const int perFrame = static_cast<int>(division & 0xFF);
            if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
                f.error = "the MIDI header gives a timing of " + std::to_string(fps) + " frames of " +
                          std::to_string(perFrame) + " ticks a second, which is not a SMPTE rate";
                return false;
            }
            // 25 frames of 40 ticks make 1000 ticks a second, so 500 for a quarter note of half a
            // second.
            f.division = std::max(1, fps * perFrame / 2);
            smpte = true;
            f.warnings.push_back("SMPTE timing read as 120 beats per minute");
        } else {
            f.division = static_cast<int>(division);
        }
        // SecondsAt and the tempo map divide by this, so zero is refused here.
        if (f.division <= 0) {
            f.error = "the MIDI header gives 0 ticks per quarter note";
            return false;
        }
        return true;
    }

    // Chunks a track at a time, a track `work` events at a time; true once every chunk is read.
    bool Chunks(size_t& work) {
        while (work > 0) {
            if (reading) {
                if (!reading->Run(r, work)) return false;
                reading.reset();
                ++track;
            }
            if (c.i >= c.n || r.full) return true;
            if (!c.Has(8)) {
                f.warnings.push_back("trailing bytes after the last chunk");
                return true;
            }
            const std::string_view id = bytes.substr(c.i, 4);
            c.i += 4;
            const uint32_t len = c.Be(4);
            // A chunk that claims more than is left is read as far as the bytes go, and the
            // position never passes the end.
            const size_t available = std::min<size_t>(len, c.n - c.i);
            if (available < len) f.warnings.push_back("chunk " + std::string(id) + " is cut off");
            if (id == "MTrk") {
                if (track >= static_cast<uint32_t>(limits.maxTracks)) {
                    f.warnings.push_back("more than " + std::to_string(limits.maxTracks) + " tracks; the rest is left out");
                    return true;
                }
                reading.emplace();
                // The track reads through its own cursor while c jumps past the whole chunk at
                // once, so damage inside a track cannot shift where the next chunk begins. Chunks
                // with another id are just jumped over.
                reading->c = Cursor{c.p + c.i, available};
                reading->track = static_cast<int>(track);
            }
            c.i += available;
            --work;
        }
        return false;
    }

    // Needs the tempo changes of all tracks, since any track may hold some, and a division above
    // zero.
    void TempoMap() {
        // The tempo map: a later change at the same tick wins; SMPTE files keep their fixed rate.
        if (smpte) f.tempos.clear();
        // Stable, so changes at one tick keep the order they were read in and the last one wins
        // below.
        std::stable_sort(f.tempos.begin(), f.tempos.end(),
                         [](const TempoChange& x, const TempoChange& y) { return x.tick < y.tick; });
        std::vector<TempoChange> map;
        for (const TempoChange& t : f.tempos) {
            if (!map.empty() && map.back().tick == t.tick) map.back() = t;
            else map.push_back(t);
        }
        // Guarantees an entry at tick 0, using the MIDI default of 120 beats a minute when the
        // file sets none there.
        if (map.empty() || map.front().tick > 0) map.insert(map.begin(), TempoChange{0, 500000});
        f.tempos = std::move(map);
        f.tempo = f.tempos.front().usPerQuarter;
        f.tempoSeconds.assign(f.tempos.size(), 0.0);
        // Adds up the seconds of each stretch at the tempo before it. With 480 ticks a quarter and
        // 500000 up to a change at tick 960, that change comes at 960 * 500000 / 480000000 = 1
        // second.
        for (size_t k = 1; k < f.tempos.size(); ++k)
            f.tempoSeconds[k] = f.tempoSeconds[k - 1] + static_cast<double>(f.tempos[k].tick - f.tempos[k - 1].tick) *
                                                            static_cast<double>(f.tempos[k - 1].usPerQuarter) /
                                                            (1e6 * f.division);
    }
};

// The constructor, destructor and moves are defined here because State is complete only in this
// file. A moved-from Reader holds no state and must not be asked anything.
Reader::Reader(std::string_view bytes, const Limits& limits) : s_(std::make_unique<State>(bytes, limits)) {}
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

bool Reader::Done() const { return s_->phase == State::Phase::Done; }

double Reader::Progress() const {
    switch (s_->phase) {
        case State::Phase::Header: return 0;
        case State::Phase::Chunks: {
            // c already stands past the current track's chunk, so the unread part of that track is
            // taken off. At 600 of 1000 bytes with 200 unread this gives 0.4, shown as 0.36.
            const double at = static_cast<double>(s_->c.i) - (s_->reading ? static_cast<double>(s_->reading->c.n - s_->reading->c.i) : 0);
            return 0.9 * std::clamp(at / static_cast<double>(std::max<size_t>(1, s_->c.n)), 0.0, 1.0);
        }
        case State::Phase::Sort: return 0.95;
        case State::Phase::Done: return 1;
    }
    return 1;
}

bool Reader::Step(size_t work) {
    State& s = *s_;
    switch (s.phase) {
        case State::Phase::Header:
            // A refused header goes straight to Done, leaving the error set and the tempo map
            // unbuilt.
            s.phase = s.Header() ? State::Phase::Chunks : State::Phase::Done;
            return Done();
        case State::Phase::Chunks:
            if (!s.Chunks(work)) return false;
            s.f.tracks = static_cast<int>(s.track);
            // Only a warning: the tracks found are what counts, also when a limit ended the
            // reading early.
            if (s.track != s.announced)
                s.f.warnings.push_back("the header announces " + std::to_string(s.announced) + " tracks, found " +
                                       std::to_string(s.track));
            s.sort.emplace(s.f.notes, &NoteBefore);
            s.phase = State::Phase::Sort;
            return false;
        case State::Phase::Sort:
            if (!s.sort->Step(work)) return false;
            // Dropped before Done, so no sorter remains when Take moves the notes out.
            s.sort.reset();
            s.TempoMap();
            s.phase = State::Phase::Done;
            return true;
        case State::Phase::Done: return true;
    }
    return true;
}

// Moves the file out and leaves the phase at Done, so a second call reads nothing again.
File Reader::Take() {
    while (!Step()) {
    }
    return std::move(s_->f);
}

File Read(std::string_view bytes, const Limits& limits) {
    Reader reader(bytes, limits);
    return reader.Take();
}

double File::SecondsAt(int64_t tick) const {
    const double perTick = 1e6 * std::max(division, 1);
    // A File whose map was never built, such as one with an error, is timed at 120 beats a minute.
    if (tempos.empty() || tempoSeconds.size() != tempos.size())
        return static_cast<double>(tick) * 500000.0 / perTick;
    auto it = std::upper_bound(tempos.begin(), tempos.end(), tick,
                               [](int64_t t, const TempoChange& c) { return t < c.tick; });
    // The last change at or before the tick. Continuing the example above with 250000 from tick
    // 960, tick 1200 gives 1 + 240 * 250000 / 480000000 = 1.125 seconds. A negative tick uses the
    // first entry and gives negative seconds.
    const size_t k = it == tempos.begin() ? 0 : static_cast<size_t>(it - tempos.begin()) - 1;
    return tempoSeconds[k] + static_cast<double>(tick - tempos[k].tick) * static_cast<double>(tempos[k].usPerQuarter) / perTick;
}

int64_t File::TempoAt(int64_t tick) const {
    if (tempos.empty()) return 500000;
    // Finds the first change after the tick, so a change already holds at its own tick.
    auto it = std::upper_bound(tempos.begin(), tempos.end(), tick,
                               [](int64_t t, const TempoChange& c) { return t < c.tick; });
    return it == tempos.begin() ? tempos.front().usPerQuarter : std::prev(it)->usPerQuarter;
}

}  // namespace kf::midi
