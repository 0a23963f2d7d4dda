// Xlib's error handler for the game's window, and its destruction notice through SDL's window-system events.
#include "platform/sdl/SdlX11.h"

#include "platform/Log.h"

#ifdef KF_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <string>

namespace kf {

namespace {
std::atomic<unsigned long> watched{0};
std::atomic<bool> gone{false};
std::atomic<int> otherErrors{0};

std::atomic<unsigned long> lastWatched{0};

int OnXError(Display* display, XErrorEvent* error) {
    const unsigned long window = watched.load();
    if (window == 0 && error->resourceid == lastWatched.load()) return 0;   // the window's late errors
    if (window != 0 && error->resourceid == window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)) {
        gone.store(true);
        return 0;
    }
    // Said once: a flood of the same error must not fill the terminal.
    if (otherErrors.fetch_add(1) == 0) {
        char text[256] = {0};
        XGetErrorText(display, error->error_code, text, sizeof text);
        Log::Warn(std::string("X error ignored: ") + text + " (request " + std::to_string(error->request_code) + ")");
    }
    return 0;
}
}  // namespace

X11WindowWatch::X11WindowWatch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    xWindow_ = info.info.x11.window;
    watched.store(xWindow_);
    lastWatched.store(xWindow_);
    gone.store(false);
    display_ = info.info.x11.display;
    XSetErrorHandler(OnXError);
    // SDL asks for the window's structure events; their DestroyNotify comes to us as a window-system event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

X11WindowWatch::~X11WindowWatch() {
    if (!xWindow_) return;
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    // The errors of the window's own destruction come back later, up to the display's closing: the handler stays,
    // and those about this window are passed over quietly.
    if (display_) XSync(static_cast<Display*>(display_), False);
    watched.store(0);
}

bool X11WindowWatch::Destroyed(const SDL_Event& e) {
    if (!xWindow_ || e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify || x.xdestroywindow.window != xWindow_) return false;
    gone.store(true);
    return true;
}

bool X11WindowWatch::Gone() const { return xWindow_ && gone.load(); }

}  // namespace kf

#else

namespace kf {
X11WindowWatch::X11WindowWatch(SDL_Window*) {}
X11WindowWatch::~X11WindowWatch() = default;
bool X11WindowWatch::Destroyed(const SDL_Event&) { return false; }
bool X11WindowWatch::Gone() const { return false; }
}  // namespace kf

#endif
