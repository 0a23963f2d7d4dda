// The song notation compiler: header fields, sections of tokens, the play order with its transforms.
#include "tools/chart/SongNotation.h"

#include <cctype>
#include <charconv>
#include <map>
#include <sstream>
#include <vector>

namespace kf::songs {

namespace {

struct Group { std::vector<int> keys; };
struct Event {
    bool rest = false;
    int units = 1;
    std::vector<Group> groups;   // sounding one after another inside the tile
    int line = 0;
};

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
    if (auto colon = token.rfind(':'); colon != std::string::npos) {
        body = token.substr(0, colon);
        if (!ToInt(std::string_view(token).substr(colon + 1), ev.units) || ev.units < 1 || ev.units > 64) {
            why = "bad length in \"" + token + "\"";
            return false;
        }
    }
    if (body == "r") {
        ev.rest = true;
        return true;
    }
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

struct PlayItem {
    std::string section;
    int transpose = 0;
    int parallel = 0;   // 0 = none
    int repeat = 1;
};

bool ParsePlayItem(const std::string& item, PlayItem& out, std::string& why) {
    size_t i = 0;
    while (i < item.size() && item[i] != '^' && item[i] != '&' && item[i] != '*') ++i;
    out.section = item.substr(0, i);
    while (i < item.size()) {
        const char op = item[i++];
        size_t j = i;
        if (j < item.size() && (item[j] == '-' || item[j] == '+')) ++j;
        while (j < item.size() && std::isdigit(static_cast<unsigned char>(item[j]))) ++j;
        int v = 0;
        std::string num = item.substr(i, j - i);
        if (!num.empty() && num[0] == '+') num.erase(0, 1);
        if (!ToInt(num, v)) {
            why = "bad number after '" + std::string(1, op) + "' in \"" + item + "\"";
            return false;
        }
        if (op == '^') out.transpose += v;
        else if (op == '&') out.parallel = v;
        else if (op == '*') out.repeat = v;
        i = j;
    }
    if (out.section.empty() || out.repeat < 1 || out.repeat > 32) {
        why = "bad play item \"" + item + "\"";
        return false;
    }
    return true;
}

}  // namespace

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
    if (!ToInt(t.substr(i), octave) || octave < -1 || octave > 9) return -1;
    const int key = (octave + 1) * 12 + semis;
    return key >= 0 && key <= 127 ? key : -1;
}

SongRead CompileSong(std::string_view text) {
    SongRead out;
    Song& song = out.song;
    std::map<std::string, std::vector<Event>> sections;
    std::vector<PlayItem> play;
    std::string current;
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        out.error = "line " + std::to_string(lineNo) + ": " + why;
        return out;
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
        if (line.rfind("section ", 0) == 0) {
            current = Trim(line.substr(8));
            if (current.empty() || sections.count(current)) return fail("section without a new name");
            sections[current];
            continue;
        }
        if (line.rfind("play ", 0) == 0) {
            std::istringstream items(line.substr(5));
            std::string item;
            while (items >> item) {
                PlayItem p;
                std::string why;
                if (!ParsePlayItem(item, p, why)) return fail(why);
                if (!sections.count(p.section)) return fail("play names unknown section \"" + p.section + "\"");
                play.push_back(p);
            }
            continue;
        }
        if (current.empty()) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) return fail("expected \"key: value\" before the first section");
            const std::string key = Trim(line.substr(0, colon));
            const std::string value = Trim(line.substr(colon + 1));
            int* number = key == "status" ? &song.status : key == "rank" ? &song.rank : key == "price" ? &song.price
                        : key == "bpm" ? &song.bpm : nullptr;
            if (number) {
                if (!ToInt(value, *number)) return fail("\"" + key + "\" needs an integer");
            } else if (key == "name") song.name = value;
            else if (key == "singer") song.singer = value;
            else if (key == "author") song.author = value;
            else return fail("unknown field \"" + key + "\"");
            continue;
        }
        std::istringstream tokens(line);
        std::string token;
        while (tokens >> token) {
            if (token == "|") continue;
            Event ev;
            ev.line = lineNo;
            std::string why;
            if (!ParseToken(token, ev, why)) return fail(why);
            sections[current].push_back(std::move(ev));
        }
    }
    if (song.name.empty() || song.singer.empty()) return fail("a song needs \"name\" and \"singer\"");
    if (song.name.find('/') != std::string::npos || song.singer.find('/') != std::string::npos)
        return fail("\"name\" and \"singer\" make a resource name and cannot hold '/'");
    if (play.empty()) return fail("no \"play\" line");

    song.chart.bpm = song.bpm;
    song.chart.author = song.author;
    song.chart.tickPerTile = kUnitTicks;
    int64_t cursor = 0;   // in units
    for (const PlayItem& p : play) {
        for (int r = 0; r < p.repeat; ++r) {
            for (const Event& ev : sections[p.section]) {
                if (ev.rest) {
                    cursor += ev.units;
                    continue;
                }
                ChartEntry e;
                e.start = static_cast<int32_t>(cursor * kUnitTicks);
                e.duration = ev.units * kUnitTicks;
                const int m = static_cast<int>(ev.groups.size());
                for (int g = 0; g < m; ++g) {
                    int offset = 0;
                    if (g > 0) offset = (m == 2 && ev.units == 1) ? kPairTicks : g * ev.units * kUnitTicks / m;
                    std::vector<int> keys;
                    for (int k : ev.groups[g].keys) keys.push_back(k + p.transpose);
                    if (p.parallel != 0 && !keys.empty()) {
                        const int extra = keys.front() + p.parallel;
                        if (extra >= 21 && extra <= 107) keys.push_back(extra);
                    }
                    for (int k : keys) {
                        if (k < 21 || k > 107) {
                            lineNo = ev.line;
                            return fail("note " + std::to_string(k) + " of section \"" + p.section +
                                        "\" has no sample (21 to 107)");
                        }
                        e.notes.push_back({k, g == 0 ? 0 : e.start + offset});
                    }
                }
                song.chart.tiles.push_back(std::move(e));
                cursor += ev.units;
            }
        }
    }
    song.units = static_cast<int>(cursor);
    if (song.chart.tiles.empty()) return fail("the play order has no notes");
    return out;
}

}  // namespace kf::songs
