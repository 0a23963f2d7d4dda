// The theme shop: the large preview of the chosen theme and the one action that fits its state (in use, use it,
// unlock it by a rewarded ad, buy it with gold), and the coming-soon label's flash.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"
#include "platform/Tween.h"

namespace kf {

class GameObject;
class Image;
class InfoItem;
class Label;

class ShopManager : public Component, public Singleton<ShopManager> {
public:
    // --- designer-set ---
    Image* imgPreview = nullptr;
    std::vector<Sprite> lstPreview;   // by theme id
    GameObject* ComingSoon = nullptr;
    GameObject* Inuse = nullptr;
    GameObject* ButtonUse = nullptr;
    GameObject* ButtonAds = nullptr;
    GameObject* ButtonGold = nullptr;
    Label* txtPriceGold = nullptr;    // rich text: the gold coin and the price

    InfoItem* itemChoose = nullptr;   // empty until the first choice
    int32_t price = 0;                // the gold price of the chosen item
    Tween sqComingSoon;

    enum class ActionState { InUse, Owned, ForGold, ForAd };

    void ChooseItem(InfoItem* item);
    void ShowComingSoon();
    void ButtonUse_Click();
    void ButtonAds_Click();
    void ButtonGold_Click();
    // The chosen theme becomes owned and in use (a purchase, or the reward of a rewarded ad).
    void UnlockItem();

    static constexpr float kSoonPopSeconds = 0.05f;
    static constexpr float kSoonHoldSeconds = 0.6f;
    static constexpr float kSoonShrinkSeconds = 0.1f;

private:
    void SetState(ActionState state);
};

}  // namespace kf
