// The whole game on the SDL backend inside a benchmark process: window (SDL's offscreen driver, or X11 under
// xvfb-run), a store in a temporary folder, the sound device, the engine, the game, and the automation script with
// every frame timed; sound loads timed by kind; resident memory from /proc/self/status.
#pragma once
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Game.h"
#include "platform/AppServices.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/Script.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlApp.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/SdlWindow.h"

namespace kf::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// VmRSS and VmHWM in MB.
struct Rss {
    double now = 0, peak = 0;
};
// CPU time of this process (every thread), user and system, from /proc/self/stat.
inline double ProcessCpuSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');   // the command name may hold spaces
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);   // utime, stime
    static const double perSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    return ticks / perSecond;
}

inline Rss ReadRss() {
    Rss r;
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = 0;
    while (in >> key) {
        if (key == "VmRSS:" && in >> kb) r.now = static_cast<double>(kb) / 1024.0;
        else if (key == "VmHWM:" && in >> kb) r.peak = static_cast<double>(kb) / 1024.0;
    }
    return r;
}

// The sound device with the time of its loads kept by kind: note samples (registered together), sounds loaded
// together (the effects and the music), music, effects.
class TimedAudio final : public AudioDevice {
public:
    explicit TimedAudio(AudioDevice& real) : real_(real) {}
    double notesMs = 0, togetherMs = 0, musicMs = 0, effectsMs = 0;
    AudioClipPtr Load(const Resources& resources, std::string_view path) override {
        const auto a = Clock::now();
        AudioClipPtr clip = real_.Load(resources, path);
        (path.rfind("music/", 0) == 0 ? musicMs : path.rfind("sfx/", 0) == 0 ? effectsMs : notesMs) += Ms(a, Clock::now());
        return clip;
    }
    std::vector<AudioClipPtr> LoadAll(const Resources& resources, const std::vector<std::string>& paths) override {
        const auto a = Clock::now();
        auto clips = real_.LoadAll(resources, paths);
        togetherMs += Ms(a, Clock::now());
        return clips;
    }
    // The device's own loading off the game's thread; what the game's thread spends on it (its start and its take)
    // counts with the loads done together.
    std::unique_ptr<Loading> StartLoadAll(const Resources& resources, const std::vector<std::string>& paths) override {
        class Timed final : public Loading {
        public:
            Timed(std::unique_ptr<Loading> real, double& ms) : real_(std::move(real)), ms_(ms) {}
            [[nodiscard]] bool Ready() const override { return real_->Ready(); }
            [[nodiscard]] std::vector<AudioClipPtr> Take() override {
                const auto a = Clock::now();
                auto clips = real_->Take();
                ms_ += Ms(a, Clock::now());
                return clips;
            }

        private:
            std::unique_ptr<Loading> real_;
            double& ms_;
        };
        const auto a = Clock::now();
        auto loading = std::make_unique<Timed>(real_.StartLoadAll(resources, paths), togetherMs);
        togetherMs += Ms(a, Clock::now());
        return loading;
    }
    std::vector<AudioClipPtr> LoadDeferred(const Resources& resources, const std::vector<std::string>& paths) override {
        const auto a = Clock::now();
        auto clips = real_.LoadDeferred(resources, paths);
        notesMs += Ms(a, Clock::now());
        return clips;
    }
    void Prepare(const std::vector<AudioClipPtr>& clips) override { real_.Prepare(clips); }
    void PlayOneShot(int source, const AudioClip& clip, float volume) override { real_.PlayOneShot(source, clip, volume); }
    void Play(int source, const AudioClip& clip, bool loop, float volume) override { real_.Play(source, clip, loop, volume); }
    void Stop(int source) override { real_.Stop(source); }
    void SetVolume(int source, float volume) override { real_.SetVolume(source, volume); }
    [[nodiscard]] bool IsPlaying(int source) const override { return real_.IsPlaying(source); }
    void Update() override { real_.Update(); }

private:
    AudioDevice& real_;
};

// An assets folder of links to the shipped one without its music: the game runs with the music missing (one log
// line each), which is what the memory of a game that streams its music looks like without the stream.
inline fs::path AssetsWithoutMusic(const fs::path& shipped, const fs::path& into) {
    fs::create_directories(into);
    for (const auto& e : fs::directory_iterator(shipped))
        if (e.path().filename() != "music" && !fs::exists(into / e.path().filename())) fs::create_directory_symlink(e.path(), into / e.path().filename());
    return into;
}

// Each step of the build is timed (`marks`, in order, milliseconds since the harness began).
struct SdlGame {
    Clock::time_point begin = Clock::now();
    std::vector<std::pair<std::string, double>> marks;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<SdlAudio> audio;
    std::unique_ptr<TimedAudio> timed;
    AppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;
    std::ostringstream out, err;
    std::unique_ptr<ScriptRunner> runner;
    std::vector<double> frameMs;                 // every frame: events, step, draw, present
    std::function<void()> afterFrame;
    bool ok = false;

    void Mark(const std::string& what) { marks.emplace_back(what, Ms(begin, Clock::now())); }

    SdlGame(const fs::path& dataDir, const fs::path& assets, const std::string& ads = "fill=0,latency=0",
            Clock::time_point start = Clock::now(), SDL_Point size = {450, 800})
        : begin(start) {
        // As the game does: the first screen's sheets decode while SDL and the window start.
        IMG_Init(IMG_INIT_PNG);
        std::future<std::unique_ptr<SheetDecoder>> firstSheets =
            std::async(std::launch::async, StartSheetDecodes, assets, FirstScreenSheets(), CanvasHeightFor(size.x, size.y));
        Mark("first screen's sheets asked for");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
        IMG_Init(IMG_INIT_PNG);
        Mark("SDL init");
        const char* driver = SDL_GetCurrentVideoDriver();
        SdlWindowOptions wo;
        wo.width = size.x;
        wo.height = size.y;
        wo.software = driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
        window = std::make_unique<SdlWindow>(wo);
        if (!window->Ok()) {
            firstSheets.get().reset();
            return;
        }
        window->Scene().AdoptDecoder(firstSheets.get());
        Mark("window and renderer (with fonts)");
        fs::create_directories(dataDir);
        store = std::make_unique<SqliteStore>(dataDir / "progress.db");
        Mark("store");
        audio = std::make_unique<SdlAudio>();
        timed = std::make_unique<TimedAudio>(*audio);
        Mark("audio open");
        EngineServices services;
        services.assets = assets;
        services.store = store.get();
        services.audio = timed.get();
        services.app = &app;
        services.screenSize = window->ViewportSize();
        services.safeArea = {0, 0, services.screenSize.x, services.screenSize.y};
        engine = std::make_unique<Engine>(services);
        app.targetFrameRate = 60;
        AppOptions options;
        options.ads = ads;
        options.product = fs::path(KF_SOURCE_DIR) / "config" / "product.json";
        session = BuildGame(*engine, options);
        Mark("engine and boot scene");
        ScriptHooks hooks;
        hooks.stepFrame = [this] { Frame(); };
        hooks.screenshot = [this](const std::string& file, std::string& error) { return window->Screenshot(*engine, file, error); };
        session.AddTo(hooks);
        runner = std::make_unique<ScriptRunner>(*engine, hooks, out, err);
        ok = true;
    }
    ~SdlGame() {
        runner.reset();
        engine.reset();
        timed.reset();
        audio.reset();
        window.reset();
        IMG_Quit();
        SDL_Quit();
    }
    void Frame() {
        const auto a = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
        engine->Step(static_cast<float>(ScriptRunner::kFrame));
        window->Render(*engine);
        window->Present();
        frameMs.push_back(Ms(a, Clock::now()));
        if (afterFrame) afterFrame();
    }
    // One script line; false (with the message in `error`) when it fails.
    bool Run(const std::string& line, std::string& error) {
        bool quit = false;
        return runner->RunLine(line, error, quit);
    }
    [[nodiscard]] bool Pressable(const char* name) {
        GameObject* o = engine->Find(name, true);
        return o && PressReaches(*engine, *o);
    }
};

}  // namespace kf::bench
