// Gold changes: the store is written at once, the label only catches up.
#include "outcome/CurencyManager.h"

#include <string>

#include "catalogue/DataManager.h"
#include "outcome/RewardController.h"
#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/UI.h"

namespace kf {

namespace {
// The stored gold, read afresh every time; the key belongs to the progress store's owner.
int StoredGold() { return DataManager::instance ? DataManager::instance->GetGold() : Engine::Current().store.GetInt("KEY_GOLD"); }
}  // namespace

void CurencyManager::DoCountCurrency(int iPlus) {
    const int old = StoredGold();
    const int target = DataManager::SaturatedSum(old, iPlus);
    // A count still running would keep writing its own end over this one.
    count_.Kill();
    if (txtGold) {
        Label* label = txtGold;
        count_ = Tweens::Count(old, target, kCountSeconds, [label](int v) { label->SetText(std::to_string(v)); })
                     .SetEase(Ease::Linear)
                     .SetTarget(label);
        label->SetText(std::to_string(old));
    }
    if (DataManager::instance) DataManager::instance->SetGoldPlus(iPlus);
    else Engine::Current().store.SetInt("KEY_GOLD", target);
}

bool CurencyManager::isCheckCurrency(int price) const { return StoredGold() >= price; }

void CurencyManager::AdsDone_RewardGold() {
    if (RewardCurrency) RewardCurrency->ShowReward(0, kFreeGold);
}

}  // namespace kf
