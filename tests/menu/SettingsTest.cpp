// The settings page and GameManager: music and effect switches for the run only, the vibration button that changes
// nothing, the store and policy links, and the menu's object hidden while the tiles run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ads/AdsSystem.h"
#include "menu/GameManager.h"
#include "menu/MenuFixture.h"
#include "menu/SettingManager.h"
#include "shell/MusicManager.h"
#include "platform/Http.h"
#include "shell/SfxManager.h"

namespace kf {
namespace {

using test::MenuGame;
using test::MenuScenario;

// The effects switch is the run's, not a game's: put it back however a test ends.
struct EffectsOnAfterwards {
    ~EffectsOnAfterwards() { SfxManager::isOn = true; }
};

struct Settings : ::testing::Test {
    EffectsOnAfterwards restore;
    MenuScenario g;
    SettingManager* settings = nullptr;
    void SetUp() override {
        g.Click("ButtonMenuBottom2");
        settings = g.E().Find("PageSettings")->GetComponent<SettingManager>();
        ASSERT_NE(settings, nullptr);
        g.Sounds();
    }
    std::string Face(Image* img) { return img->sprite.Name(); }
};

TEST_F(Settings, MusicOffAndOnAgainRestoresTheMusicAtOnce) {
    AudioSource* music = MusicManager::instance->aSource;
    ASSERT_TRUE(music->isPlaying());
    const auto& audio = static_cast<HeadlessAudio&>(g.E().audio);
    const auto stored = g.E().store.All();
    g.Click("Button_Music");
    EXPECT_FALSE(settings->isOnMusic);
    EXPECT_FLOAT_EQ(audio.Volume(music->Id()), 0.f);
    EXPECT_EQ(Face(settings->ButtonMusic), "settings/toggleoff");
    g.Seconds(1);
    g.Click("Button_Music");
    EXPECT_TRUE(settings->isOnMusic);
    EXPECT_FLOAT_EQ(audio.Volume(music->Id()), 1.f) << "heard again in the same frame";
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(Face(settings->ButtonMusic), "settings/toggleon");
    int clicks = 0, restarts = 0;
    for (const auto& ev : g.E().audio.TakeNew()) {
        clicks += ev.clip == "sfx/Click";
        restarts += ev.kind != AudioEvent::Kind::OneShot;
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(restarts, 0) << "the music was muted and unmuted, never stopped or started again";
    EXPECT_EQ(g.E().store.All(), stored) << "nothing is stored";
}

TEST_F(Settings, EffectsOffStillSoundTheirOwnClick) {
    const auto stored = g.E().store.All();
    g.Click("Button_SFX");
    EXPECT_FALSE(SfxManager::isOn);
    EXPECT_EQ(Face(settings->ButtonSFX), "settings/toggleoff");
    g.Click("Button_Music");   // any click while effects are off
    const auto events = g.E().audio.TakeNew();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_GT(events[0].volume, 0.f) << "the switch's click is heard before effects go off";
    EXPECT_FLOAT_EQ(events[1].volume, 0.f);
    g.Click("Button_SFX");
    EXPECT_TRUE(SfxManager::isOn);
    EXPECT_EQ(Face(settings->ButtonSFX), "settings/toggleon");
    EXPECT_EQ(g.E().store.All(), stored) << "nothing is stored";
}

TEST_F(Settings, TheVibrationButtonChangesNothing) {
    const auto stored = g.E().store.All();
    const std::string face = Face(settings->ButtonVibra);
    g.Click("Button_Vibation");
    EXPECT_TRUE(g.E().audio.TakeNew().empty()) << "no sound";
    EXPECT_EQ(Face(settings->ButtonVibra), face);
    EXPECT_EQ(g.E().store.All(), stored);
}

TEST_F(Settings, RateAndPrivacyOpenTheProductsAddresses) {
    GameManager::idRate = "org.example.keys";
    GameManager::instance->urlPolicy = "https://example.org/keys/privacy";
    g.Click("Button_Rate");
    g.Click("Button_Privacy");
    const auto& urls = g.E().app.OpenedUrls();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], "market://details?id=org.example.keys");
    EXPECT_EQ(urls[1], "https://example.org/keys/privacy");
    EXPECT_EQ(MenuGame::Count(g.Sounds(), "sfx/Click"), 2);
}

TEST_F(Settings, AMissingProductSettingOpensNothingAndSaysSo) {
    test::LogCapture log;
    GameManager::idRate.clear();
    GameManager::instance->urlPolicy.clear();
    g.Click("Button_Rate");
    g.Click("Button_Privacy");
    EXPECT_TRUE(g.E().app.OpenedUrls().empty());
    EXPECT_TRUE(log.Contains("store package identifier is not set"));
    EXPECT_TRUE(log.Contains("privacy policy"));
}

TEST(SettingsAtStart, EveryRunStartsWithMusicAndEffectsOn) {
    MenuScenario g;
    auto* settings = g.E().Find("PageSettings")->GetComponent<SettingManager>();
    EXPECT_TRUE(settings->isOnMusic);
    EXPECT_FALSE(MusicManager::instance->aSource->mute());
    EXPECT_EQ(settings->ButtonMusic->sprite.Name(), "settings/toggleon");
    EXPECT_EQ(settings->ButtonSFX->sprite.Name(), "settings/toggleon");
}

// In the game the gold counter is that object: whatever shows it, the start of the tiles hides it, and the continue
// offer brings it back.
TEST(ObjectsHiddenDuringPlay, TheGoldCounterGoesWhenTheTilesStartAndComesBackWithTheContinueOffer) {
    MenuScenario g;
    g.Click("ButtonPlaying");
    ASSERT_TRUE(g.WaitUntilPressable("ButtonOriginal", 2));
    GameObject* gold = g.E().Find("CurrencyData");
    EXPECT_FALSE(gold->activeSelf()) << "the way to the play screen hid it";
    gold->SetActive(true);
    g.Click("ButtonOriginal");
    g.Seconds(2.2);
    EXPECT_TRUE(gold->activeSelf()) << "still up during the count-down";
    g.Seconds(0.5);
    EXPECT_FALSE(gold->activeSelf()) << "hidden once the tiles run";
    for (int f = 0; f < 60 * 8 && !g.Active("SceneContinues"); ++f) g.Frames(1);
    ASSERT_TRUE(g.Active("SceneContinues"));
    EXPECT_TRUE(gold->activeSelf());
}

}  // namespace
}  // namespace kf

namespace kf {
namespace {

// The cross-promotion panel sits under the settings: showing the page asks the product settings' file host for the
// logo (here a closed port on loopback), and a failed download leaves the scene's defaults and is tried again at the
// next showing.
TEST(SettingsPromotion, ShowingThePageFetchesTheLogoAndAFailureKeepsTheDefaults) {
    test::MenuScenario g;
    g.Click("ButtonMenuBottom2");
    auto* promo = g.E().Find("AdsSystem")->GetComponent<AdsSystem>();
    ASSERT_NE(promo, nullptr);
    EXPECT_TRUE(promo->gameObject->ActiveInHierarchy());
    std::vector<FetchEvent> fetches;
    // The download runs on libcurl's thread: frames go on until it has ended, however slowly the machine gives that
    // thread its turn (headless frames take microseconds, so a count of frames alone says nothing of the wait).
    auto waitForFetches = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fetches.size() < count && std::chrono::steady_clock::now() < deadline) {
            g.Frames(1);
            for (auto& e : g.E().Http().TakeNew()) fetches.push_back(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    waitForFetches(1);
    ASSERT_EQ(fetches.size(), 1u) << "the logo first, and no content text after a failed logo";
    EXPECT_EQ(fetches[0].url, "https://127.0.0.1:9/crosspromo/ad_logo.png");
    EXPECT_FALSE(promo->isDownloadDone);
    EXPECT_EQ(promo->adName->text(), "More music games");

    g.Click("ButtonMenuBottom0");
    g.Click("ButtonMenuBottom2");
    waitForFetches(2);
    EXPECT_EQ(fetches.size(), 2u) << "a new download at the next showing";
}

}  // namespace
}  // namespace kf
