// Window and renderer creation, the letterbox and coordinate mapping.
#include "platform/sdl/SdlWindow.h"

#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace kf {

namespace {
// A GPU the kernel drives (DRM render nodes, or NVIDIA's own driver).
bool HasGpuDevice() {
    std::error_code ec;
    return std::filesystem::exists("/dev/dri", ec) || std::filesystem::exists("/dev/nvidiactl", ec);
}
}  // namespace

SdlWindow::SdlWindow(const SdlWindowOptions& o) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int x = o.position ? o.position->x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = o.position ? o.position->y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(o.title.c_str(), x, y, o.width, o.height, flags);
    if (!window_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return;
    }
    x11_ = std::make_unique<X11WindowWatch>(window_);
    SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
    windowed_ = {x, y, o.width, o.height, false};
    if (!o.fullscreen) windowed_ = Placement();
    // SDL's software renderer draws into the window's surface. Left to itself SDL makes that surface a texture of a
    // second, GL renderer (on Mesa's software GL without a GPU: tens of ms and of MB, a dozen rasteriser threads);
    // the driver's own framebuffer is a plain surface, re-fetched by the renderer after each resize.
    auto softwareSurface = [] { SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0"); };
    bool software = o.software;
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!software && forced && std::string_view(forced) == "software") software = true;
    if (!software && !forced && !HasGpuDevice()) {
        // GL here would be Mesa's software rasteriser: slower to start, to draw and far larger than SDL's own.
        Log::Info("video: no GPU device; drawing with SDL's software renderer");
        software = true;
    }
    if (software) softwareSurface();
    Uint32 rflags = software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (o.vsync && !software) rflags |= SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, rflags);
    if (!renderer_ && !software) {
        Log::Warn(std::string("no accelerated renderer (") + SDL_GetError() + "); drawing in software");
        softwareSurface();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        error_ = std::string("cannot make a renderer: ") + SDL_GetError();
        return;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    scene_ = std::make_unique<SdlRenderer>(renderer_);
    UpdateViewport();
}

SdlWindow::~SdlWindow() {
    scene_.reset();   // its textures belong to the renderer
    // A window destroyed from outside is left as it is: SDL's clean-up would hide it first and wait for X to say it
    // was hidden, which never comes. Ending the process frees what is left.
    if (Gone()) return;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    x11_.reset();
}

std::string SdlWindow::RendererName() const {
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
    return info.name ? info.name : "?";
}

bool SdlWindow::Fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

WindowPlacement SdlWindow::Placement() const {
    if (!window_) return windowed_;
    if (Fullscreen()) {
        WindowPlacement p = windowed_;
        p.fullscreen = true;
        return p;
    }
    // SDL reports where the window's own area is; a window made at a position has its frame there.
    WindowPlacement p;
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.width, &p.height);
    const WindowDecoration d = Decoration();
    p.x -= d.left;
    p.y -= d.top;
    return p;
}

WindowDecoration SdlWindow::Decoration() const {
    WindowDecoration d;
    if (!window_ || SDL_GetWindowBordersSize(window_, &d.top, &d.left, &d.bottom, &d.right) != 0) return {};
    return d;
}

void SdlWindow::Place(const WindowPlacement& p) {
    if (!window_ || Fullscreen()) return;
    SDL_SetWindowSize(window_, p.width, p.height);
    // Moving takes the position of the window's own area: the frame's corner plus the decoration.
    const WindowDecoration d = Decoration();
    auto at = [](int v, int border) { return SDL_WINDOWPOS_ISCENTERED(v) ? v : v + border; };
    SDL_SetWindowPosition(window_, at(p.x, d.left), at(p.y, d.top));
    UpdateViewport();
}

void SdlWindow::ToggleFullscreen() {
    if (!window_) return;
    const bool on = !Fullscreen();
    if (on) windowed_ = Placement();
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warn(std::string("window: cannot ") + (on ? "go full screen" : "leave full screen") + " (" + SDL_GetError() + ")");
        return;
    }
    if (!on) Place(windowed_);
    UpdateViewport();
}

void SdlWindow::FitWhenDecorated(const WindowPlacement& stored, std::vector<DisplayArea> displays) {
    pendingFit_ = PendingFit{stored, std::move(displays), SDL_GetTicks64() + 1000};
}

void SdlWindow::ApplyPendingFit() {
    if (!pendingFit_) return;
    if (SDL_GetTicks64() > pendingFit_->untilMs || Fullscreen()) {
        pendingFit_.reset();
        return;
    }
    const WindowDecoration d = Decoration();
    if (d.top == 0 && d.left == 0 && d.bottom == 0 && d.right == 0) return;
    bool centred = false;
    const WindowPlacement p = FitToDisplays(pendingFit_->stored, pendingFit_->displays, centred, d);
    pendingFit_.reset();
    if (!centred && p != Placement()) Place(p);
}

SDL_Rect SdlWindow::Letterbox(int w, int h) {
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};
    // A window wider than 9:16 gets the 9:16 box as tall as the window, with bars at the sides; a taller one is the
    // game's all through, its canvas as tall as the window.
    if (static_cast<long>(w) * 16 <= static_cast<long>(h) * 9) return {0, 0, w, h};
    const int vw = static_cast<int>(std::lround(h * 9.0 / 16.0));
    return {(w - vw) / 2, 0, vw, h};
}

int SdlWindow::ReferenceHeight(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    return static_cast<int>(std::min<long>(h, std::lround(w * 16.0 / 9.0)));
}

bool SdlWindow::UpdateViewport() {
    int ow = 0, oh = 0, ww = 0, wh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    SDL_GetWindowSize(window_, &ww, &wh);
    pixelsPerPoint_ = {ww > 0 ? static_cast<float>(ow) / static_cast<float>(ww) : 1.f,
                       wh > 0 ? static_cast<float>(oh) / static_cast<float>(wh) : 1.f};
    const SDL_Rect v = Letterbox(ow, oh);
    const bool changed = !SDL_RectEquals(&v, &viewport_);
    viewport_ = v;
    if (scene_) scene_->SetCanvasHeight(ReferenceHeight(viewport_.w, viewport_.h));
    return changed;
}

Vector2 SdlWindow::FromWindowPoint(float x, float y) const {
    return {x * pixelsPerPoint_.x - static_cast<float>(viewport_.x), y * pixelsPerPoint_.y - static_cast<float>(viewport_.y)};
}

Vector2 SdlWindow::FromNormalised(float x, float y) const {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    return {x * static_cast<float>(ow) - static_cast<float>(viewport_.x), y * static_cast<float>(oh) - static_cast<float>(viewport_.y)};
}

void SdlWindow::Render(Engine& engine) {
    scene_->Prefetch(engine.sprites, kUploadBudgetMs);
    scene_->Draw(engine, viewport_);
}

void SdlWindow::Present() {
    const std::vector<SDL_Rect>* rects = scene_ ? scene_->LastRectangles() : nullptr;
    if (!rects || exposed_) {
        SDL_RenderPresent(renderer_);
        exposed_ = false;
        return;
    }
    // The software renderer's present sends the whole surface; only what was drawn again needs to go.
    SDL_RenderFlush(renderer_);
    if (!rects->empty()) SDL_UpdateWindowSurfaceRects(window_, rects->data(), static_cast<int>(rects->size()));
}

bool SdlWindow::Screenshot(Engine& engine, const std::string& file, std::string& error) {
    scene_->Draw(engine, viewport_);
    const bool ok = scene_->SavePng(viewport_, file, error);
    SDL_RenderPresent(renderer_);
    if (ok) Log::Info("screenshot " + file + " (" + std::to_string(viewport_.w) + "x" + std::to_string(viewport_.h) + ")");
    return ok;
}

}  // namespace kf
