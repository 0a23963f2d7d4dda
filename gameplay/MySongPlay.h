// The player's own song in play: kept here, in place of the selected catalogue entry, for the mode choice, the play
// screen, the pause, the continue offer and the results. Its results go under its own keys, never the catalogue's;
// with no song in play each call answers for the selected catalogue entry (DataManager).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gameplay/MySongs.h"

namespace kf {

class DataManager;

class MySongPlay {
public:
    static inline std::shared_ptr<SongShelf> shelf;          // designer-set: where charts live (null: none kept)
    static inline std::optional<MySongRecord> playing;       // the song being played, if one is

    // The songs kept beside `data`'s store (none without a shelf).
    [[nodiscard]] static std::optional<MySongs> List(DataManager* data);
    // Loads the song for the next game (a damaged chart is kept as the record's problem: the field says so).
    static bool Play(DataManager* data, const std::string& hash);
    // A catalogue entry is selected again: no song is in play.
    static void Stop() { playing.reset(); }
    // The name, best score and best stars code of what is being played: the song's, else the selected entry's.
    [[nodiscard]] static std::string NameSelected(DataManager* data);
    [[nodiscard]] static int32_t BestScoreSelected(DataManager* data);
    [[nodiscard]] static int32_t BestStarSelected(DataManager* data);
    // The results of a game: the song's under its keys, else the selected entry's.
    static void SetEndGame(DataManager* data, int32_t score, int32_t star);
    // The importer's options for the play screen's field: its tile size and the Original mode's scroll speed.
    [[nodiscard]] static songimport::Options ImportOptions();
};

}  // namespace kf
