// The committed script session of the player's own songs (tests/scripts/my_songs_session.txt) on the real game:
// a MIDI file imported at the start, its row played to the results, the row's best stars, the song deleted.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Game.h"
#include "gameplay/MySongs.h"
#include "menu/SongImporter.h"
#include "platform/Json.h"
#include "platform/Script.h"
#include "support/GameFixture.h"
#include "support/ScriptFile.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

// Every label of a dumped subtree that is active, by name (the last one seen of a name).
void Labels(const Json& o, std::map<std::string, std::string>& out) {
    if (o.value("active", true) != true) return;
    if (o.contains("text")) out[o.value("name", "")] = o["text"].get<std::string>();
    for (const auto& c : o.value("children", Json::array())) Labels(c, out);
}

TEST(MySongsSession, ImportPlayToTheResultsBestStarsAndDelete) {
    test::TestEngine t;
    t->input.platform = RuntimePlatform::Android;
    AppOptions options;
    options.product = test::TestProduct();
    options.imports = {std::filesystem::path(KF_SOURCE_DIR) / "tests/fixtures/lantern-waltz.mid"};
    GameSession session = BuildGame(*t, options);
    ScriptHooks hooks;
    // The import's worker runs in real time, the frames on a virtual clock: a frame waits a little while it works.
    hooks.stepFrame = [&t] {
        t.Frames(1);
        if (SongImporter::instance && SongImporter::instance->Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    session.AddTo(hooks);
    std::ostringstream out, err;
    ScriptRunner runner(*t, hooks, out, err);
    const std::vector<Json> lines = test::RunScriptFile(runner, out, "my_songs_session.txt");
    ASSERT_EQ(lines.size(), 8u);
    std::map<std::string, std::string> imported, afterGame;
    Labels(lines[0], imported);
    EXPECT_EQ(imported["NAMESONG"], "Lantern Waltz");
    EXPECT_EQ(imported["SINGER"], "My song - beginner - 0:31");
    EXPECT_EQ(imported["BESTSTAR"], "<sprite=0>");
    EXPECT_EQ(lines[1].value("text", ""), "Lantern Waltz");
    EXPECT_EQ(lines[2].value("text", ""), "My song");
    const std::string score = lines[3].value("text", "");
    Labels(lines[4], afterGame);
    EXPECT_EQ(afterGame["BESTSTAR"], "<sprite=3>");
    EXPECT_EQ(afterGame["BEST"], score);
    EXPECT_EQ(lines[6].value("active", false), true) << "no songs left";
    EXPECT_EQ(lines[7].value("active", false), true) << "still none when the page opens again";
    for (const auto& [k, v] : t->store.All()) EXPECT_FALSE(MySongs::IsSongKey(k)) << k;
    EXPECT_EQ(t->store.GetInt("KEY_GOLD"), 0) << "the player's own songs pay no gold";
}

}  // namespace
}  // namespace kf
