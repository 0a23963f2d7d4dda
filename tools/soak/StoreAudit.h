// The soak's checks of the progress store between games: only the game's own keys, values in their ranges, and
// nothing the player earned ever taken back.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kf::soak {

using StoreSnapshot = std::map<std::string, int32_t>;

// A game that just reached its results, as the play screen counted it.
struct GameResult {
    int level = 0;
    bool original = true;
    int score = 0;
    int stars = 0;
};

class StoreAudit {
public:
    // `levels`: the catalogue's length; `themes`: how many tile themes the game has.
    StoreAudit(int levels, int themes) : levels_(levels), themes_(themes) {}

    // Checks `now` on its own and against the last accepted snapshot. `game` is the game whose results were just
    // stored; `goldMaySpend` allows the gold to fall (a purchase since the last check). Returns every fault found;
    // when there is none, `now` becomes the snapshot the next check compares with.
    std::vector<std::string> Check(const StoreSnapshot& now, const std::optional<GameResult>& game, bool goldMaySpend);
    // Takes `now` as the baseline without comparing (after the soak itself granted something).
    void Accept(const StoreSnapshot& now) { last_ = now; }

private:
    int levels_;
    int themes_;
    std::optional<StoreSnapshot> last_;
};

}  // namespace kf::soak
