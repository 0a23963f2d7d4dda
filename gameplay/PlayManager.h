// The touch dispatcher: hands each new finger (or the mouse) to the tile, second tile or gold note under it, and
// lifting that finger ends its tile's hold.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class InfoNode;

struct infoTouch {
    int idTouch = 0;
    InfoNode* Node = nullptr;
    infoTouch(int newTouchId, InfoNode* node) : idTouch(newTouchId), Node(node) {}
};

struct infoTouchOther {
    int idTouch = 0;
    explicit infoTouchOther(int newTouchId) : idTouch(newTouchId) {}
};

class PlayManager : public Component, public Singleton<PlayManager> {
public:
    std::vector<infoTouch> lstTouches;
    std::vector<infoTouchOther> lstTouchOther;
    InfoNode* NodeTouch = nullptr;
    static inline bool isActiveTouch = false;

    // Whether a touch can reach the game now: touches are on, the song is not paused, and the app has the focus (no
    // full-screen ad covers it). The automation bot and the keyboard's lanes ask too.
    [[nodiscard]] static bool TakesTouches();
    // Every finger and the mouse button down on a tile let go at once, as lifts (the app is leaving): a held long
    // tile is released where it stands.
    void LiftAll();

protected:
    void Update() override;

private:
    enum class Hit { None, Tile, Double, Gold };
    // Runs the action of the object under the screen point; returns what was hit and, for a tile, which one.
    Hit HitTest(Vector2 screen, InfoNode** tile);
    static void StartScroll();
};

}  // namespace kf
