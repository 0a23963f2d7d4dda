// The continue offer's panel: filled when opened, closed by one of its three choices.
#include "outcome/SceneContinues.h"

#include <string>

#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/GameObject.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

void SceneContinues::OnEnable() {
    // The bar is only a clock for the player: nothing happens when it runs out, the offer waits.
    sqLineCount.Kill();
    if (BarContinues) sqLineCount = Tweens::Fill(BarContinues, 0.f, kBarSeconds).From(1.f).SetEase(Ease::Linear);
    const bool original = DataManager::instance ? DataManager::instance->isModeOriginal : true;
    for (size_t i = 0; i < 3; ++i) {
        if (i < lstStar.size() && lstStar[i]) lstStar[i]->sprite = original ? sprStar_On : sprCrow_On;
        if (i < lstStar_Off.size() && lstStar_Off[i]) lstStar_Off[i]->sprite = original ? sprStar_Off : sprCrow_Off;
    }
}

void SceneContinues::OnDisable() {
    sqStar.Kill();
    sqLineCount.Kill();
    for (Image* img : lstStar)
        if (img) img->SetAlpha(0.f);
}

void SceneContinues::Show(int iStar, int iScore) {
    const int total = SpawnNode::instance ? SpawnNode::instance->totalScore : 0;
    const int left = total - iScore;
    if (txtScoreLater) {
        // Built with appends: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string temporaries.
        std::string text;
        if (left > 0) text.append("+").append(std::to_string(left)).append(" <color=black><size=23>Points left!");
        txtScoreLater->SetText(text);
    }
    for (size_t k = 0; k < lstStar.size(); ++k)
        if (lstStar[k]) lstStar[k]->SetAlpha(static_cast<int>(k) < iStar + 1 ? 1.f : 0.f);
    sqStar.Kill();
    if (iStar >= 0 && iStar <= 2 && static_cast<size_t>(iStar) < lstStar.size() && lstStar[static_cast<size_t>(iStar)]) {
        sqStar = Tweens::Fade(lstStar[static_cast<size_t>(iStar)], 0.f, 0.2f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
        sqStar.SetTarget(this);
    }
}

void SceneContinues::ButtonGem_Click() {
    DataManager* data = DataManager::instance;
    if (!data || data->GetGem() <= 0) {
        if (SfxManager::instance) SfxManager::instance->SFX_CurNot();
        return;
    }
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
    data->SetGemPlus(-1);
    if (SpawnNode::instance) SpawnNode::instance->Continues();
    gameObject->SetActive(false);
}

void SceneContinues::ButtonAds_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    // The panel stays open under the ad; an ad closed without its reward lets the player choose again.
    if (hooks.ShowAd_Continues) hooks.ShowAd_Continues();
}

void SceneContinues::AdsDone_Reward() {
    // The reward is handed over a frame after the network reports it; an offer the player has closed by then (the
    // game is on its way to the results) must not start the field again under the results.
    if (!gameObject->ActiveInHierarchy()) return;
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
    if (SpawnNode::instance) SpawnNode::instance->Continues();
    gameObject->SetActive(false);
}

void SceneContinues::ButtonClose_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    gameObject->SetActive(false);
    if (GamePlayManager::instance) GamePlayManager::instance->ShowEndGame_Ads();
}

}  // namespace kf
