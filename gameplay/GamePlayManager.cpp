// The game controller's sequences: loading, the 2.4 s count-down, win, lose and replay.
#include "gameplay/GamePlayManager.h"

#include "catalogue/DataManager.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "gameplay/ThemeManager.h"
#include "outcome/FontNumber.h"
#include "outcome/SceneContinues.h"
#include "outcome/SceneEndGame.h"
#include "outcome/StarLineManager.h"
#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Physics2D.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "shell/BGController.h"
#include "shell/Loader.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

namespace {
// Hooks in `screens` may be left unset; calling an empty std::function throws, so an unset one is
// skipped here.
void Call(const std::function<void()>& f) {
    if (f) f();
}
}  // namespace

void GamePlayManager::Awake() {
    // The height is truncated to an integer before it is halved, and the halving truncates again:
    // 961.5 gives 961, then 480. Without PoinTop, sizeNode keeps the value it had.
    if (PoinTop) sizeNode = static_cast<int>(PoinTop->localPosition.y) / 2;
    if (UITheme) xScaleUI = UITheme->localScale.x;
}

void GamePlayManager::OnEnable() {
    iScore = iStar = 0;
    // The window names the song while it is played.
    if (DataManager::instance) {
        const std::string name = MySongPlay::NameSelected(DataManager::instance);
        if (!name.empty()) Engine::Current().app.SetTitle(std::string(AppServices::kTitle) + " - " + name);
    }
    StopPlayInput();
    StartRoutine(Loading());
}

// Loading, the mode choice, the count-down and the results take no touches, however they were reached: a won game
// leaves touches on for the gold rain, and its Replay comes straight here.
void GamePlayManager::StopPlayInput() {
    PlayManager::isActiveTouch = false;
    if (BoxDownLose) BoxDownLose->enabled = false;
}

void GamePlayManager::OnDisable() {
    ResetDataGamePlay();
    if (Engine* engine = Engine::CurrentOrNull()) engine->app.SetTitle(AppServices::kTitle);
}

void GamePlayManager::ResetDataGamePlay() {
    iScore = iStar = 0;
    if (txtScore) txtScore->Reset();
    if (StarLine) StarLine->SetActive(false);
}

Routine GamePlayManager::WaitForField() {
    // A broken chart has to end the wait too, or a level that never reports isLoadDone would hold
    // the routine here forever. Callers that care which of the two happened must test
    // isChartBroken afterwards.
    co_await Until([] { return SpawnNode::isLoadDone || (SpawnNode::instance && SpawnNode::instance->isChartBroken); });
}

Routine GamePlayManager::Loading() {
    if (ModeGame) ModeGame->SetActive(true);
    if (SpawnNode::instance) SpawnNode::instance->SpawnLevel();
    co_await WaitForField();
    if (SpawnNode::instance && SpawnNode::instance->isChartBroken) {
        // The level cannot be played: no mode choice, a message, and back to the menu when there is one.
        if (ModeGame) ModeGame->SetActive(false);
        if (NotiChartBroken) NotiChartBroken->SetActive(true);
        // The message shows on the revealed play screen, then the menu comes back.
        if (Loader::instance) Loader::instance->LoadPlayDone();
        Invoke([] {
            if (Loader::instance) Loader::instance->Mode_BackMenu();
        }, kChartBrokenSeconds);
        co_return;
    }
    if (NotiChartBroken) NotiChartBroken->SetActive(false);
    if (BGController::instance) {
        BGController::instance->LoadData();
        co_await Until([] { return BGController::instance->isLoadDone; });
    }
    SetupTheme();
    PrepareSongNotes();
    if (Loader::instance) Loader::instance->LoadPlayDone();
}

void GamePlayManager::PrepareSongNotes() {
    if (!SfxManager::instance || !SpawnNode::instance) return;
    std::vector<int> ids;
    for (const InfoDataTiles& tile : SpawnNode::instance->lstTiles) ids.insert(ids.end(), tile.lstKey.begin(), tile.lstKey.end());
    SfxManager::instance->PrepareNotes(ids);
}

// Loads the selected theme only when it differs from idTheming. A rejected id returns before
// idTheming is updated, so the previous theme stays in force and the next call checks and warns
// again.
void GamePlayManager::SetupTheme() {
    const int id = DataManager::instance ? DataManager::instance->GetItem_Selected() : 0;
    if (id == idTheming) return;
    if (id < 0 || id >= static_cast<int>(lstTheme.size()) || !lstTheme[static_cast<size_t>(id)]) {
        Log::Warn("theme " + std::to_string(id) + " in use is not one of the " + std::to_string(lstTheme.size()) + " themes; tiles keep their pictures");
        return;
    }
    idTheming = id;
    ThemeManager* theme = lstTheme[static_cast<size_t>(id)];
    distanceHand = theme->distanceHand;
    theme->LoadData();
}

void GamePlayManager::START_GAMEPLAY() {
    StopPlayInput();
    if (cgCountStart) cgCountStart->alpha = 1;
    countDown_ = StartRoutine(CountDown());
}

bool GamePlayManager::StopCountDown() {
    if (!countingDown_) return false;
    countingDown_ = false;
    StopRoutine(countDown_);
    // The last fade's end starts the field: killed, it never does.
    if (cgCountStart) {
        Tweens::Kill(cgCountStart);
        cgCountStart->alpha = 0;
    }
    if (imgCountStart) {
        Tweens::Kill(imgCountStart);
        Tweens::Kill(imgCountStart->gameObject);
    }
    return true;
}

Routine GamePlayManager::CountDown() {
    countingDown_ = true;
    for (int i = 3; i >= 0; --i) {
        if (imgCountStart) {
            if (i < static_cast<int>(lstCountStart.size())) imgCountStart->sprite = lstCountStart[static_cast<size_t>(i)];
            Tweens::Fade(imgCountStart, 1.f, 0.25f).From(0.f).SetEase(Ease::Linear);
            Tweens::Scale(imgCountStart->gameObject, 1.f, 0.25f).From(Vector2{2, 2}).SetEase(Ease::Linear);
        }
        if (SfxManager::instance) {
            if (i != 0) SfxManager::instance->SFX_CountStart();
            else SfxManager::instance->SFX_CountEnd();
        }
        co_await Seconds(0.55f);
    }
    // The song's notes were decoded during the count-down; where the decoder answers later, the field waits for them.
    if (!Engine::Current().audio.PreparedReady()) co_await Until([] { return Engine::Current().audio.PreparedReady(); });
    auto begin = [this] {
        countingDown_ = false;
        if (StarLine) StarLine->SetActive(true);
        PlayManager::isActiveTouch = true;
        Call(hooks.Hide_Banner);
        if (SpawnNode::instance) SpawnNode::instance->StartGame();
        if (BoxDownLose) BoxDownLose->enabled = true;
        Call(hooks.ObjectGamePlayNotUse_OFF);
    };
    if (cgCountStart) Tweens::Fade(cgCountStart, 0.f, 0.2f).SetEase(Ease::Linear).OnComplete(begin);
    else begin();
}

void GamePlayManager::UpScore() {
    iScore += scorePlusOneTap;
    if (txtScore) txtScore->ShakeScore(iScore);
}

void GamePlayManager::UpStar() {
    ++iStar;
    if (SfxManager::instance) SfxManager::instance->SFX_StarLine();
    if (StarLineManager::instance) StarLineManager::instance->ShowStar();
    const bool original = DataManager::instance ? DataManager::instance->isModeOriginal : true;
    // Testing for exactly 3 schedules the win once; a fourth star would not schedule it again.
    // Outside the original mode, stars never end the game here.
    if (iStar == 3 && original) {
        if (SfxManager::instance) SfxManager::instance->SFX_ClapWin();
        // The field keeps running during this delay, because isRunNotes is cleared only in
        // EndNoteWin.
        Invoke([this] { EndNoteWin(); }, 1.5f);
    }
}

void GamePlayManager::EndNoteWin() {
    Call(hooks.ObjectGamePlayNotUse_ON);
    if (SpawnNode::instance) SpawnNode::instance->isRunNotes = false;
    const int best = MySongPlay::BestStarSelected(DataManager::instance);
    // The player's own songs pay no gold: the shop's economy is the catalogue's.
    const bool mySong = DataManager::instance && MySongPlay::playing;
    if (best > 2 || !NodeGold || mySong) ShowEndGame_Scene(0);
    else NodeGold->SetActive(true);
}

void GamePlayManager::LoseContinues() {
    Call(hooks.ObjectGamePlayNotUse_ON);
    if (Continues) Continues->SetActive(true);
    if (SceneContinues::instance) SceneContinues::instance->Show(iStar, iScore);
}

void GamePlayManager::ShowEndGame_Ads() {
    ++iCountAds;
    if (iCountAds % 2 != 0) {
        ShowEndGame_Scene(0);
        return;
    }
    // With no ad controller this is its own "no interstitial ready" case: the results follow on the next frame.
    if (!hooks.Show_Inter || !hooks.Show_Inter()) Invoke([this] { ShowEndGame_Scene(0); }, 0.f);
}

void GamePlayManager::ShowEndGame_Scene(int GoldReward) {
    // The results lie over the field of the game just ended: a press on them must not reach its tiles.
    StopPlayInput();
    if (EndGame) EndGame->SetActive(true);
    // The results let the song's notes go; a replay lays the same chart out again and prepares them once more.
    if (SfxManager::instance) SfxManager::instance->ReleaseNotes();
    if (SceneEndGame::instance) {
        SceneEndGame::instance->ShowEndGame(iScore, iStar, GoldReward);
        SceneEndGame::instance->PlayWinParticles(iStar);
    }
}

void GamePlayManager::RestartGame() {
    // Stays false until RestartSequence has finished waiting for both the field and the
    // background. This is the controller's own flag, separate from those of SpawnNode and
    // BGController.
    isLoadDone = false;
    StopPlayInput();
    ResetDataGamePlay();
    if (ModeGame) ModeGame->SetActive(true);
    StartRoutine(RestartSequence());
}

Routine GamePlayManager::RestartSequence() {
    if (SpawnNode::instance) SpawnNode::instance->Restart();
    co_await WaitForField();
    if (BGController::instance) {
        BGController::instance->LoadData();
        co_await Until([] { return BGController::instance->isLoadDone; });
    }
    isLoadDone = true;
}

}  // namespace kf
