// One row of the level list: fills the row for a level (number, head, name, singer, best stars, heart, badge, play
// or ad button) and handles its buttons.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Component.h"

namespace kf {

class GameObject;
class Label;

class InfoLevel : public Component {
public:
    // --- designer-set (rich-text labels and the two buttons of the row template) ---
    Label* ID = nullptr;         // the level number
    Label* HEAD = nullptr;       // <sprite=N> of the heads sheet
    Label* NAMESONG = nullptr;
    Label* SINGER = nullptr;
    Label* BESTSTAR = nullptr;   // <sprite=code> of the best-stars sheet
    Label* FAV = nullptr;        // <sprite=0|1> of the hearts sheet
    Label* STATUS = nullptr;     // <sprite=code-1> of the badges sheet, empty without a badge
    GameObject* ButtonPlay = nullptr;
    GameObject* ButtonAds = nullptr;

    // The level the row was last bound to, and its favourite flag twice (heart picture number and toggle).
    int32_t idLevel = 0;
    int32_t iFav = 0;
    bool isFav = false;

    // Head pictures 0 to 19: every level from index 19 on shares the last one.
    static constexpr int kLastHead = 19;

    void GetDataLevel(int32_t idLevel, int32_t idShow, int32_t status);
    void Button_Play_Click();
    void Button_Ads_Click();
    void ButtonFAV_Click();
    // The rewarded ad this row asked for paid out: unlock the level for good and play it at once.
    void AdsDone_Unlock();
    // The same for a level whose row is gone.
    static void UnlockAndPlay(int32_t idLevel);
    // After a game: the heart and the best stars of an unlocked level, which the results screen may have changed.
    void ReloadLevel();


private:
    std::string singerLine_;
    void ShowFav();
    static void PlayLevel(int32_t idLevel);
};

}  // namespace kf
