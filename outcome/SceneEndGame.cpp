// The results screen: opening, storing the result, the timed reveal and the buttons.
#include "outcome/SceneEndGame.h"

#include <string>

#include "catalogue/DataManager.h"
#include "outcome/RewardController.h"
#include "platform/GameObject.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "shell/ParticeControl.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

namespace {
// Shows the result of a finished game and offers what to do next. Activation clears what the last
// result left behind and loads the level's name, best score and favourite state; ShowEndGame then
// stores the new result and starts Reveal, which plays stars, score, gold and menu in turn. The
// screen must be active before ShowEndGame is called, or the best score line would already include
// this game. The buttons leave through the hooks, and iGoldPlus carries the gold from the reveal
// to the doubled reward.
void Call(const std::function<void()>& f) {
    if (f) f();
}
SfxManager* Sfx() { return SfxManager::instance; }
}  // namespace

void SceneEndGame::OnEnable() {
    if (!isSetup) {
        if (MenuEG) yPosMenuOld = MenuEG->AnchoredPosition().y;
        if (X2Gold) xPosX2Button = X2Gold->AnchoredPosition().x;
        isSetup = true;
    }
    for (Image* img : lstStarOn)
        if (img) img->SetAlpha(0.f);
    if (Sfx()) Sfx()->SFX_EndGame();
    DataManager* data = DataManager::instance;
    idLevel = data ? data->idLevelSelected : 0;
    isModeOriginal = data ? data->isModeOriginal : true;
    if (txtGoldPlus) txtGoldPlus->SetText("-");
    if (txtScore_EG) txtScore_EG->SetText("-");
    mySong = data && MySongPlay::playing;
    if (txtNameSong) txtNameSong->SetText(MySongPlay::NameSelected(data));
    // Read before this game is stored: the line shows the best of the earlier games.
    if (txtHightScore) txtHightScore->SetText("Highest Score | " + std::to_string(MySongPlay::BestScoreSelected(data)));
    isFav = !mySong && data && data->GetLevel_Fav(idLevel);
    if (FavOn) FavOn->SetActive(isFav);
    // Both slide-ins start again from their designed places (a slide of the last results may still be running).
    if (X2Gold) {
        Tweens::Kill(X2Gold);
        X2Gold->SetAnchoredPosition({xPosX2Button, X2Gold->AnchoredPosition().y});
    }
    if (MenuEG) {
        Tweens::Kill(MenuEG);
        MenuEG->SetAnchoredPosition({MenuEG->AnchoredPosition().x, yPosMenuOld});
    }
    if (PanelActive) PanelActive->SetActive(true);
    if (CurrencyData) CurrencyData->SetActive(true);
    if (X2Gold) X2Gold->SetActive(false);
    for (size_t i = 0; i < 3; ++i) {
        if (i < lstStar.size() && lstStar[i]) lstStar[i]->sprite = isModeOriginal ? sprStar_On : sprCrow_On;
        if (i < lstStar_Off.size() && lstStar_Off[i]) lstStar_Off[i]->sprite = isModeOriginal ? sprStar_Off : sprCrow_Off;
    }
    Call(hooks.Show_Banner);
}

void SceneEndGame::OnDisable() {
    // The reveal's routine stops with the object; tweens already started run to their end.
}

void SceneEndGame::ShowEndGame(int iScore, int iStar, int goldPlusWin) {
    iGoldPlusWin = goldPlusWin;
    MySongPlay::SetEndGame(DataManager::instance, iScore, iStar);
    StartRoutine(Reveal(iScore, iStar));
}

Routine SceneEndGame::Reveal(int iScore, int iStar) {
    for (int i = 0; i < iStar && i < static_cast<int>(lstStarOn.size()); ++i) {
        Image* star = lstStarOn[static_cast<size_t>(i)];
        if (!star) continue;
        GameObject* o = star->gameObject;
        Tweens::Fade(star, 1.f, 0.25f).From(0.f).SetEase(Ease::Linear);
        Tweens::Scale(o, 1.f, 0.25f).From(3.f).SetEase(Ease::Linear).OnComplete([this, i, o] {
            if (Sfx()) Sfx()->SFX_StarEG(i);
            // Shakes overlap (each lasts 1 s, a star lands every 0.4 s): the last one is finished first, so each
            // shake starts from the panel's resting place and the panel always comes back to it.
            shake_.Kill(true);
            shake_ = Tweens::ShakePosition(gameObject, 1.f, 1.2f, 10, 90.f, false, true);
            Tweens::PunchScale(o, {0.25f, 0.25f}, 0.25f, 20, 1.f).SetEase(Ease::Linear);
        });
        co_await Seconds(0.4f);
    }

    const float t = static_cast<float>(iScore) / 2000.f;
    if (Sfx()) Sfx()->SFX_CountScore(t);
    if (txtScore_EG) {
        Label* label = txtScore_EG;
        Tweens::Count(0, iScore, t, [label](int v) { label->SetText(std::to_string(v)); }).SetEase(Ease::Linear).SetTarget(label);
    }
    co_await Seconds(t);

    if (Sfx()) Sfx()->SFX_CurUp();
    // The player's own songs pay no gold: the shop's economy is the catalogue's.
    iGoldPlus = mySong ? 0 : iScore / 100 + 10 * iStar + iGoldPlusWin;
    if (txtGoldPlus) txtGoldPlus->SetText("<sprite=0> +" + std::to_string(iGoldPlus));
    co_await Seconds(0.5f);

    if (iGoldPlus > 0 && X2Gold) {
        X2Gold->SetActive(true);
        if (txtGoldx2) txtGoldx2->SetText("Get Free <color=red>" + std::to_string(2 * iGoldPlus) + " <sprite=0>");
        Tweens::AnchorPosX(X2Gold, 0.f, 0.25f).SetEase(Ease::Linear);
    }
    if (MenuEG) {
        GameObject* panel = PanelActive;
        Tweens::AnchorPosY(MenuEG, 0.f, 0.15f).SetDelay(0.6f).SetEase(Ease::Linear).OnComplete([panel] {
            if (panel) panel->SetActive(false);
        });
    } else if (PanelActive) {
        PanelActive->SetActive(false);
    }
}

void SceneEndGame::ButtonX2Gold_Click() {
    if (Sfx()) Sfx()->SFX_Click();
    Call(hooks.ShowAd_x2CoinEG);
}

void SceneEndGame::PlayWinParticles(int iStar) {
    DataManager* data = DataManager::instance;
    if (iStar < 3 || !data || !data->isModeOriginal) return;
    GameObject* o = gameObject->Find("WinParticles");
    auto* control = o ? o->GetComponent<ParticeControl>() : nullptr;
    if (!control || !o->ActiveInHierarchy()) return;
    control->ColorEF(1 + data->idLevelSelected % 4);
    control->Invoke([control] { control->Play(); }, kThirdStarLands);
}

void SceneEndGame::AdsDone_x2Gold() {
    // Type 0 is gold. The amount comes from the last reveal, so iGoldPlus must stay unchanged
    // while the ad plays.
    if (RewardCur) RewardCur->ShowReward(0, 2 * iGoldPlus);
    if (X2Gold) X2Gold->SetActive(false);
}

void SceneEndGame::Home_Click() {
    if (Sfx()) Sfx()->SFX_Click();
    Call(hooks.Hide_Banner);
    if (Loader::instance) Loader::instance->EndGame_BackMenu();
}

void SceneEndGame::Replay_Click() {
    if (Sfx()) Sfx()->SFX_ClickPlay();
    Call(hooks.Hide_Banner);
    if (Loader::instance) Loader::instance->RestartGame();
}

void SceneEndGame::Fav_Click() {
    if (Sfx()) Sfx()->SFX_Click();
    if (mySong) return;   // a favourite is a catalogue level's
    isFav = !isFav;
    if (FavOn) FavOn->SetActive(isFav);
    if (DataManager::instance) DataManager::instance->SetLevel_Fav(idLevel, isFav ? 1 : 0);
}

}  // namespace kf
