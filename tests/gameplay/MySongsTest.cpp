// The player's own songs in the store and on the shelf: kept across a restart and removed with their keys, never
// touching the catalogue's progress; kept by the data-version migration; damaged charts refused without a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <vector>
#include <string>

#include "app/PlayScreen.h"
#include "catalogue/DataManager.h"
#include "gameplay/MySongPlay.h"
#include "gameplay/MySongs.h"
#include "platform/Json.h"
#include "platform/ProgressStore.h"
#include "support/MidiWriter.h"
#include "support/MySongKeys.h"
#include "support/TempDir.h"
#include "support/CatalogueTestKit.h"

namespace kf {
namespace {

using test::CatalogueKeys;
using testmidi::Track;

songimport::Imported ImportTune(int firstKey, const std::string& title) {
    Track t;
    t.Name(title).Tempo(0, 96);
    for (int i = 0; i < 24; ++i) t.Note(i * 96, 90, firstKey + (i * 3) % 10);
    songimport::Imported s = songimport::ImportBytes(testmidi::File(0, 96, {t}), "t.mid", MySongPlay::ImportOptions());
    EXPECT_TRUE(s.Ok()) << s.error;
    return s;
}

TEST(MySongs, ProgressKeptAcrossARestartAndRemovedWithTheSong) {
    test::TempDir dir;
    const songimport::Imported tune = ImportTune(60, "Morning Walk");
    const songimport::Imported other = ImportTune(64, "Evening Walk");
    std::string hash, otherHash, why;
    std::map<std::string, int32_t> catalogue;
    {
        SqliteStore store(dir.path / "progress.db");
        store.SetInt("KEY_LEVEL0", 1);
        store.SetInt("KEY_LEVEL_HIGHTSCORE0", 55);
        store.SetInt("KEY_LEVEL_STAR0", 2);
        store.SetInt("KEY_LEVEL_SELECTED", 0);
        store.SetInt("KEY_GOLD", 300);
        catalogue = store.All();
        FolderShelf shelf(dir.path / "songs");
        MySongs songs(store, shelf);
        hash = songs.Add(tune, why);
        ASSERT_FALSE(hash.empty()) << why;
        otherHash = songs.Add(other, why);
        EXPECT_EQ(songs.Add(tune, why), hash);   // the same song again is found, not added twice
        songs.SetEndGame(hash, 140, 3, true);
        songs.SetEndGame(hash, 90, 1, true);      // lower: kept as it was
        EXPECT_EQ(CatalogueKeys(store), catalogue);
    }
    {
        SqliteStore store(dir.path / "progress.db");
        FolderShelf shelf(dir.path / "songs");
        MySongs songs(store, shelf);
        const std::vector<MySong> list = songs.List();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].hash, hash);
        EXPECT_EQ(list[0].name, "Morning Walk");
        EXPECT_EQ(list[0].best, 140);
        EXPECT_EQ(list[0].stars, 3);
        EXPECT_EQ(list[0].band, tune.band);
        EXPECT_EQ(list[1].name, "Evening Walk");
        EXPECT_TRUE(songs.ChallengeOpen(hash));
        EXPECT_FALSE(songs.ChallengeOpen(otherHash));
        const MySongRecord r = songs.Load(hash);
        ASSERT_TRUE(r.Ok()) << r.problem.reason;
        EXPECT_EQ(r.chart, tune.chart);
        EXPECT_EQ(r.singer, "My song");

        songs.Delete(hash);
        EXPECT_EQ(songs.List().size(), 1u);
        EXPECT_FALSE(songs.Load(hash).Ok());
        EXPECT_FALSE(std::filesystem::exists(dir.path / "songs" / (hash + ".json")));
        for (const auto& [k, v] : store.All()) EXPECT_EQ(k.find(hash), std::string::npos) << k;
        EXPECT_EQ(CatalogueKeys(store), catalogue);
    }
    SqliteStore store(dir.path / "progress.db");
    FolderShelf shelf(dir.path / "songs");
    MySongs songs(store, shelf);
    ASSERT_EQ(songs.List().size(), 1u);
    EXPECT_EQ(songs.List()[0].hash, otherHash);
}

TEST(MySongs, TheDataVersionMigrationKeepsThem) {
    MemoryStore store;
    MemoryShelf shelf;
    MySongs songs(store, shelf);
    std::string why;
    const std::string hash = songs.Add(ImportTune(60, "Kept Tune"), why);
    ASSERT_FALSE(hash.empty()) << why;
    songs.SetEndGame(hash, 200, 2, false);
    const auto before = store.All();
    store.SetInt("KEY_OPENGAME", 300);   // an older data version: the migration runs
    store.SetInt("KEY_GOLD", 40);
    test::CatalogueGame game(&store);
    game.Start();
    EXPECT_EQ(store.GetInt("KEY_GOLD"), 0);   // the migration ran
    for (const auto& [k, v] : before) {
        if (MySongs::IsSongKey(k)) {
            EXPECT_EQ(store.GetInt(k), v) << k;
        }
    }
    EXPECT_EQ(songs.List().size(), 1u);
    EXPECT_EQ(songs.List()[0].stars, 5);
}

// A catalogue in a newer order moves the level keys; the song keys, named by content, stay as they are.
TEST(MySongs, TheCatalogueOrderMoveLeavesThemAlone) {
    test::TempDir dir("keyfall-songs-order");
    std::filesystem::create_directories(dir.path);
    std::ofstream(dir.path / "catalogue.json") << R"({"Order":2,"Level":[
      {"id":1,"name":"Bravo","singer":"Corvale","status":0,"rank":1,"price":0,"was":2},
      {"id":2,"name":"Alpha","singer":"Ostrand","status":0,"rank":2,"price":0,"was":1}]})";
    MemoryStore store;
    store.SetInt("KEY_OPENGAME", 301);
    store.SetInt("KEY_LEVEL_HIGHTSCORE0", 10);
    MemoryShelf shelf;
    MySongs songs(store, shelf);
    std::string why;
    const std::string hash = songs.Add(ImportTune(60, "Stays"), why);
    ASSERT_FALSE(hash.empty()) << why;
    songs.SetEndGame(hash, 77, 2, true);
    std::map<std::string, int32_t> before;
    for (const auto& [k, v] : store.All())
        if (MySongs::IsSongKey(k)) before[k] = v;
    ASSERT_EQ(before.size(), 3u);
    test::CatalogueGame game(&store, dir.path);
    game.Start();
    EXPECT_EQ(store.GetInt("KEY_LEVEL_HIGHTSCORE1"), 10) << "the level keys moved";
    for (const auto& [k, v] : before) EXPECT_EQ(store.GetInt(k), v) << k;
}

TEST(MySongs, DamagedOrMissingChartsCannotBePlayed) {
    MemoryStore store;
    MemoryShelf shelf;
    MySongs songs(store, shelf);
    std::string why;
    const std::string hash = songs.Add(ImportTune(60, "Fragile"), why);
    ASSERT_FALSE(hash.empty());
    const std::string good = shelf.files[hash];
    struct Case {
        const char* what;
        std::string file;
    };
    std::string otherChart = good;
    otherChart.replace(otherChart.find("\"chart\":\"") + 9, 4, "AAAA");
    const Case cases[] = {
        {"not JSON", "\x01\x02garbage"},
        {"no chart", R"({"name":"Fragile"})"},
        {"a chart of other content", otherChart},
        {"cut off", good.substr(0, good.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shelf.files[hash] = c.file;
        const MySongRecord r = songs.Load(hash);
        EXPECT_FALSE(r.Ok());
        EXPECT_FALSE(r.problem.reason.empty());
        EXPECT_EQ(songs.List().size(), 1u);   // the row stays, to be deleted or played once it can
    }
    shelf.files.erase(hash);
    EXPECT_EQ(songs.Load(hash).problem.fault, ChartFault::Missing);
    EXPECT_FALSE(songs.Load("0123456789abcdef").Ok());
}

TEST(MySongs, ASongThatDoesNotFitIsRefusedAndStraysAreCleared) {
    MemoryStore store;
    MemoryShelf shelf;
    shelf.room = 64;
    MySongs songs(store, shelf);
    std::string why;
    EXPECT_TRUE(songs.Add(ImportTune(60, "Too Big"), why).empty());
    EXPECT_NE(why.find("doesn't fit"), std::string::npos) << why;
    EXPECT_TRUE(store.All().empty());
    songimport::Imported refused;
    refused.error = "This file has no notes to play.";
    EXPECT_TRUE(songs.Add(refused, why).empty());
    EXPECT_EQ(why, "This file has no notes to play.");

    // A chart put on the shelf whose key was never written (a run stopped in between) is cleared.
    shelf.room = SIZE_MAX;
    shelf.files["00000000000000aa"] = "{}";
    const std::string kept = songs.Add(ImportTune(60, "Kept"), why);
    EXPECT_EQ(songs.ClearStrays(), 1);
    EXPECT_EQ(shelf.files.size(), 1u);
    EXPECT_TRUE(shelf.files.count(kept));
}

// The page's storage as the browser keeps it: texts under keys, within a quota of characters for all of them.
struct PageStorage final : TextStorage {
    std::map<std::string, std::string> items;
    size_t quota = SIZE_MAX;
    std::optional<std::string> Get(const std::string& key) override {
        auto it = items.find(key);
        return it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool Set(const std::string& key, const std::string& text) override {
        size_t used = 0;
        for (const auto& [k, v] : items)
            if (k != key) used += k.size() + v.size();
        if (used + key.size() + text.size() > quota) return false;   // setItem throws QuotaExceededError
        items[key] = text;
        return true;
    }
    void Remove(const std::string& key) override { items.erase(key); }
    std::vector<std::string> Keys(const std::string& prefix) override {
        std::vector<std::string> out;
        for (const auto& [k, v] : items)
            if (k.rfind(prefix, 0) == 0) out.push_back(k);
        return out;
    }
    size_t Length(const std::string& key) override { return items.count(key) ? items[key].size() : 0; }
};

TEST(MySongs, InThePagesStorageSongsAreKeptBesideTheProgressWithinItsRoom) {
    PageStorage page;
    page.items["keyfall.progress"] = "{}";   // the progress store's own key, never touched by the shelf
    MemoryStore store;
    store.SetInt("KEY_LEVEL0", 1);
    std::string why, hash;
    {
        TextShelf shelf(page, "keyfall.song.");
        MySongs songs(store, shelf);
        hash = songs.Add(ImportTune(60, "Page Tune"), why);
        ASSERT_FALSE(hash.empty()) << why;
        songs.SetEndGame(hash, 150, 3, true);
    }
    ASSERT_TRUE(page.items.count("keyfall.song." + hash));
    // The stored document is the one the desktop's song files hold.
    const songimport::Imported tune = ImportTune(60, "Page Tune");
    EXPECT_EQ(page.items["keyfall.song." + hash], Json({{"name", tune.name}, {"band", tune.band}, {"seconds", tune.seconds},
                                                         {"bpm", tune.bpm}, {"chart", tune.resource}}).dump());
    {
        // The next visit: the same song, its chart and its stars.
        TextShelf shelf(page, "keyfall.song.");
        MySongs songs(store, shelf);
        ASSERT_EQ(songs.List().size(), 1u);
        EXPECT_EQ(songs.List()[0].name, "Page Tune");
        EXPECT_EQ(songs.List()[0].stars, 3);
        EXPECT_TRUE(songs.Load(hash).Ok());
        EXPECT_EQ(songs.ClearStrays(), 0);

        // Refused with a sentence: one song larger than a song may be, songs together over their room, and a
        // browser whose quota is spent. Nothing of a refused song is kept.
        auto sized = [](char fill, size_t bytes) {
            songimport::Imported s;
            s.name = "Big";
            s.resource = std::string(bytes, fill);
            return s;
        };
        const size_t keysBefore = store.All().size();
        EXPECT_TRUE(songs.Add(sized('A', TextShelf::kLargestSong + 1), why).empty());
        EXPECT_NE(why.find("too large to keep in the browser"), std::string::npos) << why;
        for (char c : {'B', 'C'}) EXPECT_FALSE(songs.Add(sized(c, TextShelf::kLargestSong - 200), why).empty()) << why;
        EXPECT_TRUE(songs.Add(sized('D', TextShelf::kLargestSong - 200), why).empty());
        EXPECT_NE(why.find("doesn't fit in the space left for songs"), std::string::npos) << why;
        page.quota = 0;
        EXPECT_TRUE(songs.Add(sized('E', 100), why).empty());
        EXPECT_NE(why.find("storage is full"), std::string::npos) << why;
        EXPECT_EQ(store.All().size(), keysBefore + 2);
        page.quota = SIZE_MAX;

        // A damaged chart in the page's storage takes the "can't be played" path.
        page.items["keyfall.song." + hash].resize(40);
        EXPECT_FALSE(songs.Load(hash).Ok());

        // Deleting takes its keys and its chart; the catalogue's key and the progress stay.
        songs.Delete(hash);
        EXPECT_FALSE(page.items.count("keyfall.song." + hash));
        for (const auto& [k, v] : store.All()) EXPECT_EQ(k.find(hash), std::string::npos) << k;
        EXPECT_EQ(store.GetInt("KEY_LEVEL0"), 1);
        EXPECT_EQ(page.items.at("keyfall.progress"), "{}");
    }
}

TEST(MySongs, KeysAreNamedByContentNotPosition) {
    const struct {
        const char* key;
        bool song;
    } cases[] = {
        {"KEY_MYSONG_0123456789abcdef", true},        {"KEY_MYSONG_HIGHTSCORE_0123456789abcdef", true},
        {"KEY_MYSONG_STAR_fedcba9876543210", true},   {"KEY_MYSONG_1", false},
        {"KEY_MYSONG_0123456789ABCDEF", false},       {"KEY_LEVEL_STAR3", false},
        {"KEY_MYSONG_STAR_0123456789abcdef0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MySongs::IsSongKey(c.key), c.song) << c.key;
    EXPECT_EQ(MySongs::HashOf("abc"), MySongs::HashOf("abc"));
    EXPECT_NE(MySongs::HashOf("abc"), MySongs::HashOf("abd"));
    EXPECT_EQ(MySongs::HashOf("").size(), 16u);
}

}  // namespace
}  // namespace kf
