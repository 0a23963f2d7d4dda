// The game controller: sizes the tiles from the layout, loads the level and theme when the play screen opens, runs
// the count-down, keeps score and stars, ends won and lost games and replays a level.
#pragma once
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"

namespace kf {

class BoxCollider2D;
class CanvasGroup;
class FontNumber;
class GameObject;
class Image;
class ThemeManager;

class GamePlayManager : public Component, public Singleton<GamePlayManager> {
public:
    // Designer-set.
    GameObject* ModeGame = nullptr;
    GameObject* Continues = nullptr;
    GameObject* EndGame = nullptr;
    GameObject* UITheme = nullptr;
    GameObject* PoinTop = nullptr;
    FontNumber* txtScore = nullptr;
    std::vector<ThemeManager*> lstTheme;
    GameObject* StarLine = nullptr;
    BoxCollider2D* BoxDownLose = nullptr;
    GameObject* NodeGold = nullptr;
    CanvasGroup* cgCountStart = nullptr;
    Image* imgCountStart = nullptr;
    std::vector<Sprite> lstCountStart;
    GameObject* NotiChartBroken = nullptr;   // shown when the level's chart cannot be read

    int iScore = 0;
    int iStar = 0;
    int idTheming = 99;
    int sizeNode = 0;
    float xScaleUI = 1.f;
    int distanceHand = 0;
    int scorePlusOneTap = 5;
    bool isLoadDone = false;
    int iCountAds = 1;

    // Calls up to the ad controller and the menu, which app/ fills; each does nothing while empty.
    struct Hooks {
        std::function<bool()> Show_Inter;    // AdsManager; false: no ad controller
        std::function<void()> Hide_Banner;   // AdsManager
        std::function<void()> ObjectGamePlayNotUse_ON, ObjectGamePlayNotUse_OFF;   // GameManager
    } hooks;

    // How long the message of a level that cannot be played stays up before the menu returns.
    static constexpr float kChartBrokenSeconds = 2.5f;

    void START_GAMEPLAY();
    void RestartGame();
    void UpScore();
    void UpStar();
    void EndNoteWin();
    void LoseContinues();
    void ShowEndGame_Ads();
    void ShowEndGame_Scene(int GoldReward);
    void SetupTheme();
    // Hands the laid-out song's notes to the sound manager to decode ahead (during the count-down).
    static void PrepareSongNotes();

    // The count-down is running (for the automation bot and tests).
    [[nodiscard]] bool IsCountingDown() const { return countingDown_; }
    // Ends a running count-down where it is, its pictures hidden, without starting the field; false if none ran.
    bool StopCountDown();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ResetDataGamePlay();
    void StopPlayInput();
    Routine Loading();
    Routine CountDown();
    Routine RestartSequence();
    Routine WaitForField();
    bool countingDown_ = false;
    RoutineId countDown_ = 0;
};

}  // namespace kf
