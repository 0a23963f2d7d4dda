// Builds the game into an engine, and runs it on the headless backend.
#include "app/Game.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>

#include "app/Autoplay.h"
#include "app/MenuScreen.h"
#include "app/OutcomeScreens.h"
#include "app/PlayScreen.h"
#include "app/StartScreens.h"
#include "app/AdScreens.h"
#include "app/Decorations.h"
#include "app/PromoPanel.h"
#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/KeyboardLanes.h"
#include "gameplay/ScenePause.h"
#include "gameplay/SpawnNode.h"
#include "menu/GameManager.h"
#include "menu/GameMenuManager.h"
#include "menu/InfoLevel.h"
#include "menu/ListLevelV2.h"
#include "menu/ModeGame.h"
#include "menu/ShopManager.h"
#include "menu/SongImporter.h"
#include "outcome/CurencyManager.h"
#include "outcome/SceneContinues.h"
#include "outcome/SceneEndGame.h"
#include "shell/LOADOPEN.h"
#include "shell/LoadOpenGame.h"
#include "shell/Loader.h"
#include "shell/PopupController.h"
#include "shell/ScreenKeys.h"
#include "platform/Time.h"
#include "platform/Engine.h"
#include "platform/UI.h"
#include "shell/MusicManager.h"
#include "shell/SfxManager.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessAudio.h"

namespace kf {

namespace {

// The chart is laid out (a first game or a replay): its notes are decoded while the count-down runs, and no other
// note is kept.
void PrepareSongNotes() {
    if (!SfxManager::instance || !SpawnNode::instance) return;
    std::vector<int> ids;
    for (const InfoDataTiles& tile : SpawnNode::instance->lstTiles) ids.insert(ids.end(), tile.lstKey.begin(), tile.lstKey.end());
    SfxManager::instance->PrepareNotes(ids);
}

// Every effect and the music, loaded a few at a time so the device may decode them side by side (MainSceneBuild).
const std::vector<std::string>& SoundPaths() {
    static const std::vector<std::string> paths{
        "sfx/Click", "sfx/ClickMenu", "sfx/ClickPage", "sfx/ClickPlay", "sfx/ClickItem", "sfx/CurUp", "sfx/CurShow",
        "sfx/NotCur", "sfx/RubyUpdate", "sfx/SpinReward", "sfx/Unlock", "sfx/ClapWin", "sfx/NodeCoin", "sfx/Fail",
        "sfx/ScoreUp", "sfx/StarLine", "sfx/EndGame", "sfx/CountStart", "sfx/CountEnd", "sfx/StarEG0", "sfx/StarEG1",
        "sfx/StarEG2", "music/BgMain", "music/BgSpin"};
    return paths;
}

// `clips` are SoundPaths() loaded.
void BuildAudio(Engine& e, const std::vector<AudioClipPtr>& clips) {
    const std::vector<std::string>& paths = SoundPaths();
    auto load = [&](const char* path) {
        const auto i = static_cast<size_t>(std::find(paths.begin(), paths.end(), path) - paths.begin());
        AudioClipPtr clip = i < clips.size() ? clips[i] : e.audio.Load(e.resources, path);
        if (!clip) Log::Error(std::string("sound ") + path + " is missing; it stays silent");
        return clip;
    };
    GameObject* sfxObject = e.CreateRoot("SfxManager", false);
    auto* sfx = sfxObject->AddComponent<SfxManager>();
    sfx->aSource = sfxObject->AddComponent<AudioSource>();
    sfx->Click = load("sfx/Click");
    sfx->ClickMenu = load("sfx/ClickMenu");
    sfx->ClickPage = load("sfx/ClickPage");
    sfx->ClickPlay = load("sfx/ClickPlay");
    sfx->ClickItem = load("sfx/ClickItem");
    sfx->CurUp = load("sfx/CurUp");
    sfx->CurShow = load("sfx/CurShow");
    sfx->NotCur = load("sfx/NotCur");
    sfx->RubyUpdate = load("sfx/RubyUpdate");
    sfx->SpinReward = load("sfx/SpinReward");
    sfx->Unlock = load("sfx/Unlock");
    sfx->ClapWin = load("sfx/ClapWin");
    sfx->NodeCoin = load("sfx/NodeCoin");
    sfx->Fail = load("sfx/Fail");
    sfx->ScoreUp = load("sfx/ScoreUp");
    sfx->StarLine = load("sfx/StarLine");
    sfx->EndGame = load("sfx/EndGame");
    sfx->CountStart = load("sfx/CountStart");
    sfx->CountEnd = load("sfx/CountEnd");
    sfx->lstClipStarEG = {load("sfx/StarEG0"), load("sfx/StarEG1"), load("sfx/StarEG2")};
    sfxObject->SetActive(true);

    GameObject* musicObject = e.CreateRoot("MusicManager", false);
    auto* music = musicObject->AddComponent<MusicManager>();
    music->aSource = musicObject->AddComponent<AudioSource>();
    music->BgMain = load("music/BgMain");
    music->BgSpin = load("music/BgSpin");
    musicObject->SetActive(true);
}

// The ad controller (built with the network at boot) and the screens that call it or whose rewards it pays.
void WireAds(Loader* loader, GamePlayManager* gm, LOADOPEN* loading) {
    AdsManager* ads = AdsManager::instance;
    if (!ads) return;
    loading->ads.LoadData = [] {
        if (AdsManager::instance) AdsManager::instance->LoadData();
    };
    loading->ads.isLoadDone = [] { return AdsManager::isLoadDone; };
    loading->ads.Show_OpenAd = [] {
        if (AdsManager::instance) AdsManager::instance->Show_OpenAd();
    };
    auto showBanner = [] {
        if (AdsManager::instance) AdsManager::instance->Show_Banner();
    };
    auto hideBanner = [] {
        if (AdsManager::instance) AdsManager::instance->Hide_Banner();
    };
    loader->screens.Show_Banner = showBanner;
    loader->screens.Hide_Banner = hideBanner;
    PopupController::banner = {showBanner, hideBanner};
    gm->screens.HideBanner = hideBanner;
    gm->screens.Show_Inter = [] {
        if (!AdsManager::instance) return false;
        AdsManager::instance->Show_Inter();
        return true;
    };
    ads->screens.ShowEndGame_Scene = [](int gold) {
        if (GamePlayManager::instance) GamePlayManager::instance->ShowEndGame_Scene(gold);
    };
    auto showAd = [](int idReward) {
        if (AdsManager::instance) AdsManager::instance->ShowAd(idReward);
    };
    if (SceneContinues::instance) SceneContinues::instance->Show_Reward = showAd;
    if (SceneEndGame::instance) {
        SceneEndGame::instance->hooks.Show_Reward = showAd;
        SceneEndGame::instance->hooks.ShowBanner = showBanner;
        SceneEndGame::instance->hooks.HideBanner = hideBanner;
    }
    if (ListLevelV2::instance)
        ListLevelV2::instance->ShowAd_Level = [](InfoLevel* row) {
            // The row may be dropped by a category change before the reward comes; UnlockLater outlives it.
            if (AdsManager::instance && ListLevelV2::instance)
                AdsManager::instance->ShowAd_Level(ListLevelV2::instance->UnlockLater(row));
        };
    if (GameMenuManager::instance)
        GameMenuManager::instance->ShowAd_CoinMenu = [] {
            if (AdsManager::instance) AdsManager::instance->ShowAd_CoinMenu();
        };
    ads->rewards[1] = [] {
        if (CurencyManager::instance) CurencyManager::instance->AdsDone_RewardGold();
    };
    if (ShopManager::instance)
        ShopManager::instance->ShowAd_Item = [] {
            if (AdsManager::instance) AdsManager::instance->ShowAd_Item();
        };
    ads->rewards[2] = [] {
        if (ShopManager::instance) ShopManager::instance->UnlockItem();
    };
    ads->rewards[3] = [] {
        if (SceneContinues::instance) SceneContinues::instance->AdsDone_Reward();
    };
    ads->rewards[4] = [] {
        if (SceneEndGame::instance) SceneEndGame::instance->AdsDone_x2Gold();
    };
}

// Escape, Back, Enter and Space on the screens: the buttons they press, each only while a tap could reach it. Made
// last, so the components that use a key themselves (the ad card, the settings page waiting for a key, the level
// list's focus) have seen it first in the frame.
void WireScreenKeys(Engine& engine) {
    auto* keys = engine.CreateRoot("ScreenKeys")->AddComponent<ScreenKeys>();
    auto find = [&engine](const char* name) { return engine.Find(name); };
    keys->closeButtons = {
        {find("ButtonCloseKeys"), {}},   // the keys panel over the settings page
        {find("ButtonDeleteNo"), {}},    // the delete confirmation of the player's own songs: the song stays
        {find("ButtonMySongsBack"), {}}, // the "My songs" page goes back to the songs
        {find("Button_X"), {}},          // the rate prompt
        {find("ButtonBack"), {}},        // the mode choice
        {find("ButtonClose"), {}},       // the continue offer
        {find("Home"), {}},              // the results
        {find("ButtonResume"), {}},      // the pause panel: Escape or Back goes on with the song
        {find("ButtonPause"), {}},       // during a song: Escape or Back pauses it
        // The shop and the settings go back to the songs.
        {find("ButtonMenuBottom0"), [] { return GameMenuManager::instance && GameMenuManager::instance->idMenuBoted != 0; }},
    };
    keys->confirmButtons = {{find("ButtonOriginal"), {}}};
}

// Every screen's sheets, asked for at boot in the order they are first drawn, so that a backend that decodes ahead
// has them ready: the loading screen's (and the sponsored card's, which can come up over it), the menu's and the gold
// counter's (drawn under the loading screen from its first frame), the play screen's, then those of the screens the
// menu and a game reach (results, continue offer, rate prompt, settings, the shop and its themes).
void PrefetchSheets(Engine& e) {
    for (const std::string& sheet : FirstScreenSheets()) e.sprites.Prefetch(sheet);
    e.sprites.Prefetch({"gold", "effects", "menu", "row", "heads", "badges", "beststars", "hearts", "banners"});
    e.sprites.Prefetch({"mode", "theme0", "score", "stars", "countdown", "sky1", "sky2", "sky3", "moons"});
    e.sprites.Prefetch({"results", "rate", "settings", "shop", "theme1", "theme2", "theme3", "theme4", "theme5"});
}

// How long the message of a level that cannot be played stays up before the menu returns.
constexpr float kChartBrokenSeconds = 2.5f;

// Where the player's own songs are kept, chosen by BuildGame: the folder "songs" beside the progress file, or
// memory when the progress is not in a file of its own (a test's store, the browser's page storage).
std::shared_ptr<SongShelf>& GameSongShelf() {
    static std::shared_ptr<SongShelf> shelf;
    return shelf;
}

std::shared_ptr<SongShelf> SongShelfBeside(ProgressStore& store) {
#ifndef __EMSCRIPTEN__
    if (auto* file = dynamic_cast<SqliteStore*>(&store)) return std::make_shared<FolderShelf>(file->File().parent_path() / "songs");
#endif
    return std::make_shared<MemoryShelf>();
}

// The main scene's objects: every manager and every screen. The loading screen runs the start-up from its first frame.
void BuildMainScene(Engine& engine, const ProductSettings& product, const std::vector<AudioClipPtr>& sounds) {
    BuildAudio(engine, sounds);

    GameObject* dataObject = engine.CreateRoot("DataManager", false);
    auto* data = dataObject->AddComponent<DataManager>();
    data->songShelf = GameSongShelf();
    dataObject->SetActive(true);
    if (auto songs = data->MySongList())
        if (const int strays = songs->ClearStrays(); strays > 0)
            Log::Info("my songs: " + std::to_string(strays) + " charts no song names were cleared");
    // The lane keys are read from the store once, here, and written by the settings page.
    engine.CreateRoot("KeyboardLanes")->AddComponent<KeyboardLanes>();

    GameObject* canvas = engine.CreateRoot("UITheme");
    canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1.f;
    deco::TabletCanvas(canvas);
    GameObject* play = BuildPlayScreen(engine, canvas);
    ProductLinks links;
    links.idRate = product.idRate;
    links.urlPolicy = product.urlPolicy;
    links.urlAds = product.urlAds;
    links.urlPackAgeDefault = product.urlPackAgeDefault;
    const MenuScreen menuScreen = BuildMenuScreen(engine, canvas, links);
    GameObject* menu = menuScreen.root;
    data->MenuGame = menu;
    data->Rate = menuScreen.rate;
    data->listLevelLoadData = [] {
        if (ListLevelV2::instance) ListLevelV2::instance->LoadData();
    };
    BuildOutcomeScreens(engine, canvas, play);
    Loader* loader = BuildLoader(engine, canvas);
    LOADOPEN* loading = BuildLoadingScreen(engine, canvas);

    // Every change between the menu, the play screen and the results is a transition of the overlay.
    auto* gm = play->GetComponent<GamePlayManager>();
    loader->MENUGAME = menu;
    loader->GAMEPLAY = play;
    loader->ENDGAME = gm->EndGame;
    loader->CurrencyData = SceneEndGame::instance ? SceneEndGame::instance->CurrencyData : nullptr;
    if (loader->CurrencyData) loader->CurrencyData->SetActive(true);   // the gold counter belongs to the menu
    loader->screens.RestartGame = [] {
        if (GamePlayManager::instance) GamePlayManager::instance->RestartGame();
        PrepareSongNotes();
    };
    loader->screens.isPlayLoadDone = [] { return GamePlayManager::instance && GamePlayManager::instance->isLoadDone; };
    loader->screens.LoadDataBackMenu = [] {
        if (GameMenuManager::instance) GameMenuManager::instance->LoadDataBackMenu();
    };
    // The menu's gold label is the gold counter's, which is drawn over the menu; the counter is the menu's object
    // that has no use while the tiles run.
    if (CurencyManager::instance) menuScreen.menu->txtGold = CurencyManager::instance->txtGold;
    if (loader->CurrencyData) menuScreen.gameManager->lstObjectUse = {loader->CurrencyData};
    gm->screens.ObjectGamePlayNotUse_OFF = [] {
        if (GameManager::instance) GameManager::instance->ObjectGamePlayNotUse_OFF();
    };
    gm->screens.ObjectGamePlayNotUse_ON = [] {
        if (GameManager::instance) GameManager::instance->ObjectGamePlayNotUse_ON();
    };
    gm->screens.LoadPlayDone = [] {
        PrepareSongNotes();
        if (Loader::instance) Loader::instance->LoadPlayDone();
    };
    // The results let the song's notes go; a replay lays the same chart out again and prepares them once more.
    gm->screens.ShowEndGame = [show = std::move(gm->screens.ShowEndGame)](int iScore, int iStar, int gold) {
        if (SfxManager::instance) SfxManager::instance->ReleaseNotes();
        if (show) show(iScore, iStar, gold);
    };
    // A level whose chart cannot be read shows its message on the revealed play screen, then goes back to the menu.
    gm->screens.ChartBroken = [gm](const std::string&) {
        if (Loader::instance) Loader::instance->LoadPlayDone();
        gm->Invoke([] {
            if (Loader::instance) Loader::instance->Mode_BackMenu();
        }, kChartBrokenSeconds);
    };
    // Home from the pause leaves the song as the mode choice's back does: no results, nothing stored, no ad.
    if (ScenePause::instance)
        ScenePause::instance->screens.PauseHome = [] {
            if (Loader::instance) Loader::instance->Mode_BackMenu();
        };
    if (auto* mode = gm->ModeGame ? gm->ModeGame->GetComponent<ModeGame>() : nullptr)
        mode->Mode_BackMenu = [] {
            if (Loader::instance) Loader::instance->Mode_BackMenu();
        };
    if (SceneEndGame::instance) {
        SceneEndGame::instance->hooks.RestartGame = [] {
            if (Loader::instance) Loader::instance->RestartGame();
        };
        SceneEndGame::instance->hooks.EndGame_BackMenu = [] {
            if (Loader::instance) Loader::instance->EndGame_BackMenu();
        };
    }
    WireAds(loader, gm, loading);
    WireScreenKeys(engine);
}

// The main scene in steps. Its objects are all made in the frame the boot scene opens the scene, in one go as they
// always were, so every object wakes, is enabled and starts in the same order and on the same frame; the loads that
// take a while and make no object (the promotion panel's logo, cut from its sheet on a thread of its own, and the
// effects and the music, decoded a few at a time) are done before, one step a frame while the boot scene is shown. A
// scene opened before they have run (the boot scene left out) runs them first, in the same frame.
class MainSceneBuild {
public:
    MainSceneBuild(Engine& engine, ProductSettings product) : engine_(engine), product_(std::move(product)) {
        loads_.push_back({"promotion logo started", [this] { PrepareDefaultPromoLogo(engine_); }});
        // A few at a time, side by side on the device's threads: a handful of short effects is a few milliseconds.
        const std::vector<std::string>& paths = SoundPaths();
        for (size_t from = 0, part = 1; from < paths.size(); from += kSoundsAStep, ++part) {
            const size_t to = std::min(from + kSoundsAStep, paths.size());
            loads_.push_back({"effects and music, part " + std::to_string(part), [this, from, to] {
                                  const std::vector<std::string> some(SoundPaths().begin() + static_cast<long>(from),
                                                                      SoundPaths().begin() + static_cast<long>(to));
                                  for (AudioClipPtr& clip : engine_.audio.LoadAll(engine_.resources, some)) sounds_.push_back(std::move(clip));
                              }});
        }
        loads_.push_back({"promotion logo finished", [] { FinishDefaultPromoLogo(); }});
    }

    // The next load; false once only the objects are left.
    bool Step() {
        if (next_ >= loads_.size()) return false;
        Run(loads_[next_].first, loads_[next_].second);
        ++next_;
        return next_ < loads_.size();
    }
    // The loads not run yet, then the objects.
    void Finish() {
        while (Step()) {}
        Run("objects", [this] { BuildMainScene(engine_, product_, sounds_); });
    }
    [[nodiscard]] const std::shared_ptr<std::vector<SceneStep>>& Record() const { return record_; }

private:
    static constexpr size_t kSoundsAStep = 6;
    void Run(const std::string& what, const std::function<void()>& load) {
        const auto start = std::chrono::steady_clock::now();
        load();
        record_->push_back({what, Time::frameCount(),
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()});
    }

    Engine& engine_;
    const ProductSettings product_;
    std::vector<std::pair<std::string, std::function<void()>>> loads_;
    std::vector<AudioClipPtr> sounds_;   // SoundPaths() loaded so far, in order
    size_t next_ = 0;
    std::shared_ptr<std::vector<SceneStep>> record_ = std::make_shared<std::vector<SceneStep>>();
};

}  // namespace

const std::vector<std::string>& FirstScreenSheets() {
    static const std::vector<std::string> sheets{"sky0", "loading", "continue"};
    return sheets;
}

std::vector<StoreKeyName> GameStoreKeys() {
    std::vector<StoreKeyName> keys;
    if (DataManager::instance) keys = DataManager::instance->StoreKeys();
    for (int lane = 0; lane < LaneKeys::kLanes; ++lane)
        for (int set = 0; set < LaneKeys::kSets; ++set) keys.push_back({LaneKeys::StoreKey(lane, set), StoreKeyName::Per::None});
    return keys;
}

Json StoreKeysJson(const std::vector<StoreKeyName>& keys) {
    std::vector<std::string> single, level, theme, song;
    for (const StoreKeyName& k : keys) {
        using Per = StoreKeyName::Per;
        (k.per == Per::None ? single : k.per == Per::Level ? level : k.per == Per::Theme ? theme : song).push_back(k.name);
    }
    for (auto* list : {&single, &level, &theme, &song}) std::sort(list->begin(), list->end());
    return Json{{"single", single}, {"level", level}, {"theme", theme}, {"song", song}};
}

GameSession BuildGame(Engine& engine, const AppOptions& options) {
    // The play area: 1280 UI units tall over 2 x 1040 scene units (see PlayLayout).
    engine.camera.orthographicSize = PlayLayout::kCameraHalfHeight;

    auto bot = std::make_shared<AutoplayBot>(engine);
    engine.AddInputSource([bot](InputState& input) { bot->Feed(input); });
    GameSession session;
    GameSongShelf() = SongShelfBeside(engine.store);
    SongImporter::atStart.insert(SongImporter::atStart.end(), options.imports.begin(), options.imports.end());
    session.autoplay = [bot](bool on) { bot->enabled = on; };
    session.storeKeys = [] { return StoreKeysJson(GameStoreKeys()); };
    // The keyboard's lanes lay their fingers after the bot's, on the same frame step.
    engine.AddInputSource([](InputState& input) {
        if (KeyboardLanes::instance) KeyboardLanes::instance->Feed(input);
    });

    // The ad network is the platform's and runs from the start, so a script can set it up before anything loads;
    // the loading screen starts the controller.
    AdsBuild ads = BuildAds(engine, options);
    ads.AddTo(session);

    PrefetchSheets(engine);
    // The first scene sets the frame rate, runs the main scene's loads and opens the main scene, which replaces it.
    auto build = std::make_shared<MainSceneBuild>(engine, ads.settings);
    session.sceneSteps = build->Record();
    GameObject* boot = engine.CreateRoot("LoadOpenGame", false);
    boot->AddComponent<LoadOpenGame>()->PrepareNext = [build] { return build->Step(); };
    boot->SetActive(true);
    engine.app.loadScene = [boot, build](std::string_view name) {
        if (name != LoadOpenGame::kMainScene) return false;
        if (!boot->IsDestroyed()) boot->Destroy();
        build->Finish();
        return true;
    };

    return session;
}

#ifndef __EMSCRIPTEN__   // the headless backend keeps its progress in SQLite, which the browser build leaves out
int RunHeadless(const AppOptions& options) {
    Random::Seed(options.seed);
    SqliteStore store(options.StoreFile());
    HeadlessAudio audio;
    AppServices app;
    EngineServices services;
    if (!options.assets.empty()) services.assets = options.assets;
    services.store = &store;
    services.audio = &audio;
    services.app = &app;
    services.screenSize = options.screen;
    services.safeArea = options.safeArea.value_or(Rect{0, 0, options.screen.x, options.screen.y});
    Engine engine(services);
    engine.input.platform = options.platform;
    GameSession session = BuildGame(engine, options);

    ScriptHooks hooks;
    hooks.stepFrame = [&engine] { engine.Step(static_cast<float>(ScriptRunner::kFrame)); };
    session.AddTo(hooks);
    ScriptRunner runner(engine, hooks, std::cout, std::cerr);

    if (options.script) {
        if (*options.script == "-") return runner.Run(std::cin, "<stdin>");
        std::ifstream file(*options.script);
        if (!file) {
            std::cerr << "keyfall: cannot read script " << *options.script << "\n";
            return 2;
        }
        return runner.Run(file, *options.script);
    }
    // No script: the demo goes from the menu to the selected song, picks Original mode and plays it by itself.
    Log::Info("headless demo: autoplaying the selected song in Original mode");
    // No ads in the demo, so no card covers the menu at the end of the start-up.
    for (const char* line : {"ads fill=0", "waitfor ButtonPlaying", "click ButtonPlaying", "waitfor ButtonOriginal", "click ButtonOriginal",
                             "autoplay on"}) {
        std::string error;
        bool quit = false;
        if (!runner.RunLine(line, error, quit)) {
            std::cerr << "keyfall: demo: " << error << "\n";
            return 2;
        }
    }
    // Until the song is won (or four minutes have passed), then say how it went.
    for (int frame = 0; frame < 60 * 240 && (SpawnNode::instance && (SpawnNode::instance->isRunNotes || frame < 240)); ++frame)
        hooks.stepFrame();
    if (GamePlayManager::instance && DataManager::instance && !DataManager::listLevels.empty()) {
        const auto& level = DataManager::listLevels[static_cast<size_t>(DataManager::instance->idLevelSelected)];
        std::cout << "demo: \"" << level.nameLevel << "\" by " << level.singer << ": score " << GamePlayManager::instance->iScore
                  << ", " << GamePlayManager::instance->iStar << " stars, after " << Time::time() << " s of play\n";
    }
    return 0;
}

#endif

}  // namespace kf
