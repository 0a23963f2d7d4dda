// The item button's choice and its marks.
#include "menu/InfoItem.h"

#include "catalogue/DataManager.h"
#include "menu/ShopManager.h"
#include "platform/GameObject.h"
#include "shell/SfxManager.h"

namespace kf {

// Shared by the first showing and a click, so both mark the item and report it to the shop in the
// same way.
void InfoItem::Mark() {
    gameObject->localScale = {scaleChoose, scaleChoose};
    if (FrameChoose) FrameChoose->SetActive(true);
    if (ShopManager::instance) ShopManager::instance->ChooseItem(this);
}

void InfoItem::Start() {
    if (id == kComingSoon || !DataManager::instance) return;
    if (id == DataManager::instance->GetItem_Selected()) Mark();
}

void InfoItem::ButtonItem_Click() {
    if (SfxManager::instance) SfxManager::instance->SFX_ClickItem();
    // Returns before Mark, so the coming-soon item is neither enlarged nor framed, nor passed to
    // ChooseItem.
    if (id == kComingSoon) {
        if (ShopManager::instance) ShopManager::instance->ShowComingSoon();
        return;
    }
    Mark();
}

// Undoes both visible changes of Mark; the size goes back to exactly 1, whatever scaleChoose is.
void InfoItem::UnChoose() {
    gameObject->localScale = {1, 1};
    if (FrameChoose) FrameChoose->SetActive(false);
}

}  // namespace kf
