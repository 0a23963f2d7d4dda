// The store checks of the soak. A fault is one sentence naming the key and the values seen.
#include "tools/soak/StoreAudit.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace kf::soak {

namespace {

// A decimal as the game writes it after a key name: digits, no sign, no leading zero.
int Index(std::string_view digits) {
    // Nine digits at most keep the sum within an int (999999999 fits), so the loop cannot
    // overflow. "0" and "12" give 0 and 12; "07", "1x" and an empty text give -1, which Classify
    // takes as no index.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A missing key reads as 0, so a check that wants some other value also reports a key that was
// never written.
int32_t Get(const StoreSnapshot& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? 0 : it->second;
}

std::string Was(const std::string& key, int32_t before, int32_t now) {
    return key + " went from " + std::to_string(before) + " to " + std::to_string(now);
}

}  // namespace

StoreAudit::StoreAudit(int levels, int themes, std::vector<StoreKeyName> keys) : levels_(levels), themes_(themes), keys_(std::move(keys)) {
    // Without this order KEY_LEVEL could meet "KEY_LEVEL_STAR3" first, leave "_STAR3" as the
    // index, and make Classify give up on a key the game does use.
    std::stable_sort(keys_.begin(), keys_.end(), [](const StoreKeyName& a, const StoreKeyName& b) { return a.name.size() > b.name.size(); });
}

// Exact names are tried first, so a plain key that happens to begin with a per-level name is
// settled before a prefix can claim it. A key that fits nothing comes back as Unknown, which Check
// reports.
StoreAudit::KeyName StoreAudit::Classify(const std::string& key) const {
    for (const StoreKeyName& k : keys_)
        if (k.per == StoreKeyName::Per::None && key == k.name) return {KeyKind::Single, -1};
    // The player's own songs: a name and a content hash of 16 hex digits (the longest names come first).
    for (const StoreKeyName& k : keys_) {
        if (k.per != StoreKeyName::Per::Song || !key.starts_with(k.name)) continue;
        const std::string_view hash = std::string_view(key).substr(k.name.size());
        if (hash.size() == 16 && hash.find_first_not_of("0123456789abcdef") == std::string_view::npos)
            return {KeyKind::Song, -1};
    }
    for (const StoreKeyName& k : keys_) {
        if (k.per == StoreKeyName::Per::None || k.per == StoreKeyName::Per::Song || !key.starts_with(k.name)) continue;
        const int index = Index(std::string_view(key).substr(k.name.size()));
        // The longest matching name decides. When the rest is not an index the key is Unknown, and
        // no shorter name gets a try.
        if (index < 0) return {};
        // The keys whose values the checks below know; any other per-level key is checked for its index only.
        static const std::map<std::string, KeyKind, std::less<>> known{{"KEY_LEVEL", KeyKind::Unlock},
                                                                        {"KEY_LEVEL_HIGHTSCORE", KeyKind::BestScore},
                                                                        {"KEY_LEVEL_STAR", KeyKind::BestStars},
                                                                        {"KEY_LEVEL_FAV", KeyKind::Favourite},
                                                                        {"KEY_ITEM", KeyKind::Owned}};
        // A name outside the map still gets its index back, as OtherPerLevel, and Check then holds
        // that index against the number of levels.
        const auto it = known.find(k.name);
        return {it != known.end() ? it->second : KeyKind::OtherPerLevel, index};
    }
    return {};
}

// Goes from the narrow to the wide: each key by itself, the fixed keys, the stored bests against
// the game just played, then the changes since the last accepted snapshot. Faults are gathered
// rather than stopping at the first, so one call can return several.
std::vector<std::string> StoreAudit::Check(const StoreSnapshot& now, const std::optional<GameResult>& game, bool goldMaySpend) {
    std::vector<std::string> faults;
    auto fault = [&faults](std::string text) { faults.push_back(std::move(text)); };

    for (const auto& [key, value] : now) {
        const KeyName name = Classify(key);
        const std::string shown = key + " = " + std::to_string(value);
        switch (name.kind) {
            case KeyKind::Unknown: fault("a key the game does not use: " + shown); break;
            case KeyKind::Single: break;
            case KeyKind::Song: break;
            case KeyKind::Owned:
                if (name.index >= themes_) fault("a theme the game does not have: " + shown);
                if (value != 1) fault("an owned flag other than 1: " + shown);
                break;
            // Every kind left here carries a level index counted from 0: with 20 levels, 19 passes
            // and 20 is a fault.
            default:
                if (name.index >= levels_) fault("a level beyond the catalogue's " + std::to_string(levels_) + ": " + shown);
                break;
        }
        if (name.kind == KeyKind::BestStars && (value < 0 || value > 6)) fault("a best stars code outside 0 to 6: " + shown);
        if (name.kind == KeyKind::BestScore && value < 0) fault("a negative best score: " + shown);
        if ((name.kind == KeyKind::Favourite || name.kind == KeyKind::Unlock) && value != 0 && value != 1)
            fault("a flag other than 0 or 1: " + shown);
    }

    if (Get(now, "KEY_OPENGAME") != 301) fault("KEY_OPENGAME is " + std::to_string(Get(now, "KEY_OPENGAME")) + ", not 301");
    if (Get(now, "KEY_RATE") != 301) fault("KEY_RATE is " + std::to_string(Get(now, "KEY_RATE")) + ", not 301");
    const int32_t gold = Get(now, "KEY_GOLD"), gem = Get(now, "KEY_GEM");
    if (gold < 0) fault("negative gold: KEY_GOLD = " + std::to_string(gold));
    if (gem < 0) fault("negative gems: KEY_GEM = " + std::to_string(gem));
    const int32_t selected = Get(now, "KEY_LEVEL_SELECTED");
    // A store without this key reads as level 0, which passes as long as the catalogue has a
    // level.
    if (selected < 0 || selected >= levels_) fault("KEY_LEVEL_SELECTED = " + std::to_string(selected) + " is not a level");
    const int32_t theme = Get(now, "KEY_ITEM_SELECTED");
    // With no theme stored the number is 0, so KEY_ITEM0 must be 1. A negative number builds a key
    // such as KEY_ITEM-1, which reads 0 when absent and so fails here too.
    if (Get(now, "KEY_ITEM" + std::to_string(theme)) != 1) fault("the theme in use, " + std::to_string(theme) + ", is not owned");
    // From the reset 0 and 0 the prompt's wait grows by two each time it opens, and the count never passes it.
    const int32_t show = Get(now, "KEY_RATE_SHOW"), count = Get(now, "KEY_RATE_COUNT");
    // A wait of 4 with a count of 3 or 4 passes; a wait of 3 is odd and a count of 5 is beyond the
    // wait, so both are faults.
    if (show < 0 || show % 2 != 0 || count < 0 || count > show)
        fault("rate counters out of step: KEY_RATE_COUNT = " + std::to_string(count) + ", KEY_RATE_SHOW = " + std::to_string(show));

    if (game) {
        const std::string lv = std::to_string(game->level);
        const int32_t best = Get(now, "KEY_LEVEL_HIGHTSCORE" + lv), stars = Get(now, "KEY_LEVEL_STAR" + lv);
        // Both modes share one scale, with Challenge 3 above Original: 2 stars make code 2 in
        // Original and 5 in Challenge.
        const int candidate = game->original ? game->stars : game->stars + 3;
        // A best above this game's score is fine, since an earlier game may have set it. With 700
        // scored, a best of 900 passes and one of 500 is a fault.
        if (best < game->score)
            fault("level " + lv + " scored " + std::to_string(game->score) + " but its best score reads " + std::to_string(best));
        if (stars < candidate)
            fault("level " + lv + " earned stars code " + std::to_string(candidate) + " but its best stars read " + std::to_string(stars));
    }

    // The first check has no baseline and skips this part.
    if (last_) {
        const StoreSnapshot& before = *last_;
        // Walking the old keys also catches a deleted one: a best score of 500 whose key is gone
        // reads as 0 and counts as a fall. Keys that are new need no comparison.
        for (const auto& [key, was] : before) {
            const KeyName name = Classify(key);
            const int32_t is = Get(now, key);
            if ((name.kind == KeyKind::BestScore || name.kind == KeyKind::BestStars) && is < was) fault(Was(key, was, is) + ": a best result fell");
            if (name.kind == KeyKind::Unlock && was == 1 && is != 1) fault(Was(key, was, is) + ": an unlocked level was locked again");
            if (name.kind == KeyKind::Owned && was == 1 && is != 1) fault(Was(key, was, is) + ": an owned theme was lost");
        }
        const int32_t goldWas = Get(before, "KEY_GOLD"), gemWas = Get(before, "KEY_GEM");
        // Gold may rise at any check, but a fall needs the caller's word that something was
        // bought.
        if (!goldMaySpend && gold < goldWas) fault(Was("KEY_GOLD", goldWas, gold) + " with nothing bought");
        if (gem > gemWas) fault(Was("KEY_GEM", gemWas, gem) + ": nothing in the game gives gems");
        // Gems may fall only in a check that carries a game, because a continue is paid for during
        // play.
        if (!game && gem < gemWas) fault(Was("KEY_GEM", gemWas, gem) + ": gems spent outside a game");
    }

    // After a fault the baseline stays at the last accepted snapshot, so bad values never become
    // what later checks compare with.
    if (faults.empty()) last_ = now;
    return faults;
}

}  // namespace kf::soak
