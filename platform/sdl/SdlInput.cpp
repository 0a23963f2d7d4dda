// SDL events to input. On a touch device SDL also makes mouse events out of touches (and may make touches out of
// the mouse); each path drops the other's synthetic events so nothing arrives twice.
#include "platform/sdl/SdlInput.h"

#include <optional>

#include "platform/sdl/SdlWindow.h"

namespace kf {

// The engine's keys carry SDL's key codes.
static_assert(static_cast<SDL_Keycode>(Key::D) == SDLK_d && static_cast<SDL_Keycode>(Key::Left) == SDLK_LEFT &&
              static_cast<SDL_Keycode>(Key::Up) == SDLK_UP && static_cast<SDL_Keycode>(Key::Return) == SDLK_RETURN &&
              static_cast<SDL_Keycode>(Key::Back) == SDLK_AC_BACK && static_cast<SDL_Keycode>(Key::Backslash) == SDLK_BACKSLASH);

int SdlInput::Acquire(const InputState& in) {
    // Lowest free id, as phones number their fingers; an id whose touch ended this frame stays taken until the
    // game has seen it end.
    auto inFrame = [&](int id) {
        for (const auto& t : in.touches)
            if (t.fingerId == id) return true;
        return false;
    };
    int id = 0;
    while (used_.count(id) || inFrame(id)) ++id;
    used_.insert(id);
    return id;
}

void SdlInput::Release(int id) { used_.erase(id); }

void SdlInput::Leave(InputState& in) {
    if (away_) return;
    away_ = true;
    in.Focus(false);
}

void SdlInput::Return(InputState& in) {
    if (!away_) return;
    away_ = false;
    in.Focus(true);
}

bool SdlInput::HandleWindow(Uint8 event, InputState& in) {
    const bool phone = in.platform == RuntimePlatform::Android;
    switch (event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: Leave(in); return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: Return(in); return true;   // a window shown at start has not come back
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (phone) Leave(in);
            else if (!away_) in.WindowFocus(false);
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A window that has the keyboard's focus is on screen, whichever other event says so.
            if (phone || away_) Return(in);
            else in.WindowFocus(true);
            return true;
        default: return false;
    }
}

bool SdlInput::Handle(const SDL_Event& e, InputState& in, const SdlWindow& window, bool pointers) {
    const bool touchMode = in.platform == RuntimePlatform::Android;
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            return true;
        case SDL_WINDOWEVENT:
            return HandleWindow(e.window.event, in);
        case SDL_APP_DIDENTERBACKGROUND:
            Leave(in);
            return true;
        case SDL_APP_DIDENTERFOREGROUND:
            Return(in);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return true;   // a held key's repeats are no new presses
            // The key as its cap says (the layout's), from the physical key where an event carries no key code.
            const SDL_Keycode sym = e.key.keysym.sym ? e.key.keysym.sym : SDL_GetKeyFromScancode(e.key.keysym.scancode);
            std::optional<Key> key = sym == SDLK_KP_ENTER ? Key::Return : KeyFromCode(sym);
            if (e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) key = Key::Back;
            if (!key) return false;
            const bool down = e.type == SDL_KEYDOWN;
            auto apply = [&](Key k) { down ? in.KeyPress(k) : in.KeyRelease(k); };
            apply(*key);
            if (*key == Key::Escape && touchMode) apply(Key::Back);   // the keyboard's escape is the phone's back button
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            if (!pointers) return true;
            const bool fromTouch = (e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which) == SDL_TOUCH_MOUSEID;
            if (touchMode && fromTouch) return true;   // the finger events carry these
            const Vector2 p = e.type == SDL_MOUSEMOTION ? window.FromWindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))
                                                        : window.FromWindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) return true;
            if (!touchMode) {
                if (e.type == SDL_MOUSEBUTTONDOWN) in.MouseDown(p);
                else if (e.type == SDL_MOUSEBUTTONUP) in.MouseUp(p);
                else in.MouseMove(p);
                return true;
            }
            // Touch mode: the mouse plays as a finger, so the game is playable without a touchscreen.
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (mouseId_ < 0) mouseId_ = Acquire(in);
                in.TouchDown(mouseId_, p);
            } else if (e.type == SDL_MOUSEBUTTONUP) {
                if (mouseId_ >= 0) {
                    in.TouchMove(mouseId_, p);
                    in.TouchUp(mouseId_);
                    Release(mouseId_);
                    mouseId_ = -1;
                }
            } else if (mouseId_ >= 0) {
                in.TouchMove(mouseId_, p);
            }
            in.MouseMove(p);
            return true;
        }
        case SDL_DROPFILE: {
            if (e.drop.file) {
                in.droppedFiles.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (!pointers) return true;
            float notches = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            in.Wheel(window.FromWindowPoint(static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)), notches);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!pointers) return true;
            if (!touchMode || e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;   // desktop uses SDL's mouse from touch
            const Vector2 p = window.FromNormalised(e.tfinger.x, e.tfinger.y);
            if (e.type == SDL_FINGERDOWN) {
                auto it = fingers_.find(e.tfinger.fingerId);
                const int id = it != fingers_.end() ? it->second : Acquire(in);
                fingers_[e.tfinger.fingerId] = id;
                in.TouchDown(id, p);
            } else if (auto it = fingers_.find(e.tfinger.fingerId); it != fingers_.end()) {
                in.TouchMove(it->second, p);
                if (e.type == SDL_FINGERUP) {
                    in.TouchUp(it->second);
                    Release(it->second);
                    fingers_.erase(it);
                }
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace kf
