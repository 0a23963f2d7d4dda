// The SDL composition: store, sound device, window, engine; then the frame loop (SdlFrameLoop) or the script, whose
// frames stay one step of 1/60 s and one picture each.
#include "platform/sdl/SdlApp.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/Script.h"
#include "platform/UsableCores.h"
#include "platform/sdl/SdlAppServices.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlFrameLoop.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/SdlWindowPlacement.h"

namespace kf {

namespace {
// SDL's drivers that show nothing; they have no GPU path either.
bool WithoutDisplay(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

bool Software() {
    const char* v = SDL_GetCurrentVideoDriver();
    return v && WithoutDisplay(v);
}

bool UserChoseVideoDriver() {
    const char* v = SDL_getenv("SDL_VIDEODRIVER");
    return v && *v;
}

// What the environment names as displays, for the message when none answers.
std::string DisplayNames() {
    auto value = [](const char* name) {
        std::string out = name;
        const char* v = SDL_getenv(name);
        if (v && *v) out.append("=").append(v).append(" does not answer");
        else out.append(" is not set");
        return out;
    };
    return value("DISPLAY") + ", " + value("WAYLAND_DISPLAY");
}

// The displays' usable areas, for fitting a stored window placement.
std::vector<DisplayArea> Displays() {
    std::vector<DisplayArea> out;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) out.push_back({r.x, r.y, r.w, r.h});
    }
    return out;
}

// Reads waiting events into the engine; the window's own events as the frame loop handles them.
void Pump(SdlInput& sdlInput, Engine& engine, SdlWindow& window, bool pointers) {
    SDL_Event e;
    window.ApplyPendingFit();
    while (SDL_PollEvent(&e)) {
        if (SdlFrameLoop::HandleWindowEvent(e, engine, window)) continue;
        sdlInput.Handle(e, engine.input, window, pointers);
    }
}
}  // namespace

std::unique_ptr<SheetDecoder> StartSheetDecodes(const std::filesystem::path& assets, const std::vector<std::string>& sheets,
                                                int canvasHeight) {
    // Read quietly: the engine's own library reports a broken sheet once, when the game asks for it.
    const Resources resources(assets.empty() ? Resources::DefaultRoot() : assets);
    std::unique_ptr<SheetDecoder> decoder;
    const float unitPixels = static_cast<float>(canvasHeight) / 1280.f;   // the canvas is 1280 UI units tall
    for (const std::string& name : sheets) {
        const auto text = resources.LoadText("sprites/" + name);
        const auto sheet = text ? SpriteLibrary::Parse(*text, name, nullptr) : std::nullopt;
        if (!sheet) continue;
        // The image as the library finds it: beside the frame list, else the file the list names.
        auto file = resources.Find("sprites/" + name + ".png");
        if (!file && !sheet->imageFile.empty()) file = resources.Find("sprites/" + sheet->imageFile);
        if (!file) continue;
        std::vector<SDL_Rect> frames;
        for (const SpriteFrame& f : sheet->frames) frames.push_back({f.x, f.y, f.w, f.h});
        // As the renderer sizes a sheet for the canvas; a window that turns out otherwise decodes it again.
        const float scale = sheet->pixelsPerUnit > 0 ? std::clamp(unitPixels / sheet->pixelsPerUnit, 0.05f, 1.f) : 1.f;
        // As many workers as the renderer's own decoder has.
        if (!decoder) decoder = std::make_unique<SheetDecoder>(std::clamp(UsableCores() - 1, 1, 3));
        decoder->Request(file->string(), scale, std::move(frames));
    }
    return decoder;
}

int CanvasHeightFor(int windowWidth, int windowHeight) {
    const SDL_Rect box = SdlWindow::Letterbox(windowWidth, windowHeight);
    return SdlWindow::ReferenceHeight(box.w, box.h);
}

int RunSdl(const SdlRunOptions& options, const SdlGameBuilder& buildGame) {
    const std::optional<WindowPlacement> stored =
        options.placementFile.empty() ? std::nullopt : LoadWindowPlacement(options.placementFile);
    // Sized for the canvas the window most likely gets: its stored size, else the one asked for.
    const bool storedSize = stored && !stored->fullscreen;
    const int canvasHeight =
        CanvasHeightFor(storedSize ? stored->width : options.windowWidth, storedSize ? stored->height : options.windowHeight);
    // Asked for on a thread of its own, so that SDL starts at once. SDL_image's PNG reader is started first, here, so
    // that nothing starts it twice at the same time.
    IMG_Init(IMG_INIT_PNG);
    std::future<std::unique_ptr<SheetDecoder>> firstSheets =
        std::async(std::launch::async, StartSheetDecodes, options.assets, options.firstSheets, canvasHeight);
    Random::Seed(options.seed);
    SqliteStore store(options.storeFile);
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // Touches become mouse events for the desktop path; the touch path drops those itself.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "keyfall: cannot start SDL video (" << SDL_GetError()
                  << "); run under a desktop or xvfb-run, set SDL_VIDEODRIVER=offscreen, or use --headless\n";
        firstSheets.get().reset();
        IMG_Quit();
        return 1;
    }
    // Left to itself SDL falls back to its offscreen driver when no display answers: the game would run unseen.
    // Only a driver the user named runs without a display (offscreen pictures, tests).
    if (const char* driver = SDL_GetCurrentVideoDriver(); !UserChoseVideoDriver() && driver && WithoutDisplay(driver)) {
        std::cerr << "keyfall: no display to open a window on (" << DisplayNames()
                  << "); run it on a desktop or under xvfb-run, name SDL's offscreen driver (SDL_VIDEODRIVER=offscreen)"
                     " for pictures without a display, or use --headless\n";
        firstSheets.get().reset();
        IMG_Quit();
        SDL_Quit();
        return kNoDisplayStatus;
    }
    IMG_Init(IMG_INIT_PNG);
    int status = 0;
    bool windowGone = false;
    {
        SdlWindowOptions wo;
        wo.width = options.windowWidth;
        wo.height = options.windowHeight;
        wo.software = Software();
        if (stored) {
            bool centred = false;
            const WindowPlacement p = FitToDisplays(*stored, Displays(), centred);
            wo.width = p.width;
            wo.height = p.height;
            wo.fullscreen = p.fullscreen;
            if (!centred) wo.position = SDL_Point{p.x, p.y};
        }
        SdlWindow window(wo);
        if (!window.Ok()) {
            std::cerr << "keyfall: " << window.Error() << "\n";
            firstSheets.get().reset();
            IMG_Quit();
            SDL_Quit();
            return 1;
        }
        // The window manager tells the decoration once the window is up: the whole window, title bar included, is
        // then fitted on screen.
        if (stored && !wo.fullscreen && wo.position) window.FitWhenDecorated(*stored, Displays());
        window.Scene().AdoptDecoder(firstSheets.get());
        Log::Info("video: " + std::string(SDL_GetCurrentVideoDriver()) + " driver, " + window.RendererName() +
                  " renderer, canvas " + std::to_string(window.Viewport().w) + "x" + std::to_string(window.Viewport().h));
        SdlAudio audio;
        SdlAppServices app;
        app.window = window.Window();
        EngineServices services;
        if (!options.assets.empty()) services.assets = options.assets;
        services.store = &store;
        services.audio = &audio;
        services.app = &app;
        services.screenSize = window.ViewportSize();
        services.safeArea = {0, 0, services.screenSize.x, services.screenSize.y};
        Engine engine(services);
        engine.input.platform = options.platform;
        // A fingertip's width: 48 CSS px, a desktop window's pixel taken as one.
        engine.events.minPressPixels = kMinPressCssPixels;
        app.targetFrameRate = 60;

        ScriptHooks hooks;
        SdlInput sdlInput;
        buildGame(engine, hooks);

        if (options.script) {
            // The script owns the pointer; the window's events only keep it alive.
            hooks.stepFrame = [&] {
                Pump(sdlInput, engine, window, false);
                engine.Step(static_cast<float>(ScriptRunner::kFrame));
                window.Render(engine);
                window.Present();
            };
            // A closed window (or SIGINT/SIGTERM, which SDL turns into a quit) ends the script where it is.
            hooks.closed = [&sdlInput, &window] { return sdlInput.QuitRequested() || window.Gone(); };
            hooks.screenshot = [&](const std::string& file, std::string& error) { return window.Screenshot(engine, file, error); };
            ScriptRunner runner(engine, hooks, std::cout, std::cerr);
            if (*options.script == "-") {
                status = runner.Run(std::cin, "<stdin>");
            } else if (std::ifstream file(*options.script); file) {
                status = runner.Run(file, *options.script);
            } else {
                std::cerr << "keyfall: cannot read script " << *options.script << "\n";
                status = 2;
            }
        } else {
            SdlFrameLoop loop(engine, window, sdlInput);
            loop.SetPace({options.fpsCap, options.vsync});
            Log::Info("pictures: at most " + std::to_string(std::lround(1 / loop.RenderPeriod())) + " a second, vsync " +
                      (loop.GetPace().vsync ? "on" : "off"));
            loop.Run();
        }
        if (!options.placementFile.empty()) SaveWindowPlacement(options.placementFile, window.Placement());
        windowGone = window.Gone();
    }
    IMG_Quit();
    // SDL's video would wait on a window destroyed from outside (see ~SdlWindow); the process ends without it.
    if (!windowGone) SDL_Quit();
    return status;
}

}  // namespace kf
