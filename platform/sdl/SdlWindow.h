// The game's window: portrait, resizable, HiDPI-aware; the canvas fills a tall window and is letterboxed at the
// sides of a wide one. Owns the SDL renderer and the scene renderer, maps window and touch coordinates into the
// canvas, and takes screenshots.
#pragma once
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/sdl/SdlRenderer.h"
#include "platform/sdl/SdlWindowPlacement.h"
#include "platform/sdl/SdlX11.h"

namespace kf {

class Engine;

struct SdlWindowOptions {
    int width = 450, height = 800;   // window points
    std::optional<SDL_Point> position;   // top-left in desktop points; centred when absent
    bool fullscreen = false;         // full screen on the desktop's mode, the canvas letterboxed
    bool software = false;           // SDL's software renderer (tests, benchmarks, offscreen runs)
    bool vsync = true;
    bool hidden = false;
    std::string title = "Keyfall";
};

class SdlWindow {
public:
    // Needs SDL's video subsystem started. Ok() is false (with `Error()`) when no window could be made.
    explicit SdlWindow(const SdlWindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    [[nodiscard]] bool Ok() const { return renderer_ != nullptr; }
    [[nodiscard]] const std::string& Error() const { return error_; }
    [[nodiscard]] SDL_Window* Window() const { return window_; }
    [[nodiscard]] SDL_Renderer* Renderer() const { return renderer_; }
    [[nodiscard]] SdlRenderer& Scene() { return *scene_; }
    [[nodiscard]] bool VsyncOn() const { return vsync_; }
    // Destroyed by another program: the game ends as a closed window ends it (its place is the last one known).
    [[nodiscard]] bool Gone() const { return x11_ && x11_->Gone(); }
    // Reads SDL's window-system events (only asked for on X11); true when the event was one.
    bool HandleSystemEvent(const SDL_Event& e) {
        if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                                          e.window.event == SDL_WINDOWEVENT_RESTORED))
            Exposed();
        if (e.type != SDL_SYSWMEVENT) return false;
        if (x11_) x11_->Destroyed(e);
        return true;
    }
    [[nodiscard]] std::string RendererName() const;
    // F11: full screen on the desktop's mode and back; the canvas stays letterboxed (the resize event follows).
    void ToggleFullscreen();
    [[nodiscard]] bool Fullscreen() const;
    // The window's size and position to keep: while full screen, those it had before and returns to. The position is
    // the whole window's, its decoration included, which is where a new window asked for there opens.
    [[nodiscard]] WindowPlacement Placement() const;
    // The window manager's frame around the window (zeros where there is none or it is not known).
    [[nodiscard]] WindowDecoration Decoration() const;
    // Gives a windowed window that size and puts its frame's top-left corner there.
    void Place(const WindowPlacement& placement);
    // A window opened at a stored placement: fitted to the displays again, whole, once the window manager has told
    // its decoration (within a second of this call; a window without decoration stays as it opened).
    void FitWhenDecorated(const WindowPlacement& stored, std::vector<DisplayArea> displays);
    // Called by the event loops once a pass: makes that fit when the decoration has become known.
    void ApplyPendingFit();

    // The letterboxed canvas in output pixels; recomputed by UpdateViewport (after a resize).
    [[nodiscard]] const SDL_Rect& Viewport() const { return viewport_; }
    [[nodiscard]] Vector2 ViewportSize() const { return {static_cast<float>(viewport_.w), static_cast<float>(viewport_.h)}; }
    // Returns true when the viewport changed.
    bool UpdateViewport();
    // The game's rectangle in an output of w x h pixels: all of a window as tall as 9:16 or taller, the centred
    // 9:16 box of a wider one.
    [[nodiscard]] static SDL_Rect Letterbox(int w, int h);
    // The pixels of the canvas's 1280 reference units in a game rectangle of w x h (its height, or less on a
    // rectangle taller than 9:16, where the width sets the scale).
    [[nodiscard]] static int ReferenceHeight(int w, int h);

    // Window points (mouse events) and normalised window positions (touch events) -> canvas pixels.
    [[nodiscard]] Vector2 FromWindowPoint(float x, float y) const;
    [[nodiscard]] Vector2 FromNormalised(float x, float y) const;

    // Makes textures of the sheets decoded ahead (within a few ms of the frame), draws the scene into the viewport
    // (bars black).
    void Render(Engine& engine);
    // Shows what Render drew: on the software renderer after a frame drawn in part, only its rectangles go to the
    // window system (none when nothing changed), unless the window was exposed since.
    void Present();
    // The window system lost the window's contents (shown, exposed, restored): the next present sends all of it.
    void Exposed() { exposed_ = true; }
    // Draws the scene again and writes the canvas to a PNG.
    bool Screenshot(Engine& engine, const std::string& file, std::string& error);

private:
    static constexpr double kUploadBudgetMs = 3.0;   // of a frame, for textures made ahead of their first draw
    SDL_Window* window_ = nullptr;
    bool exposed_ = true;
    WindowPlacement windowed_;   // the windowed size and place, kept while full screen
    struct PendingFit {
        WindowPlacement stored;
        std::vector<DisplayArea> displays;
        uint64_t untilMs = 0;
    };
    std::optional<PendingFit> pendingFit_;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> scene_;
    std::unique_ptr<X11WindowWatch> x11_;   // kept until the window and its renderer are destroyed
    SDL_Rect viewport_{0, 0, 0, 0};
    Vector2 pixelsPerPoint_{1, 1};
    bool vsync_ = false;
    std::string error_;
};

}  // namespace kf
