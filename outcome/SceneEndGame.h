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

    // Calls up to the ad controller (AdsManager), which app/ fills; each does nothing while empty.
    struct Hooks {
        std::function<void()> ShowAd_x2CoinEG;
        std::function<void()> Show_Banner;   // the banner ad, if one is held
        std::function<void()> Hide_Banner;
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


    void ShowEndGame(int iScore, int iStar, int iGoldPlusWin);
    // A won Original game rains stars and coins (the "WinParticles" under the results) as its third star lands, in
    // the song's own colour.
    void PlayWinParticles(int iStar);
    // The results reveal a star every 0.4 s, each landing in 0.25 s: the third lands 1.05 s after they open.
    static constexpr float kThirdStarLands = 1.05f;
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
