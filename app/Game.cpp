// Builds the game into an engine, and runs it on the headless backend.
#include "app/Game.h"

#include <algorithm>
#include <chrono>
#include <thread>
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
#include "app/UiBuild.h"
#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/KeyboardLanes.h"
#include "gameplay/ScenePause.h"
#include "gameplay/SpawnNode.h"
#include "menu/GameManager.h"
#include "menu/GameMenuManager.h"
#include "menu/InfoLevel.h"
#include "menu/ListFocus.h"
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
#include "shell/KeyFocus.h"
#include "shell/ScreenKeys.h"
#include "platform/AppServices.h"
#include "platform/Time.h"
#include "platform/Engine.h"
#include "platform/UsableCores.h"
#include "platform/UI.h"
#include "shell/MusicManager.h"
#include "shell/SfxManager.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessAudio.h"
#include "gameplay/MySongPlay.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/WebStore.h"
#endif

namespace kf {

namespace {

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

// The calls up from the layers below to the ad controller, the game controller, the menu and the level list: every
// hook of the game, each set once, here.
void WireHooks(DataManager* data, Loader* loader, GamePlayManager* gm, LOADOPEN* loading) {
    data->hooks.LoadData = [] {
        if (ListLevelV2::instance) ListLevelV2::instance->LoadData();
    };
    loader->hooks.RestartGame = [] {
        if (GamePlayManager::instance) GamePlayManager::instance->RestartGame();
        GamePlayManager::PrepareSongNotes();
    };
    loader->hooks.isLoadDone = [] { return GamePlayManager::instance && GamePlayManager::instance->isLoadDone; };
    loader->hooks.LoadDataBackMenu = [] {
        if (GameMenuManager::instance) GameMenuManager::instance->LoadDataBackMenu();
    };
    gm->hooks.ObjectGamePlayNotUse_OFF = [] {
        if (GameManager::instance) GameManager::instance->ObjectGamePlayNotUse_OFF();
    };
    gm->hooks.ObjectGamePlayNotUse_ON = [] {
        if (GameManager::instance) GameManager::instance->ObjectGamePlayNotUse_ON();
    };

    AdsManager* ads = AdsManager::instance;
    if (!ads) return;
    if (ShopManager::instance)
        ads->hooks.UnlockItem = [] {
            if (ShopManager::instance) ShopManager::instance->UnlockItem();
        };
    loading->hooks.LoadData = [] {
        if (AdsManager::instance) AdsManager::instance->LoadData();
    };
    loading->hooks.isLoadDone = [] { return AdsManager::isLoadDone; };
    loading->hooks.Show_OpenAd = [] {
        if (AdsManager::instance) AdsManager::instance->Show_OpenAd();
    };
    auto showBanner = [] {
        if (AdsManager::instance) AdsManager::instance->Show_Banner();
    };
    auto hideBanner = [] {
        if (AdsManager::instance) AdsManager::instance->Hide_Banner();
    };
    loader->hooks.Show_Banner = showBanner;
    loader->hooks.Hide_Banner = hideBanner;
    PopupController::hooks = {showBanner, hideBanner};
    gm->hooks.Hide_Banner = hideBanner;
    gm->hooks.Show_Inter = [] {
        if (!AdsManager::instance) return false;
        AdsManager::instance->Show_Inter();
        return true;
    };
    if (SceneContinues::instance)
        SceneContinues::instance->hooks.ShowAd_Continues = [] {
            if (AdsManager::instance) AdsManager::instance->ShowAd_Continues();
        };
    if (SceneEndGame::instance) {
        SceneEndGame::instance->hooks.ShowAd_x2CoinEG = [] {
            if (AdsManager::instance) AdsManager::instance->ShowAd_x2CoinEG();
        };
        SceneEndGame::instance->hooks.Show_Banner = showBanner;
        SceneEndGame::instance->hooks.Hide_Banner = hideBanner;
    }
}

// The keyboard's focus over every screen's buttons, in Tab's order screen by screen. Only those a tap could reach
// take it, so each screen or popup has its own turn. Made before the screen keys, so that Enter on a focused button
// presses that one rather than the screen's confirming button.
void WireKeyFocus(Engine& engine) {
    GameObject* root = engine.CreateRoot("KeyFocus");
    auto* focus = root->AddComponent<KeyFocus>();
    focus->frame = ui::FocusFrame(root, "KeyFocusFrame", Color::Hex(0xffd34d));
    auto in = [&engine](const char* screen, const char* name) -> GameObject* {
        GameObject* s = engine.Find(screen);
        return s ? s->Find(name) : nullptr;
    };
    auto add = [focus](GameObject* o, KeyFocus::Stop stop = {}) {
        if (!o) return;
        stop.target = o;
        focus->stops.push_back(std::move(stop));
    };
    // The menu: the gold gift, the last-played song, the category tabs, the list, then the bottom tabs (after every
    // page, so Tab goes through a page before reaching them).
    add(in("MENUGAME", "ButtonCoinMenu"));
    add(in("MENUGAME", "ButtonPlaying"));
    for (int i = 0; i < 5; ++i) add(in("MENUGAME", ("ButtonMenuTop" + std::to_string(i)).c_str()));
    if (GameObject* listObject = in("MENUGAME", "ListLevelV2")) {
        auto* rows = listObject->GetComponent<ListFocus>();
        KeyFocus::Stop list;
        list.ownKeys = true;
        list.onFocus = [rows](bool on) {
            if (!rows) return;
            if (!on) rows->focus = -1;
            else if (rows->focus < 0) rows->MoveFocus(0);
        };
        add(listObject, std::move(list));
    }
    // The shop: its items, then the action under the preview.
    if (GameObject* shop = in("MENUGAME", "ShopManager")) {
        for (const char* name : {"Item0", "Item1", "Item2", "Item3", "Item4", "Item5", "Item99", "ButtonUse", "ButtonAds", "ButtonGold"})
            add(shop->Find(name));
    }
    // The settings rows, the promotion's install button, and the keys panel over them.
    for (const char* name : {"Button_Music", "Button_SFX", "Button_Vibation", "Button_Rate", "Button_Privacy", "Button_Keys", "ButtonInstall"})
        add(in("PageSettings", name));
    for (int slot = 0; slot < 8; ++slot) add(in("PanelKeys", ("KeySlot" + std::to_string(slot)).c_str()));
    add(in("PanelKeys", "ButtonResetKeys"));
    add(in("PanelKeys", "ButtonCloseKeys"));
    // The bottom tabs' frame is their highlight's shape, clear of the screen's edge.
    for (int i = 0; i < 3; ++i) {
        KeyFocus::Stop tab;
        tab.frameSize = {188, 124};
        add(in("MENUGAME", ("ButtonMenuBottom" + std::to_string(i)).c_str()), std::move(tab));
    }
    // The rate prompt.
    for (const char* name : {"ButtonRateNow", "ButtonLater", "Button_X"}) add(in("Rate", name));
    // The mode choice: Original first; a locked Challenge still takes the focus, and Enter then taps the lock.
    KeyFocus::Stop original, challenge;
    original.start = true;
    challenge.cover = in("ModeGame", "LockChallenge");
    add(in("ModeGame", "ButtonOriginal"), std::move(original));
    add(in("ModeGame", "ButtonChallenge"), std::move(challenge));
    add(in("ModeGame", "ButtonBack"));
    // The pause panel, the continue offer and the results.
    add(engine.Find("ButtonResume"));
    add(engine.Find("ButtonPauseHome"));
    if (GameObject* gem = engine.Find("ButtonGem"); gem && gem->Parent()) {
        add(gem);
        add(gem->Parent()->Find("ButtonAds"));
        add(gem->Parent()->Find("ButtonClose"));
    }
    // The results: a keyboard player's focus starts on Replay, so Enter plays the song again.
    add(engine.Find("X2Gold"));
    add(engine.Find("Home"));
    KeyFocus::Stop replay;
    replay.start = true;
    add(engine.Find("Replay"), std::move(replay));
    add(engine.Find("Fav"));
}

// Escape, Back, Enter and Space on the screens: the buttons they press, each only while a tap could reach it. Made
// last, so the components that use a key themselves (the ad card, the settings page waiting for a key, the level
// list's focus) have seen it first in the frame.
void WireScreenKeys(Engine& engine) {
    WireKeyFocus(engine);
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

// Where the player's own songs are kept, chosen by BuildGame: the folder "songs" beside the progress file, the
// page's storage beside the progress in the browser (`keyfall.song.<hash>`), or memory when the progress is not in
// a file of its own (a test's store).
std::shared_ptr<SongShelf>& GameSongShelf() {
    static std::shared_ptr<SongShelf> shelf;
    return shelf;
}

std::shared_ptr<SongShelf> SongShelfBeside([[maybe_unused]] ProgressStore& store) {
#ifdef __EMSCRIPTEN__
    if (dynamic_cast<WebStore*>(&store)) {
        static PageTexts texts;
        return std::make_shared<TextShelf>(texts, "keyfall.song.");
    }
#else
    if (auto* file = dynamic_cast<SqliteStore*>(&store)) return std::make_shared<FolderShelf>(file->File().parent_path() / "songs");
#endif
    return std::make_shared<MemoryShelf>();
}

// The main scene's objects: every manager and every screen. The loading screen runs the start-up from its first frame.
void BuildMainScene(Engine& engine, const ProductSettings& product, const std::vector<AudioClipPtr>& sounds) {
    BuildAudio(engine, sounds);

    GameObject* dataObject = engine.CreateRoot("DataManager", false);
    auto* data = dataObject->AddComponent<DataManager>();
    MySongPlay::shelf = GameSongShelf();
    MySongPlay::Stop();   // a game starts on the catalogue's selected entry
    dataObject->SetActive(true);
    if (auto songs = MySongPlay::List(data))
        if (const int strays = songs->ClearStrays(); strays > 0)
            Log::Info("my songs: " + std::to_string(strays) + " charts no song names were cleared");
    // The lane keys are read from the store once, here, and written by the settings page.
    engine.CreateRoot("KeyboardLanes")->AddComponent<KeyboardLanes>();

    GameObject* canvas = engine.CreateRoot("UITheme");
    // The whole 720 x 1280 stays in view: a phone taller than 9:16 grows the canvas's height, the backgrounds
    // stretch over it and the bars keep to its edges.
    auto* mainCanvas = canvas->AddComponent<Canvas>();
    mainCanvas->screenMatchMode = Canvas::ScreenMatch::Expand;
    mainCanvas->matchWidthOrHeight = 1.f;
    engine.FitCanvas(*mainCanvas);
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
    // The menu's gold label is the gold counter's, which is drawn over the menu; the counter is the menu's object
    // that has no use while the tiles run.
    if (CurencyManager::instance) menuScreen.menu->txtGold = CurencyManager::instance->txtGold;
    if (loader->CurrencyData) menuScreen.gameManager->lstObjectUse = {loader->CurrencyData};
    WireHooks(data, loader, gm, loading);
    WireScreenKeys(engine);
}

// The main scene in steps. Its objects are all made in the frame the boot scene opens the scene, in one go as they
// always were, so every object wakes, is enabled and starts in the same order and on the same frame; the loads that
// take a while and make no object (the promotion panel's logo, cut from its sheet on a thread of its own, and the
// effects and the music, decoded a few at a time) are done before, one step a frame while the boot scene is shown.
// A part of the effects is decoded off the game's thread where the audio device can (the frame only starts it, and
// takes its clips in a later frame once it is done, before the next part starts), so that the boot scene's frames
// stay short on few cores. A scene opened before they have run (the boot scene left out) runs them first, in the
// same frame, waiting for a part under way.
class MainSceneBuild {
public:
    MainSceneBuild(Engine& engine, ProductSettings product) : engine_(engine), product_(std::move(product)) {
        loads_.push_back({"promotion logo started", [this] { PrepareDefaultPromoLogo(engine_); }});
        // A few at a time, side by side on the device's threads: a handful of short effects is a few milliseconds.
        // On few cores fewer a frame, so that no thread decodes more than two in it.
        const std::vector<std::string>& paths = SoundPaths();
        const size_t perStep = std::clamp<size_t>(static_cast<size_t>(UsableCores()) + 1, 3, kSoundsAStep);
        for (size_t from = 0, part = 1; from < paths.size(); from += perStep, ++part) {
            const size_t to = std::min(from + perStep, paths.size());
            loads_.push_back({"effects and music, part " + std::to_string(part), [this, from, to, part] {
                                  const std::vector<std::string> some(SoundPaths().begin() + static_cast<long>(from),
                                                                      SoundPaths().begin() + static_cast<long>(to));
                                  pending_ = engine_.audio.StartLoadAll(engine_.resources, some);
                                  pendingName_ = "effects and music, part " + std::to_string(part);
                              }});
        }
        loads_.push_back({"promotion logo finished", [] { FinishDefaultPromoLogo(); }});
    }

    // The next load (or nothing, while a part of the effects is still being decoded); false once only the objects
    // are left.
    bool Step() { return Advance(false); }
    // The loads not run yet, then the objects.
    void Finish() {
        while (Advance(true)) {}
        Run("objects", [this] { BuildMainScene(engine_, product_, sounds_); });
    }
    [[nodiscard]] const std::shared_ptr<std::vector<SceneStep>>& Record() const { return record_; }

private:
    static constexpr size_t kSoundsAStep = 6;   // at most, a frame
    bool Advance(bool wait) {
        if (pending_ && !wait && !WaitBriefly()) return true;
        TakePending();
        if (next_ >= loads_.size()) return false;
        Run(loads_[next_].first, loads_[next_].second);
        ++next_;
        // A device that loads on this thread has them at once: one step, as one load.
        if (pending_ && pending_->Ready()) TakePending(true);
        return next_ < loads_.size() || pending_ != nullptr;
    }
    // Whether the part under way is done, given a few milliseconds of this frame: where frames come faster than the
    // decodes (a busy machine, frames not paced) the work is spread over the boot scene's frames, at most this much
    // in each, instead of all landing on the frame that opens the scene.
    bool WaitBriefly() {
        constexpr double kMostMs = 3;
        if (pending_->Ready()) return true;
        const auto start = std::chrono::steady_clock::now();
        auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
        while (!pending_->Ready() && since() < kMostMs) std::this_thread::sleep_for(std::chrono::microseconds(200));
        record_->push_back({pendingName_ + " waited for", Time::frameCount(), since()});
        return pending_->Ready();
    }
    // The clips of the part under way into sounds_, as a step of its own or as a part of the step just run.
    void TakePending(bool inLastStep = false) {
        if (!pending_) return;
        const auto start = std::chrono::steady_clock::now();
        for (AudioClipPtr& clip : pending_->Take()) sounds_.push_back(std::move(clip));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (inLastStep && !record_->empty()) record_->back().ms += ms;
        else record_->push_back({pendingName_ + " taken", Time::frameCount(), ms});
        pending_.reset();
    }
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
    std::unique_ptr<AudioDevice::Loading> pending_;   // the part of them being loaded
    std::string pendingName_;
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
    // While the boot scene shows nothing, the window shows the loading screen's sky rather than black.
    engine.app.backdrop = "sky0/sky";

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
    boot->AddComponent<LoadOpenGame>()->hooks.PrepareNext = [build] { return build->Step(); };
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
