// The store's keys that are not the player's own songs: what importing, playing or deleting a song must leave as
// it found them.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "gameplay/MySongs.h"
#include "platform/ProgressStore.h"

namespace kf::test {

inline std::map<std::string, int32_t> CatalogueKeys(ProgressStore& store) {
    std::map<std::string, int32_t> out;
    for (const auto& [k, v] : store.All())
        if (!MySongs::IsSongKey(k)) out[k] = v;
    return out;
}

}  // namespace kf::test
