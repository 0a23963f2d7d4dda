// Input of one frame: touches (finger id, phase, screen position), the mouse, keys, focus changes, the platform.
// Screen positions are pixels of the game's screen, origin top left. Backends fill the state between frames.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace kf {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };
enum class RuntimePlatform { Desktop, Android };

// The keys the game knows. The values are SDL's key codes, so a stored key (a lane's binding) reads the same on every
// backend and in every build; Back is the phone's back button.
enum class Key : int32_t {
    None = 0,
    Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Apostrophe = '\'', Comma = ',', Minus = '-', Period = '.', Slash = '/',
    Num0 = '0', Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    Semicolon = ';', Equals = '=', LeftBracket = '[', Backslash = '\\', RightBracket = ']', Grave = '`',
    A = 'a', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F10 = 0x40000043, F11 = 0x40000044,
    Right = 0x4000004F, Left = 0x40000050, Down = 0x40000051, Up = 0x40000052,
    LeftShift = 0x400000E1, RightShift = 0x400000E5,
    Back = 0x4000010E,
};

// The key's name as SDL spells it ("D", "Left", "Space", "Return"; "Back" for the back button); empty for None.
[[nodiscard]] std::string_view KeyName(Key key);
// The key of a name, ignoring case and spaces ("d", "left", "escape", "leftshift"); none for a name it does not know.
[[nodiscard]] std::optional<Key> KeyFromName(std::string_view name);
// The key of a code (a stored value, an SDL key code); none for a code that is no key of the game.
[[nodiscard]] std::optional<Key> KeyFromCode(int32_t code);

struct Touch {
    int fingerId = 0;
    Vector2 position;
    TouchPhase phase = TouchPhase::Began;
};

// What backends write. BeginFrame ages the previous frame's events: began touches become stationary, ended ones
// go, the per-frame mouse and key flags clear (a key held stays held).
struct InputState {
    std::vector<Touch> touches;
    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    Vector2 mousePosition;
    float mouseWheel = 0;     // notches turned since the last frame; positive turns away from the player (up a page)
    std::set<Key> keysHeld;   // down now
    std::set<Key> keysDown;   // went down since the last frame
    std::set<Key> keysUp;     // went up since the last frame
    // The app left (false) or came back (true): on a phone the app went to the background or returned, in a
    // browser the page was hidden or shown, on the desktop the window was minimised or hidden, or restored. A
    // full-screen ad takes it while it is up. Components hear it through OnApplicationFocus.
    std::optional<bool> focusChange;
    // On the desktop, the window lost or took the keyboard's focus while the app stays on screen (a click into
    // another window and back): no leaving of the app. Read with Input::WindowFocusChange.
    std::optional<bool> windowFocusChange;
    // Whether the app has the focus, as the focus changes delivered so far say (kept by the engine).
    bool appFocused = true;
    // The player's last press was a key, not a finger or the mouse (kept by the engine at each step).
    bool lastInputKey = false;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    // Files dropped on the window since the last frame, by their paths.
    std::vector<std::string> droppedFiles;

    void BeginFrame();
    void TouchDown(int fingerId, Vector2 p);
    void TouchMove(int fingerId, Vector2 p);
    void TouchUp(int fingerId);
    void MouseDown(Vector2 p);
    void MouseMove(Vector2 p) { mousePosition = p; }
    void MouseUp(Vector2 p);
    // The wheel turned by `notches` with the pointer at p.
    void Wheel(Vector2 p, float notches) {
        mousePosition = p;
        mouseWheel += notches;
    }
    // A key goes down and stays down until KeyRelease. Pressing a key already down is a repeat, and ignored.
    void KeyPress(Key k);
    void KeyRelease(Key k);
    // A key pressed and let go within this frame (a button that reports only its press, such as a phone's back).
    void KeyDown(Key k);
    void Focus(bool gained) { focusChange = gained; }
    void WindowFocus(bool gained) { windowFocusChange = gained; }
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
    // The key went down this frame.
    [[nodiscard]] static bool GetKeyDown(Key key);
    // The key is held.
    [[nodiscard]] static bool GetKey(Key key);
    // The keys that went down this frame.
    [[nodiscard]] static const std::set<Key>& KeysDown();
    // GetKeyDown, and the press is used up: readers later in the frame no longer see it, so one press of Escape
    // closes one thing.
    [[nodiscard]] static bool TakeKeyDown(Key key);
    [[nodiscard]] static RuntimePlatform platform();
    // The app has the focus: it is in front and no full-screen ad covers it.
    [[nodiscard]] static bool AppFocused();
    // The last press was a key (InputState::lastInputKey).
    [[nodiscard]] static bool LastInputWasKey();
    // The desktop window's own focus change this frame, if any (see InputState::windowFocusChange).
    [[nodiscard]] static std::optional<bool> WindowFocusChange();
};

}  // namespace kf
