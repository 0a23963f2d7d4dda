// The player's own songs: levels imported from MIDI files, outside the catalogue. Each is known by a hash of its
// chart, which names its chart on the shelf and its keys in the progress store, so no list position (and no later
// catalogue order) can ever give its progress to another song.
//
// The store's keys are what makes a song exist: KEY_MYSONG_<hash> holds its place in the list (1, 2, ...), beside it
// its best score and its best stars code. Adding puts the chart on the shelf first and then writes the key;
// deleting removes its keys in one batch and then its chart, so a run that stops at any moment shows the song
// whole or not at all (a chart left without its key is cleared at the next start).
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/SongKeys.h"
#include "gameplay/SongImport.h"
#include "gameplay/ChartReader.h"
#include "platform/TextStorage.h"

namespace kf {

class ProgressStore;

// Where the songs' charts live: files in the data folder beside the progress, or (in memory) for tests.
// What a song's row shows of its file.
struct MySongFacts {
    std::string name = "My song";
    std::string band;
    double seconds = 0;
};

class SongShelf {
public:
    virtual ~SongShelf() = default;
    // The facts List read of each song's file, by hash: a hash names one chart for good, so a list shown again
    // reads no chart twice (a big song's file takes milliseconds to read). Dropped with the song.
    std::map<std::string, MySongFacts> facts;
    // False with a sentence when the chart cannot be kept.
    virtual bool Put(const std::string& hash, const std::string& text, std::string& why) = 0;
    [[nodiscard]] virtual std::optional<std::string> Get(const std::string& hash) = 0;
    virtual void Remove(const std::string& hash) = 0;
    [[nodiscard]] virtual std::vector<std::string> Hashes() = 0;
};

// `<data folder>/songs/<hash>.json`, written to a temporary name and renamed into place.
class FolderShelf final : public SongShelf {
public:
    explicit FolderShelf(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool Put(const std::string& hash, const std::string& text, std::string& why) override;
    [[nodiscard]] std::optional<std::string> Get(const std::string& hash) override;
    void Remove(const std::string& hash) override;
    [[nodiscard]] std::vector<std::string> Hashes() override;
    // Largest chart file read back.
    static constexpr uintmax_t kLargestFile = 4u << 20;

private:
    std::filesystem::path folder_;
};

// The songs' charts as texts of a TextStorage (the page's storage in the browser), `<prefix><hash>` each, within a
// size for one song and one for all of them together, so the progress beside them always has room.
class TextShelf final : public SongShelf {
public:
    static constexpr size_t kLargestSong = size_t{1} << 20;   // bytes of one song's stored text
    static constexpr size_t kAllSongs = size_t{3} << 20;      // bytes of all songs' stored texts together
    TextShelf(TextStorage& storage, std::string prefix) : storage_(storage), prefix_(std::move(prefix)) {}
    bool Put(const std::string& hash, const std::string& text, std::string& why) override;
    [[nodiscard]] std::optional<std::string> Get(const std::string& hash) override;
    void Remove(const std::string& hash) override;
    [[nodiscard]] std::vector<std::string> Hashes() override;

private:
    TextStorage& storage_;
    std::string prefix_;
};

class MemoryShelf final : public SongShelf {
public:
    bool Put(const std::string& hash, const std::string& text, std::string& why) override;
    [[nodiscard]] std::optional<std::string> Get(const std::string& hash) override;
    void Remove(const std::string& hash) override { files.erase(hash); }
    [[nodiscard]] std::vector<std::string> Hashes() override;
    std::map<std::string, std::string> files;
    size_t room = SIZE_MAX;   // bytes it holds at most, as a page's storage
};

// One song of the list, as its row shows it.
struct MySong {
    std::string hash;
    int32_t place = 0;     // 1 for the first added
    std::string name;
    std::string band;      // "beginner", "middle" or "hard"
    double seconds = 0;
    int32_t best = 0;      // best score
    int32_t stars = 0;     // best stars code: 1-3 Original, 4-6 Challenge
};

// A song ready to play: the record the play screens take in place of a catalogue entry.
struct MySongRecord {
    std::string hash;
    std::string name;
    std::string singer = "My song";
    Chart chart;
    ChartProblem problem;   // set when the chart on the shelf cannot be played
    [[nodiscard]] bool Ok() const { return problem.Ok(); }
};

class MySongs {
public:
    MySongs(ProgressStore& store, SongShelf& shelf) : store_(store), shelf_(shelf) {}

    static constexpr std::string_view KEY_MYSONG = songkeys::KEY_MYSONG;
    static constexpr std::string_view KEY_MYSONG_HIGHTSCORE = songkeys::KEY_MYSONG_HIGHTSCORE;
    static constexpr std::string_view KEY_MYSONG_STAR = songkeys::KEY_MYSONG_STAR;
    // True for every key of a song (of the three families, followed by a hash).
    [[nodiscard]] static bool IsSongKey(std::string_view key) { return songkeys::IsSongKey(key); }
    // 16 hex digits of a 64-bit FNV-1a hash of the chart resource.
    [[nodiscard]] static std::string HashOf(std::string_view resource);

    // Keeps an imported song; its hash, or "" with `why` set. A song already kept is found again, not added twice.
    std::string Add(const songimport::Imported& song, std::string& why);
    [[nodiscard]] std::vector<MySong> List();
    // The record to play; a chart that is missing or damaged gives a problem (and one log line), never a crash.
    [[nodiscard]] MySongRecord Load(const std::string& hash);
    // The results of a game of the song: a higher score, a higher stars code (iStar, or iStar + 3 in Challenge).
    void SetEndGame(const std::string& hash, int32_t score, int32_t star, bool original);
    [[nodiscard]] bool ChallengeOpen(const std::string& hash);
    [[nodiscard]] int32_t BestScore(const std::string& hash);
    [[nodiscard]] int32_t BestStars(const std::string& hash);
    // Removes the song's keys in one batch, then its chart.
    void Delete(const std::string& hash);
    // Charts on the shelf that no key names (a run stopped between the two steps of an add or a delete).
    int ClearStrays();

private:
    [[nodiscard]] static std::string Key(std::string_view family, const std::string& hash);
    ProgressStore& store_;
    SongShelf& shelf_;
};

}  // namespace kf
