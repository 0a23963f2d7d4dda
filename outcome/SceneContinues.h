// The continue offer after a miss: points still to be won, the stars with the one being played for flashing, a 5 s
// count-down bar, and the choice between a gem, a rewarded ad or giving up.
#pragma once
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"
#include "platform/Tween.h"

namespace kf {

class Image;
class Label;

class SceneContinues : public Component, public Singleton<SceneContinues> {
public:
    // --- designer-set ---
    Label* txtScoreLater = nullptr;
    std::vector<Image*> lstStar_Off;   // three empty slots, in slot order
    std::vector<Image*> lstStar;       // three earned stars; their alpha shows progress
    Sprite sprStar_On, sprStar_Off;    // Original mode
    Sprite sprCrow_On, sprCrow_Off;    // Challenge mode
    Image* BarContinues = nullptr;     // filled image, 1 = full
    // Calls up to the ad controller (AdsManager), which app/ fills; each does nothing while empty.
    struct Hooks {
        std::function<void()> ShowAd_Continues;
    } hooks;

    Tween sqStar;
    Tween sqLineCount;

    static constexpr float kBarSeconds = 5.f;

    void Show(int iStar, int iScore);
    void ButtonGem_Click();
    void ButtonAds_Click();
    void AdsDone_Reward();
    void ButtonClose_Click();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kf
