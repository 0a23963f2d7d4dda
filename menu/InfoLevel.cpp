// Filling a row from the catalogue and the progress store, and the row's play, ad and heart buttons.
#include "menu/InfoLevel.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "menu/GameMenuManager.h"
#include "menu/ListLevelV2.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/UI.h"
#include "shell/Loader.h"
#include "shell/SfxManager.h"
#include "gameplay/MySongPlay.h"

namespace kf {

namespace {
std::string SpriteTag(int32_t n) { return "<sprite=" + std::to_string(n) + ">"; }
void SetText(Label* label, std::string_view text) {
    if (label) label->SetText(text);
}
void SetActive(GameObject* o, bool active) {
    if (o) o->SetActive(active);
}
}  // namespace

void InfoLevel::GetDataLevel(int32_t id, int32_t idShow, int32_t status) {
    DataManager* data = DataManager::instance;
    idLevel = id;
    if (!data || id < 0 || static_cast<size_t>(id) >= DataManager::listLevels.size()) {
        // Only an entry list out of step with the catalogue gets here: the row shows a locked, nameless level.
        Log::Error("level list: row bound to level " + std::to_string(id) + ", which the catalogue does not hold");
        SetText(NAMESONG, "");
        SetText(SINGER, "");
        SetActive(ButtonPlay, false);
        SetActive(ButtonAds, false);
        return;
    }
    const InfoDataLevel& e = DataManager::listLevels[static_cast<size_t>(id)];
    const bool unlocked = data->GetLevel(id) == 1;
    SetText(NAMESONG, e.nameLevel);
    // Built in a buffer the row keeps, so binding a row while the list scrolls allocates nothing.
    singerLine_.assign(e.singer).append("Original");
    SetText(SINGER, singerLine_);
    SetText(HEAD, SpriteTag(std::min(id, kLastHead)));
    SetText(ID, std::to_string(idShow));
    isFav = data->GetLevel_Fav(id);
    iFav = isFav ? 1 : 0;
    ShowFav();
    SetActive(ButtonPlay, unlocked);
    SetActive(ButtonAds, !unlocked);
    SetText(BESTSTAR, SpriteTag(unlocked ? data->GetLevel_BestStar(id) : 0));
    SetText(STATUS, status != 0 ? SpriteTag(status - 1) : std::string());
}

void InfoLevel::ShowFav() { SetText(FAV, SpriteTag(iFav)); }

void InfoLevel::PlayLevel(int32_t id) {
    if (SfxManager::instance) SfxManager::instance->SFX_ClickPlay();
    // The transition covers the menu for a quarter of a second before the play screen reads the selection, so
    // selecting after the call is in time.
    if (Loader::instance) Loader::instance->LoadToPlay();
    MySongPlay::Stop();
    if (DataManager::instance) DataManager::instance->SetLevel_Selected(id);
}

void InfoLevel::Button_Play_Click() { PlayLevel(idLevel); }

void InfoLevel::Button_Ads_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    // The row may be dropped by a category change before the reward comes; UnlockLater outlives it.
    ListLevelV2* list = ListLevelV2::instance;
    if (list && AdsManager::instance) {
        AdsManager::instance->ShowAd_Level(list->UnlockLater(this));
        return;
    }
    Log::Warn("level list: no rewarded ad can be asked for level " + std::to_string(idLevel) + "; it stays locked");
}

void InfoLevel::AdsDone_Unlock() {
    if (DataManager::instance) DataManager::instance->SetLevel(idLevel);
    SetActive(ButtonPlay, true);
    SetActive(ButtonAds, false);
    PlayLevel(idLevel);
}

void InfoLevel::UnlockAndPlay(int32_t id) {
    if (DataManager::instance) DataManager::instance->SetLevel(id);
    PlayLevel(id);
}

void InfoLevel::ButtonFAV_Click() {
    isFav = !isFav;
    iFav = isFav ? 1 : 0;
    if (SfxManager::instance) SfxManager::instance->SFX_Click();
    if (DataManager::instance) DataManager::instance->SetLevel_Fav(idLevel, iFav);
    // On the favourites page the tap took the mark away, so the row's entry leaves the page; elsewhere it stays.
    if (ListLevelV2::instance) ListLevelV2::instance->RemoveItem(idLevel);
    ShowFav();
}

void InfoLevel::ReloadLevel() {
    DataManager* data = DataManager::instance;
    if (!data || data->GetLevel(idLevel) != 1) return;
    isFav = data->GetLevel_Fav(idLevel);
    iFav = isFav ? 1 : 0;
    ShowFav();
    SetText(BESTSTAR, SpriteTag(data->GetLevel_BestStar(idLevel)));
    if (!isFav && GameMenuManager::instance) GameMenuManager::instance->CheckPageFavEnable(idLevel);
}

}  // namespace kf
