// The progress store's keys of the player's own songs: three families, each followed by the song's hash (16 hex
// digits of its chart). The catalogue's data-version check keeps them and the store's key list names them; the
// songs themselves are kept by gameplay/MySongs.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kf::songkeys {

constexpr std::string_view KEY_MYSONG = "KEY_MYSONG_";
constexpr std::string_view KEY_MYSONG_HIGHTSCORE = "KEY_MYSONG_HIGHTSCORE_";
constexpr std::string_view KEY_MYSONG_STAR = "KEY_MYSONG_STAR_";
constexpr size_t kHashDigits = 16;

// True for a song's hash: 16 lower-case hex digits.
[[nodiscard]] inline bool IsHash(std::string_view s) {
    return s.size() == kHashDigits && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// True for every key of a song (of the three families, followed by a hash).
[[nodiscard]] inline bool IsSongKey(std::string_view key) {
    for (std::string_view family : {KEY_MYSONG_HIGHTSCORE, KEY_MYSONG_STAR, KEY_MYSONG})
        if (key.starts_with(family) && IsHash(key.substr(family.size()))) return true;
    return false;
}

}  // namespace kf::songkeys
