// The tile field: the container of the five pooled tiles. It scrolls, recycles played tiles with the next tiles of
// the chart, counts the three star thresholds, restarts the chart in Challenge mode, and runs the lose, continue and
// restart sequences.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gameplay/InfoDataTiles.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Sprites.h"

namespace kf {

class GameObject;
class InfoNode;
class NotiEffect;

class SpawnNode : public Component, public Singleton<SpawnNode> {
public:
    // Designer-set: makes one tile object (an InfoNode with its long body, bar and second tile) under `parent`.
    std::function<InfoNode*(GameObject* parent)> NodePrefabs;
    NotiEffect* EndlessTime = nullptr;

    std::vector<InfoNode*> lstNotesPool;
    std::vector<InfoDataTiles> lstTiles;
    static inline bool isLoadDone = false;
    bool isRunNotes = false;
    // Held by a continue: the field stands until the player touches a tile (`GoOnByTouch`).
    bool isWaitTouch = false;
    // The endless restart's wait between two Challenge passes is running.
    bool isEndless = false;
    // The song is paused: the field stands, its sequences and its tiles' timers wait (SetPause).
    bool isPause = false;
    int totalScore = 0;
    float Speed = 0;
    float speedUp = 150;
    bool isOriginalMode = true;
    int idNodeShowed = 0;
    int sizeNode = 0;
    int numPool = 5;
    bool isNodePool = false;
    int xPosOld = 0;
    std::array<int, 4> arrPosX{-270, -90, 90, 270};
    int countTap = 0;
    int totalNotes = 0;
    int iStar = 0;
    float yPosFirts = 0;

    // Set when the selected level's chart could not be read: the level cannot be played. `chartError` says why.
    bool isChartBroken = false;
    std::string chartError;

    void SpawnLevel();
    void StartGame();
    void SpawnNext(InfoNode* iNode);
    void SetTheme(Sprite sprDefault, Sprite sprLong, Sprite sprTap);
    void CollLose(float posN, int sizeN, InfoNode* nodeLose);
    void Continues();
    // A tile was touched: a field held by a continue goes on. A field stopped by a win, or laid out for a game whose
    // count-down has not ended, stays where it is.
    void GoOnByTouch();
    void Restart();
    void GenData();
    // Stands the song still or lets it go on where it stood: the scroll, the endless restart's waits, every pool
    // tile's delayed notes and hold.
    void SetPause(bool paused);

    static constexpr float kSpeedOriginal = 1300;
    static constexpr float kSpeedChallenge = 1500;

protected:
    void Update() override;

private:
    void FillPool();
    void TapLineStar();
    void LayFirstTiles();
    static void Show(InfoNode& node, const InfoDataTiles& tile);
    Routine StartEndless();
    // UI units inside the container for a distance in scene units.
    [[nodiscard]] float SceneToLocal(float sceneUnits) const;

    // A pool tile's collider in scene space before the frame's move (kept between frames to spare the allocation).
    struct SweptTile {
        InfoNode* node;
        Rect bounds;
    };
    std::vector<SweptTile> sweepBefore_;
};

}  // namespace kf
