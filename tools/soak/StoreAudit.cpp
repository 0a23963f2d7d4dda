// The store checks of the soak. A fault is one sentence naming the key and the values seen.
#include "tools/soak/StoreAudit.h"

#include <array>
#include <string_view>

namespace kf::soak {

namespace {

// Tests one snapshot of the progress store at a time and returns a sentence for each broken rule,
// so an empty list means it passed. Every key is sorted by its name into a kind, and an index
// where it has one. The values are then tested on their own, against the game just finished if
// there is one, and against the last accepted snapshot. That baseline is the one thing that
// changes between calls, and it moves forward only on a check without faults or through Accept, so
// checks must follow the order of events.
enum class KeyKind { Unknown, Single, Unlock, BestScore, BestStars, Favourite, Owned };

struct KeyName {
    KeyKind kind = KeyKind::Unknown;
    // Stays -1 for Single and Unknown keys.
    int index = -1;   // the level or theme of a per-level or per-theme key
};

// A decimal as the game writes it after a key name: digits, no sign, no leading zero.
int Index(std::string_view digits) {
    // Nine digits at most keep v inside an int: 999999999 is below 2147483647. "0" passes, while
    // "07" and an empty text give -1.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Whole names go first. KEY_LEVEL_SELECTED also starts with KEY_LEVEL, and tried as a prefixed key
// its rest, "_SELECTED", is no index, so it would come out Unknown.
KeyName Classify(std::string_view key) {
    static constexpr std::array<std::string_view, 9> singles{"KEY_OPENGAME", "KEY_LEVEL_SELECTED", "KEY_ITEM_SELECTED", "KEY_GOLD",
                                                             "KEY_GEM",      "KEY_RATE",           "KEY_RATE_SHOW",     "KEY_RATE_COUNT",
                                                             "KEY_CATALOGUE_ORDER"};
    for (auto s : singles)
        if (key == s) return {KeyKind::Single, -1};
    // The keyboard's lane keys: KEY_LANE<lane 0-3>_KEY<set 0-1>, a key code each.
    if (key.size() == 14 && key.starts_with("KEY_LANE") && key[8] >= '0' && key[8] <= '3' && key.substr(9, 4) == "_KEY" &&
        (key[13] == '0' || key[13] == '1'))
        return {KeyKind::Single, -1};
    // Longest names first: KEY_LEVEL is a prefix of the other level keys.
    static constexpr std::array<std::pair<std::string_view, KeyKind>, 5> prefixed{{{"KEY_LEVEL_HIGHTSCORE", KeyKind::BestScore},
                                                                                   {"KEY_LEVEL_STAR", KeyKind::BestStars},
                                                                                   {"KEY_LEVEL_FAV", KeyKind::Favourite},
                                                                                   {"KEY_LEVEL", KeyKind::Unlock},
                                                                                   {"KEY_ITEM", KeyKind::Owned}}};
    for (auto [prefix, kind] : prefixed)
        if (key.starts_with(prefix)) {
            // The first prefix that matches decides, whatever follows it: KEY_LEVEL_STAR12 gives
            // BestStars 12, but KEY_LEVEL_STARx gives Unknown and is not tried again as a
            // KEY_LEVEL key.
            const int index = Index(key.substr(prefix.size()));
            return index < 0 ? KeyName{} : KeyName{kind, index};
        }
    return {};
}

// A missing key reads as 0, so a key deleted since the last snapshot shows up below as a fall to
// 0.
int32_t Get(const StoreSnapshot& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? 0 : it->second;
}

std::string Was(const std::string& key, int32_t before, int32_t now) {
    return key + " went from " + std::to_string(before) + " to " + std::to_string(now);
}

}  // namespace

std::vector<std::string> StoreAudit::Check(const StoreSnapshot& now, const std::optional<GameResult>& game, bool goldMaySpend) {
    std::vector<std::string> faults;
    auto fault = [&faults](std::string text) { faults.push_back(std::move(text)); };

    // This loop sees just the keys that are present. What the store has to hold is tested after
    // it, through Get.
    for (const auto& [key, value] : now) {
        const KeyName name = Classify(key);
        const std::string shown = key + " = " + std::to_string(value);
        switch (name.kind) {
            case KeyKind::Unknown: fault("a key the game does not use: " + shown); break;
            case KeyKind::Single: break;
            case KeyKind::Owned:
                if (name.index >= themes_) fault("a theme the game does not have: " + shown);
                // Stricter than the unlock and favourite flags below: a stored 0 is a fault here
                // too.
                if (value != 1) fault("an owned flag other than 1: " + shown);
                break;
            // The per-level kinds. Classify turned a bad index into Unknown, so only the upper end
            // needs a test: with 20 levels, 19 passes and 20 is a fault.
            default:
                if (name.index >= levels_) fault("a level beyond the catalogue's " + std::to_string(levels_) + ": " + shown);
                break;
        }
        if (name.kind == KeyKind::BestStars && (value < 0 || value > 6)) fault("a best stars code outside 0 to 6: " + shown);
        if (name.kind == KeyKind::BestScore && value < 0) fault("a negative best score: " + shown);
        if ((name.kind == KeyKind::Favourite || name.kind == KeyKind::Unlock) && value != 0 && value != 1)
            fault("a flag other than 0 or 1: " + shown);
    }

    // A missing key reads as 0 and fails this test as well, so the game must have written both 301
    // values before the first check.
    if (Get(now, "KEY_OPENGAME") != 301) fault("KEY_OPENGAME is " + std::to_string(Get(now, "KEY_OPENGAME")) + ", not 301");
    if (Get(now, "KEY_RATE") != 301) fault("KEY_RATE is " + std::to_string(Get(now, "KEY_RATE")) + ", not 301");
    const int32_t gold = Get(now, "KEY_GOLD"), gem = Get(now, "KEY_GEM");
    if (gold < 0) fault("negative gold: KEY_GOLD = " + std::to_string(gold));
    if (gem < 0) fault("negative gems: KEY_GEM = " + std::to_string(gem));
    const int32_t selected = Get(now, "KEY_LEVEL_SELECTED");
    // A store without this key passes as level 0, as long as the catalogue has a level.
    if (selected < 0 || selected >= levels_) fault("KEY_LEVEL_SELECTED = " + std::to_string(selected) + " is not a level");
    const int32_t theme = Get(now, "KEY_ITEM_SELECTED");
    // With no theme selected yet this asks for KEY_ITEM0 = 1, so the first theme must be stored as
    // owned from the start.
    if (Get(now, "KEY_ITEM" + std::to_string(theme)) != 1) fault("the theme in use, " + std::to_string(theme) + ", is not owned");
    // From the reset 0 and 0 the prompt's wait grows by two each time it opens, and the count never passes it.
    const int32_t show = Get(now, "KEY_RATE_SHOW"), count = Get(now, "KEY_RATE_COUNT");
    // For example, a wait of 4 with a count of 3 passes; a wait of 3, or a count of 5 against a
    // wait of 4, does not.
    if (show < 0 || show % 2 != 0 || count < 0 || count > show)
        fault("rate counters out of step: KEY_RATE_COUNT = " + std::to_string(count) + ", KEY_RATE_SHOW = " + std::to_string(show));

    if (game) {
        const std::string lv = std::to_string(game->level);
        const int32_t best = Get(now, "KEY_LEVEL_HIGHTSCORE" + lv), stars = Get(now, "KEY_LEVEL_STAR" + lv);
        // One code ranks both modes, with every game that is not Original three higher: 2 stars
        // give code 2 in Original and 5 otherwise.
        const int candidate = game->original ? game->stars : game->stars + 3;
        // The stored best may be higher, from an earlier game, but never lower than the game just
        // stored.
        if (best < game->score)
            fault("level " + lv + " scored " + std::to_string(game->score) + " but its best score reads " + std::to_string(best));
        if (stars < candidate)
            fault("level " + lv + " earned stars code " + std::to_string(candidate) + " but its best stars read " + std::to_string(stars));
    }

    if (last_) {
        const StoreSnapshot& before = *last_;
        // Walks the old keys, so a deleted key is noticed. Keys that are new in `now` have nothing
        // to compare with and passed the tests above.
        for (const auto& [key, was] : before) {
            const KeyName name = Classify(key);
            const int32_t is = Get(now, key);
            if ((name.kind == KeyKind::BestScore || name.kind == KeyKind::BestStars) && is < was) fault(Was(key, was, is) + ": a best result fell");
            if (name.kind == KeyKind::Unlock && was == 1 && is != 1) fault(Was(key, was, is) + ": an unlocked level was locked again");
            if (name.kind == KeyKind::Owned && was == 1 && is != 1) fault(Was(key, was, is) + ": an owned theme was lost");
        }
        const int32_t goldWas = Get(before, "KEY_GOLD"), gemWas = Get(before, "KEY_GEM");
        // When spending is allowed, a fall of any size passes; the amount is not compared with a
        // price.
        if (!goldMaySpend && gold < goldWas) fault(Was("KEY_GOLD", goldWas, gold) + " with nothing bought");
        if (gem > gemWas) fault(Was("KEY_GEM", gemWas, gem) + ": nothing in the game gives gems");
        // Gems may fall only in the check that carries a game's result, since continues are paid
        // during play.
        if (!game && gem < gemWas) fault(Was("KEY_GEM", gemWas, gem) + ": gems spent outside a game");
    }

    // After a fault the old baseline stays, so a bad snapshot never becomes the measure for the
    // next check.
    if (faults.empty()) last_ = now;
    return faults;
}

}  // namespace kf::soak
