// The pause: what stands still while the song is paused, the panel, and the count back in.
#include "gameplay/ScenePause.h"

#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/PlayManager.h"
#include "gameplay/SpawnNode.h"
#include "outcome/GoldWinDown.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

bool ScenePause::IsSongInProgress() {
    const SpawnNode* field = SpawnNode::instance;
    const GamePlayManager* gm = GamePlayManager::instance;
    if (!field || !gm || !gm->gameObject->ActiveInHierarchy()) return false;
    return gm->IsCountingDown() || field->isRunNotes || field->isWaitTouch || field->isEndless || IsGoldRaining();
}

bool ScenePause::IsGoldRaining() { return GoldWinDown::instance && GoldWinDown::instance->IsRaining(); }

bool ScenePause::TakesPressAt(Vector2 screen) {
    const GameObject* button = instance ? instance->ButtonPause : nullptr;
    if (!button || !button->ActiveInHierarchy()) return false;
    const Graphic* top = Engine::Current().events.RaycastTop(screen);
    return top && (top->gameObject == button || button->IsAncestorOf(top->gameObject));
}

void ScenePause::Hold(bool hold) {
    if (held_ == hold) return;
    held_ = hold;
    if (SpawnNode::instance) SpawnNode::instance->SetPause(hold);
    // The game controller's delayed steps: the win's 1.5 s.
    if (GamePlayManager::instance) GamePlayManager::instance->HoldRoutines(hold);
    if (GoldWinDown::instance) GoldWinDown::instance->SetPause(hold);
}

void ScenePause::Pause() {
    if (isPause) {
        // Away again while counting back in: the count stops, the panel comes back.
        if (countBack_) {
            StopCountBack();
            ShowPanel();
        }
        return;
    }
    if (!IsSongInProgress()) return;
    isPause = true;
    // Fingers down now are lifted here: a long tile held is released where it stands.
    if (PlayManager::instance) PlayManager::instance->LiftAll();
    Hold(true);
    if (GamePlayManager::instance && GamePlayManager::instance->StopCountDown()) countDownCut_ = true;
    ShowPanel();
}

void ScenePause::ShowPanel() {
    if (txtNamesong) {
        txtNamesong->SetText(MySongPlay::NameSelected(DataManager::instance));
    }
    if (ButtonPause) ButtonPause->SetActive(false);
    // The rain follows a win that only the results store: Home would lose it, so the rain's panel only resumes.
    if (ButtonPauseHome) ButtonPauseHome->SetActive(!IsGoldRaining());
    if (PausePanel) PausePanel->SetActive(true);
}

void ScenePause::ButtonPause_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    Pause();
}

void ScenePause::ButtonResume_Click() {
    if (!isPause || countBack_) return;
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
    if (PausePanel) PausePanel->SetActive(false);
    if (countDownCut_) {
        // The count-down is a count of its own: it starts again from the top.
        countDownCut_ = false;
        Hold(false);
        isPause = false;
        if (GamePlayManager::instance) GamePlayManager::instance->START_GAMEPLAY();
        return;
    }
    countBack_ = StartRoutine(CountBackIn());
}

Routine ScenePause::CountBackIn() {
    if (imgCount) imgCount->gameObject->SetActive(true);
    for (int n = 3; n >= 1; --n) {
        if (imgCount) {
            if (n < static_cast<int>(lstCount.size())) imgCount->sprite = lstCount[static_cast<size_t>(n)];
            Tweens::Fade(imgCount, 1.f, 0.25f).From(0.f).SetEase(Ease::Linear);
            Tweens::Scale(imgCount->gameObject, 1.f, 0.25f).From(Vector2{2, 2}).SetEase(Ease::Linear);
        }
        if (SfxManager::instance) SfxManager::instance->SFX_CountStart();
        co_await Seconds(timeCount);
    }
    countBack_ = 0;
    if (imgCount) imgCount->gameObject->SetActive(false);
    Hold(false);
    isPause = false;
}

void ScenePause::StopCountBack() {
    if (countBack_) StopRoutine(countBack_);
    countBack_ = 0;
    if (imgCount) {
        Tweens::Kill(imgCount);
        Tweens::Kill(imgCount->gameObject);
        imgCount->gameObject->SetActive(false);
    }
}

void ScenePause::ButtonPauseHome_Click() {
    if (!isPause || countBack_ || IsGoldRaining()) return;
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    if (PausePanel) PausePanel->SetActive(false);
    // The song stays held while the transition covers the screen; leaving the play screen lets it go.
    PlayManager::isActiveTouch = false;
    // Home leaves the song as the mode choice's back does: no results, nothing stored, no ad.
    if (Loader::instance) Loader::instance->Mode_BackMenu();
}

void ScenePause::Update() {
    // On the desktop a click into another window pauses the song, though the app has not been left.
    if (const auto window = Input::WindowFocusChange(); window && !*window) Pause();
    if (ButtonPause) {
        const bool show = !isPause && IsSongInProgress();
        if (ButtonPause->activeSelf() != show) ButtonPause->SetActive(show);
    }
}

void ScenePause::OnApplicationFocus(bool focus) {
    // Leaving the app, or a full-screen ad coming up over it. A return shows the panel that the leaving opened.
    if (!focus) Pause();
}

void ScenePause::OnDisable() {
    // The play screen has gone: nothing of this song is left held.
    StopCountBack();
    Hold(false);
    isPause = false;
    countDownCut_ = false;
    if (PausePanel) PausePanel->SetActive(false);
    if (ButtonPause) ButtonPause->SetActive(false);
}

}  // namespace kf
