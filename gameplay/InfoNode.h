// One of the five recycled tile objects: shows a laid-out tile as plain, long or double, takes touches, plays the
// tile's notes with their delays, follows a held finger on a long tile and detects its own miss.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Component.h"
#include "platform/Sprites.h"
#include "platform/Tween.h"

namespace kf {

class BoxCollider2D;
class GameObject;
class Image;
class InfoNodeDouble;

class InfoNode : public Component {
public:
    // Designer-set.
    GameObject* rectNote = nullptr;       // the tile's rectangle (its own object; pivot at the middle of the bottom)
    GameObject* rectNoteLong = nullptr;   // the long tile's body
    GameObject* rectNoteTap = nullptr;    // the hold bar, growing from the bottom
    Image* imgNote = nullptr;
    Image* imgNoteLong = nullptr;
    Image* imgNoteTap = nullptr;
    BoxCollider2D* boxColl = nullptr;     // tag "nodeofc"
    InfoNodeDouble* nodeDouble = nullptr;

    int sizeN = 0;
    std::vector<int> lstKey, lstAppear;
    bool isDouble = false;
    bool isLongNote = false;
    bool isTouchDown = false;
    bool isPlaySound = false;
    bool isPassed = false;   // played, left the bottom area and not shown again: counted for the stars already
    float xScale = 1.f;
    float distanceHand = 0;
    float sizeBorderNode = 6;
    float sizeBoxPlus = 50;

    void SetupNote();
    void SetTheme(Sprite sprDefault, Sprite sprLong, Sprite sprTap);
    void SetData(int xPos, int yPos, int sizeN, const std::vector<int>& lstKey, const std::vector<int>& lstAppear,
                 bool isDouble, int xPosDouble, bool isLongNote);
    void TouchDownNode(float yMouse);
    void TouchUpNode();
    void StopTouchLong();
    void PlaySound();
    // The song stands (paused) or goes on: paused time does not advance the tile's delayed notes or its hold's bar.
    void SetPause(bool paused);
    void NhapNhayLose();
    // The tile's collider has left the bottom area: recycled if touched, else a miss (while the field runs). Called
    // by the trigger exit, and by the field for a tile that crossed the whole area within one frame.
    void LeftBottomArea();

    // The hold of a long tile is growing (touched, bar not yet full, not released).
    [[nodiscard]] bool IsHolding() const { return holding_; }
    // Delayed notes of this tile not sounded yet (kept through a recycle: they belong to the touch that started them).
    [[nodiscard]] size_t PendingNotes() const { return pending_.size(); }

protected:
    void OnDisable() override;
    void OnTriggerExit2D(BoxCollider2D& other) override;

private:
    Routine delayNhapNhay();
    Routine PlayNoteLater(uint64_t seq, float seconds);
    void CompleteHold();

    // The song's notes sound in chart order however quick the hand: a touch first sounds, at once, every note that
    // tiles touched before it still hold back, oldest touch first, and only then its own.
    struct Pending {
        uint64_t seq = 0;   // one count over every tile, so the order of notes is the order they were scheduled
        int id = 0;
    };
    static void SoundEarlierTiles();
    void SoundPendingThrough(uint64_t seq);
    std::deque<Pending> pending_;
    uint64_t touchOrder_ = 0;      // when this tile's pending notes were scheduled
    static inline uint64_t nextSeq_ = 0;

    Tween barTween_;
    bool holding_ = false;
};

}  // namespace kf
