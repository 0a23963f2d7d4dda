// The input-driven loop of a windowed run: sleeps on SDL's event queue, steps, draws on the display's beat.
#include "platform/sdl/SdlFrameLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlWindow.h"

namespace kf {

namespace {
double PerformanceSeconds() {
    static const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / freq;
}
}  // namespace

bool SdlFrameLoop::WaitForEvent(SDL_Event& e, double seconds) {
    if (SDL_PollEvent(&e)) return true;
    if (seconds <= 0) return false;
    const double end = PerformanceSeconds() + seconds;
    const int ms = static_cast<int>(seconds * 1000);
    if (ms > 0 && SDL_WaitEventTimeout(&e, ms)) return true;
    const double rest = end - PerformanceSeconds();
    if (rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    return SDL_PollEvent(&e);
}

SdlFrameLoop::SdlFrameLoop(Engine& engine, SdlWindow& window, SdlInput& input, Clock clock, Wait wait)
    : engine_(engine), window_(window), input_(input), clock_(clock ? std::move(clock) : Clock(PerformanceSeconds)),
      wait_(wait ? std::move(wait) : Wait(WaitForEvent)) {
    SDL_DisplayMode mode{};
    if (window.Window() && SDL_GetWindowDisplayMode(window.Window(), &mode) == 0 && mode.refresh_rate > 0)
        displayHz_ = mode.refresh_rate;
    // A vsync present would hold the main thread, and the input with it, until the display's next refresh.
    if (window.Renderer() && window.VsyncOn()) SDL_RenderSetVSync(window.Renderer(), 0);
    // Ornaments move on at the engine's rate; their pictures are shown at the rate they need.
    if (window.Renderer()) window.Scene().SetOrnamentRate(kOrnamentFps);
    // On OpenGL the drawing happens when the driver gets to it: a fence says when it is done, so the loop goes on
    // reading input meanwhile and the present at the picture's moment only shows it.
    if (window.Renderer() && window.RendererName().rfind("opengl", 0) == 0) {
        gl_.fence = reinterpret_cast<decltype(gl_.fence)>(SDL_GL_GetProcAddress("glFenceSync"));
        gl_.wait = reinterpret_cast<decltype(gl_.wait)>(SDL_GL_GetProcAddress("glClientWaitSync"));
        gl_.remove = reinterpret_cast<decltype(gl_.remove)>(SDL_GL_GetProcAddress("glDeleteSync"));
        gl_.flush = reinterpret_cast<decltype(gl_.flush)>(SDL_GL_GetProcAddress("glFlush"));
        if (!gl_.fence || !gl_.wait || !gl_.remove || !gl_.flush) gl_ = {};
    }
}

SdlFrameLoop::~SdlFrameLoop() { DropFence(); }

void SdlFrameLoop::DropFence() {
    if (sync_ && gl_.remove) gl_.remove(sync_);
    sync_ = nullptr;
}

bool SdlFrameLoop::Finished() {
    if (!sync_) return true;
    constexpr unsigned kAlreadySignaled = 0x911A, kConditionSatisfied = 0x911C, kTimeoutExpired = 0x911B;
    const unsigned r = gl_.wait(sync_, 0, 0);
    if (r == kTimeoutExpired) return false;
    (void)kAlreadySignaled;
    (void)kConditionSatisfied;
    DropFence();   // done (or failed: then the present waits for it as it would anyway)
    return true;
}

void SdlFrameLoop::SetPace(Pace pace) {
    pace.fpsCap = std::clamp(pace.fpsCap, 0, kMaxFps);
    pace_ = pace;
    if (window_.Renderer() && SDL_RenderSetVSync(window_.Renderer(), pace.vsync ? 1 : 0) != 0 && pace.vsync) {
        Log::Warn(std::string("vsync: this renderer cannot wait for the display (") + SDL_GetError() + "); pictures are timed by the game");
        pace_.vsync = false;
    }
}

double SdlFrameLoop::RenderPeriod() const {
    double hz = displayHz_;
    if (const int target = engine_.app.targetFrameRate; target > 0) hz = std::min(hz, static_cast<double>(target));
    if (pace_.fpsCap > 0) hz = std::min(hz, static_cast<double>(pace_.fpsCap));
    return 1.0 / hz;
}

void SdlFrameLoop::Step() {
    const double now = Now();
    const double dt = std::clamp(now - lastStep_, 0.0, kMaxStepSeconds);
    lastStep_ = now;
    engine_.Step(static_cast<float>(dt));
    ++steps_;
}

bool SdlFrameLoop::HandleWindowEvent(const SDL_Event& e, Engine& engine, SdlWindow& window) {
    const bool resized = e.type == SDL_WINDOWEVENT &&
                         (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED);
    const bool fullscreenKey = e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11;
    if (window.HandleSystemEvent(e)) return true;
    if (!resized && !fullscreenKey) return false;
    if (fullscreenKey && !e.key.repeat) window.ToggleFullscreen();
    window.UpdateViewport();
    // The toggle has measured the new canvas already, so its resize event may change nothing: the engine's screen
    // is compared with the canvas rather than with the last measure.
    const Vector2 s = window.ViewportSize();
    if (engine.camera.screenSize.x != s.x || engine.camera.screenSize.y != s.y) engine.SetScreen(s, {0, 0, s.x, s.y});
    return true;
}

void SdlFrameLoop::Handle(const SDL_Event& e, bool pointers) {
    if (HandleWindowEvent(e, engine_, window_)) return;
    if (pointers && started_) {
        const InputState& in = engine_.input;
        const bool lift = e.type == SDL_FINGERUP || (e.type == SDL_MOUSEBUTTONUP && in.platform == RuntimePlatform::Android);
        const bool press = e.type == SDL_MOUSEBUTTONDOWN && in.platform == RuntimePlatform::Desktop;
        const bool unseenTouch = std::any_of(in.touches.begin(), in.touches.end(), [](const Touch& t) { return t.phase == TouchPhase::Began; });
        if ((lift && unseenTouch) || (press && (in.mouseDown || in.mouseUp))) Step();
    }
    input_.Handle(e, engine_.input, window_, pointers);
}

void SdlFrameLoop::Draw() {
    drawStart_ = Now();
    window_.Render(engine_);
    SDL_RenderFlush(window_.Renderer());
    if (gl_.fence) {
        constexpr unsigned kGpuCommandsComplete = 0x9117;
        DropFence();
        sync_ = gl_.fence(kGpuCommandsComplete, 0);
        gl_.flush();
    }
    drawn_ = true;
    finished_ = Finished();
    if (finished_) Learn(Now() - drawStart_);
}

void SdlFrameLoop::Learn(double cost) {
    // Drawing starts this far ahead of the moment: a little more than the slowest recent picture took.
    lead_ = std::min(std::max(cost * 1.25 + kLeadMargin, lead_ * 0.995), 0.75 * RenderPeriod());
}

bool SdlFrameLoop::Iterate() {
    if (!started_) {
        started_ = true;
        lastStep_ = Now();
        nextRender_ = lastStep_;
    }
    // Sleep until input comes, but never past the moment to draw or to show the next picture; while OpenGL is still
    // drawing one, its fence is looked at every millisecond, so that the time it took is known.
    double until = (drawn_ ? nextRender_ : nextRender_ - lead_) - Now();
    if (drawn_ && !finished_) until = std::min(until, kFenceLook);
    bool input = false;
    window_.ApplyPendingFit();
    SDL_Event e;
    if (wait_(e, std::max(until, 0.0))) {
        input = true;
        do {
            Handle(e);
        } while (SDL_PollEvent(&e));
    }
    if (input_.QuitRequested() || window_.Gone()) return false;
    // Steps: on input at once, and right before a picture is drawn.
    const bool drawDue = !drawn_ && Now() >= nextRender_ - lead_;
    if (input || drawDue) Step();
    inputSinceDraw_ = inputSinceDraw_ || input;
    if (drawDue) {
        lastLateness_ = Now() - (nextRender_ - lead_);
        // What input changed is shown in the next picture, ornaments' changes with it.
        if (std::exchange(inputSinceDraw_, false) && window_.Renderer()) window_.Scene().ShowAllNext();
        Draw();
    }
    if (drawn_ && !finished_ && Finished()) {
        finished_ = true;
        Learn(Now() - drawStart_);
    }
    const double now = Now();
    if (drawn_ && now >= nextRender_) {
        if (!finished_) Learn(now - drawStart_);   // not done in time: draw earlier from now on
        DropFence();
        window_.Present();
        drawn_ = false;
        ++renders_;
        if (onPresent) onPresent(Now());
        const double period = RenderPeriod();
        nextRender_ += period;
        if (nextRender_ <= now) nextRender_ = now + period;   // fell behind: back on the beat from here
    }
    return true;
}

}  // namespace kf
