// The SDL backend's frame loop: the engine steps as soon as input arrives and right before each picture, on the
// time that really passed, and the loop sleeps in between; the window is drawn and shown at the display's rate
// (capped by the app's frame rate): each picture is drawn a little ahead of its moment and shown at it, so that
// waiting for the display never holds input back and the pictures keep an even beat.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>

namespace kf {

class Engine;
class SdlInput;
class SdlWindow;

class SdlFrameLoop {
public:
    using Clock = std::function<double()>;   // seconds, steadily rising
    // Waits up to `seconds` for an event: true with it in `e`, false when the time passed without one.
    using Wait = std::function<bool(SDL_Event& e, double seconds)>;
    // `clock` defaults to SDL's performance counter, `wait` to SDL's queue (WaitForEvent). Turns the window's vsync
    // off: presents are timed here (unless SetPace asks for it).
    SdlFrameLoop(Engine& engine, SdlWindow& window, SdlInput& input, Clock clock = {}, Wait wait = {});
    ~SdlFrameLoop();
    SdlFrameLoop(const SdlFrameLoop&) = delete;
    SdlFrameLoop& operator=(const SdlFrameLoop&) = delete;

    // One pass: sleeps until input comes or the next picture is to be drawn or shown, reads every waiting event,
    // steps the engine (after input and before a picture, never otherwise), and draws and shows a picture when one
    // is due. False once the window was asked to close or is gone.
    bool Iterate();
    void Run() {
        while (Iterate()) {
        }
    }

    // The window's own events, for any loop over SDL's queue: a resize fits the engine's screen to the new canvas, F11
    // toggles full screen (and the screen follows at once), a window-system event may tell that the window was
    // destroyed from outside (SdlWindow::Gone). True when the event was one of these and is used up.
    static bool HandleWindowEvent(const SDL_Event& e, Engine& engine, SdlWindow& window);

    // Reads one event: the window's own (HandleWindowEvent), then the input. Before an event that would hide a press the engine has not yet
    // seen (the lift of a finger that went down since the last step, a second mouse press), the engine steps, so
    // every press is seen by exactly one step and a quick tap still clicks.
    void Handle(const SDL_Event& e, bool pointers = true);

    // The player's choices for the pictures: a cap on their rate (1 to 60 a second; 0 for none), and vsync, which
    // makes each present wait for the display's refresh (tear-free, at the cost of input waiting behind it).
    struct Pace {
        int fpsCap = 0;
        bool vsync = false;
    };
    static constexpr int kMaxFps = 60;
    void SetPace(Pace pace);
    [[nodiscard]] Pace GetPace() const { return pace_; }

    // Seconds between pictures: the display's refresh period (60 Hz when it reports none), never shorter than
    // the app's target frame rate or the player's cap asks. The one place the pictures' rate is decided.
    [[nodiscard]] double RenderPeriod() const;
    [[nodiscard]] uint64_t Steps() const { return steps_; }
    [[nodiscard]] uint64_t Renders() const { return renders_; }
    // The last picture: how late its drawing started, and how far ahead of its moment drawing now starts.
    [[nodiscard]] double LastLateness() const { return lastLateness_; }
    [[nodiscard]] double Lead() const { return lead_; }
    // Called right after each present with its time (benchmarks).
    std::function<void(double)> onPresent;

    static constexpr double kMaxStepSeconds = 1.0 / 20;   // a stall never turns into one huge step
    static constexpr double kLeadMargin = 0.0005;
    static constexpr double kFenceLook = 0.001;           // how often a picture OpenGL is still drawing is looked at
    // Ornaments (a drifting cloud, a pulse, a spinner: GameObject::ornament) are drawn at most this many times a
    // second when nothing else on the screen changes (SdlRenderer::SetOrnamentRate).
    static constexpr double kOrnamentFps = 30;

    // SDL's queue: SDL_WaitEventTimeout for the whole milliseconds (the window system wakes it for input), then a
    // sleep for the fraction left, then a look at the queue: input during that last fraction waits at most for it.
    static bool WaitForEvent(SDL_Event& e, double seconds);

private:
    void Step();
    void Draw();
    void Learn(double drawSeconds);
    bool Finished();
    void DropFence();
    [[nodiscard]] double Now() const { return clock_(); }

    Engine& engine_;
    SdlWindow& window_;
    SdlInput& input_;
    Clock clock_;
    Wait wait_;
    double displayHz_ = 60;
    Pace pace_;
    bool started_ = false;
    double lastStep_ = 0, nextRender_ = 0;
    uint64_t steps_ = 0, renders_ = 0;
    double lastLateness_ = 0;
    double lead_ = kLeadMargin;
    bool drawn_ = false;             // a picture is drawn and waits for its moment
    bool inputSinceDraw_ = false;
    bool finished_ = false;          // and the renderer has finished it
    double drawStart_ = 0;
    // OpenGL's fences, when the renderer draws through OpenGL.
    struct Gl {
        void* (*fence)(unsigned condition, unsigned flags) = nullptr;
        unsigned (*wait)(void* sync, unsigned flags, uint64_t timeout) = nullptr;
        void (*remove)(void* sync) = nullptr;
        void (*flush)() = nullptr;
    } gl_;
    void* sync_ = nullptr;
};

}  // namespace kf
