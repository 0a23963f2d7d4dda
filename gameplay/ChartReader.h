// Reads a song's chart (Base64 of a UTF-8 JSON document) and lays it out as the tiles of a game. The tile field
// (SpawnNode::GenData), the chart tool and the tests all use this one reader; it knows nothing of screen objects.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/InfoDataTiles.h"
#include "platform/Json.h"

namespace kf {

class Resources;

// One note of a chart entry: the sample number and the tick value that sets its delay.
struct ChartNote {
    int32_t id = 0;
    int32_t appear = 0;
    bool operator==(const ChartNote&) const = default;
};

// One entry of "tiles", as authored.
struct ChartEntry {
    int32_t start = 0;
    int32_t duration = 0;
    std::vector<ChartNote> notes;
    bool operator==(const ChartEntry&) const = default;
};

// A chart document. "bpm" and "author" are read and otherwise ignored by the layout.
struct Chart {
    int32_t bpm = 0;
    int32_t tickPerTile = 0;
    std::string author;
    std::vector<ChartEntry> tiles;
    bool operator==(const Chart&) const = default;
};

// Why a chart cannot be played.
enum class ChartFault {
    None,
    Missing,                 // no resource at the chart's path
    NotBase64,               // the resource text is not standard Base64
    NotUtf8,                 // the decoded bytes are not UTF-8
    NotJson,                 // the text is not a JSON document
    BadShape,                // a member is missing or has the wrong type (names the entry when it is in one)
    TickPerTileNotPositive,  // "tickPerTile" is 0 or less
    NoNotes,                 // no entry of "tiles" has a note, so nothing can be laid out
};

[[nodiscard]] std::string_view ChartFaultName(ChartFault fault);

// The outcome of reading a chart: `fault` None means usable. `reason` is a sentence for a log line or a message;
// `entry` is the index in "tiles" of the entry at fault, or -1.
struct ChartProblem {
    ChartFault fault = ChartFault::None;
    std::string reason;
    int entry = -1;
    [[nodiscard]] bool Ok() const { return fault == ChartFault::None; }
};

struct ChartParse {
    Chart chart;
    ChartProblem problem;
    [[nodiscard]] bool Ok() const { return problem.Ok(); }
};

// What the layout needs from the game.
struct ChartLayoutInput {
    int32_t sizeNode = 0;            // SpawnNode.sizeNode: height of a plain tile in UI units
    int32_t scorePlusOneTap = 5;     // GamePlayManager.scorePlusOneTap: points of one scoring touch
    int32_t xPosOld = 0;             // SpawnNode.xPosOld: lane of the tile laid out last (carries over between charts)
    int32_t numPool = 5;             // SpawnNode.numPool: tile objects in the pool
    // Integer in [min, max): the game's random generator (Random::Range) unless a test scripts the draws.
    std::function<int(int, int)> range;
};

// The laid-out chart. SpawnNode::GenData copies these into its fields of the same names:
//   lstTiles, totalScore, totalNotes, idNodeShowed, yPosFirts (also the field's local vertical position, set at
//   once), xPosOld (the lane state that carries over to the next chart).
// It then activates pool objects lstNotesPool[k] for k < poolTilesUsed and calls their SetData with the fields of
// lstTiles[k] (pool object k always shows tile k), and sets the static isLoadDone.
struct ChartLayout {
    std::vector<InfoDataTiles> lstTiles;
    int32_t totalScore = 0;
    int32_t totalNotes = 0;
    int32_t idNodeShowed = 0;
    float yPosFirts = 0;
    int32_t xPosOld = 0;
    int32_t poolTilesUsed = 0;
};

struct ChartRead {
    ChartLayout layout;
    ChartProblem problem;
    [[nodiscard]] bool Ok() const { return problem.Ok(); }
};

class ChartReader {
public:
    // Lane centres, left to right (SpawnNode.arrPosX).
    static constexpr std::array<int32_t, 4> arrPosX{-270, -90, 90, 270};

    // "metadata/" + singer + "-" + nameLevel.
    [[nodiscard]] static std::string ResourcePath(std::string_view singer, std::string_view nameLevel);

    // The resource text (Base64) to a chart.
    [[nodiscard]] static ChartParse Decode(std::string_view resourceText);
    // A chart document as JSON text (what `keyfall-chart encode` takes), read in one pass without a document tree;
    // it gives what parsing the text with nlohmann-json and calling FromJson gives, for any text.
    [[nodiscard]] static ChartParse FromJsonText(std::string_view jsonText);
    // An already parsed document.
    [[nodiscard]] static ChartParse FromJson(const Json& document);

    // Lays out a checked chart. Fails only with NoNotes (and a non-positive tickPerTile, for charts made by hand).
    [[nodiscard]] static ChartRead LayOut(const Chart& chart, const ChartLayoutInput& input);

    // The game's whole read: load the resource of a level, decode, check and lay out. On a fault it writes one
    // log line naming the resource and the fault and returns the problem; the level then cannot be played.
    [[nodiscard]] static ChartRead Read(const Resources& resources, std::string_view singer, std::string_view nameLevel,
                                        const ChartLayoutInput& input);
    // The same from resource text already in hand; `resourceName` is only for the log line.
    [[nodiscard]] static ChartRead ReadText(std::string_view resourceText, std::string_view resourceName,
                                            const ChartLayoutInput& input);

    // The two conversions from ticks to UI units. A position ("start", "appear") is the single-precision product
    // x * t (x = S / T computed once in float), truncated toward zero; a length ("duration") is (d * S) / T in
    // 32-bit integer arithmetic. They differ on purpose and both shape the layout.
    [[nodiscard]] static int32_t TickToPos(float scale, int32_t tick);
    [[nodiscard]] static int32_t TicksToLength(int32_t duration, int32_t sizeNode, int32_t tickPerTile);
};

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

// The chart as the JSON document of the resource format (for the chart tool and the song builder).
[[nodiscard]] Json ChartToJson(const Chart& chart);

}  // namespace kf
