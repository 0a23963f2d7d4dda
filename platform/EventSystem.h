// Pointer events for UI: presses go to the topmost graphic that takes them, then up to the nearest handler.
// Buttons click on release over the same button; a press that moves past a small distance becomes a drag of the
// nearest handler that drags (a scroll list), cancelling the click. The mouse wheel scrolls the nearest handler that
// drags above the topmost graphic under the pointer.
#pragma once
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace kf {

class Graphic;
class GameObject;
struct InputState;

struct PointerEvent {
    int pointerId = 0;          // finger id, or -1 for the mouse
    Vector2 screenPosition;     // pixels, origin top left
    Vector2 scenePosition;
    Vector2 pressScreenPosition;
};

class PointerHandler : public Component {
public:
    PointerHandler() { kinds_ |= kPointerHandler; }
    static constexpr Kind kKind = kPointerHandler;
    using KindClass = PointerHandler;
    [[nodiscard]] virtual bool HandlesDrag() const { return false; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&, bool /*overSameHandler*/) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    // The mouse wheel over the handler turned by `notches` (positive away from the player); only handlers that drag
    // get it, as the wheel scrolls what a finger would drag.
    virtual void OnScroll(const PointerEvent&, float /*notches*/) {}
};

// The smallest press area a control gets on each side, in CSS px (a fingertip on a phone).
inline constexpr float kMinPressCssPixels = 48.f;

class EventSystem {
public:
    // Screen pixels a press may move before it counts as a drag.
    float dragThreshold = 12.f;
    // The smallest press area of a control, in screen pixels on each side (a fingertip's width; the backend sets it
    // from the screen's density, 0 for none). A control drawn smaller takes presses that far around its centre,
    // invisibly, where nothing drawn above it takes them; of two such areas the one whose picture is nearer wins.
    float minPressPixels = 0.f;
    void Process(const InputState& input);
    // The topmost graphic taking presses at a screen point, or nullptr.
    [[nodiscard]] Graphic* RaycastTop(Vector2 screen) const;
    // The graphic a press at a screen point goes to: the topmost one under it, or where that one has no click
    // handler, the nearest control above it whose press area (see minPressPixels) holds the point.
    [[nodiscard]] Graphic* PressTarget(Vector2 screen) const;
    // A control's press area in screen pixels (its picture's bounds grown to minPressPixels a side), from the
    // object's own rectangle; what a press there reaches also depends on what lies above and beside it.
    [[nodiscard]] Rect PressArea(const GameObject& o) const;
    // Forget presses on objects being destroyed.
    void Forget(const Component* c);
private:
    struct Press {
        PointerHandler* handler = nullptr;   // the handler that took the press
        PointerHandler* dragger = nullptr;   // once dragging
        Vector2 start;
    };
    void Down(int id, Vector2 p);
    void Move(int id, Vector2 p);
    void Up(int id, Vector2 p);
    void Scroll(Vector2 p, float notches);
    [[nodiscard]] PointerEvent Event(int id, Vector2 p, const Press& press) const;
    [[nodiscard]] Press* Find(int id);
    // The pointers held down, by id: a few at a time, kept in a vector whose room is reused, so a tap allocates
    // nothing.
    std::vector<std::pair<int, Press>> presses_;
};

}  // namespace kf
