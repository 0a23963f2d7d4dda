// The window's title names the song while it is played and goes back to the game's name once it is left, however
// the game ends (results then Home, or Replay straight into the same song).
#include <gtest/gtest.h>

#include "support/GameFixture.h"

namespace kf::test {
namespace {

TEST(WindowTitle, NamesTheSongOnlyWhileThePlayScreenIsOpen) {
    GameScenario g(ChartJson(PlainTiles(9)), RuntimePlatform::Android, {}, Opening::Menu);
    EXPECT_EQ(g.E().app.Title(), "Keyfall");

    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    EXPECT_EQ(g.E().app.Title(), "Keyfall - Song");

    // Nothing touched: the first tile falls out, the continue is declined, the results come.
    g.Play();
    ASSERT_TRUE(g.WaitUntilPressable("ButtonClose", 15));
    EXPECT_EQ(g.E().app.Title(), "Keyfall - Song") << "the continue offer is still the song's";
    g.Click("ButtonClose");
    ASSERT_TRUE(g.WaitUntilPressable("Replay", 10));

    g.Click("Replay");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    EXPECT_EQ(g.E().app.Title(), "Keyfall - Song");

    g.Play();
    ASSERT_TRUE(g.WaitUntilPressable("ButtonClose", 15));
    g.Click("ButtonClose");
    ASSERT_TRUE(g.WaitUntilPressable("Home", 10));
    g.Click("Home");
    // The first return from the results asks for a rating.
    ASSERT_TRUE(g.WaitUntilPressable("Button_X", 10));
    g.Click("Button_X");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 10));
    EXPECT_EQ(g.E().app.Title(), "Keyfall");
}

}  // namespace
}  // namespace kf::test
