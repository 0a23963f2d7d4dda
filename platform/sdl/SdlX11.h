// The window's X11 side: a window that another program destroys (a task manager's close, `xdotool windowclose`)
// must end the game as a close does, not with Xlib's default error handler ending the process on the first request
// that names the vanished window.
#pragma once
#include <SDL.h>

namespace kf {

// From its making on, X errors no longer end the process: those about the watched window mark it gone, any other is
// one log line. The window's destruction notice is asked for as well. Does nothing when the window is not on X11.
class X11WindowWatch {
public:
    explicit X11WindowWatch(SDL_Window* window);
    ~X11WindowWatch();
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    // Reads an SDL_SYSWMEVENT: true (and the window gone from then on) when it tells the window was destroyed.
    bool Destroyed(const SDL_Event& e);
    // The window was destroyed from outside, or X refused a request on it because it no longer exists.
    [[nodiscard]] bool Gone() const;
    [[nodiscard]] bool Active() const { return xWindow_ != 0; }

private:
    unsigned long xWindow_ = 0;
    void* display_ = nullptr;
};

}  // namespace kf
