// Filling the mode choice from the selected level and starting the count-down.
#include "menu/ModeGame.h"

#include <string>

#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "platform/GameObject.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

// A song of the player's own, when one is set, takes precedence and returns before the catalogue
// selection is looked at. Otherwise the selected level fills the same labels. Each label is
// checked on its own, so a panel without one of them still fills the rest.
void ModeGame::OnEnable() {
    DataManager* data = DataManager::instance;
    if (data && MySongPlay::playing) {
        const MySongRecord& song = *MySongPlay::playing;
        const int best = MySongPlay::BestScoreSelected(data);
        const int stars = MySongPlay::BestStarSelected(data);
        if (txtNamesong) txtNamesong->SetText(song.name);
        if (txtSingle) txtSingle->SetText(song.singer);
        // A best of 0 counts as no score yet and shows a dash; 1250 shows as 1250.
        if (txtHightScore) txtHightScore->SetText("Hightscore: <color=red>" + (best == 0 ? std::string("-") : std::to_string(best)));
        if (txtBestStar) txtBestStar->SetText("<sprite=" + std::to_string(stars) + ">");
        // The lock's object is shown at 0 to 2 stars and hidden from 3 on.
        if (LockChallenge) LockChallenge->SetActive(stars < 3);
        return;
    }
    // An index outside the catalogue returns before it is used, leaving the labels with their
    // previous text.
    if (!data || data->idLevelSelected < 0 || data->idLevelSelected >= static_cast<int>(data->listLevels.size())) return;
    const int id = data->idLevelSelected;
    const InfoDataLevel& e = data->listLevels[static_cast<size_t>(id)];
    const int best = data->GetLevel_HightScore(id);
    const int stars = data->GetLevel_BestStar(id);
    if (txtNamesong) txtNamesong->SetText(std::to_string(e.idShow) + ". " + e.nameLevel);
    if (txtSingle) txtSingle->SetText(e.singer);
    if (txtHightScore) txtHightScore->SetText("Hightscore: <color=red>" + (best == 0 ? std::string("-") : std::to_string(best)));
    if (txtBestStar) txtBestStar->SetText("<sprite=" + std::to_string(stars) + ">");
    if (LockChallenge) LockChallenge->SetActive(stars < 3);
}

// The mode is stored before the game is started, so the start already finds the new choice. The
// panel hides itself last, and does so even when no play manager exists.
void ModeGame::Choose(bool original) {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    if (DataManager::instance) DataManager::instance->isModeOriginal = original;
    if (GamePlayManager::instance) GamePlayManager::instance->START_GAMEPLAY();
    gameObject->SetActive(false);
}

void ModeGame::ButtonOriginal_Click() { Choose(true); }
void ModeGame::ButtonChallenge_Click() { Choose(false); }

void ModeGame::ButtonBack_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    if (Loader::instance) Loader::instance->Mode_BackMenu();
}

}  // namespace kf
