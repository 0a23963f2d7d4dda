// One gold note of the bonus gold rain: a coin on a note picture, collected by a touch.
#pragma once
#include "platform/Component.h"

namespace kf {

class BoxCollider2D;
class GameObject;
class Image;

class InfoGoldWinDown : public Component {
public:
    // --- designer-set ---
    Image* imgGold = nullptr;          // the coin on the note

    GameObject* Gold = nullptr;        // the coin's object, taken when the note starts
    Image* imgNoteGold = nullptr;      // the note's own picture, taken when the note starts

    // Before each rain: about one note in five is hidden for the rain, the others show their coin again.
    void LoadData();
    // A touch on the note: the coin bursts away and the rain counts one gold. A note counts once per rain.
    void CollGold();

    [[nodiscard]] bool IsCollected() const { return collected_; }

protected:
    void Start() override;

private:
    void Take();
    BoxCollider2D* box_ = nullptr;
    bool collected_ = false;
};

}  // namespace kf
