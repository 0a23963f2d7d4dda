// The gold counter: every change of the stored gold goes through here, counting the label to the new amount.
#pragma once
#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class Label;
class RewardController;

class CurencyManager : public Component, public Singleton<CurencyManager> {
public:
    // --- designer-set ---
    Label* txtGold = nullptr;                    // plain decimal digits
    RewardController* RewardCurrency = nullptr;  // pays the free-gold reward

    static constexpr float kCountSeconds = 0.5f;
    static constexpr int kFreeGold = 100;

    // Adds `iPlus` (negative to spend) to the stored gold at once; the label counts there over 0.5 s.
    void DoCountCurrency(int iPlus);
    [[nodiscard]] bool isCheckCurrency(int price) const;
    // The free-gold reward of a rewarded ad: the coin animation, then 100 gold.
    void AdsDone_RewardGold();

private:
    Tween count_;   // the label's running count, replaced by the next change
};

}  // namespace kf
