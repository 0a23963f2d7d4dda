// One tile of a game as laid out from a song's chart: lane, position and height in UI units, and the notes it plays.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace kf {

struct InfoDataTiles {
    int32_t xPos = 0;                  // lane centre: -270, -90, 90 or 270
    int32_t yPos = 0;                  // bottom of the tile inside the field, growing upward with the song
    int32_t duration = 0;              // height: sizeNode for plain and double tiles, more for long tiles
    std::vector<int32_t> lstKey;       // note sample numbers, in chart order
    std::vector<int32_t> lstAppear;    // per note, its delay as a distance; 0 = sounds at once
    bool isDouble = false;             // a second tile stands beside this one
    int32_t xPosDouble = 0;            // lane of the second tile of a double, else 0
    bool isLongNotes = false;          // a long tile, to be held

    InfoDataTiles() = default;
    InfoDataTiles(int32_t xPos_, int32_t yPos_, int32_t duration_, std::vector<int32_t> lstKey_,
                  std::vector<int32_t> lstAppear_, bool isDouble_, int32_t xPosDouble_, bool isLongNotes_)
        : xPos(xPos_), yPos(yPos_), duration(duration_), lstKey(std::move(lstKey_)), lstAppear(std::move(lstAppear_)),
          isDouble(isDouble_), xPosDouble(xPosDouble_), isLongNotes(isLongNotes_) {}

    bool operator==(const InfoDataTiles&) const = default;
};

}  // namespace kf
