// The chart reader: resource text -> checked chart -> laid-out tiles. Every way a chart can be broken ends here as
// a ChartProblem, never as an exception or a crash.
#include "gameplay/ChartReader.h"

#include <cmath>
#include <limits>

#include "platform/Base64.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Resources.h"

namespace kf {

std::string_view ChartFaultName(ChartFault fault) {
    switch (fault) {
        case ChartFault::None: return "none";
        case ChartFault::Missing: return "missing";
        case ChartFault::NotBase64: return "not Base64";
        case ChartFault::NotUtf8: return "not UTF-8";
        case ChartFault::NotJson: return "not JSON";
        case ChartFault::BadShape: return "bad shape";
        case ChartFault::TickPerTileNotPositive: return "tickPerTile not positive";
        case ChartFault::NoNotes: return "no notes";
    }
    return "unknown";
}

bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += len;
    }
    return true;
}

namespace {

ChartParse Fail(ChartFault fault, std::string reason, int entry = -1) {
    ChartParse p;
    p.problem = {fault, std::move(reason), entry};
    return p;
}

// A JSON integer that fits 32 bits.
bool ReadInt(const Json& j, int32_t& out) {
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        const auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    if (j.is_number_unsigned()) {
        const auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    return false;
}

std::string Quote(std::string_view key) {
    std::string s;
    s.reserve(key.size() + 2);
    s += '"';
    s += key;
    s += '"';
    return s;
}

}  // namespace

std::string ChartReader::ResourcePath(std::string_view singer, std::string_view nameLevel) {
    std::string path = "metadata/";
    path += singer;
    path += '-';
    path += nameLevel;
    return path;
}

int32_t ChartReader::TickToPos(float scale, int32_t tick) {
    const float v = scale * static_cast<float>(tick);
    // Out-of-range products only come from absurd charts; they are clamped rather than left undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t ChartReader::TicksToLength(int32_t duration, int32_t sizeNode, int32_t tickPerTile) {
    // 32-bit arithmetic: the product wraps as a 32-bit integer would, then divides truncating toward zero.
    const auto product = static_cast<int32_t>(static_cast<int64_t>(duration) * sizeNode);
    if (tickPerTile == 0) return 0;
    if (tickPerTile == -1) return static_cast<int32_t>(-static_cast<int64_t>(product));
    return product / tickPerTile;
}

ChartParse ChartReader::FromJson(const Json& doc) {
    if (!doc.is_object()) return Fail(ChartFault::BadShape, "the document is not a JSON object");
    Chart chart;
    if (auto it = doc.find("bpm"); it != doc.end()) (void)ReadInt(*it, chart.bpm);
    if (auto it = doc.find("author"); it != doc.end() && it->is_string()) chart.author = it->get<std::string>();
    auto tpt = doc.find("tickPerTile");
    if (tpt == doc.end()) return Fail(ChartFault::BadShape, Quote("tickPerTile") + " is missing");
    if (!ReadInt(*tpt, chart.tickPerTile))
        return Fail(ChartFault::BadShape, Quote("tickPerTile") + " is not a 32-bit integer");
    if (chart.tickPerTile <= 0)
        return Fail(ChartFault::TickPerTileNotPositive,
                    Quote("tickPerTile") + " is " + std::to_string(chart.tickPerTile) + ", it must be positive");
    auto tiles = doc.find("tiles");
    if (tiles == doc.end()) return Fail(ChartFault::BadShape, Quote("tiles") + " is missing");
    if (!tiles->is_array()) return Fail(ChartFault::BadShape, Quote("tiles") + " is not an array");

    chart.tiles.reserve(tiles->size());
    bool anyNotes = false;
    int index = 0;
    for (const Json& e : *tiles) {
        const std::string at = "tiles[" + std::to_string(index) + "]: ";
        if (!e.is_object()) return Fail(ChartFault::BadShape, at + "the entry is not an object", index);
        ChartEntry entry;
        for (auto [key, field] : {std::pair{"start", &entry.start}, std::pair{"duration", &entry.duration}}) {
            auto it = e.find(key);
            if (it == e.end()) return Fail(ChartFault::BadShape, at + Quote(key) + " is missing", index);
            if (!ReadInt(*it, *field))
                return Fail(ChartFault::BadShape, at + Quote(key) + " is not a 32-bit integer", index);
        }
        auto notes = e.find("notes");
        if (notes == e.end()) return Fail(ChartFault::BadShape, at + Quote("notes") + " is missing", index);
        if (!notes->is_array()) return Fail(ChartFault::BadShape, at + Quote("notes") + " is not an array", index);
        entry.notes.reserve(notes->size());
        int noteIndex = 0;
        for (const Json& n : *notes) {
            const std::string nat = at + "note " + std::to_string(noteIndex) + ": ";
            if (!n.is_object()) return Fail(ChartFault::BadShape, nat + "not an object", index);
            ChartNote note;
            for (auto [key, field] : {std::pair{"id", &note.id}, std::pair{"appear", &note.appear}}) {
                auto it = n.find(key);
                if (it == n.end()) return Fail(ChartFault::BadShape, nat + Quote(key) + " is missing", index);
                if (!ReadInt(*it, *field))
                    return Fail(ChartFault::BadShape, nat + Quote(key) + " is not a 32-bit integer", index);
            }
            entry.notes.push_back(note);
            ++noteIndex;
        }
        anyNotes = anyNotes || !entry.notes.empty();
        chart.tiles.push_back(std::move(entry));
        ++index;
    }
    if (!anyNotes)
        return Fail(ChartFault::NoNotes, chart.tiles.empty() ? Quote("tiles") + " is empty"
                                                              : "no entry of " + Quote("tiles") + " has a note");
    ChartParse ok;
    ok.chart = std::move(chart);
    return ok;
}

ChartParse ChartReader::FromJsonText(std::string_view text) {
    if (!IsValidUtf8(text)) return Fail(ChartFault::NotUtf8, "the decoded bytes are not UTF-8");
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Fail(ChartFault::NotJson, "the decoded text is not a JSON document");
    return FromJson(doc);
}

ChartParse ChartReader::Decode(std::string_view resourceText) {
    std::string why;
    auto bytes = Base64Decode(resourceText, &why);
    if (!bytes) return Fail(ChartFault::NotBase64, "the text is not Base64 (" + why + ")");
    return FromJsonText(*bytes);
}

ChartRead ChartReader::LayOut(const Chart& chart, const ChartLayoutInput& in) {
    ChartRead out;
    const int32_t T = chart.tickPerTile;
    if (T <= 0) {
        out.problem = {ChartFault::TickPerTileNotPositive, "\"tickPerTile\" must be positive", -1};
        return out;
    }
    const int32_t S = in.sizeNode;
    const float x = static_cast<float>(S) / static_cast<float>(T);
    const int64_t step = in.scorePlusOneTap;
    const auto& range = in.range ? in.range : std::function<int(int, int)>([](int a, int b) { return Random::Range(a, b); });

    ChartLayout& L = out.layout;
    L.lstTiles.reserve(chart.tiles.size());
    int64_t totalScore = 0;
    int32_t xPosOld = in.xPosOld;
    bool prevDouble = false;
    int32_t k = 0;
    const size_t count = chart.tiles.size();

    for (size_t i = 0; i < count; ++i) {
        const ChartEntry& e = chart.tiles[i];
        totalScore += step;
        const int32_t yPos = TickToPos(x, e.start);
        int32_t length = TicksToLength(e.duration, S, T);
        if (e.notes.empty()) continue;

        std::vector<int32_t> lstKey, lstAppear;
        lstKey.reserve(e.notes.size());
        lstAppear.reserve(e.notes.size());
        int32_t lastDelay = 0;
        int steps = 0;
        bool fits = false;
        for (const ChartNote& n : e.notes) {
            int64_t m = TickToPos(x, n.appear);
            if (m > yPos) m -= yPos;
            const auto d = static_cast<int32_t>(m >= 5 ? m : 0);
            if (d != 0 && d != lastDelay) {
                ++steps;
                if (d <= S / 2 && length <= static_cast<int64_t>(S) + 5) fits = true;
                lastDelay = d;
            }
            lstKey.push_back(n.id);
            lstAppear.push_back(d);
        }

        bool isLong = false;
        if (static_cast<int64_t>(length) > static_cast<int64_t>(S) + 5) {
            isLong = true;
            totalScore += step;
            if (i + 1 < count) {
                const int64_t nextY = TickToPos(x, chart.tiles[i + 1].start);
                if (static_cast<int64_t>(yPos) + length > nextY - S / 4)
                    length = static_cast<int32_t>(nextY - yPos);
            }
        } else {
            length = S;
        }

        const bool isDouble = fits && steps == 1;
        if (isDouble) totalScore += step;

        int32_t xPos;
        int32_t xPosDouble = 0;
        if (isDouble) {
            switch (xPosOld) {
                case -270: xPos = -90; xPosDouble = 270; break;
                case -90: xPos = -270; xPosDouble = 90; break;
                case 90: xPos = 270; xPosDouble = -90; break;
                default: xPos = 90; xPosDouble = -270; break;
            }
        } else if (prevDouble) {
            switch (xPosOld) {
                case -270: xPos = -90; break;
                case -90: xPos = -270; break;
                case 90: xPos = 270; break;
                default: xPos = 90; break;
            }
        } else if (i == 0) {
            xPos = arrPosX[2];
        } else {
            xPos = xPosOld;
            // Drawn again until the lane changes; a generator that keeps repeating itself (only a scripted one can)
            // is not allowed to hang the game, so after many draws the next lane to the right is taken.
            for (int tries = 0; xPos == xPosOld; ++tries) {
                if (tries >= 256) {
                    for (size_t l = 0; l < arrPosX.size(); ++l)
                        if (arrPosX[l] != xPosOld) { xPos = arrPosX[l]; break; }
                    break;
                }
                const int r = range(0, 4);
                xPos = arrPosX[static_cast<size_t>(r < 0 ? 0 : r > 3 ? 3 : r)];
            }
        }

        xPosOld = xPos;
        prevDouble = isDouble;
        L.lstTiles.emplace_back(xPos, yPos, length, std::move(lstKey), std::move(lstAppear), isDouble, xPosDouble, isLong);
        if (k < in.numPool) ++k;
    }

    if (L.lstTiles.empty()) {
        out.problem = {ChartFault::NoNotes, "no entry of \"tiles\" has a note", -1};
        return out;
    }
    L.totalScore = static_cast<int32_t>(totalScore);
    L.totalNotes = static_cast<int32_t>(L.lstTiles.size());
    L.idNodeShowed = in.numPool;
    L.yPosFirts = static_cast<float>(static_cast<int64_t>(S) - L.lstTiles.front().yPos);
    L.xPosOld = xPosOld;
    L.poolTilesUsed = k;
    return out;
}

ChartRead ChartReader::ReadText(std::string_view text, std::string_view resourceName, const ChartLayoutInput& input) {
    ChartRead read;
    ChartParse parse = Decode(text);
    if (parse.Ok()) read = LayOut(parse.chart, input);
    else read.problem = std::move(parse.problem);
    if (!read.Ok())
        Log::Error("chart " + std::string(resourceName) + ": " + read.problem.reason + "; the level cannot be played");
    return read;
}

ChartRead ChartReader::Read(const Resources& resources, std::string_view singer, std::string_view nameLevel,
                            const ChartLayoutInput& input) {
    const std::string path = ResourcePath(singer, nameLevel);
    auto text = resources.LoadText(path);
    if (!text) {
        ChartRead read;
        read.problem = {ChartFault::Missing, "no chart resource at this path", -1};
        Log::Error("chart " + path + ": " + read.problem.reason + "; the level cannot be played");
        return read;
    }
    return ReadText(*text, path, input);
}

Json ChartToJson(const Chart& chart) {
    Json tiles = Json::array();
    for (const ChartEntry& e : chart.tiles) {
        Json notes = Json::array();
        for (const ChartNote& n : e.notes) notes.push_back({{"id", n.id}, {"appear", n.appear}});
        tiles.push_back({{"start", e.start}, {"duration", e.duration}, {"notes", std::move(notes)}});
    }
    return {{"bpm", chart.bpm}, {"tickPerTile", chart.tickPerTile}, {"author", chart.author}, {"tiles", std::move(tiles)}};
}

}  // namespace kf
