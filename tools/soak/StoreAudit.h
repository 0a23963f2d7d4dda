// The soak's checks of the progress store between games: only the game's own keys, values in their ranges, and
// nothing the player earned ever taken back.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/DataManager.h"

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
    // `levels`: the catalogue's length; `themes`: how many tile themes the game has; `keys`: every key name the game
    // keeps (GameStoreKeys), so a key it does not use is found whatever the game adds.
    StoreAudit(int levels, int themes, std::vector<StoreKeyName> keys);

    // Checks `now` on its own and against the last accepted snapshot. `game` is the game whose results were just
    // stored; `goldMaySpend` allows the gold to fall (a purchase since the last check). Returns every fault found;
    // when there is none, `now` becomes the snapshot the next check compares with.
    std::vector<std::string> Check(const StoreSnapshot& now, const std::optional<GameResult>& game, bool goldMaySpend);
    // Takes `now` as the baseline without comparing (after the soak itself granted something).
    void Accept(const StoreSnapshot& now) { last_ = now; }

private:
    enum class KeyKind { Unknown, Single, Unlock, BestScore, BestStars, Favourite, Owned, OtherPerLevel, Song };
    struct KeyName {
        KeyKind kind = KeyKind::Unknown;
        int index = -1;   // the level or theme of a per-level or per-theme key
    };
    [[nodiscard]] KeyName Classify(const std::string& key) const;

    int levels_;
    int themes_;
    std::vector<StoreKeyName> keys_;   // per-level and per-theme names longest first: KEY_LEVEL prefixes the others
    std::optional<StoreSnapshot> last_;
};

}  // namespace kf::soak
