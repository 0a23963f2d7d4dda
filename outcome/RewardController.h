// The reward overlay: coins spring out around the middle of the screen, fly into the gold counter one by one, and
// only then is the amount paid. Closing the overlay before that pays nothing.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class GameObject;
class Image;
class Label;
class TweenCurve;

class RewardController : public Component, public Singleton<RewardController> {
public:
    // --- designer-set ---
    Image* imgBG = nullptr;                  // full-screen background, black at alpha 0.5 while shown
    std::vector<Label*> lstCurrency;         // the coins: labels showing one inline sprite
    GameObject* TargetGold = nullptr;        // gold coins fly here
    GameObject* TargetGem = nullptr;         // gem coins fly here
    const TweenCurve* valueEase = nullptr;   // the coins' outward spring

    float radius = 200;
    Tween mySQ;

    // Plays the animation and then adds `value` gold. `type` 0 is gold (and the inline sprite the coins show).
    void ShowReward(int type, int value);

protected:
    void OnDisable() override;

private:
    Routine RewardSequence(int type, int value);
    Tween fadeOut_;     // the overlay's closing fade
    int running_ = 0;   // reward sequences that have not paid yet
};

}  // namespace kf
