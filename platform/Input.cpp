// Frame ageing of input events, key names and the game's read side.
#include "platform/Input.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/Engine.h"

namespace kf {

namespace {
// One row of the table that the three lookups below scan from the start, so the first match wins.
// The array's size must equal its number of rows: a spare slot would have an empty name, which a
// blank name matches in SameName.
struct NamedKey {
    Key key;
    std::string_view name;
};
// SDL's names, so that a script and the settings page say what SDL says.
constexpr std::array<NamedKey, 61> kKeys{{
    {Key::A, "A"}, {Key::B, "B"}, {Key::C, "C"}, {Key::D, "D"}, {Key::E, "E"}, {Key::F, "F"}, {Key::G, "G"},
    {Key::H, "H"}, {Key::I, "I"}, {Key::J, "J"}, {Key::K, "K"}, {Key::L, "L"}, {Key::M, "M"}, {Key::N, "N"},
    {Key::O, "O"}, {Key::P, "P"}, {Key::Q, "Q"}, {Key::R, "R"}, {Key::S, "S"}, {Key::T, "T"}, {Key::U, "U"},
    {Key::V, "V"}, {Key::W, "W"}, {Key::X, "X"}, {Key::Y, "Y"}, {Key::Z, "Z"},
    {Key::Num0, "0"}, {Key::Num1, "1"}, {Key::Num2, "2"}, {Key::Num3, "3"}, {Key::Num4, "4"}, {Key::Num5, "5"},
    {Key::Num6, "6"}, {Key::Num7, "7"}, {Key::Num8, "8"}, {Key::Num9, "9"},
    {Key::Left, "Left"}, {Key::Down, "Down"}, {Key::Up, "Up"}, {Key::Right, "Right"},
    {Key::Space, "Space"}, {Key::Return, "Return"}, {Key::Escape, "Escape"}, {Key::Back, "Back"},
    {Key::Backspace, "Backspace"}, {Key::Tab, "Tab"},
    {Key::Apostrophe, "'"}, {Key::Comma, ","}, {Key::Minus, "-"}, {Key::Period, "."}, {Key::Slash, "/"},
    {Key::Semicolon, ";"}, {Key::Equals, "="}, {Key::LeftBracket, "["}, {Key::Backslash, "\\"},
    {Key::RightBracket, "]"}, {Key::Grave, "`"},
    {Key::F10, "F10"}, {Key::F11, "F11"}, {Key::LeftShift, "Left Shift"}, {Key::RightShift, "Right Shift"},
}};

// Equal but for case and spaces, so that a script's one word names SDL's "Left Shift".
bool SameName(std::string_view a, std::string_view b) {
    // Each side has its own cursor, as they drift apart at spaces: for "Left Shift" and
    // "leftshift", `i` steps from 4 to 5 while `j` stays at 4, and they end at 10 and 9.
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && a[i] == ' ') ++i;
        while (j < b.size() && b[j] == ' ') ++j;
        // Checked after the spaces are skipped, so trailing ones don't matter. If only one side
        // has run out, the names differ.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        // std::tolower is undefined for negative values other than EOF, which a plain char may
        // hold, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[j]))) return false;
        ++i;
        ++j;
    }
}
}  // namespace

std::string_view KeyName(Key key) {
    for (const auto& k : kKeys)
        if (k.key == key) return k.name;
    return {};
}

std::optional<Key> KeyFromName(std::string_view name) {
    for (const auto& k : kKeys)
        if (SameName(k.name, name)) return k.key;
    return std::nullopt;
}

// Only codes of keys in the table are accepted, so an arbitrary number never becomes a Key.
std::optional<Key> KeyFromCode(int32_t code) {
    for (const auto& k : kKeys)
        if (static_cast<int32_t>(k.key) == code) return k.key;
    return std::nullopt;
}

void InputState::KeyPress(Key k) {
    // The insert succeeds only for a key not yet held, so repeated presses without a release give
    // one down event.
    if (keysHeld.insert(k).second) keysDown.insert(k);
}

void InputState::KeyRelease(Key k) {
    // A release counts only for a key that was held. Pressed and released within one frame, a key
    // is in both `keysDown` and `keysUp`.
    if (keysHeld.erase(k) > 0) keysUp.insert(k);
}

// A press with no hold: down and up come in the same frame and GetKey stays false. If the key is
// already held, no up is reported, because it is still down.
void InputState::KeyDown(Key k) {
    keysDown.insert(k);
    if (!keysHeld.count(k)) keysUp.insert(k);
}

// Clears what lasts one frame, while held keys, the held button and the mouse position carry over.
// It has to run before the frame's new events are fed in, or it would wipe them.
void InputState::BeginFrame() {
    // An ended touch stays listed until here so that the game can see its last phase. It must go
    // before the next line, which would turn it into a stationary touch that never leaves.
    std::erase_if(touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (auto& t : touches) t.phase = TouchPhase::Stationary;
    mouseDown = mouseUp = false;
    mouseWheel = 0;
    keysDown.clear();
    keysUp.clear();
    focusChange.reset();
    windowFocusChange.reset();
    droppedFiles.clear();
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
            // A touch that began this frame keeps that phase even if it also moves, so the game
            // doesn't miss its start; the position is updated either way.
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
InputState& State() { return Engine::Current().input; }
}  // namespace

int Input::touchCount() { return static_cast<int>(State().touches.size()); }
// An index out of range throws std::out_of_range, a negative one too, since it turns into a huge
// size_t. The reference is into the live list, so don't keep it across frames.
const Touch& Input::GetTouch(int index) { return State().touches.at(static_cast<size_t>(index)); }
// Only button 0 is tracked; any other number reads as false here and in the two calls below.
bool Input::GetMouseButtonDown(int button) { return button == 0 && State().mouseDown; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && State().mouseUp; }
bool Input::GetMouseButton(int button) { return button == 0 && State().mouseHeld; }
Vector2 Input::mousePosition() { return State().mousePosition; }
bool Input::GetKeyDown(Key key) { return State().keysDown.count(key) > 0; }
bool Input::GetKey(Key key) { return State().keysHeld.count(key) > 0; }
const std::set<Key>& Input::KeysDown() { return State().keysDown; }
// Consumes the press: the first caller gets true, and later GetKeyDown calls in the frame see
// nothing. GetKey is unaffected. Don't call it while iterating over KeysDown(), which refers to
// the same set.
bool Input::TakeKeyDown(Key key) { return State().keysDown.erase(key) > 0; }
RuntimePlatform Input::platform() { return State().platform; }
bool Input::AppFocused() { return State().appFocused; }
bool Input::LastInputWasKey() { return State().lastInputKey; }
std::optional<bool> Input::WindowFocusChange() { return State().windowFocusChange; }

}  // namespace kf
