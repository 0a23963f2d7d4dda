// Adding a song in the running game: a file named at the start, dropped on the window, or refused; the work is
// done off the frame with a line saying so, and the song is kept with the player's own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "catalogue/DataManager.h"
#include "gameplay/MySongPlay.h"
#include "menu/SongImporter.h"
#include "platform/GameObject.h"
#include "platform/UI.h"
#include "support/GameFixture.h"
#include "support/MidiWriter.h"
#include "support/TempDir.h"

namespace kf {
namespace {

using test::ChartJson;
using test::GameScenario;
using test::PlainTiles;

std::filesystem::path WriteTune(const std::filesystem::path& dir, const std::string& name, const std::string& title,
                                int lowest = 67) {
    testmidi::Track t;
    t.Name(title).Tempo(0, 110);
    for (int i = 0; i < 16; ++i) t.Note(i * 96, 90, lowest + (i * 5) % 9);
    const std::filesystem::path p = dir / name;
    std::ofstream(p, std::ios::binary) << testmidi::File(0, 96, {t});
    return p;
}

// Frames of the virtual clock run faster than the worker: each waits a millisecond of real time.
bool WaitDone(GameScenario& g) {
    for (int f = 0; f < 3000; ++f) {
        g.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!SongImporter::instance->Busy()) return true;
    }
    return false;
}

TEST(SongImporter, FilesGivenAtTheStartOrDroppedBecomeSongs) {
    test::TempDir dir;
    SongImporter::atStart = {WriteTune(dir.path, "first.mid", "First Light")};
    // The import given at the start ends on the "My songs" page, over the menu: the fixture stops at the boot.
    GameScenario g(ChartJson(PlainTiles(10)), RuntimePlatform::Desktop, {{"KEY_GOLD", 5}}, test::Opening::Boot);
    for (int f = 0; f < 3000 && (!SongImporter::instance || SongImporter::instance->LastHash().empty()); ++f) {
        g.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(SongImporter::instance, nullptr);
    ASSERT_TRUE(g.WaitUntilPressable("ButtonMySongsBack", 15)) << "the import ends on the page, once the menu is up";
    EXPECT_EQ(SongImporter::instance->LastLine().rfind("Added \"First Light\" to My songs", 0), 0u)
        << SongImporter::instance->LastLine();
    GameObject* line = g.E().Find("ImportLine");
    ASSERT_NE(line, nullptr);

    g.E().input.droppedFiles.push_back(WriteTune(dir.path, "second.MID", "Second Wind", 62).string());
    g.Frames(1);
    EXPECT_TRUE(SongImporter::instance->Busy());
    EXPECT_EQ(SongImporter::instance->LastLine(), "Adding second.MID ...");   // the line while it works
    ASSERT_TRUE(WaitDone(g));
    EXPECT_TRUE(line->activeSelf()) << "the line says how it ended";
    const std::vector<MySong> songs = MySongPlay::List(DataManager::instance)->List();
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].name, "First Light");
    EXPECT_EQ(songs[1].name, "Second Wind");
    EXPECT_EQ(SongImporter::instance->LastHash(), songs[1].hash);
    EXPECT_EQ(g.E().store.GetInt("KEY_GOLD"), 5);
    g.Seconds(6);
    EXPECT_FALSE(line->activeSelf()) << "the line goes after a while";
}

TEST(SongImporter, RefusedFilesSayWhyAndKeepNothing) {
    test::TempDir dir;
    GameScenario g(ChartJson(PlainTiles(10)), RuntimePlatform::Desktop, {}, test::Opening::Menu);
    struct Case {
        std::string file, bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty.mid", "", "the file is empty"},
        {"drums.mid", testmidi::File(0, 96, {testmidi::Track().Note(0, 10, 36, 9).Note(96, 10, 38, 9)}), "only drums"},
        {"missing.mid", "", "can't be read"},
        {"notes.txt", "MThd", "Only MIDI files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path p = dir.path / c.file;
        if (c.file != "missing.mid") std::ofstream(p, std::ios::binary) << c.bytes;
        g.E().input.droppedFiles.push_back(p.string());
        g.Frames(1);
        ASSERT_TRUE(WaitDone(g));
        EXPECT_NE(SongImporter::instance->LastLine().find(c.says), std::string::npos) << SongImporter::instance->LastLine();
    }
    EXPECT_TRUE(MySongPlay::List(DataManager::instance)->List().empty());
}

// A file dropped while a song is played is added too; the menu then opens on the page with its row.
TEST(SongImporter, AFileDroppedDuringASongIsAddedForTheMenu) {
    test::TempDir dir;
    GameScenario g(ChartJson(PlainTiles(40)), RuntimePlatform::Desktop);
    g.Play();
    g.E().input.droppedFiles.push_back(WriteTune(dir.path, "later.mid", "Later").string());
    g.Frames(1);
    ASSERT_TRUE(WaitDone(g));
    ASSERT_EQ(MySongPlay::List(DataManager::instance)->List().size(), 1u);
    EXPECT_EQ(MySongPlay::List(DataManager::instance)->List()[0].name, "Later");
    EXPECT_TRUE(g.E().Find("PageMySongs")->activeSelf());
    EXPECT_FALSE(g.E().Find("PageMySongs")->ActiveInHierarchy()) << "the song goes on; the page waits in the menu";
}

// Escape closes one thing at a time on the page: the delete confirmation (the song stays), then the page.
TEST(SongImporter, EscapeBacksOutOfTheConfirmationThenThePage) {
    test::TempDir dir;
    GameScenario g(ChartJson(PlainTiles(10)), RuntimePlatform::Desktop, {}, test::Opening::Menu);
    g.E().input.droppedFiles.push_back(WriteTune(dir.path, "tune.mid", "Kept Tune").string());
    g.Frames(1);
    ASSERT_TRUE(WaitDone(g));
    ASSERT_TRUE(g.WaitUntilPressable("ButtonDeleteMySong", 2)) << "the import ends on the page";
    g.Click("ButtonDeleteMySong");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonDeleteYes", 1));
    auto escape = [&g] {
        g.E().input.KeyPress(Key::Escape);
        g.Frames(1);
        g.E().input.KeyRelease(Key::Escape);
        g.Frames(2);
    };
    escape();
    EXPECT_FALSE(g.E().Find("ConfirmDelete")->activeSelf());
    EXPECT_TRUE(g.E().Find("PageMySongs")->activeSelf());
    EXPECT_EQ(MySongPlay::List(DataManager::instance)->List().size(), 1u);
    escape();
    EXPECT_FALSE(g.E().Find("PageMySongs")->activeSelf());
    EXPECT_TRUE(g.WaitUntilPressable("ButtonMySongs", 1));
}

}  // namespace
}  // namespace kf
