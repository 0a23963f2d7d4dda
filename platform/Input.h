// Input of one frame: touches (finger id, phase, screen position), the mouse, keys, focus changes, the platform.
// Screen positions are pixels of the game's screen, origin top left. Backends fill the state between frames.
#pragma once
#include <optional>
#include <set>
#include <vector>

#include "platform/Math.h"

namespace kf {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
enum class RuntimePlatform { Desktop, Android };
enum class Key { Space, Escape, Back };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    TouchPhase phase = TouchPhase::Began;
};

// What backends write. BeginFrame ages the previous frame's events: began touches become stationary, ended ones
// go, the per-frame mouse and key flags clear.
struct InputState {
    std::vector<Touch> touches;
    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    Vector2 mousePosition;
    std::set<Key> keysDown;
    std::optional<bool> focusChange;
    RuntimePlatform platform = RuntimePlatform::Desktop;

    void BeginFrame();
    void TouchDown(int fingerId, Vector2 p);
    void TouchMove(int fingerId, Vector2 p);
    void TouchUp(int fingerId);
    void MouseDown(Vector2 p);
    void MouseMove(Vector2 p) { mousePosition = p; }
    void MouseUp(Vector2 p);
    void KeyDown(Key k) { keysDown.insert(k); }
    void Focus(bool gained) { focusChange = gained; }
};

// Read side for the game, over the running engine's state.
class Input {
public:
    [[nodiscard]] static int touchCount();
    [[nodiscard]] static const Touch& GetTouch(int index);
    [[nodiscard]] static bool GetMouseButtonDown(int button);
    [[nodiscard]] static bool GetMouseButtonUp(int button);
    [[nodiscard]] static bool GetMouseButton(int button);
    [[nodiscard]] static Vector2 mousePosition();
    [[nodiscard]] static bool GetKeyDown(Key key);
    [[nodiscard]] static RuntimePlatform platform();
};

}  // namespace kf
