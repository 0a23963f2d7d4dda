// One of the player's own songs through the game's screens: the mode choice names it, the field plays its chart,
// the results keep its best score and stars under its own keys and pay no gold, and the catalogue's keys and its
// selected level are never touched. A damaged chart gets the same message as a shipped one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/PlayScreen.h"
#include "catalogue/DataManager.h"
#include "gameplay/MySongPlay.h"
#include "gameplay/MySongs.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/GameObject.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "support/GameFixture.h"
#include "support/MidiWriter.h"
#include "support/MySongKeys.h"

namespace kf {
namespace {

using test::ChartJson;
using test::GameScenario;
using test::CatalogueKeys;
using test::PlainTiles;

// Drives an imported tune from the shelf to the results, once with a good chart and once with a
// damaged one. Both tests add the tune through the DataManager and keep the returned hash, which
// then names the song in every later call. MySongPlay::Play has to come before Loader's
// LoadToPlay, since it picks the song that the play screen opens with.
std::string AddTune(DataManager& dm) {
    testmidi::Track t;
    t.Name("Garden Tune").Tempo(0, 120);
    for (int i = 0; i < 12; ++i) t.Note(i * 96, 90, 72 + (i * 2) % 7);
    const songimport::Imported song = songimport::ImportBytes(testmidi::File(0, 96, {t}), "g.mid", MySongPlay::ImportOptions());
    EXPECT_TRUE(song.Ok()) << song.error;
    std::optional<MySongs> songs = MySongPlay::List(&dm);
    EXPECT_TRUE(songs.has_value());
    std::string why;
    // EXPECT_TRUE above doesn't stop the function, so an absent list gives an empty hash here
    // instead of dereferencing an empty optional.
    const std::string hash = songs ? songs->Add(song, why) : "";
    EXPECT_FALSE(hash.empty()) << why;
    return hash;
}

std::string TextOf(Engine& e, const std::string& name) {
    // Several objects may share a name, so the first one active in the hierarchy that carries a
    // Label wins; with none, the result is an empty string.
    for (GameObject* o : e.FindAll(name, true))
        if (o->ActiveInHierarchy())
            if (auto* l = o->GetComponent<Label>()) return l->PlainText();
    return "";
}

TEST(MySongPlay, PlayedToTheResultsUnderItsOwnKeys) {
    GameScenario g(ChartJson(PlainTiles(20)), RuntimePlatform::Android, {{"KEY_GOLD", 70}, {"KEY_LEVEL_HIGHTSCORE0", 35}},
                   test::Opening::Menu);
    DataManager& dm = *DataManager::instance;
    const std::string hash = AddTune(dm);
    // Taken after the import and before play, so the comparison at the end covers the song's run
    // alone.
    const auto catalogue = CatalogueKeys(g.E().store);
    const int32_t selected = dm.idLevelSelected;
    ASSERT_TRUE(MySongPlay::Play(&dm, hash));
    Loader::instance->LoadToPlay();
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    EXPECT_EQ(TextOf(g.E(), "txtNamesong"), "Garden Tune");
    EXPECT_EQ(TextOf(g.E(), "txtSingle"), "My song");
    EXPECT_TRUE(g.E().Find("LockChallenge", true)->activeSelf()) << "Challenge opens at three stars";
    g.Play();
    g.Autoplay(true);
    EXPECT_FALSE(SpawnNode::instance->isChartBroken);
    // Twelve is AddTune's note count; the scenario's own chart has 20 tiles, so this also shows
    // which chart reached the field.
    EXPECT_EQ(SpawnNode::instance->totalNotes, 12);
    // Stops as soon as the results open, or after 1200 frames, 20 s at 60 frames a second.
    for (int f = 0; f < 60 * 20 && !GamePlayManager::instance->EndGame->activeSelf(); ++f) g.Frames(1);
    ASSERT_TRUE(GamePlayManager::instance->EndGame->activeSelf()) << "no results";
    g.Seconds(4);
    std::optional<MySongs> songs = MySongPlay::List(&dm);
    ASSERT_TRUE(songs);
    // Five points for each of the 12 notes, 60 in all.
    EXPECT_EQ(songs->BestScore(hash), 12 * 5);
    EXPECT_EQ(songs->BestStars(hash), 3);
    EXPECT_TRUE(songs->ChallengeOpen(hash));
    EXPECT_EQ(CatalogueKeys(g.E().store), catalogue) << "no gold, no catalogue key";
    EXPECT_EQ(dm.idLevelSelected, selected);
}

TEST(MySongPlay, ADamagedChartGetsTheMessage) {
    GameScenario g(ChartJson(PlainTiles(20)), RuntimePlatform::Android, {}, test::Opening::Menu);
    DataManager& dm = *DataManager::instance;
    const std::string hash = AddTune(dm);
    auto* shelf = dynamic_cast<MemoryShelf*>(MySongPlay::shelf.get());
    ASSERT_NE(shelf, nullptr) << "a test's store in memory keeps its songs in memory";
    // Only the shelf's text is replaced; the song's keys stay in the store, so it is still listed
    // at the end.
    shelf->files[hash] = "{\"chart\":\"@@@\"}";
    // Play reports the failure, yet the screen is loaded all the same, because the message appears
    // there.
    EXPECT_FALSE(MySongPlay::Play(&dm, hash));
    Loader::instance->LoadToPlay();
    g.Seconds(1);
    EXPECT_TRUE(SpawnNode::instance->isChartBroken);
    EXPECT_TRUE(g.E().Find("NotiChartBroken")->ActiveInHierarchy());
    EXPECT_TRUE(g.WaitUntilPressable("ButtonPlaying", 3)) << "back to the menu after the message";
    EXPECT_EQ(MySongPlay::List(&dm)->List().size(), 1u);
}

}  // namespace
}  // namespace kf
