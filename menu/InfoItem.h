// One item button of the theme shop: the theme it stands for, how that theme is obtained, and its selection frame.
#pragma once
#include <cstdint>

#include "platform/Component.h"

namespace kf {

class GameObject;

class InfoItem : public Component {
public:
    // --- designer-set ---
    int32_t id = 0;           // the theme id; 99 is the coming-soon item, never chosen
    int32_t type = 0;         // 2 = bought with gold; anything else = unlocked by a rewarded ad
    int32_t price = 0;        // gold, when type is 2
    GameObject* FrameChoose = nullptr;
    float scaleChoose = 1.2f;

    static constexpr int32_t kComingSoon = 99;
    static constexpr int32_t kTypeGold = 2;

    void ButtonItem_Click();
    // Another item was chosen: back to its own size, frame hidden.
    void UnChoose();

protected:
    // The first time the button is shown: the theme in use is chosen and marked.
    void Start() override;

private:
    void Mark();
};

}  // namespace kf
