// Builds the game into an engine, and runs it on the headless backend.
#include "app/Game.h"

#include <fstream>
#include <iostream>

#include "app/AdScreens.h"
#include "app/Autoplay.h"
#include "app/OutcomeScreens.h"
#include "app/PlayScreen.h"
#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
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

void BuildAudio(Engine& e) {
    auto load = [&e](const char* path) {
        auto clip = e.audio.Load(e.resources, path);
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

}  // namespace

GameSession BuildGame(Engine& engine, const AppOptions& options) {
    // The play area: 1280 UI units tall over 2 x 1040 scene units (see PlayLayout).
    engine.camera.orthographicSize = PlayLayout::kCameraHalfHeight;
    BuildAudio(engine);

    GameObject* dataObject = engine.CreateRoot("DataManager", false);
    auto* data = dataObject->AddComponent<DataManager>();
    dataObject->SetActive(true);
    data->StartRoutine(data->LoadData());

    GameObject* canvas = engine.CreateRoot("UITheme");
    canvas->AddComponent<Canvas>()->matchWidthOrHeight = 1.f;
    GameObject* play = BuildPlayScreen(engine, canvas);
    BuildOutcomeScreens(engine, canvas, play);
    // Until the menu exists the game opens on the play screen of the selected level, with the mode choice.
    play->SetActive(true);

    auto bot = std::make_shared<AutoplayBot>(engine);
    engine.AddInputSource([bot](InputState& input) { bot->Feed(input); });
    GameSession session;
    session.autoplay = [bot](bool on) { bot->enabled = on; };

    // The ad controller and its network. Until the loading screen exists it is set up here, as that screen does.
    AdsBuild ads = BuildAds(engine, options);
    ads.AddTo(session);
    ads.manager->LoadData();
    return session;
}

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
    services.screenSize = {1080, 1920};
    services.safeArea = {0, 0, 1080, 1920};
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
    // No script: the demo picks Original mode and plays the selected song by itself.
    Log::Info("headless demo: autoplaying the selected song in Original mode");
    for (const char* line : {"wait 0.5", "click ButtonOriginal", "autoplay on"}) {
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

}  // namespace kf
