// The results screen that closes every game: stores the result, reveals the stars, counts the score up, shows the
// game's gold and slides in replay, home, favourite and the double-gold offer.
#pragma once
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"
#include "platform/Tween.h"

namespace kf {

class GameObject;
class Image;
class Label;
class RewardController;

class SceneEndGame : public Component, public Singleton<SceneEndGame> {
public:
    // --- designer-set ---
    GameObject* CurrencyData = nullptr;     // the gold counter, shown while the results are open
    GameObject* PanelActive = nullptr;      // covers the screen while the reveal runs
    std::vector<Image*> lstStarOn;          // revealed one per earned star
    Label* txtScore_EG = nullptr;
    Label* txtNameSong = nullptr;
    Label* txtGoldPlus = nullptr;
    Label* txtHightScore = nullptr;
    Label* txtGoldx2 = nullptr;
    GameObject* MenuEG = nullptr;           // designed below its final anchored y 0
    GameObject* X2Gold = nullptr;           // designed beside its final anchored x 0
    RewardController* RewardCur = nullptr;
    GameObject* FavOn = nullptr;
    std::vector<Image*> lstStar_Off;
    std::vector<Image*> lstStar;
    Sprite sprStar_On, sprStar_Off, sprCrow_On, sprCrow_Off;

    // Calls into the ad controller and the screen transitions; each does nothing while empty.
    struct Hooks {
        std::function<void(int idReward)> Show_Reward;
        std::function<void()> ShowBanner;   // the banner ad, if one is held
        std::function<void()> HideBanner;
        std::function<void()> EndGame_BackMenu;
        std::function<void()> RestartGame;
    } hooks;

    int idLevel = 0;
    int iGoldPlus = 0;
    bool mySong = false;   // the results of one of the player's own songs
    int iGoldPlusWin = 0;
    bool isFav = false;
    bool isModeOriginal = true;
    float yPosMenuOld = 0;
    float xPosX2Button = 0;
    bool isSetup = false;

    static constexpr int kRewardX2Gold = 4;

    void ShowEndGame(int iScore, int iStar, int iGoldPlusWin);
    void ButtonX2Gold_Click();
    void AdsDone_x2Gold();
    void Home_Click();
    void Replay_Click();
    void Fav_Click();


protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Routine Reveal(int iScore, int iStar);
    Tween shake_;
};

}  // namespace kf
