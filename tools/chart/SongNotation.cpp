// The song notation compiler: header fields, sections of tokens, the play order with its transforms.
#include "tools/chart/SongNotation.h"

#include "gameplay/NoteRing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace kf::songs {

namespace {

// Notes struck at the same moment, as MIDI key numbers. An empty list is a silent slot, which only
// a pattern step such as "r/3" produces.
struct Group { std::vector<int> keys; };
// One token of a section, or one unit of a pattern once it is expanded. Its groups divide the
// token's whole length evenly, so "C4/E4:2" gives a unit to both notes. The source line travels
// along so that a range error found after parsing can still name it.
struct Event {
    bool rest = false;
    bool late = false;   // "~": struck a grace after its place, so that it pairs with the note on the beat
    int units = 1;
    std::vector<Group> groups;   // sounding one after another inside the tile
    int line = 0;
};

// Succeeds only if the whole string is one integer: "4x", "+4" and an empty string fail, "-12"
// passes. After a failure `out` may already have changed, so callers must not use it.
bool ToInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the end so that the last part is emitted too. Empty parts are
    // kept: "C4+" gives "C4" and "", and the note parser then rejects the empty one instead of
    // letting a stray separator pass.
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            parts.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// One token: "r", "r:2", "C4", "C4+E4:2", "E4/D4", "C4+E4/G4".
bool ParseToken(const std::string& token, Event& ev, std::string& why) {
    std::string body = token;
    // The mark is stripped and the rest parsed into the same event, so `late` stays set. It has to
    // lead the token and covers all of it, though later only the first group is shifted.
    if (!token.empty() && token[0] == '~') {
        ev.late = true;
        return ParseToken(token.substr(1), ev, why);
    }
    if (auto colon = token.rfind(':'); colon != std::string::npos) {
        body = token.substr(0, colon);
        if (!ToInt(std::string_view(token).substr(colon + 1), ev.units) || ev.units < 1 || ev.units > 64) {
            why = "bad length in \"" + token + "\"";
            return false;
        }
    }
    // Tested after the length has been cut off, so "r:2" is a rest of two units and not a bad note
    // name.
    if (body == "r") {
        ev.rest = true;
        return true;
    }
    // '/' splits before '+', so '+' binds tighter: "C4+E4/G4" becomes the group 60, 64 followed by
    // the group 67.
    for (const std::string& g : Split(body, '/')) {
        Group group;
        for (const std::string& n : Split(g, '+')) {
            const int key = ParseNoteName(n);
            if (key < 0) {
                why = "\"" + n + "\" is not a note in \"" + token + "\"";
                return false;
            }
            group.keys.push_back(key);
        }
        ev.groups.push_back(std::move(group));
    }
    return true;
}

// A metre: `beats` notes of the value 1/`value` a bar ("3/4"); with the unit's note value it gives a bar's units.
struct Metre {
    int beats = 0, value = 0;
    [[nodiscard]] std::string Name() const { return std::to_string(beats) + "/" + std::to_string(value); }
};

// One stretch of a section between two bar lines as written, with the metre in force where it starts.
struct Bar {
    int64_t units = 0;
    int64_t barUnits = 0;   // the units a whole bar of its metre holds
    Metre metre;
    int line = 0;
};

struct Section {
    std::vector<Event> events;
    std::vector<Bar> bars;
    int64_t open = 0;       // units written since the last bar line
    int openLine = 0;
    [[nodiscard]] int64_t Units() const {
        int64_t n = 0;
        for (const Event& e : events) n += e.units;
        return n;
    }
    // Units before the first whole bar: a pickup (0 when the section starts on the bar).
    [[nodiscard]] int64_t Pickup() const {
        return !bars.empty() && bars.size() > 1 && bars.front().units < bars.front().barUnits ? bars.front().units : 0;
    }
    // Units into its bar where the section starts and where it ends (0: on the bar line).
    [[nodiscard]] int64_t StartPhase() const {
        const int64_t p = Pickup();
        return p > 0 ? bars.front().barUnits - p : 0;
    }
    [[nodiscard]] int64_t EndPhase() const {
        if (bars.empty()) return 0;
        const Bar& last = bars.back();
        if (bars.size() == 1) return (StartPhase() + last.units) % last.barUnits;
        return last.units < last.barUnits ? last.units : 0;
    }
};

bool ParseMetre(const std::string& text, Metre& out) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return false;
    if (!ToInt(Trim(text.substr(0, slash)), out.beats) || !ToInt(Trim(text.substr(slash + 1)), out.value)) return false;
    return out.beats >= 1 && out.beats <= 32 && (out.value == 1 || out.value == 2 || out.value == 4 ||
                                                   out.value == 8 || out.value == 16 || out.value == 32);
}

// A section as one play item uses it, with the changes to apply. `transpose` moves the written
// keys, and `parallel` adds a second key at that distance from a group's first key, in the leading
// part alone.
struct PlayPart {
    std::string section;
    int transpose = 0;
    int parallel = 0;      // 0 = none
    std::string pattern;   // empty: the section as written
};

// An accompaniment pattern: one step a unit, each step groups of chord-note numbers spread over the unit.
using Step = std::vector<std::vector<int>>;   // groups of 1-based numbers; no groups = a rest
using Pattern = std::vector<Step>;

// Turns the text after "pattern NAME:" into steps, skipping bar signs. A lone "r" gives a step
// with no groups, silent for the unit, while an "r" between slashes gives an empty group that
// still takes its share of the time. After a failure `out` may hold the steps read so far.
bool ParsePattern(const std::string& text, Pattern& out, std::string& why) {
    std::istringstream steps(text);
    std::string step;
    while (steps >> step) {
        if (step == "|") continue;
        Step s;
        if (step != "r")
            for (const std::string& g : Split(step, '/')) {
                std::vector<int> group;
                if (g == "r") {   // a silent part of the unit: "r/3" is an off-beat
                    s.push_back(std::move(group));
                    continue;
                }
                for (const std::string& n : Split(g, '+')) {
                    int v = 0;
                    if (!ToInt(n, v) || v < 1 || v > 12) {
                        why = "\"" + step + "\" is not a pattern step (chord-note numbers 1 to 12 joined by + and /, r)";
                        return false;
                    }
                    group.push_back(v);
                }
                s.push_back(std::move(group));
            }
        out.push_back(std::move(s));
    }
    if (out.empty()) why = "a pattern needs at least one step";
    return !out.empty();
}

// One item of the play order: sections sounding together (the first leads), played `repeat` times.
struct PlayItem {
    std::vector<PlayPart> parts;
    int repeat = 1;
};

bool ParsePart(const std::string& text, const std::string& item, PlayPart& out, std::string& why) {
    size_t i = 0;
    // The pattern is taken off first, and everything after '@' is its name. Transforms therefore
    // go before it: "A^-12@P" is section A an octave down through pattern P, while "A@P^12" asks
    // for a pattern called "P^12".
    if (auto at = text.find('@'); at != std::string::npos) {
        out.pattern = text.substr(at + 1);
        if (out.pattern.empty()) {
            why = "no pattern name after '@' in \"" + item + "\"";
            return false;
        }
        return ParsePart(text.substr(0, at), item, out, why);
    }
    while (i < text.size() && text[i] != '^' && text[i] != '&') ++i;
    out.section = text.substr(0, i);
    while (i < text.size()) {
        const char op = text[i++];
        size_t j = i;
        if (j < text.size() && text[j] == '-') ++j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        int v = 0;
        if (!ToInt(text.substr(i, j - i), v) || (j < text.size() && text[j] != '^' && text[j] != '&')) {
            why = "bad number after '" + std::string(1, op) + "' in \"" + item + "\"";
            return false;
        }
        // Several '^' add up, but a later '&' replaces an earlier one: "A^12^-5&7&12" ends with
        // transpose 7 and parallel 12.
        if (op == '^') out.transpose += v;
        else out.parallel = v;
        i = j;
    }
    if (out.section.empty()) {
        why = "bad play item \"" + item + "\"";
        return false;
    }
    return true;
}

// "A", "A^12&-12", "A+P", "A^-12+P^12*2".
bool ParsePlayItem(const std::string& item, PlayItem& out, std::string& why) {
    std::string body = item;
    // The count is cut off before the parts are split, so it belongs to the whole item: "A+P*2"
    // plays A and P together twice, not P alone.
    if (auto star = item.rfind('*'); star != std::string::npos) {
        body = item.substr(0, star);
        if (!ToInt(item.substr(star + 1), out.repeat) || out.repeat < 1 || out.repeat > kMostPlays) {
            why = "bad repeat count in \"" + item + "\" (1 to " + std::to_string(kMostPlays) + ")";
            return false;
        }
    }
    for (const std::string& part : Split(body, '+')) {
        PlayPart p;
        if (!ParsePart(part, item, p, why)) return false;
        out.parts.push_back(std::move(p));
    }
    return true;
}

// A moment of the song where notes start: the lead's notes first, then the other parts' in play-item order.
struct Strike {
    int64_t tick = 0;
    bool lead = false;
    int64_t hold = 0;   // how long the notes are written to sound (a held token makes a long tile)
    std::vector<int> keys;
};

}  // namespace

// Returns the MIDI key, or -1 for anything that is not a note from 0 to 127. C4 is (4 + 1) * 12 +
// 0 = 60 and A4 is 69. The octave belongs to the letter before the sharp or flat applies, so Cb4
// is 59 and B#4 is 72. "G#9" would be 128 and is refused.
int ParseNoteName(std::string_view t) {
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (t.size() < 2) return -1;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (letter < 'A' || letter > 'G') return -1;
    int semis = base[letter - 'A'];
    size_t i = 1;
    if (t[i] == '#') { ++semis; ++i; }
    else if (t[i] == 'b') { --semis; ++i; }
    int octave = 0;
    // A name without an octave, such as "C#", leaves an empty string here and fails in ToInt.
    if (!ToInt(t.substr(i), octave) || octave < -1 || octave > 9) return -1;
    const int key = (octave + 1) * 12 + semis;
    return key >= 0 && key <= 127 ? key : -1;
}

SongRead CompileSong(std::string_view text, double tileSeconds) {
    SongRead out;
    Song& song = out.song;
    std::map<std::string, Section> sections;
    std::vector<std::string> sectionOrder;
    Metre metre;   // the metre in force: the last "metre:" line above, in file order
    std::map<std::string, Pattern> patterns;
    std::vector<PlayItem> play;
    std::string current;
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        out.error = lineNo > 0 ? "line " + std::to_string(lineNo) + ": " + why : why;
        return out;
    };
    // Ends the bar being written in a section, with the metre in force where it began.
    auto closeBar = [&](Section& section, std::string& why) {
        if (section.open == 0) return true;
        if (metre.beats == 0 || song.unitValue <= 0) {
            why = "a song states its metre and the note value of its unit (\"metre: 3/4\", \"unit: 8\") "
                  "before its first section";
            return false;
        }
        if ((metre.beats * song.unitValue) % metre.value != 0) {
            why = "a bar of " + metre.Name() + " is not a whole number of units of 1/" +
                  std::to_string(song.unitValue);
            return false;
        }
        section.bars.push_back({section.open, metre.beats * song.unitValue / metre.value, metre, section.openLine});
        section.open = 0;
        return true;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // A comment starts with '#' at the start of a line or after a blank; F#4 keeps its sharp.
        size_t hash = 0;
        while ((hash = raw.find('#', hash)) != std::string::npos &&
               !(hash == 0 || std::isspace(static_cast<unsigned char>(raw[hash - 1]))))
            ++hash;
        std::string line = Trim(raw.substr(0, hash));
        if (line.empty()) continue;
        // A bar written up to a new section, pattern or play line ends there.
        const bool closes = line.rfind("section ", 0) == 0 || line.rfind("pattern ", 0) == 0 ||
                            line.rfind("play ", 0) == 0;
        if (closes && !current.empty()) {
            std::string why;
            if (!closeBar(sections[current], why)) return fail(why);
        }
        if (line.rfind("metre:", 0) == 0) {
            if (!ParseMetre(Trim(line.substr(6)), metre))
                return fail("\"metre\" is beats over a note value: 4/4, 3/4, 6/8, 2/2 ...");
            if (!current.empty() && sections[current].open > 0)
                return fail("a metre changes at a bar line, and section \"" + current + "\" is inside a bar here");
            continue;
        }
        if (line.rfind("section ", 0) == 0) {
            current = Trim(line.substr(8));
            if (current.empty() || sections.count(current) ||
                current.find_first_of("^&*+") != std::string::npos)
                return fail("section without a new name (a name cannot hold ^ & * +)");
            sections[current];
            sectionOrder.push_back(current);
            continue;
        }
        if (line.rfind("pattern ", 0) == 0) {
            const auto colon = line.find(':');
            const std::string name = colon == std::string::npos ? "" : Trim(line.substr(8, colon - 8));
            if (name.empty() || patterns.count(name)) return fail("pattern without a new name (pattern NAME: steps)");
            std::string why;
            if (!ParsePattern(line.substr(colon + 1), patterns[name], why)) return fail(why);
            continue;
        }
        if (line.rfind("play ", 0) == 0) {
            std::istringstream items(line.substr(5));
            std::string item;
            while (items >> item) {
                PlayItem p;
                std::string why;
                if (!ParsePlayItem(item, p, why)) return fail(why);
                for (const PlayPart& part : p.parts) {
                    if (!sections.count(part.section)) return fail("play names unknown section \"" + part.section + "\"");
                    if (!part.pattern.empty() && !patterns.count(part.pattern))
                        return fail("play names unknown pattern \"" + part.pattern + "\"");
                }
                song.plays[p.parts.front().section] += p.repeat;
                play.push_back(std::move(p));
            }
            continue;
        }
        if (current.empty()) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) return fail("expected \"key: value\" before the first section");
            const std::string key = Trim(line.substr(0, colon));
            const std::string value = Trim(line.substr(colon + 1));
            int* number = key == "status" ? &song.status : key == "rank" ? &song.rank : key == "price" ? &song.price
                        : key == "tempo" ? &song.tempo : key == "beat" ? &song.beat : key == "was" ? &song.was
                        : key == "unit" ? &song.unitValue : nullptr;
            if (number) {
                if (!ToInt(value, *number)) return fail("\"" + key + "\" needs an integer");
            } else if (key == "name") song.name = value;
            else if (key == "singer") song.singer = value;
            else if (key == "author") song.author = value;
            else if (key == "bpm") return fail("\"bpm\" is now \"tempo\" (beats a minute) with \"beat\" (units a beat)");
            else return fail("unknown field \"" + key + "\"");
            continue;
        }
        std::istringstream tokens(line);
        std::string token;
        Section& section = sections[current];
        while (tokens >> token) {
            std::string why;
            if (token == "|") {
                if (!closeBar(section, why)) return fail(why);
                continue;
            }
            Event ev;
            ev.line = lineNo;
            if (!ParseToken(token, ev, why)) return fail(why);
            if (section.open == 0) section.openLine = lineNo;
            section.open += ev.units;
            section.events.push_back(std::move(ev));
        }
    }
    if (!current.empty()) {
        std::string why;
        if (!closeBar(sections[current], why)) return fail(why);
    }
    lineNo = 0;
    if (song.name.empty() || song.singer.empty()) return fail("a song needs \"name\" and \"singer\"");
    if (song.name.find('/') != std::string::npos || song.singer.find('/') != std::string::npos)
        return fail("\"name\" and \"singer\" make a resource name and cannot hold '/'");
    if (song.tempo < 20 || song.tempo > 300) return fail("a song needs \"tempo\", 20 to 300 beats a minute");
    if (song.beat < 1 || song.beat > 16 || kBeatTicks % song.beat != 0)
        return fail("\"beat\" (units a beat) must divide 480: 1, 2, 3, 4, 6, 8, 12 or 16");
    if (play.empty()) return fail("no \"play\" line");
    for (const auto& [section, times] : song.plays)
        if (times > kMostPlays)
            return fail("section \"" + section + "\" leads " + std::to_string(times) + " times; a section leads at most " +
                        std::to_string(kMostPlays) + " times (write a varied repeat as a section of its own)");

    if (metre.beats == 0 || song.unitValue <= 0)
        return fail("a song states its metre and the note value of its unit (\"metre: 3/4\", \"unit: 8\")");

    // Every bar as long as its metre's: the first may be a pickup and the last short; a bar line may enclose
    // several whole bars (a chord held over them).
    for (const std::string& name : sectionOrder) {
        const Section& section = sections[name];
        for (size_t b = 0; b < section.bars.size(); ++b) {
            const Bar& bar = section.bars[b];
            const bool whole = bar.units % bar.barUnits == 0;
            const bool mayBeShort = (b == 0 || b + 1 == section.bars.size()) && bar.units < bar.barUnits;
            if (whole || mayBeShort) continue;
            lineNo = bar.line;
            return fail("section \"" + name + "\" bar " + std::to_string(b + 1) + " holds " +
                        std::to_string(bar.units) + " units where a bar of " + bar.metre.Name() + " holds " +
                        std::to_string(bar.barUnits));
        }
    }
    // The parts of an item sound together bar for bar: the same length and the same pickup; and each item starts
    // where the bar stands after the one before.
    int64_t phase = -1;   // units into the bar where the next item starts (-1: anywhere, at the song's start)
    for (size_t i = 0; i < play.size(); ++i) {
        const PlayItem& item = play[i];
        std::string label = "play item " + std::to_string(i + 1) + " \"";
        for (size_t k = 0; k < item.parts.size(); ++k) label += (k ? "+" : "") + item.parts[k].section;
        label += "\"";
        const Section& lead = sections[item.parts.front().section];
        const auto bars = [](const Section& sec) {
            if (sec.bars.empty()) return std::string("no bars");
            const int64_t whole = sec.bars.front().barUnits;
            const int64_t units = sec.Units();
            return std::to_string(units / whole) + (units % whole ? " bars and " + std::to_string(units % whole) +
                                                    " units" : " bars") + " of " + sec.bars.front().metre.Name();
        };
        for (size_t k = 1; k < item.parts.size(); ++k) {
            const std::string& name = item.parts[k].section;
            const Section& part = sections[name];
            if (part.Units() != lead.Units())
                return fail(label + ": section \"" + name + "\" lasts " + std::to_string(part.Units()) + " units (" +
                            bars(part) + ") and its lead \"" + item.parts.front().section + "\" " +
                            std::to_string(lead.Units()) + " (" + bars(lead) + ")");
            if (part.Pickup() != lead.Pickup())
                return fail(label + ": section \"" + name + "\" opens with a pickup of " +
                            std::to_string(part.Pickup()) + " units and its lead \"" + item.parts.front().section +
                            "\" with " + std::to_string(lead.Pickup()) + " (bar 1 apart)");
        }
        for (int r = 0; r < item.repeat; ++r) {
            if (phase >= 0 && phase != lead.StartPhase())
                return fail(label + " starts " + std::to_string(phase) + " units into a bar, but its lead \"" +
                            item.parts.front().section + "\" opens " + std::to_string(lead.StartPhase()) +
                            " units into one");
            phase = lead.EndPhase();
        }
    }
    // Ticks that scroll by in one tile height at this tempo.
    const auto tile = static_cast<int64_t>(std::lround(kBeatTicks * song.tempo / 60.0 * tileSeconds));
    if (tile < 2) return fail("the tempo is too slow for the field");
    const int64_t unit = kBeatTicks / song.beat;
    const int64_t grace = tile * kGraceSixteenths / 16;
    song.chart.bpm = song.tempo;
    song.chart.author = song.author;
    song.chart.tickPerTile = static_cast<int32_t>(tile);
    song.tileSeconds = tileSeconds;

    // Every part of every item to strikes on one time line.
    std::vector<Strike> strikes;
    int64_t cursor = 0;   // in units
    for (const PlayItem& p : play) {
        for (int r = 0; r < p.repeat; ++r) {
            int64_t longest = 0;
            for (size_t partIndex = 0; partIndex < p.parts.size(); ++partIndex) {
                const PlayPart& part = p.parts[partIndex];
                int64_t at = cursor;
                const Pattern* pattern = part.pattern.empty() ? nullptr : &patterns[part.pattern];
                for (const Event& written : sections[part.section].events) {
                    if (written.rest) {
                        at += written.units;
                        continue;
                    }
                    // A section played through a pattern: each unit of a chord token is the pattern's step there
                    // (the pattern runs from the section's start, so it keeps to the bar while the chords change).
                    std::vector<std::pair<int64_t, Event>> events;   // (start unit, event)
                    if (!pattern) {
                        events.push_back({at, written});
                    } else {
                        std::vector<int> chord = written.groups.front().keys;
                        std::sort(chord.begin(), chord.end());
                        const auto size = static_cast<int>(chord.size());
                        for (int u = 0; u < written.units; ++u) {
                            const auto steps = static_cast<int64_t>(pattern->size());
                            const Step& step = (*pattern)[static_cast<size_t>((at - cursor + u) % steps)];
                            if (step.empty()) continue;
                            Event ev;
                            ev.line = written.line;
                            for (const std::vector<int>& numbers : step) {
                                Group g;
                                for (int n : numbers) g.keys.push_back(chord[(n - 1) % size] + 12 * ((n - 1) / size));
                                ev.groups.push_back(std::move(g));
                            }
                            ev.late = written.late && u == 0;
                            events.push_back({at + u, std::move(ev)});
                        }
                    }
                    for (const auto& [start, ev] : events) {
                        const int m = static_cast<int>(ev.groups.size());
                        const int64_t span = ev.units * unit;
                        for (int g = 0; g < m; ++g) {
                            if (ev.groups[g].keys.empty()) continue;
                            const int64_t offset = g * span / m;
                            Strike s;
                            s.lead = partIndex == 0;
                            s.tick = start * unit + offset + (ev.late && g == 0 ? grace : 0);
                            s.hold = span - offset;
                            for (int k : ev.groups[g].keys) s.keys.push_back(k + part.transpose);
                            if (partIndex == 0 && part.parallel != 0 && !s.keys.empty()) {
                                const int extra = s.keys.front() + part.parallel;
                                if (extra >= 21 && extra <= 107) s.keys.push_back(extra);
                            }
                            for (int k : s.keys)
                                if (k < 21 || k > 107) {
                                    lineNo = ev.line;
                                    return fail("note " + std::to_string(k) + " of section \"" + part.section +
                                                "\" has no sample (21 to 107)");
                                }
                            strikes.push_back(std::move(s));
                        }
                    }
                    at += written.units;
                }
                longest = std::max(longest, at - cursor);
            }
            cursor += longest;
        }
    }
    if (strikes.empty()) return fail("the play order has no notes");
    // Notes that start together sound as one group; the lead's keys stay first.
    std::stable_sort(strikes.begin(), strikes.end(), [](const Strike& a, const Strike& b) { return a.tick < b.tick; });
    for (const Strike& s : strikes)
        for (int k : s.keys) song.voices.push_back({s.tick, k, s.lead});
    std::vector<Strike> merged;
    for (Strike& s : strikes) {
        if (!merged.empty() && merged.back().tick == s.tick) {
            Strike& m = merged.back();
            for (int k : s.keys)
                if (std::find(m.keys.begin(), m.keys.end(), k) == m.keys.end()) m.keys.push_back(k);
            m.hold = std::max(m.hold, s.hold);
        } else {
            merged.push_back(std::move(s));
        }
    }

    // Strikes to tiles. A tile starts at a strike; the strikes less than one tile after it sound from the same tile,
    // later (one a grace or a sixteenth after makes a double). A strike held for kLongTiles tiles or more with nothing
    // else starting before the hold ends makes a long tile; otherwise the hand moves on to the next strike's tile.
    for (size_t i = 0; i < merged.size();) {
        const Strike& first = merged[i];
        ChartEntry e;
        e.start = static_cast<int32_t>(first.tick);
        for (int k : first.keys) e.notes.push_back({k, 0});
        size_t j = i + 1;
        for (; j < merged.size() && merged[j].tick < first.tick + tile; ++j)
            for (int k : merged[j].keys) e.notes.push_back({k, static_cast<int32_t>(merged[j].tick)});
        const int64_t next = j < merged.size() ? merged[j].tick : INT64_MAX;
        const bool alone = next >= first.tick + first.hold;
        e.duration = static_cast<int32_t>(alone && first.hold >= kLongTiles * tile ? first.hold : tile);
        if (first.tick + e.duration > INT32_MAX) return fail("the song is too long for a chart");
        song.chart.tiles.push_back(std::move(e));
        i = j;
    }
    song.units = static_cast<int>(cursor);
    return out;
}

TuneOnTop MeasureTuneOnTop(const Song& song) {
    TuneOnTop out;
    const int64_t grace = song.chart.tickPerTile * kGraceSixteenths / 16;
    // The tune's notes: the highest lead note at each moment.
    std::map<int64_t, int> tune;
    for (const Voiced& v : song.voices)
        if (v.lead) tune[v.tick] = std::max(tune.count(v.tick) ? tune[v.tick] : 0, v.key);
    std::vector<const Voiced*> accompaniment;
    for (const Voiced& v : song.voices)
        if (!v.lead) accompaniment.push_back(&v);
    size_t from = 0;   // accompaniment notes before this one have rung out for every later tune note
    for (const auto& [tick, key] : tune) {
        ++out.tuneNotes;
        bool buried = false;
        for (size_t i = from; i < accompaniment.size() && accompaniment[i]->tick <= tick + grace; ++i) {
            const Voiced& a = *accompaniment[i];
            const double ago = song.SecondsOf(tick - a.tick);
            if (ago > 10.0 && i == from) ++from;   // longer than any sample rings
            if (a.key <= key) continue;
            if (a.tick >= tick - grace || ago < notering::Of(a.key).to10dB) buried = true;
        }
        if (buried) {
            ++out.buried;
            if (out.firstBuriedTick < 0) out.firstBuriedTick = tick;
        }
    }
    return out;
}

std::vector<std::string> HeldPastTheirRing(const Song& song) {
    std::vector<std::string> out;
    const int64_t tile = song.chart.tickPerTile;
    for (const ChartEntry& e : song.chart.tiles) {
        if (e.duration < kLongTiles * tile) continue;
        const double held = song.SecondsOf(e.duration);
        for (const ChartNote& n : e.notes) {
            if (n.appear != 0) continue;
            const double rings = notering::Of(n.id).seconds;
            if (held <= rings) continue;
            char line[160];
            std::snprintf(line, sizeof line, "the long tile at beat %.1f is held %.2f s, and its note %d rings %.2f s",
                          static_cast<double>(e.start) / kBeatTicks + 1, held, n.id, rings);
            out.emplace_back(line);
            break;
        }
    }
    return out;
}

}  // namespace kf::songs
