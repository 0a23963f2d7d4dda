#include "gameplay/SongImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "gameplay/Difficulty.h"
#include "platform/Base64.h"
#include "gameplay/NoteRing.h"
#include "platform/SlicedSort.h"

namespace kf::songimport {
namespace {

// Ticks of one beat of the chart's tempo (as the shipped songs count them).
constexpr int kBeatTicks = 480;
// A note held this many tiles or more, with no other tune note starting meanwhile, is a long tile.
constexpr int kLongTiles = 3;
// How late an accompaniment note may come and still count as struck with a tune note, in sixteenths of a tile.
constexpr int kGraceSixteenths = 6;
// The notes the game has samples for.
constexpr int kLowestKey = 21, kHighestKey = 107;
// How many earlier notes of a voice are looked at for one still held above a new one.
constexpr size_t kHeldLookBack = 128;

struct Timed {
    double at = 0, hold = 0;   // seconds
    int key = 0;
    int voice = 0;
};

struct Voice {
    int track = 0, channel = 0, program = 0;
    std::vector<Timed> notes;
    double score = 0;
};

int FoldKey(int key) {
    while (key < kLowestKey) key += 12;
    while (key > kHighestKey) key -= 12;
    return key;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

bool Contains(const std::string& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s.find(w) != std::string::npos) return true;
    return false;
}

// A track name that says nothing of the piece ("Track 1", "untitled", a sequencer's default).
bool IsGenericTitle(const std::string& name) {
    const std::string l = Lower(name);
    if (l.empty()) return true;
    bool anyLetter = false;
    for (char ch : l) anyLetter = anyLetter || std::isalpha(static_cast<unsigned char>(ch));
    if (!anyLetter) return true;
    for (const char* g : {"track", "untitled", "sequence", "midi", "tempo", "conductor", "channel", "piano", "new song"})
        if (l.rfind(g, 0) == 0 && l.size() <= std::string_view(g).size() + 4) return true;
    return false;
}

// Printable text, valid UTF-8, single spaces, at most kLongestName bytes (a longer one cut at a word).
std::string Tidy(std::string_view raw) {
    std::string text;
    for (char ch : raw) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) ch = ' ';
        if (ch == ' ' && (text.empty() || text.back() == ' ')) continue;
        text += ch;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto u = static_cast<unsigned char>(text[i]);
        const size_t len = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size() || !IsValidUtf8(std::string_view(text).substr(i, len))) {
            ++i;   // a stray byte is left out
            continue;
        }
        if (out.size() + len > kLongestName) {
            if (const size_t space = out.rfind(' '); space != std::string::npos && space > 0) out.erase(space);
            break;
        }
        out.append(text, i, len);
        i += len;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Sentence(const char* format, double a, double b = 0) {
    char line[200];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

struct Strike {
    double at = 0, hold = 0;
    std::vector<int> keys;
    bool tune = false;
};

}  // namespace

std::string NameOf(const midi::File& file, std::string_view fileName) {
    if (!file.trackNames.empty() && !IsGenericTitle(file.trackNames.front())) {
        std::string t = Tidy(file.trackNames.front());
        if (!t.empty()) return t;
    }
    std::string stem(fileName);
    if (const size_t slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    for (char& ch : stem)
        if (ch == '_' || ch == '-') ch = ' ';
    std::string t = Tidy(stem);
    return t.empty() ? "My song" : t;
}

Imported ImportBytes(std::string_view bytes, std::string_view fileName, const Options& opt) {
    Job job(std::string(bytes), std::string(fileName), opt);
    return job.Take();
}

Imported Import(const midi::File& file, std::string_view fileName, const Options& opt) {
    Job job(file, std::string(fileName), opt);
    return job.Take();
}

// The import's working state: what was local to one straight run, kept between steps. Each phase does a bounded
// piece of work a step and hands on to the next, so a run to the end and a run in slices make the same level.
struct Job::State {
    enum class Phase {
        Read, Check, Voices, VoicesDone, SortVoices, Spans, SortSpans, ScanSpans, Score, Split, Gather, SortRest,
        Tempo, Trim, Under, Strikes, SortStrikes, NextTune, Tiles, Fill, Encode, Measure, Done
    };
    Phase phase = Phase::Read;
    std::string bytes, fileName;
    Options opt;
    std::optional<midi::Reader> reader;
    midi::File file;
    Imported out;
    double tileSeconds = 0, snap = 0;
    size_t pos = 0, voice = 0;

    std::map<std::pair<int, int>, int> voiceOf;
    std::vector<Voice> voices;
    std::set<int> tracksWithNotes;
    bool drums = false;
    std::vector<std::pair<double, double>> spans;
    double reach = 0;
    size_t best = 0;
    std::vector<Timed> tune, accompaniment, under, kept;
    std::optional<SlicedSort<Timed, bool (*)(const Timed&, const Timed&)>> timedSort;
    std::optional<SlicedSort<std::pair<double, double>, std::less<>>> spanSort;
    std::optional<SlicedSort<Strike, bool (*)(const Strike&, const Strike&)>> strikeSort;
    struct Skyline {
        size_t i = 0;
        std::vector<Timed> tune, rest;
    } skyline;
    double origin = 0, end = 0;
    bool cut = false, trimmingRest = false;
    std::vector<double> tuneStarts;
    int leftOut = 0;
    std::vector<Strike> strikes;
    bool gatheringUnder = false;
    double ticksPerSecond = 0;
    std::vector<int64_t> nextTuneAt;
    std::string resource;
    ChartRead read;

    static bool EarlierNote(const Timed& a, const Timed& b) { return a.at < b.at; }
    static bool StrikeBefore(const Strike& a, const Strike& b) { return a.at != b.at ? a.at < b.at : a.tune > b.tune; }
    [[nodiscard]] int64_t TickOf(double seconds) const { return static_cast<int64_t>(std::llround(seconds * ticksPerSecond)); }

    void Fail(std::string why) {
        out.error = std::move(why);
        phase = Phase::Done;
    }

    // The skyline of a voice (SplitSkyline's line), `work` notes at a time; true when done.
    bool SkylineStep(const Voice& v, size_t& work) {
        const std::vector<Timed>& n = v.notes;
        size_t& i = skyline.i;
        while (i < n.size()) {
            if (work == 0) return false;
            size_t j = i;
            int top = -1;
            while (j < n.size() && n[j].at < n[i].at + snap) top = std::max(top, n[j++].key);
            bool coveredAbove = false;
            size_t looked = 0;
            for (size_t k = i; k-- > 0 && i - k <= kHeldLookBack && n[i].at - n[k].at < 8.0; ++looked)
                if (n[k].at + n[k].hold > n[i].at + snap && n[k].key > top) {
                    coveredAbove = true;
                    break;
                }
            for (size_t k = i; k < j; ++k) {
                if (!coveredAbove && n[k].key == top) {
                    skyline.tune.push_back(n[k]);
                    coveredAbove = true;
                } else {
                    skyline.rest.push_back(n[k]);
                }
            }
            work -= std::min(work, (j - i) + looked / 8 + 1);
            i = j;
        }
        return true;
    }

    // The score of a voice from its skyline (ScoreVoice on its line).
    [[nodiscard]] double Score(const Voice& v, const std::vector<Timed>& line) const {
        if (line.empty()) return -1e9;
        double pitch = 0;
        for (const Timed& t : line) pitch += t.key;
        pitch /= static_cast<double>(line.size());
        const double alone = static_cast<double>(line.size()) / static_cast<double>(v.notes.size());
        double score = pitch + 8.0 * alone + 4.0 * std::log2(std::min<double>(static_cast<double>(line.size()), 512) / 8.0 + 1);
        const std::string l = Lower(static_cast<size_t>(v.track) < file.trackNames.size() ? file.trackNames[v.track] : "");
        if (Contains(l, {"melody", "melodie", "lead", "tune", "vocal", "voice", "sing", "solo", "theme", "right"}))
            score += 24;
        if (Contains(l, {"bass", "drum", "perc", "left", "accomp", "chord", "pad", "rhythm", "harmony", "comp"}))
            score -= 24;
        if (v.program >= 32 && v.program <= 39) score -= 24;    // basses
        if (v.program >= 88 && v.program <= 103) score -= 12;   // pads and effects
        if (static_cast<int>(line.size()) < kFewestTuneNotes) score -= 1000;
        return score;
    }

    void Step(size_t work);
    void PickTempo();
    void Tiles(size_t& work);
    void FillRests();
    void Encode(size_t work);
    // The chart's JSON text a few tiles a step, and its Base64 as far as whole groups of three bytes go.
    std::string head, tail, text;
    bool started = false;
};

void Job::State::Step(size_t work) {
    switch (phase) {
        case Phase::Read:
            if (reader && !reader->Step(work)) return;
            if (reader) file = reader->Take();
            reader.reset();
            phase = Phase::Check;
            return;
        case Phase::Check:
            if (!file.Ok()) return Fail("This file can't be read: " + file.error + ".");
            if (opt.sizeNode <= 0 || opt.speed <= 0) return Fail("The play field's measures are missing.");
            tileSeconds = opt.sizeNode / opt.speed;
            snap = tileSeconds / 16;   // notes closer than this start together
            phase = Phase::Voices;
            return;
        case Phase::Voices:
            // The voices: each track's channels apart, drums left out.
            for (; pos < file.notes.size() && work > 0; ++pos, --work) {
                const midi::Note& n = file.notes[pos];
                if (n.channel == 9) {
                    drums = true;
                    continue;
                }
                tracksWithNotes.insert(n.track);
                auto [it, added] = voiceOf.try_emplace({n.track, n.channel}, static_cast<int>(voices.size()));
                if (added) voices.push_back({n.track, n.channel, n.program, {}, 0});
                const double at = file.SecondsAt(n.start);
                const double hold = std::max(0.0, file.SecondsAt(n.start + n.length) - at);
                voices[static_cast<size_t>(it->second)].notes.push_back({at, hold, FoldKey(n.key), it->second});
            }
            if (pos >= file.notes.size()) phase = Phase::VoicesDone;
            return;
        case Phase::VoicesDone:
            if (voices.empty())
                return Fail(drums ? "This file has only drums: there is no tune to play." : "This file has no notes to play.");
            if (file.format == 2 && tracksWithNotes.size() > 1)
                return Fail("This file holds " + std::to_string(tracksWithNotes.size()) +
                            " separate pieces; a song is one piece, so save each in a file of its own.");
            voice = 0;
            phase = Phase::SortVoices;
            return;
        case Phase::SortVoices:
            if (voice < voices.size()) {
                if (!timedSort) timedSort.emplace(voices[voice].notes, &EarlierNote);
                if (!timedSort->Step(work)) return;
                timedSort.reset();
                ++voice;
                return;
            }
            voice = pos = 0;
            phase = Phase::Spans;
            return;
        case Phase::Spans:
            // Two pieces parted by a long silence: the notes' spans in order.
            for (; voice < voices.size() && work > 0;) {
                const std::vector<Timed>& n = voices[voice].notes;
                for (; pos < n.size() && work > 0; ++pos, --work) spans.push_back({n[pos].at, n[pos].at + std::min(n[pos].hold, 4.0)});
                if (pos >= n.size()) {
                    ++voice;
                    pos = 0;
                }
            }
            if (voice >= voices.size()) {
                spanSort.emplace(spans, std::less<>());
                phase = Phase::SortSpans;
            }
            return;
        case Phase::SortSpans:
            if (!spanSort->Step(work)) return;
            spanSort.reset();
            reach = spans.front().second;
            pos = 0;
            phase = Phase::ScanSpans;
            return;
        case Phase::ScanSpans:
            for (; pos < spans.size() && work > 0; ++pos, --work) {
                const auto [a, b] = spans[pos];
                if (a - reach >= kPieceGapSeconds)
                    return Fail(Sentence("This file holds more than one piece: its music stops at %.0f s and starts "
                                         "again %.0f s later. A song is one piece, so save each in a file of its own.",
                                         reach, a - reach));
                reach = std::max(reach, b);
            }
            if (pos >= spans.size()) {
                spans.clear();
                spans.shrink_to_fit();
                voice = 0;
                skyline = {};
                phase = Phase::Score;
            }
            return;
        case Phase::Score:
            // The tune: the voice a listener would follow, its top line.
            if (voice < voices.size()) {
                if (!SkylineStep(voices[voice], work)) return;
                voices[voice].score = Score(voices[voice], skyline.tune);
                if (voices[voice].score > voices[best].score) best = voice;
                skyline = {};
                ++voice;
                return;
            }
            phase = Phase::Split;
            return;
        case Phase::Split:
            if (!SkylineStep(voices[best], work)) return;
            tune = std::move(skyline.tune);
            accompaniment = std::move(skyline.rest);
            skyline = {};
            if (static_cast<int>(tune.size()) < kFewestTuneNotes)
                return Fail("This file has no tune to play: its longest part has only " + std::to_string(tune.size()) +
                            " notes, and a song needs " + std::to_string(kFewestTuneNotes) + " or more.");
            out.tuneTrack = voices[best].track;
            out.tuneChannel = voices[best].channel;
            voice = pos = 0;
            phase = Phase::Gather;
            return;
        case Phase::Gather:
            for (; voice < voices.size() && work > 0;) {
                if (voice == best) {
                    ++voice;
                    continue;
                }
                const std::vector<Timed>& n = voices[voice].notes;
                for (; pos < n.size() && work > 0; ++pos, --work) accompaniment.push_back(n[pos]);
                if (pos >= n.size()) {
                    ++voice;
                    pos = 0;
                }
            }
            if (voice >= voices.size()) {
                timedSort.emplace(accompaniment, &EarlierNote);
                phase = Phase::SortRest;
            }
            return;
        case Phase::SortRest:
            if (!timedSort->Step(work)) return;
            timedSort.reset();
            phase = Phase::Tempo;
            return;
        case Phase::Tempo:
            PickTempo();
            // Leading silence goes; the level ends within three minutes, on a note that starts in time.
            origin = std::min(tune.front().at, accompaniment.empty() ? 1e300 : accompaniment.front().at);
            end = kLongestSeconds - tileSeconds;
            pos = 0;
            trimmingRest = false;
            phase = Phase::Trim;
            return;
        case Phase::Trim: {
            std::vector<Timed>& notes = trimmingRest ? accompaniment : tune;
            for (; pos < notes.size() && work > 0; ++pos, --work) {
                Timed t = notes[pos];
                t.at -= origin;
                if (t.at >= end) {
                    cut = true;
                    continue;
                }
                t.hold = std::min(t.hold, kLongestSeconds - t.at);
                kept.push_back(t);
            }
            if (pos < notes.size()) return;
            notes = std::move(kept);
            kept = {};
            pos = 0;
            if (!trimmingRest) {
                trimmingRest = true;
                return;
            }
            if (cut) out.notes.push_back("cut at three minutes");
            for (const Timed& t : tune) tuneStarts.push_back(t.at);
            phase = Phase::Under;
            return;
        }
        case Phase::Under: {
            // The tune on top: an accompaniment note goes down by octaves under every tune note it sounds with
            // (struck with it, up to a grace later, or still ringing loud when the tune note comes); one that
            // cannot is left out. The tune notes a note sounds with are found by search, and the one held over
            // its start is the last one before it.
            const double grace = tileSeconds * kGraceSixteenths / 16;
            for (; pos < accompaniment.size() && work > 0; ++pos) {
                Timed a = accompaniment[pos];
                const auto firstWith = static_cast<size_t>(
                    std::lower_bound(tuneStarts.begin(), tuneStarts.end(), a.at - grace) - tuneStarts.begin());
                int held = 128;
                if (firstWith > 0 && tune[firstWith - 1].at + tune[firstWith - 1].hold > a.at) held = tune[firstWith - 1].key;
                bool placed = false;
                size_t looked = 0;
                while (a.key >= kLowestKey) {
                    const double ring = notering::Of(a.key).to10dB;
                    int ceiling = held;
                    for (size_t k = firstWith; k < tune.size() && tune[k].at <= a.at + std::max(ring, grace); ++k, ++looked)
                        ceiling = std::min(ceiling, tune[k].key);
                    if (a.key < ceiling) {
                        placed = true;
                        break;
                    }
                    a.key -= 12;
                }
                if (placed) under.push_back(a);
                else ++leftOut;
                work -= std::min(work, 1 + looked / 8);
            }
            if (pos < accompaniment.size()) return;
            if (leftOut > 0) out.notes.push_back(std::to_string(leftOut) + " accompaniment notes above the tune left out");
            accompaniment = {};
            pos = 0;
            gatheringUnder = false;
            phase = Phase::Strikes;
            return;
        }
        case Phase::Strikes: {
            // Strikes: notes that start together, the tune's apart from the accompaniment's.
            const std::vector<Timed>& notes = gatheringUnder ? under : tune;
            while (pos < notes.size() && work > 0) {
                Strike s;
                s.at = notes[pos].at;
                s.tune = !gatheringUnder;
                size_t j = pos;
                bool seen[128] = {};
                for (; j < notes.size() && notes[j].at < notes[pos].at + snap; ++j) {
                    const int key = notes[j].key;   // folded into the sampled range, so within 0..127
                    if (!seen[key]) s.keys.push_back(key);
                    seen[key] = true;
                    s.hold = std::max(s.hold, notes[j].hold);
                }
                if (gatheringUnder && static_cast<int>(s.keys.size()) > kMostChordNotes) {
                    // The highest notes of a big chord, nearest the tune, carry its colour.
                    std::sort(s.keys.rbegin(), s.keys.rend());
                    s.keys.resize(kMostChordNotes);
                }
                strikes.push_back(std::move(s));
                work -= std::min(work, j - pos);
                pos = j;
            }
            if (pos < notes.size()) return;
            pos = 0;
            if (!gatheringUnder) {
                gatheringUnder = true;
                return;
            }
            strikeSort.emplace(strikes, &StrikeBefore);
            phase = Phase::SortStrikes;
            return;
        }
        case Phase::SortStrikes:
            if (!strikeSort->Step(work)) return;
            strikeSort.reset();
            out.tuneNotes = static_cast<int>(tune.size());
            for (const Strike& s : strikes)
                if (!s.tune) out.accompanimentNotes += static_cast<int>(s.keys.size());
            out.chart.bpm = out.bpm;
            ticksPerSecond = kBeatTicks * out.bpm / 60.0;
            out.chart.tickPerTile = std::max<int32_t>(1, static_cast<int32_t>(std::lround(ticksPerSecond * tileSeconds)));
            out.chart.author = "My song";
            // For each strike, the tick of the next tune strike after it.
            nextTuneAt.assign(strikes.size(), INT64_MAX);
            pos = strikes.size();
            phase = Phase::NextTune;
            return;
        case Phase::NextTune:
            for (; pos > 1 && work > 0; --pos, --work)
                nextTuneAt[pos - 2] = strikes[pos - 1].tune ? TickOf(strikes[pos - 1].at) : nextTuneAt[pos - 1];
            if (pos <= 1) {
                pos = 0;
                phase = Phase::Tiles;
            }
            return;
        case Phase::Tiles:
            Tiles(work);
            return;
        case Phase::Fill:
            FillRests();
            phase = Phase::Encode;
            return;
        case Phase::Encode:
            Encode(work);
            return;
        case Phase::Measure: {
            // The level as the game reads it: its length and difficulty on the Original field.
            ChartLayoutInput in;
            in.sizeNode = opt.sizeNode;
            in.range = [](int a, int) { return a; };
            // The resource is this chart's own encoding, which decodes to it (valid Base64 of UTF-8 JSON of its
            // shape), so the layout is the one the game makes of the resource when the song is played.
            ChartRead r = ChartReader::LayOut(out.chart, in);
            if (!r.Ok()) return Fail("This file makes no level that can be played: " + r.problem.reason + ".");
            const difficulty::Play play = difficulty::MeasurePlay(r.layout.lstTiles, opt.sizeNode, opt.speed);
            out.seconds = play.seconds;
            out.difficulty = play.difficulty;
            out.band = difficulty::BandName(play.difficulty);
            out.emptyRowShare = play.EmptyRowShare();
            out.name = NameOf(file, fileName);
            out.resource = std::move(resource);
            phase = Phase::Done;
            return;
        }
        case Phase::Done: return;
    }
}

// The tempo: the one the tune spends most of its time in.
void Job::State::PickTempo() {
    std::map<int64_t, double> spent;
    const midi::TempoChange* prev = nullptr;
    const double first = tune.front().at, last = tune.back().at + tune.back().hold;
    for (const midi::TempoChange& t : file.tempos) {
        if (prev) {
            const double a = std::max(first, file.SecondsAt(prev->tick));
            const double b = std::min(last, file.SecondsAt(t.tick));
            if (b > a) spent[prev->usPerQuarter] += b - a;
        }
        prev = &t;
    }
    if (prev) {
        const double a = std::max(first, file.SecondsAt(prev->tick));
        spent[prev->usPerQuarter] += std::max(0.0, last - a) + 1e-9;
    }
    int64_t main = file.tempo;
    double most = -1;
    for (const auto& [us, s] : spent)
        if (s > most) {
            most = s;
            main = us;
        }
    out.bpm = static_cast<int>(std::clamp<double>(std::lround(60e6 / static_cast<double>(main)), 20, 400));
}

// Strikes to tiles, at the file's own timing. A tile starts at a strike; strikes less than a tile after it sound
// from the same tile, later. A tune note held three tiles or more with no other tune note starting meanwhile is a
// long tile, held no longer than its sample rings; the accompaniment under it sounds from it.
void Job::State::Tiles(size_t& work) {
    const int64_t tile = out.chart.tickPerTile;
    while (pos < strikes.size() && work > 0) {
        const size_t i = pos;
        const Strike& first = strikes[i];
        const int64_t t0 = TickOf(first.at);
        ChartEntry e;
        e.start = static_cast<int32_t>(t0);
        for (int k : first.keys) e.notes.push_back({k, 0});
        int64_t duration = tile;
        if (first.tune) {
            const int64_t nextTune = nextTuneAt[i];
            double rings = 1e9;
            for (int k : first.keys) rings = std::min(rings, notering::Of(k).seconds);
            const int64_t held = std::min({TickOf(std::min(first.hold, rings)), nextTune - t0});
            if (held >= kLongTiles * tile) duration = held;
        }
        size_t j = i + 1;
        for (; j < strikes.size() && TickOf(strikes[j].at) < t0 + duration; ++j) {
            if (strikes[j].tune) break;   // a tune note always gets a tile of its own past the first tile
            for (int k : strikes[j].keys) e.notes.push_back({k, static_cast<int32_t>(TickOf(strikes[j].at))});
        }
        // Within the first tile a tune note sounds from it too, as the shipped songs group quick notes.
        for (; j < strikes.size() && TickOf(strikes[j].at) < t0 + tile; ++j)
            for (int k : strikes[j].keys) e.notes.push_back({k, static_cast<int32_t>(TickOf(strikes[j].at))});
        for (ChartNote& n : e.notes)
            if (n.appear == e.start) n.appear = 0;
        e.duration = static_cast<int32_t>(duration);
        out.chart.tiles.push_back(std::move(e));
        work -= std::min(work, j - i);
        pos = j;
    }
    if (pos >= strikes.size()) phase = Phase::Fill;
}

// The field keeps the hand moving as the shipped songs do: when more than kMostEmptyRowShare of the rows would
// stand empty, the rests are filled with the accompaniment on the music's own beat: the notes the accompaniment
// holds there struck again, else its last chord, else the tune's last note an octave down, each under the tune.
// The beat is cut in halves until the rule holds (the finest cut is taken when none does); the tune and its timing
// are left as they are.
void Job::State::FillRests() {
    std::vector<ChartEntry>& tiles = out.chart.tiles;
    const int64_t tile = out.chart.tickPerTile;
    if (tiles.empty()) return;
    auto share = [&](const std::vector<ChartEntry>& t) {
        int64_t covered = t.front().start;
        int empty = 0;
        for (const ChartEntry& e : t) {
            if (e.start > covered) empty += static_cast<int>((e.start - covered) / tile);
            covered = std::max<int64_t>(covered, int64_t{e.start} + e.duration);
        }
        const double rows = static_cast<double>(int64_t{t.back().start} + t.back().duration - t.front().start) / static_cast<double>(tile);
        return rows > 0 ? empty / rows : 0.0;
    };
    if (share(tiles) <= difficulty::kMostEmptyRowShare) return;
    const double grace = tileSeconds * kGraceSixteenths / 16;

    // The keys struck again at `seconds`, under the tune.
    auto keysAt = [&](double seconds) {
        std::vector<int> keys;
        auto add = [&](int key) {
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        };
        const auto after = static_cast<size_t>(
            std::upper_bound(under.begin(), under.end(), seconds - snap, [](double t, const Timed& n) { return t < n.at; }) - under.begin());
        for (size_t k = after; k-- > 0 && after - k <= kHeldLookBack;)
            if (under[k].at + under[k].hold > seconds + snap) add(under[k].key);
        if (keys.empty() && after > 0)
            for (size_t k = after; k-- > 0 && under[k].at > under[after - 1].at - snap;) add(under[k].key);
        const auto tuneAfter = static_cast<size_t>(
            std::upper_bound(tuneStarts.begin(), tuneStarts.end(), seconds - snap) - tuneStarts.begin());
        if (keys.empty() && tuneAfter > 0) add(tune[tuneAfter - 1].key - 12);
        std::vector<int> placed;
        const auto firstWith = static_cast<size_t>(
            std::lower_bound(tuneStarts.begin(), tuneStarts.end(), seconds - grace) - tuneStarts.begin());
        int held = 128;
        if (firstWith > 0 && tune[firstWith - 1].at + tune[firstWith - 1].hold > seconds) held = tune[firstWith - 1].key;
        for (int key : keys) {
            for (; key >= kLowestKey; key -= 12) {
                int ceiling = held;
                const double ring = notering::Of(key).to10dB;
                for (size_t k = firstWith; k < tune.size() && tune[k].at <= seconds + std::max(ring, grace); ++k)
                    ceiling = std::min(ceiling, tune[k].key);
                if (key < ceiling) break;
            }
            if (key >= kLowestKey && std::find(placed.begin(), placed.end(), key) == placed.end()) placed.push_back(key);
        }
        std::sort(placed.rbegin(), placed.rend());
        if (static_cast<int>(placed.size()) > kMostChordNotes) placed.resize(kMostChordNotes);
        return placed;
    };

    const int64_t last = int64_t{tiles.back().start};
    std::vector<ChartEntry> best;
    for (int cut = 0; cut < 4; ++cut) {
        // The beat's points from the file's own tempo map (at most kMostPoints of them).
        constexpr int64_t kMostPoints = 100'000;
        std::vector<int64_t> grid;
        const double step = static_cast<double>(file.division) / static_cast<double>(1 << cut);
        for (int64_t m = 0; m < kMostPoints; ++m) {
            const double at = file.SecondsAt(static_cast<int64_t>(std::llround(static_cast<double>(m) * step))) - origin;
            if (at < 0) continue;
            const int64_t tick = TickOf(at);
            if (tick > last) break;
            if (grid.empty() || tick > grid.back()) grid.push_back(tick);
        }
        std::vector<ChartEntry> filled;
        int64_t covered = tiles.front().start;
        size_t g = 0;
        for (const ChartEntry& next : tiles) {
            int64_t at = covered;
            while (int64_t{next.start} - at >= tile) {
                while (g < grid.size() && grid[g] < at) ++g;
                // The latest point that leaves no empty row before it, else the first that fits at all.
                const int64_t room = int64_t{next.start} - tile;
                int64_t pick = -1;
                for (size_t h = g; h < grid.size() && grid[h] <= std::min(at + tile - 1, room); ++h) pick = grid[h];
                if (pick < 0) {
                    if (g < grid.size() && grid[g] <= room) pick = grid[g];
                    else break;
                }
                std::vector<int> keys = keysAt(static_cast<double>(pick) / ticksPerSecond);
                if (keys.empty()) {
                    at = pick + 1;
                    continue;
                }
                ChartEntry e;
                e.start = static_cast<int32_t>(pick);
                e.duration = static_cast<int32_t>(tile);
                for (int k : keys) e.notes.push_back({k, 0});
                filled.push_back(std::move(e));
                at = pick + tile;
            }
            filled.push_back(next);
            covered = std::max<int64_t>(covered, int64_t{next.start} + next.duration);
        }
        const bool holds = share(filled) <= difficulty::kMostEmptyRowShare;
        best = std::move(filled);
        if (holds) break;
    }
    const size_t added = best.size() - tiles.size();
    if (added > 0) {
        out.notes.push_back(std::to_string(added) + " rests filled with the accompaniment");
        tiles = std::move(best);
    }
}

// The resource is Base64 of the chart's JSON text; the text is written a tile at a time (its tiles are its last
// member) and encoded as it grows, three bytes to four characters, so it is the one ChartToJson and Base64Encode
// make of the whole chart.
void Job::State::Encode(size_t work) {
    if (!started) {
        started = true;
        Chart empty = out.chart;
        empty.tiles.clear();
        const std::string whole = ChartToJson(empty).dump();
        const size_t open = whole.rfind("[]");
        head = whole.substr(0, open + 1);
        tail = whole.substr(open + 1);
        text = head;
        pos = 0;
    }
    const std::vector<ChartEntry>& tiles = out.chart.tiles;
    while (pos < tiles.size() && work > 0) {
        Chart one;
        one.tiles.push_back(tiles[pos]);
        if (pos > 0) text += ',';
        text += ChartToJson(one)["tiles"][0].dump();
        work -= std::min(work, tiles[pos].notes.size() * 4 + 1);
        ++pos;
    }
    if (pos >= tiles.size()) {
        text += tail;
        resource += Base64Encode(text);
        text.clear();
        phase = Phase::Measure;
        return;
    }
    const size_t whole = text.size() / 3 * 3;
    resource += Base64Encode(std::string_view(text).substr(0, whole));
    text.erase(0, whole);
}

Job::Job(std::string bytes, std::string fileName, const Options& opt) : s_(std::make_unique<State>()) {
    s_->bytes = std::move(bytes);
    s_->fileName = std::move(fileName);
    s_->opt = opt;
    s_->reader.emplace(s_->bytes);
}

Job::Job(midi::File file, std::string fileName, const Options& opt) : s_(std::make_unique<State>()) {
    s_->file = std::move(file);
    s_->fileName = std::move(fileName);
    s_->opt = opt;
    s_->phase = State::Phase::Check;
}

Job::~Job() = default;
Job::Job(Job&&) noexcept = default;
Job& Job::operator=(Job&&) noexcept = default;

bool Job::Step(size_t work) {
    if (s_->phase != State::Phase::Done) s_->Step(std::max<size_t>(1, work));
    return Done();
}

bool Job::Done() const { return s_->phase == State::Phase::Done; }

double Job::Progress() const {
    const State& s = *s_;
    using P = State::Phase;
    if (s.phase == P::Read) return 0.3 * (s.reader ? s.reader->Progress() : 1.0);
    if (s.phase == P::Done) return 1;
    return 0.3 + 0.7 * static_cast<double>(static_cast<int>(s.phase)) / static_cast<double>(static_cast<int>(P::Done));
}

Imported Job::Take() {
    while (!Step()) {
    }
    return std::move(s_->out);
}

}  // namespace kf::songimport
