// The menu's tabs and pages, its panel and labels filled each time it is shown, and the return from a game.
#include "menu/GameMenuManager.h"

#include <string>

#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "menu/ListLevelV2.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "shell/MusicManager.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

namespace {
// Turns a button or page number into a list entry, or null when the number is outside the list.
// The sign is tested before the cast, since -1 as size_t would be a huge index. An entry can
// itself be null, so callers make one null test for both cases.
template <class T>
T* At(const std::vector<T*>& list, int i) {
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}
void SetActive(GameObject* o, bool active) {
    if (o) o->SetActive(active);
}
}  // namespace

void GameMenuManager::OnEnable() {
    if (DataManager* data = DataManager::instance) {
        if (txtGold) txtGold->SetText(std::to_string(data->GetGold()));
        // The gold label needs no catalogue, but the song labels do: with an empty level list they
        // keep the text they had.
        if (!DataManager::listLevels.empty()) {
            const InfoLevelPL info = data->GetInfoSongPL();
            if (txtNameSongPL) txtNameSongPL->SetText(info.nameSong);
            if (txtBestScorePL) txtBestScorePL->SetText(info.BestScore);
            if (txtBestStarPL) txtBestStarPL->SetText(info.BestStar);
        }
    }
    ShowSaving();
    // Loops without end (-1), so the handle is kept for OnDisable to kill. Starting from 1 keeps a
    // scale left in mid-pulse from becoming the low end of the next pulse.
    if (HumanScale)
        sqHuman = Tweens::ScaleY(HumanScale, kPulseScale, kPulseSeconds).From(1.f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
}

void GameMenuManager::OnDisable() { sqHuman.Kill(); }

void GameMenuManager::Update() { ShowSaving(); }

const char* GameMenuManager::NotSavingText(ProgressStore::SaveProblem problem) {
    switch (problem) {
        case ProgressStore::SaveProblem::None: return "";
        case ProgressStore::SaveProblem::StorageFull: return "Progress is not being saved: storage is full";
        case ProgressStore::SaveProblem::ReadOnly: return "Progress is not being saved: the save file is read-only";
    }
    // Reached only by a value outside the listed cases; it gives the same empty text as None.
    return "";
}

void GameMenuManager::ShowSaving() {
    // Read every frame the menu is shown (a virtual call): a write that succeeds takes the line away at once.
    const ProgressStore::SaveProblem problem = Engine::Current().store.Problem();
    // The label and its object are touched only when the problem changes. Going from StorageFull
    // to ReadOnly swaps the text while the line stays up; going to None hides it.
    if (shown_ == problem) return;
    shown_ = problem;
    if (txtNotSaving) txtNotSaving->SetText(NotSavingText(problem));
    SetActive(NotSaving, problem != ProgressStore::SaveProblem::None);
}

void GameMenuManager::ButtonMenuTop(int idMenu) {
    if (idMenu == idMenuToped) return;
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPage();
    // Entry 0 is the frame of an unselected tab and entry 1 that of the selected one, so both must
    // be there before either button is changed.
    if (lstFrameTop.size() >= 2) {
        if (Image* on = At(lstButtonTop, idMenu)) on->sprite = lstFrameTop[1];
        if (Image* off = At(lstButtonTop, idMenuToped)) off->sprite = lstFrameTop[0];
    }
    if (Label* on = At(lstTextOn, idMenu)) Tweens::Fade(on, 1.f, 0.f);
    if (Label* off = At(lstTextOn, idMenuToped)) Tweens::Fade(off, 0.5f, 0.f);
    // Set only after the old tab has been dimmed, because the lookups above still need its number.
    idMenuToped = idMenu;
    ListLevelV2* list = ListLevelMenu;
    if (!list) return;
    switch (idMenu) {
        case 1: list->LoadLevel_Hot(); break;
        case 2: list->LoadLevel_Tessan(); break;
        case 3: list->LoadLevel_Velmora(); break;
        case kTabFav: list->LoadLevel_Fav(); break;
        // Tab 0 lands here, as does any number without a case of its own.
        default: list->LoadLevel_All(); break;
    }
}

void GameMenuManager::ButtonMenuBottom(int idMenu) {
    if (idMenu == idMenuBoted) return;
    // Tested before anything changes, so a number without a page leaves the current page, its
    // frame and idMenuBoted as they were.
    if (!At(lstSceneBot, idMenu)) {
        Log::Warn("menu: there is no page " + std::to_string(idMenu) + "; the page shown stays");
        return;
    }
    if (SfxManager::instance) SfxManager::instance->SFX_ClickMenu();
    SetActive(At(lstFrameOn_Bot, idMenu), true);
    SetActive(At(lstFrameOn_Bot, idMenuBoted), false);
    SetActive(At(lstSceneBot, idMenu), true);
    SetActive(At(lstSceneBot, idMenuBoted), false);
    idMenuBoted = idMenu;
}

// Back to page 0, with both remembered numbers reset. idMenuBoted has to match the page left
// active: a later ButtonMenuBottom(2) hides page 0 by that number, and ButtonMenuBottom(0) returns
// at once.
void GameMenuManager::LoadSceneMenuBottom() {
    idMenuToped = 0;
    idMenuBoted = 0;
    for (size_t i = 0; i < lstSceneBot.size(); ++i) {
        GameObject* page = lstSceneBot[i];
        if (!page) continue;
        if (i == 0 && !page->activeSelf()) page->SetActive(true);
        if (i != 0 && page->activeSelf()) page->SetActive(false);
    }
}

void GameMenuManager::ButtonPlaying_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
    // The button plays the last catalogue level played, whatever song of the player's own came after it.
    MySongPlay::Stop();
    // Comes after the Stop above because SpawnNode::GenData prefers MySongPlay::playing to the
    // selected catalogue level.
    if (Loader::instance) Loader::instance->LoadToPlay();
}

void GameMenuManager::ButtonCoinMenu_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    if (AdsManager::instance) AdsManager::instance->ShowAd_CoinMenu();
    else Log::Warn("menu: no rewarded ad can be asked for the gold gift");
}

void GameMenuManager::LoadDataBackMenu() {
    if (MusicManager::instance) MusicManager::instance->MusicMain_Play();
    if (ListLevelMenu) ListLevelMenu->ReloadData();
    if (DataManager::instance) DataManager::instance->CheckShowRate();
}

// Drops the level's row at once only while the favourites tab is the one open. On another tab the
// list is left alone, and ButtonMenuTop loads the favourites when that tab is next chosen.
void GameMenuManager::CheckPageFavEnable(int idLevel) {
    if (idMenuToped == kTabFav && ListLevelMenu) ListLevelMenu->RemoveItem(idLevel);
}

}  // namespace kf
