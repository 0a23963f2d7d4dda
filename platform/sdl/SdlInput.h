// Turns SDL events into the engine's input: the mouse on desktop; fingers (and the mouse as finger 0) with
// --platform android; keys (held and released, repeats dropped); the app leaving and coming back.
//
// SDL tells of one leaving (and one return) several times: the focus, the window minimised or hidden (restored or
// shown), the app's background (foreground). They are one focus change of the app. On the desktop the app is left
// when its window is minimised or hidden and returned to when it is restored or shown (or takes the focus again);
// a window that only loses the keyboard's focus to another window has not left, and that is a window focus change.
// With --platform android, as on a phone, losing the focus is leaving too.
#pragma once
#include <SDL.h>

#include <map>
#include <set>

#include "platform/Input.h"

namespace kf {

class SdlWindow;

class SdlInput {
public:
    // Reads one event into `input`. Pointer events are dropped when `pointers` is false (a script drives them).
    // Returns false for events it does not handle.
    bool Handle(const SDL_Event& e, InputState& input, const SdlWindow& window, bool pointers = true);
    [[nodiscard]] bool QuitRequested() const { return quit_; }
    // Pointer ids (touch mode) held right now.
    [[nodiscard]] size_t HeldPointers() const { return used_.size(); }
    // The app is away (left and not yet returned to), as the events so far say.
    [[nodiscard]] bool Away() const { return away_; }

private:
    bool HandleWindow(Uint8 event, InputState& in);
    void Leave(InputState& in);
    void Return(InputState& in);
    bool away_ = false;
    int Acquire(const InputState& in);
    void Release(int id);
    std::map<SDL_FingerID, int> fingers_;
    std::set<int> used_;
    int mouseId_ = -1;
    bool quit_ = false;
};

}  // namespace kf
