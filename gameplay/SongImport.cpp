#include "gameplay/SongImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "gameplay/Difficulty.h"
#include "platform/Base64.h"
#include "gameplay/NoteRing.h"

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

// The tune of a voice: the skyline, each note that is the highest one sounding when it starts.
void SplitSkyline(const Voice& v, double snap, std::vector<Timed>& tune, std::vector<Timed>& rest) {
    const std::vector<Timed>& n = v.notes;
    for (size_t i = 0; i < n.size();) {
        size_t j = i;
        int top = -1;
        while (j < n.size() && n[j].at < n[i].at + snap) top = std::max(top, n[j++].key);
        // A note of the voice still held from before and higher keeps the line there.
        // (Looked for among the last notes only, so a file of thousands of notes at once stays quick.)
        bool coveredAbove = false;
        for (size_t k = i; k-- > 0 && i - k <= kHeldLookBack && n[i].at - n[k].at < 8.0;)
            if (n[k].at + n[k].hold > n[i].at + snap && n[k].key > top) {
                coveredAbove = true;
                break;
            }
        for (size_t k = i; k < j; ++k) {
            if (!coveredAbove && n[k].key == top) {
                tune.push_back(n[k]);
                coveredAbove = true;   // one tune note per moment
            } else {
                rest.push_back(n[k]);
            }
        }
        i = j;
    }
}

double ScoreVoice(const Voice& v, const std::string& trackName, double snap) {
    std::vector<Timed> tune, rest;
    SplitSkyline(v, snap, tune, rest);
    if (tune.empty()) return -1e9;
    double pitch = 0;
    for (const Timed& t : tune) pitch += t.key;
    pitch /= static_cast<double>(tune.size());
    const double alone = static_cast<double>(tune.size()) / static_cast<double>(v.notes.size());
    double score = pitch + 8.0 * alone + 4.0 * std::log2(std::min<double>(static_cast<double>(tune.size()), 512) / 8.0 + 1);
    const std::string l = Lower(trackName);
    if (Contains(l, {"melody", "melodie", "lead", "tune", "vocal", "voice", "sing", "solo", "theme", "right"}))
        score += 24;
    if (Contains(l, {"bass", "drum", "perc", "left", "accomp", "chord", "pad", "rhythm", "harmony", "comp"}))
        score -= 24;
    if (v.program >= 32 && v.program <= 39) score -= 24;    // basses
    if (v.program >= 88 && v.program <= 103) score -= 12;   // pads and effects
    if (static_cast<int>(tune.size()) < kFewestTuneNotes) score -= 1000;
    return score;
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
    midi::File file = midi::Read(bytes);
    return Import(file, fileName, opt);
}

Imported Import(const midi::File& file, std::string_view fileName, const Options& opt) {
    Imported out;
    if (!file.Ok()) {
        out.error = "This file can't be read: " + file.error + ".";
        return out;
    }
    if (opt.sizeNode <= 0 || opt.speed <= 0) {
        out.error = "The play field's measures are missing.";
        return out;
    }
    const double tileSeconds = opt.sizeNode / opt.speed;
    const double snap = tileSeconds / 16;   // notes closer than this start together

    // The voices: each track's channels apart, drums left out.
    std::map<std::pair<int, int>, int> voiceOf;
    std::vector<Voice> voices;
    std::set<int> tracksWithNotes;
    bool drums = false;
    for (const midi::Note& n : file.notes) {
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
    if (voices.empty()) {
        out.error = drums ? "This file has only drums: there is no tune to play." : "This file has no notes to play.";
        return out;
    }
    if (file.format == 2 && tracksWithNotes.size() > 1) {
        out.error = "This file holds " + std::to_string(tracksWithNotes.size()) +
                    " separate pieces; a song is one piece, so save each in a file of its own.";
        return out;
    }
    for (Voice& v : voices)
        std::stable_sort(v.notes.begin(), v.notes.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });

    // Two pieces parted by a long silence.
    {
        std::vector<std::pair<double, double>> spans;
        for (const Voice& v : voices)
            for (const Timed& t : v.notes) spans.push_back({t.at, t.at + std::min(t.hold, 4.0)});
        std::sort(spans.begin(), spans.end());
        double reach = spans.front().second;
        for (const auto& [a, b] : spans) {
            if (a - reach >= kPieceGapSeconds) {
                out.error = Sentence("This file holds more than one piece: its music stops at %.0f s and starts "
                                     "again %.0f s later. A song is one piece, so save each in a file of its own.",
                                     reach, a - reach);
                return out;
            }
            reach = std::max(reach, b);
        }
    }

    // The tune: the voice a listener would follow, its top line.
    size_t best = 0;
    for (size_t i = 0; i < voices.size(); ++i) {
        const Voice& v = voices[i];
        const std::string name = static_cast<size_t>(v.track) < file.trackNames.size() ? file.trackNames[v.track] : "";
        voices[i].score = ScoreVoice(v, name, snap);
        if (voices[i].score > voices[best].score) best = i;
    }
    std::vector<Timed> tune, accompaniment;
    SplitSkyline(voices[best], snap, tune, accompaniment);
    if (static_cast<int>(tune.size()) < kFewestTuneNotes) {
        out.error = "This file has no tune to play: its longest part has only " + std::to_string(tune.size()) +
                    " notes, and a song needs " + std::to_string(kFewestTuneNotes) + " or more.";
        return out;
    }
    out.tuneTrack = voices[best].track;
    out.tuneChannel = voices[best].channel;
    for (size_t i = 0; i < voices.size(); ++i)
        if (i != best) accompaniment.insert(accompaniment.end(), voices[i].notes.begin(), voices[i].notes.end());
    std::stable_sort(accompaniment.begin(), accompaniment.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });

    // The tempo: the one the tune spends most of its time in.
    {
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

    // Leading silence goes; the level ends within three minutes, on a note that starts in time.
    const double origin = std::min(tune.front().at, accompaniment.empty() ? 1e300 : accompaniment.front().at);
    const double end = kLongestSeconds - tileSeconds;
    auto trim = [&](std::vector<Timed>& notes) {
        bool cut = false;
        std::vector<Timed> kept;
        for (Timed t : notes) {
            t.at -= origin;
            if (t.at >= end) {
                cut = true;
                continue;
            }
            t.hold = std::min(t.hold, kLongestSeconds - t.at);
            kept.push_back(t);
        }
        notes = std::move(kept);
        return cut;
    };
    const bool cutTune = trim(tune);
    const bool cutRest = trim(accompaniment);
    if (cutTune || cutRest) out.notes.push_back("cut at three minutes");

    // The tune on top: an accompaniment note goes down by octaves under every tune note it sounds with (struck
    // with it, up to a grace later, or still ringing loud when the tune note comes); one that cannot is left out.
    const double grace = tileSeconds * kGraceSixteenths / 16;
    std::vector<Timed> under;
    // The tune's notes by start (they come one at a time, at least a snap apart): the ones a note sounds with are
    // found by search, and the one held over its start is the last one before it.
    std::vector<double> tuneStarts;
    for (const Timed& t : tune) tuneStarts.push_back(t.at);
    int leftOut = 0;
    for (Timed a : accompaniment) {
        const auto firstWith = static_cast<size_t>(
            std::lower_bound(tuneStarts.begin(), tuneStarts.end(), a.at - grace) - tuneStarts.begin());
        int held = 128;
        if (firstWith > 0 && tune[firstWith - 1].at + tune[firstWith - 1].hold > a.at) held = tune[firstWith - 1].key;
        bool placed = false;
        while (a.key >= kLowestKey) {
            const double ring = notering::Of(a.key).to10dB;
            int ceiling = held;
            for (size_t k = firstWith; k < tune.size() && tune[k].at <= a.at + std::max(ring, grace); ++k)
                ceiling = std::min(ceiling, tune[k].key);
            if (a.key < ceiling) {
                placed = true;
                break;
            }
            a.key -= 12;
        }
        if (placed) under.push_back(a);
        else ++leftOut;
    }
    if (leftOut > 0) out.notes.push_back(std::to_string(leftOut) + " accompaniment notes above the tune left out");

    // Strikes: notes that start together, the tune's apart from the accompaniment's.
    std::vector<Strike> strikes;
    auto gather = [&](const std::vector<Timed>& notes, bool isTune) {
        for (size_t i = 0; i < notes.size();) {
            Strike s;
            s.at = notes[i].at;
            s.tune = isTune;
            size_t j = i;
            bool seen[128] = {};
            for (; j < notes.size() && notes[j].at < notes[i].at + snap; ++j) {
                const int key = notes[j].key;   // folded into the sampled range, so within 0..127
                if (!seen[key]) s.keys.push_back(key);
                seen[key] = true;
                s.hold = std::max(s.hold, notes[j].hold);
            }
            if (!isTune && static_cast<int>(s.keys.size()) > kMostChordNotes) {
                // The highest notes of a big chord, nearest the tune, carry its colour.
                std::sort(s.keys.rbegin(), s.keys.rend());
                s.keys.resize(kMostChordNotes);
            }
            strikes.push_back(std::move(s));
            i = j;
        }
    };
    gather(tune, true);
    gather(under, false);
    std::stable_sort(strikes.begin(), strikes.end(), [](const Strike& a, const Strike& b) {
        return a.at != b.at ? a.at < b.at : a.tune > b.tune;
    });
    out.tuneNotes = static_cast<int>(tune.size());
    for (const Strike& s : strikes)
        if (!s.tune) out.accompanimentNotes += static_cast<int>(s.keys.size());

    // Strikes to tiles, at the file's own timing. A tile starts at a strike; strikes less than a tile after it
    // sound from the same tile, later. A tune note held three tiles or more with no other tune note starting meanwhile
    // is a long tile, held no longer than its sample rings; the accompaniment under it sounds from it.
    Chart& chart = out.chart;
    chart.bpm = out.bpm;
    const double ticksPerSecond = kBeatTicks * out.bpm / 60.0;
    chart.tickPerTile = std::max<int32_t>(1, static_cast<int32_t>(std::lround(ticksPerSecond * tileSeconds)));
    chart.author = "My song";
    const int64_t tile = chart.tickPerTile;
    auto tickOf = [&](double seconds) { return static_cast<int64_t>(std::llround(seconds * ticksPerSecond)); };
    // For each strike, the tick of the next tune strike after it.
    std::vector<int64_t> nextTuneAt(strikes.size(), INT64_MAX);
    for (size_t k = strikes.size(); k-- > 1;)
        nextTuneAt[k - 1] = strikes[k].tune ? tickOf(strikes[k].at) : nextTuneAt[k];
    for (size_t i = 0; i < strikes.size();) {
        const Strike& first = strikes[i];
        const int64_t t0 = tickOf(first.at);
        ChartEntry e;
        e.start = static_cast<int32_t>(t0);
        for (int k : first.keys) e.notes.push_back({k, 0});
        int64_t duration = tile;
        if (first.tune) {
            const int64_t nextTune = nextTuneAt[i];
            double rings = 1e9;
            for (int k : first.keys) rings = std::min(rings, notering::Of(k).seconds);
            const int64_t held = std::min({tickOf(std::min(first.hold, rings)), nextTune - t0});
            if (held >= kLongTiles * tile) duration = held;
        }
        size_t j = i + 1;
        for (; j < strikes.size() && tickOf(strikes[j].at) < t0 + duration; ++j) {
            if (strikes[j].tune) break;   // a tune note always gets a tile of its own past the first tile
            for (int k : strikes[j].keys) e.notes.push_back({k, static_cast<int32_t>(tickOf(strikes[j].at))});
        }
        // Within the first tile a tune note sounds from it too, as the shipped songs group quick notes.
        for (; j < strikes.size() && tickOf(strikes[j].at) < t0 + tile; ++j)
            for (int k : strikes[j].keys) e.notes.push_back({k, static_cast<int32_t>(tickOf(strikes[j].at))});
        for (ChartNote& n : e.notes)
            if (n.appear == e.start) n.appear = 0;
        e.duration = static_cast<int32_t>(duration);
        chart.tiles.push_back(std::move(e));
        i = j;
    }

    // The level as the game reads it: its length and difficulty on the Original field.
    ChartLayoutInput in;
    in.sizeNode = opt.sizeNode;
    in.range = [](int a, int) { return a; };
    const std::string resource = Base64Encode(ChartToJson(chart).dump());
    ChartRead read = ChartReader::ReadText(resource, "imported song", in);
    if (!read.Ok()) {
        out.error = "This file makes no level that can be played: " + read.problem.reason + ".";
        return out;
    }
    const difficulty::Play play = difficulty::MeasurePlay(read.layout.lstTiles, opt.sizeNode, opt.speed);
    out.seconds = play.seconds;
    out.difficulty = play.difficulty;
    out.band = difficulty::BandName(play.difficulty);
    out.name = NameOf(file, fileName);
    return out;
}

}  // namespace kf::songimport
