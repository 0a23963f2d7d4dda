// Interrupted play on the headless backend, through the input a player's phone gives (focus changes, touches, keys):
// the song stands while the app is away or covered by an ad, the pause panel comes up on the return, Resume counts
// back in and the field goes on where it stood, Home leaves without results.
#include <gtest/gtest.h>

#include <algorithm>

#include "gameplay/GamePlayManager.h"
#include "gameplay/InfoNode.h"
#include "gameplay/PlayManager.h"
#include "gameplay/ScenePause.h"
#include "gameplay/SpawnNode.h"
#include "platform/UI.h"
#include "support/GameFixture.h"

namespace kf {
namespace {

using test::ChartJson;
using test::ChartTile;
using test::CountClip;
using test::GameScenario;
using test::PlainTiles;

SpawnNode& Field() { return *SpawnNode::instance; }
GamePlayManager& Controller() { return *GamePlayManager::instance; }
ScenePause& Pause() { return *ScenePause::instance; }

Vector2 ScreenOf(GameScenario& g, const InfoNode& n, float up = 40) {
    return g.E().camera.WorldToScreenPoint(n.gameObject->TransformPoint({0, up}));
}

// Where the song stands: the field's place, every pool tile's place and state, score and counts.
struct FieldState {
    float y = 0;
    struct Tile {
        Vector2 position;
        int size = 0;
        bool active = false, touched = false, sounded = false, holding = false;
        float bar = 0;
        bool operator==(const Tile&) const = default;
    };
    std::vector<Tile> tiles;
    int score = 0, countTap = 0, idNodeShowed = 0, stars = 0;
    bool operator==(const FieldState&) const = default;
};

FieldState Now() {
    FieldState s;
    s.y = Field().gameObject->localPosition.y;
    for (InfoNode* n : Field().lstNotesPool)
        s.tiles.push_back({n->gameObject->localPosition, n->sizeN, n->gameObject->ActiveInHierarchy(), n->isTouchDown,
                           n->isPlaySound, n->IsHolding(), n->rectNoteTap ? n->rectNoteTap->Size().y : 0});
    s.score = Controller().iScore;
    s.countTap = Field().countTap;
    s.idNodeShowed = Field().idNodeShowed;
    s.stars = Controller().iStar;
    return s;
}

bool Pressable(GameScenario& g, const std::string& name) {
    for (GameObject* o : g.E().FindAll(name, true))
        if (PressReaches(g.E(), *o)) return true;
    return false;
}

// How many ads of a format the network has put on screen since the last look.
int AdsShown(GameScenario& g, const std::string& format) {
    int n = 0;
    for (const Json& e : g.session.adEvents())
        if (e["event"] == "shown" && e["format"] == format) ++n;
    return n;
}

// Resume and its count: the field stands through the count and goes on right after it.
void ResumeAndCountBackIn(GameScenario& g) {
    const FieldState before = Now();
    ASSERT_TRUE(Pressable(g, "ButtonResume"));
    g.Click("ButtonResume");
    EXPECT_TRUE(Pause().IsCountingBackIn());
    g.Seconds(1.35);
    EXPECT_EQ(Now(), before) << "the field waits for the count's end";
    EXPECT_TRUE(Pause().isPause);
    g.Seconds(0.3);
    EXPECT_FALSE(Pause().isPause) << "3, 2, 1 take about 1.5 s";
    EXPECT_LT(Now().y, before.y) << "the field goes on";
}

// A trip away and back with no app-open ad loaded: the return asks for one, which loads a moment later.
void LoadAnAppOpenAd(GameScenario& g) {
    g.E().input.Focus(false);
    g.Frames(2);
    g.E().input.Focus(true);
    g.Seconds(1);
    EXPECT_FALSE(Pressable(g, "AdClose")) << "nothing was loaded to show";
}

// Plays the song to its end by the bot and says whether the results came (three stars, no miss).
void PlaysToTheEnd(GameScenario& g) {
    g.Autoplay(true);
    ASSERT_TRUE(g.WaitUntilPressable("Replay", 60)) << "the results after the song's end";
    EXPECT_EQ(Controller().iStar, 3);
    EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 0) << "no tile was missed";
}

TEST(Pause, AwayTenSecondsMidSongTheFieldStandsAndResumeGoesOnWhereItStood) {
    GameScenario g(ChartJson(PlainTiles(45)));
    g.Play();
    g.Autoplay(true);
    g.Seconds(4);
    ASSERT_TRUE(Field().isRunNotes);
    ASSERT_TRUE(Pressable(g, "ButtonPause")) << "the pause button shows during the song";
    g.E().input.Focus(false);
    g.Frames(1);
    const FieldState away = Now();
    g.Seconds(10);
    EXPECT_EQ(Now(), away) << "nothing moves, nothing is played while the app is away";
    g.E().input.Focus(true);
    g.Frames(2);
    EXPECT_EQ(Now(), away);
    EXPECT_TRUE(Pressable(g, "ButtonResume")) << "the pause panel on the return";
    EXPECT_FALSE(Pressable(g, "ButtonPause"));
    bool named = false;
    for (GameObject* o : g.E().FindAll("txtNamesong", true))
        if (o->ActiveInHierarchy() && o->GetComponent<Label>()->text() == "Song") named = true;
    EXPECT_TRUE(named) << "the panel names the song";
    EXPECT_FALSE(Controller().Continues->activeSelf()) << "no continue offer";
    ResumeAndCountBackIn(g);
    PlaysToTheEnd(g);
}

TEST(Pause, AnAppOpenAdOnTheReturnComesFirstThenThePanel) {
    GameScenario g(ChartJson(PlainTiles(45)));
    std::string error;
    ASSERT_TRUE(g.session.ads("fill=1 latency=0.05", error)) << error;
    // A first trip away on the mode choice (no song yet): no pause, and the return asks for an app-open ad.
    LoadAnAppOpenAd(g);
    EXPECT_FALSE(Pause().isPause);
    (void)g.session.adEvents();

    g.Play();
    g.Autoplay(true);
    g.Seconds(4);
    g.E().input.Focus(false);
    g.Frames(1);
    const FieldState away = Now();
    g.Seconds(10);
    g.E().input.Focus(true);
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 3)) << "the app-open ad of the return";
    EXPECT_FALSE(Pressable(g, "ButtonResume")) << "the ad covers the panel";
    g.Seconds(2);
    EXPECT_EQ(Now(), away) << "the song stands under the ad";
    g.Click("AdClose");
    g.Frames(2);
    EXPECT_TRUE(Pressable(g, "ButtonResume")) << "the panel once the ad is closed";
    g.Seconds(3);
    EXPECT_EQ(AdsShown(g, "app_open"), 1) << "one return, one ad";
    EXPECT_EQ(Now(), away);
    ResumeAndCountBackIn(g);
    PlaysToTheEnd(g);
}

TEST(Pause, NothingUnderAnAdReactsToTouchesClicksOrKeys) {
    GameScenario g(ChartJson(PlainTiles(45)));
    std::string error;
    ASSERT_TRUE(g.session.ads("fill=1 latency=0.05", error)) << error;
    LoadAnAppOpenAd(g);

    // Over the mode choice: Enter and a tap on Original do not start the song.
    g.E().input.Focus(false);
    g.Frames(2);
    g.E().input.Focus(true);
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 3));
    g.E().input.KeyDown(Key::Return);
    g.Frames(1);
    g.Click("ButtonOriginal");
    g.Seconds(0.5);
    EXPECT_FALSE(Controller().IsCountingDown()) << "no key or tap reached the mode choice";
    g.Click("AdClose");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 3));
    g.Seconds(1);   // the next app-open ad loads

    // Over the paused song: fingers on the tiles, the lane keys, the mouse, Enter and Space change nothing.
    g.Play();
    g.Seconds(0.2);
    g.E().input.Focus(false);
    g.Frames(1);
    g.E().input.Focus(true);
    ASSERT_TRUE(g.WaitUntilPressable("AdClose", 3));
    const FieldState covered = Now();
    InfoNode* lowest = test::LowestUntouchedTile();
    ASSERT_NE(lowest, nullptr);
    g.E().input.TouchDown(5, ScreenOf(g, *lowest));
    g.Frames(1);
    g.E().input.TouchUp(5);
    for (Key k : {Key::D, Key::F, Key::J, Key::K, Key::Left, Key::Down, Key::Up, Key::Right, Key::Return, Key::Space}) {
        g.E().input.KeyPress(k);
        g.Frames(1);
        g.E().input.KeyRelease(k);
        g.Frames(1);
    }
    g.E().input.MouseDown(ScreenOf(g, *lowest));
    g.Frames(1);
    g.E().input.MouseUp(ScreenOf(g, *lowest));
    g.Frames(2);
    EXPECT_EQ(Now(), covered);
    EXPECT_TRUE(g.E().Find("AdCard", true)->activeSelf()) << "the ad is still up";
    g.Click("AdClose");
    g.Frames(2);
    EXPECT_TRUE(Pressable(g, "ButtonResume")) << "and the panel still waits";
}

TEST(Pause, ACountDownInterruptedWaitsAndStartsAgainOnResume) {
    GameScenario g(ChartJson(PlainTiles(45)));
    g.Click("ButtonOriginal");
    g.Seconds(1.2);
    ASSERT_TRUE(Controller().IsCountingDown());
    g.E().input.Focus(false);
    g.Frames(1);
    const FieldState away = Now();
    g.Seconds(5);
    EXPECT_FALSE(Field().isRunNotes) << "the count-down does not end while the app is away";
    EXPECT_FALSE(PlayManager::isActiveTouch);
    g.E().input.Focus(true);
    g.Frames(2);
    EXPECT_EQ(Now(), away);
    ASSERT_TRUE(Pressable(g, "ButtonResume"));
    g.Click("ButtonResume");
    EXPECT_TRUE(Controller().IsCountingDown()) << "the count-down starts again from its top";
    g.Seconds(2.2);
    EXPECT_FALSE(Field().isRunNotes);
    g.Seconds(0.3);
    EXPECT_TRUE(Field().isRunNotes) << "and starts the field 2.4 s later";
    PlaysToTheEnd(g);
}

// A long tile of two tile heights with a note half-way up, then plain tiles whose notes have a delayed second note.
Json LongThenDelayedChart() {
    std::vector<ChartTile> tiles;
    tiles.push_back({0, 960, {{60, 0}, {67, 720}}});
    for (int i = 0; i < 12; ++i) tiles.push_back({960 + i * 480, 480, {{62, 0}, {65, 120}}});
    return ChartJson(tiles);
}

TEST(Pause, ALongTileHeldThroughAnInterruptionIsReleasedThereAndADelayedNoteWaits) {
    GameScenario g(LongThenDelayedChart());
    g.Play();
    InfoNode* longTile = test::LowestUntouchedTile();
    ASSERT_TRUE(longTile && longTile->isLongNote);
    g.E().input.TouchDown(1, ScreenOf(g, *longTile));
    g.Seconds(0.25);
    ASSERT_TRUE(longTile->IsHolding());
    g.E().input.Focus(false);
    g.Frames(1);
    EXPECT_FALSE(longTile->IsHolding()) << "the finger counts as lifted when the app leaves";
    const float bar = longTile->rectNoteTap->Size().y;
    g.Seconds(3);
    g.E().input.Focus(true);
    g.Frames(1);
    g.E().input.TouchUp(1);   // the finger that held it comes off later: nothing more happens
    g.Frames(1);
    EXPECT_EQ(longTile->rectNoteTap->Size().y, bar) << "the bar stays where the release left it";
    ResumeAndCountBackIn(g);
    g.Seconds(1);
    EXPECT_EQ(Controller().iScore, 5) << "a released hold scores its first step only";
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/67"), 0) << "the released hold's delayed note is cancelled";
    EXPECT_EQ(CountClip(g.t->audio, "sfx/Fail"), 0) << "the released long tile is no miss";

    // A plain tile's delayed note: touched, then the app leaves before the note is due.
    InfoNode* plain = test::LowestUntouchedTile();
    ASSERT_TRUE(plain && !plain->isLongNote);
    g.E().input.TouchDown(2, ScreenOf(g, *plain));
    g.Frames(1);
    g.E().input.TouchUp(2);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/62"), 1);
    g.E().input.Focus(false);
    g.Frames(1);
    g.Seconds(5);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/65"), 0) << "no delayed note sounds while the app is away";
    g.E().input.Focus(true);
    g.Frames(1);
    g.Click("ButtonResume");
    g.Seconds(1.5);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/65"), 0) << "nor during the count back in";
    g.Seconds(0.2);
    EXPECT_EQ(CountClip(g.t->audio, "SoundNotes/65"), 1) << "it sounds after the count, the rest of its delay later";
}

// Escape, Back and the pause button open the same panel; Escape and Back on it resume.
TEST(Pause, EscapeBackAndThePauseButtonOpenThePanelAndEscapeResumes) {
    struct Case {
        const char* what;
        RuntimePlatform platform;
        Key key;   // None: the pause button
    };
    const Case cases[] = {{"Escape", RuntimePlatform::Desktop, Key::Escape},
                          {"Back", RuntimePlatform::Android, Key::Back},
                          {"ButtonPause", RuntimePlatform::Android, Key::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameScenario g(ChartJson(PlainTiles(45)), c.platform);
        g.Play();
        g.Autoplay(true);
        g.Seconds(2);
        if (c.key == Key::None) {
            ASSERT_TRUE(Pressable(g, "ButtonPause"));
            g.Autoplay(false);   // the bot's own presses stay off the button
            g.Click("ButtonPause");
            g.Autoplay(true);
        } else {
            g.E().input.KeyDown(c.key);
            g.Frames(1);
        }
        ASSERT_TRUE(Pause().isPause);
        const FieldState paused = Now();
        g.Seconds(2);
        EXPECT_EQ(Now(), paused);
        EXPECT_TRUE(Pressable(g, "ButtonResume"));
        g.E().input.KeyDown(c.key == Key::None ? Key::Back : c.key);
        g.Frames(1);
        EXPECT_TRUE(Pause().IsCountingBackIn()) << "the key on the panel resumes";
        g.Seconds(1.6);
        EXPECT_FALSE(Pause().isPause);
        EXPECT_LT(Now().y, paused.y);
    }
}

TEST(Pause, APressOnThePauseButtonIsTheButtonsAloneNotTheTileUnderIt) {
    GameScenario g(ChartJson(PlainTiles(45)));
    g.Play();
    GameObject* button = g.E().Find("ButtonPause", true);
    ASSERT_NE(button, nullptr);
    // The top tile of the pool laid into the first lane, under the button.
    InfoNode* top = nullptr;
    for (InfoNode* n : Field().lstNotesPool)
        if (!top || n->gameObject->localPosition.y > top->gameObject->localPosition.y) top = n;
    const Vector2 centre = button->TransformPoint({0, 0});
    top->gameObject->SetWorldPosition({centre.x, centre.y - 100});
    const Vector2 screen = g.E().camera.WorldToScreenPoint(centre);
    g.Frames(1);
    ASSERT_FALSE(top->isTouchDown);
    g.Tap(screen);
    EXPECT_FALSE(top->isTouchDown) << "the tile under the button is not touched";
    EXPECT_EQ(Controller().iScore, 0);
    EXPECT_TRUE(Pause().isPause) << "the button paused the song";
}

TEST(Pause, HomeFromThePanelLeavesForTheMenuStoringNothing) {
    GameScenario g(ChartJson(PlainTiles(45)));
    g.Play();
    g.Autoplay(true);
    g.Seconds(4);
    ASSERT_GT(Controller().iScore, 0);
    const auto stored = g.E().store.All();
    (void)g.session.adEvents();
    g.E().input.Focus(false);
    g.Frames(1);
    g.E().input.Focus(true);
    g.Frames(1);
    ASSERT_TRUE(Pressable(g, "ButtonPauseHome"));
    g.Click("ButtonPauseHome");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonPlaying", 3)) << "the menu";
    g.Seconds(2);
    EXPECT_EQ(g.E().store.All(), stored) << "no best score, stars, gold or return for the rate prompt";
    ASSERT_NE(Controller().EndGame, nullptr);
    EXPECT_FALSE(Controller().EndGame->activeSelf()) << "no results";
    const GameObject* rate = g.E().Find("Rate");
    EXPECT_TRUE(rate && !rate->activeSelf()) << "no rate prompt";
    EXPECT_EQ(AdsShown(g, "interstitial"), 0);
    EXPECT_FALSE(Pause().isPause);
    // The same song again plays from its start, untouched by the pause.
    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 5));
    g.Play();
    PlaysToTheEnd(g);
}

}  // namespace
}  // namespace kf
