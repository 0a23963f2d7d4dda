// The shop's choice, its action states and the three actions, against the progress store and the gold counter.
#include "menu/ShopManager.h"

#include <string>

#include "ads/AdsManager.h"
#include "catalogue/DataManager.h"
#include "menu/InfoItem.h"
#include "outcome/CurencyManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/UI.h"
#include "shell/SfxManager.h"

namespace kf {

namespace {
// Switches an object only when it is not already as wanted, so nothing re-runs its activation hooks for nothing.
void Want(GameObject* o, bool active) {
    if (o && o->activeSelf() != active) o->SetActive(active);
}
SfxManager* Sfx() { return SfxManager::instance; }
}  // namespace

void ShopManager::SetState(ActionState state) {
    Want(Inuse, state == ActionState::InUse);
    Want(ButtonUse, state == ActionState::Owned);
    Want(ButtonGold, state == ActionState::ForGold);
    Want(ButtonAds, state == ActionState::ForAd);
}

void ShopManager::ChooseItem(InfoItem* item) {
    if (!item || item == itemChoose) return;
    if (itemChoose) itemChoose->UnChoose();
    itemChoose = item;
    if (imgPreview) {
        if (item->id >= 0 && static_cast<size_t>(item->id) < lstPreview.size()) {
            imgPreview->sprite = lstPreview[static_cast<size_t>(item->id)];
        } else {
            Log::Warn("theme " + std::to_string(item->id) + " has no preview; the shop shows none");
            imgPreview->sprite = {};
        }
    }
    DataManager* data = DataManager::instance;
    if (data && data->GetItem(item->id)) {
        SetState(item->id == data->GetItem_Selected() ? ActionState::InUse : ActionState::Owned);
    } else if (item->type == InfoItem::kTypeGold) {
        SetState(ActionState::ForGold);
        if (txtPriceGold) txtPriceGold->SetText("<sprite=0> " + std::to_string(item->price));
        price = item->price;
    } else {
        SetState(ActionState::ForAd);
    }
}

void ShopManager::ShowComingSoon() {
    if (!ComingSoon) return;
    sqComingSoon.Kill();
    Tweens::Kill(ComingSoon);
    Tween sq = Tweens::Sequence();
    sq.Append(Tweens::Scale(ComingSoon, 1.f, kSoonPopSeconds).From(0.f).SetEase(Ease::Linear));
    sq.Append(Tweens::Scale(ComingSoon, 0.f, kSoonShrinkSeconds).SetDelay(kSoonHoldSeconds));
    sqComingSoon = sq;
}

void ShopManager::ButtonUse_Click() {
    if (Sfx()) Sfx()->SFX_ClickPlay();
    if (!itemChoose || !DataManager::instance) return;
    DataManager::instance->SetItem_Selected(itemChoose->id);
    Want(Inuse, true);
    Want(ButtonUse, false);
}

void ShopManager::ButtonAds_Click() {
    if (Sfx()) Sfx()->SFX_Click();
    if (AdsManager::instance) AdsManager::instance->ShowAd_Item();
}

void ShopManager::ButtonGold_Click() {
    CurencyManager* gold = CurencyManager::instance;
    if (!gold || !gold->isCheckCurrency(price)) {
        if (Sfx()) Sfx()->SFX_CurNot();
        return;
    }
    // The theme and the gold it cost land together: a game killed in between keeps neither, never both.
    ProgressStore::Batch batch(Engine::Current().store);
    UnlockItem();
    gold->DoCountCurrency(-price);
}

void ShopManager::UnlockItem() {
    if (Sfx()) Sfx()->SFX_Unlock();
    if (!itemChoose) {
        Log::Warn("a theme unlock came with no theme chosen in the shop; nothing changes");
        return;
    }
    Want(Inuse, true);
    Want(ButtonAds, false);
    Want(ButtonGold, false);
    // The reward may come after the player moved on to an owned theme: it is now the one in use.
    Want(ButtonUse, false);
    if (DataManager::instance) DataManager::instance->SetItem(itemChoose->id);
}

}  // namespace kf
