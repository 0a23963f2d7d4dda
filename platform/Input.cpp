// Frame ageing of input events and the game's read side.
#include "platform/Input.h"

#include <algorithm>

#include "platform/Engine.h"

namespace kf {

void InputState::BeginFrame() {
    std::erase_if(touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches) t.phase = TouchPhase::Stationary;
    mouseDown = mouseUp = false;
    keysDown.clear();
    focusChange.reset();
}

void InputState::TouchDown(int fingerId, Vector2 p) {
    for (auto& t : touches)
        if (t.fingerId == fingerId) {  // a finger that never lifted: treat as a new touch
            t.position = p;
            t.phase = TouchPhase::Began;
            return;
        }
    touches.push_back({fingerId, p, TouchPhase::Began});
}

void InputState::TouchMove(int fingerId, Vector2 p) {
    for (auto& t : touches)
        if (t.fingerId == fingerId) {
            t.position = p;
            if (t.phase != TouchPhase::Began) t.phase = TouchPhase::Moved;
        }
}

void InputState::TouchUp(int fingerId) {
    for (auto& t : touches)
        if (t.fingerId == fingerId) t.phase = TouchPhase::Ended;
}

void InputState::MouseDown(Vector2 p) {
    mousePosition = p;
    mouseDown = true;
    mouseHeld = true;
}

void InputState::MouseUp(Vector2 p) {
    mousePosition = p;
    mouseUp = true;
    mouseHeld = false;
}

namespace {
const InputState& State() { return Engine::Current().input; }
}  // namespace

int Input::touchCount() { return static_cast<int>(State().touches.size()); }
const Touch& Input::GetTouch(int index) { return State().touches.at(static_cast<size_t>(index)); }
bool Input::GetMouseButtonDown(int button) { return button == 0 && State().mouseDown; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && State().mouseUp; }
bool Input::GetMouseButton(int button) { return button == 0 && State().mouseHeld; }
Vector2 Input::mousePosition() { return State().mousePosition; }
bool Input::GetKeyDown(Key key) { return State().keysDown.count(key) > 0; }
RuntimePlatform Input::platform() { return State().platform; }

}  // namespace kf
