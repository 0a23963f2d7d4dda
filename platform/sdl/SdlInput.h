// Turns SDL events into the engine's input: the mouse on desktop; fingers (and the mouse as finger 0) with
// --platform android; keys (held and released, repeats dropped); window focus.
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

private:
    int Acquire(const InputState& in);
    void Release(int id);
    std::map<SDL_FingerID, int> fingers_;
    std::set<int> used_;
    int mouseId_ = -1;
    bool quit_ = false;
};

}  // namespace kf
