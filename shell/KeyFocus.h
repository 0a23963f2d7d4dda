// The keyboard's focus on the screens' buttons: Tab and Shift+Tab go through them in order, the arrows to the nearest
// one that way, and Enter presses the focused one as a tap at its centre would. Only a button a tap could reach now
// takes the focus, so it stays on the screen or popup on top; a frame (made by app/) marks it. A press of a finger or
// the mouse puts the focus away.
#pragma once
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class GameObject;

class KeyFocus : public Component, public Singleton<KeyFocus> {
public:
    struct Stop {
        GameObject* target = nullptr;
        // An object that lies over the target at times and takes its taps (a lock): the target still takes the
        // focus, and Enter then does what a tap on the cover does.
        GameObject* cover = nullptr;
        // Focused when its screen opens after a key was the last press, and first when the focus comes to its
        // screen (the mode choice's Original).
        bool start = false;
        // Marks its own focus and reads Up, Down and Enter itself while it has the focus (the level list).
        bool ownKeys = false;
        std::function<void(bool)> onFocus;   // told when it takes (true) and loses (false) the focus
        Vector2 frameSize{0, 0};   // the frame's size, centred on the target; zero: the target's, `outset` larger
    };
    // --- designer-set ---
    std::vector<Stop> stops;         // in Tab's order
    // Laid over the focused target as its last child, stretched over it; its parts sit at their anchors (anchored
    // position 0). It takes no presses.
    GameObject* frame = nullptr;
    float outset = 5;   // UI units the frame stands out from its target on each side

    // The focused stop's target, or none.
    [[nodiscard]] GameObject* Focused() const;
    // Whether a stop that reads its own keys may read them now: it has the focus, or no stop a tap could reach does.
    [[nodiscard]] bool KeysFor(const GameObject* target) const;
    // Moves the focus: by Tab's order (+1, -1), or to the nearest stop that way on the screen (x right, y down).
    void Next(int delta);
    void Toward(Vector2 direction);
    void Focus(int index);
    // Presses the focused stop as a tap at its centre would; false when nothing took it.
    bool Press();

protected:
    void Update() override;

private:
    [[nodiscard]] bool Reachable(int index) const;
    [[nodiscard]] Vector2 Centre(int index) const;
    [[nodiscard]] Rect Bounds(int index) const;   // in screen pixels
    [[nodiscard]] int Arrival(int delta) const;   // the stop the focus comes to on a screen without it
    void Place();
    int current_ = -1;
    std::vector<bool> startShown_;   // each start stop's target active in the last frame
};

}  // namespace kf
