// The web composition: store, sound, HTTP, engine, renderer and the page's input; then the animation-frame loop.
#include "platform/web/WebApp.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"
#include "platform/ProductSettings.h"
#include "platform/Random.h"
#include "platform/Script.h"
#include "platform/Sprites.h"
#include "platform/UI.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebGlue.h"
#include "platform/web/WebHttp.h"
#include "platform/web/WebRenderer.h"
#include "platform/web/WebStore.h"

namespace kf {

namespace {
constexpr double kMaxFrameSeconds = 1.0 / 20.0;   // a stall (a hidden tab) never turns into one huge step

// A browser follows store pages at the browser store the product settings name; market: stays the game's address.
class WebAppServices final : public AppServices {
public:
    std::string browserStore = ProductSettings{}.urlBrowserStore;
protected:
    void Open(const std::string& url) override { kfweb_open_url(BrowserAddress(url, browserStore).c_str()); }
    void ShowTitle(const std::string& title) override { kfweb_set_title(title.c_str()); }
};

// The page's event loop: a task is a timer of the page, so it runs between the page's other events and frames.
class PageLoop final : public EventLoop {
public:
    void Post(std::function<void()> task, double delayMs) override {
        auto* held = new std::function<void()>(std::move(task));
        emscripten_set_timeout(
            [](void* p) {
                std::unique_ptr<std::function<void()>> t(static_cast<std::function<void()>*>(p));
                try {
                    (*t)();
                } catch (const std::exception& e) {
                    Log::Error(std::string("a task of the page's event loop threw: ") + e.what());
                }
            },
            delayMs, held);
    }
};

struct WebRun {
    PageLoop loop;
    WebStore store;
    WebAudio audio;
    WebHttp http;
    WebAppServices app;
    std::unique_ptr<Engine> engine;
    WebRenderer renderer;
    int width = 0, height = 0;
    PixelRect safeArea;
    double last = 0;
    bool scripted = false;

    // Pointer ids as phones number fingers: the lowest free one; the mouse plays as a finger in touch mode.
    std::map<long, int> fingers;
    std::set<int> used;

    ScriptHooks hooks;
    std::unique_ptr<ScriptRunner> runner;
    std::string scriptName;
    std::vector<std::string> lines;
    size_t nextLine = 0;
    int decodeWaits = 0;

    int Acquire() {
        auto inFrame = [&](int id) {
            return std::any_of(engine->input.touches.begin(), engine->input.touches.end(), [&](const Touch& t) { return t.fingerId == id; });
        };
        int id = 0;
        while (used.count(id) || inFrame(id)) ++id;
        used.insert(id);
        return id;
    }

    // The canvas's drawing buffer is the engine's screen (on a phone upright the whole screen), with the page's safe
    // area (the screen less its cut-outs and rounded corners) in the same pixels.
    void FitScreen() {
        int w = 0, h = 0;
        kfweb_canvas_size(&w, &h);
        int sx = 0, sy = 0, sw = w, sh = h;
        kfweb_safe_area(&sx, &sy, &sw, &sh);
        const PixelRect safe{sx, sy, sw, sh};
        if (w <= 0 || h <= 0 || (w == width && h == height && safe == safeArea)) return;
        width = w;
        height = h;
        safeArea = safe;
        engine->events.minPressPixels = kMinPressCssPixels * static_cast<float>(kfweb_canvas_per_css_pixel());
        engine->SetScreen({static_cast<float>(w), static_cast<float>(h)},
                          {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sw), static_cast<float>(sh)});
    }

    // The sheets the game says it draws soon: their files fetched by the page ahead, in that order, and kept in that
    // order for their textures.
    void PrefetchSheets() {
        for (const SpriteSheet* sheet : engine->sprites.TakePrefetches())
            if (sheet && !sheet->imageFile.empty()) {
                kfweb_image_prefetch(sheet->imageFile.c_str());
                warming.push_back(sheet);
            }
    }

    // Once the first screen is usable, the queued sheets' textures are made in the background, in the order asked:
    // one picture decoded at a time off the page's thread (so at most one decoded copy waits in memory, let go as
    // soon as its texture exists), and textures made only while the frame's budget lasts. A sheet drawn already has
    // its texture and costs nothing here.
    void WarmSheets() {
        if (warming.empty() || !engine->sprites.WarmAheadAllowed()) return;
        const double start = emscripten_get_now();
        while (!warming.empty() && emscripten_get_now() - start < kWarmBudgetMs) {
            if (!renderer.MakeSheetTexture(*warming.front())) return;   // its picture is still being decoded
            warming.pop_front();
        }
    }
    static constexpr double kWarmBudgetMs = 4;
    std::deque<const SpriteSheet*> warming;

    void Render() { renderer.Draw(*engine, {0, 0, width, height}, width, height); }

    // One engine frame up to now. Called by the animation frame, and at once by a press or release of the page, so
    // a touch reaches its tile and starts its note inside the event's handler instead of at the next frame.
    void StepNow() {
        const double now = emscripten_get_now() / 1000.0;
        const double dt = std::clamp(now - last, 0.0, kMaxFrameSeconds);
        last = now;
        try {
            engine->Step(static_cast<float>(dt));
        } catch (const std::exception& e) {
            Log::Error(std::string("frame: ") + e.what() + "; the game goes on with the next frame");
        }
    }
};

WebRun* g_run = nullptr;

std::string Clip(const std::string& line) { return line.size() > 80 ? line.substr(0, 77) + "..." : line; }

// One script line a frame, so the page shows each step; `wait` and the like run their frames at once. A line waits
// (its frames not run) while the song's notes are still with the browser's decoder, which answers between frames:
// the game's own count-down waits for them the same way when it runs on the page's clock.
void ScriptFrame(WebRun& r) {
    constexpr int kMaxDecodeWaitFrames = 600;   // 10 s: then the script goes on, the notes silent
    if (!r.engine->audio.PreparedReady() && r.decodeWaits < kMaxDecodeWaitFrames) {
        ++r.decodeWaits;
        r.Render();
        return;
    }
    r.decodeWaits = 0;
    int status = -1;
    if (r.nextLine >= r.lines.size()) {
        status = 0;
    } else {
        const size_t number = r.nextLine + 1;
        const std::string line = r.lines[r.nextLine++];
        std::string error;
        bool quit = false;
        bool ok = false;
        if (line.size() > ScriptRunner::kMaxLine) {
            error = "a line may hold at most " + std::to_string(ScriptRunner::kMaxLine) + " characters";
        } else {
            try {
                ok = r.runner->RunLine(line, error, quit);
            } catch (const std::exception& e) {
                error = std::string("internal error: ") + e.what();
            }
        }
        if (!ok) {
            std::cerr << r.scriptName << ":" << number << ": " << error << " in line \"" << Clip(line) << "\"" << std::endl;
            status = 2;
        } else if (quit) {
            status = 0;
        }
    }
    std::cout.flush();
    r.Render();
    if (status >= 0) {
        Log::SetListener({});
        std::cerr << "keyfall: script ended with status " << status << std::endl;
        emscripten_cancel_main_loop();
    }
}

// The page's frames since the last report and the longest of them, in ms of the page's clock: the engine's own work
// of an animation frame (the browser test's check that an import leaves the frames their time).
struct FrameTimes {
    int frames = 0;
    double longestMs = 0;
} g_frameTimes;

void Frame(void*) {
    WebRun& r = *g_run;
    const double start = emscripten_get_now();
    struct Timed {
        double start;
        ~Timed() {
            ++g_frameTimes.frames;
            g_frameTimes.longestMs = std::max(g_frameTimes.longestMs, emscripten_get_now() - start);
        }
    } timed{start};
    r.FitScreen();
    r.PrefetchSheets();
    if (r.scripted) {
        ScriptFrame(r);
    } else {
        r.StepNow();
        r.Render();
    }
    r.WarmSheets();
}
}  // namespace

void RunWeb(const WebRunOptions& options, const WebGameBuilder& buildGame) {
    Random::Seed(options.seed);
    auto* run = new WebRun();   // lives as long as the page
    g_run = run;
    if (!kfweb_gl_init()) {
        Log::Error("video: this browser gives the page no WebGL; nothing can be drawn");
        kfweb_cannot_start("This browser gives the page no WebGL, so the game cannot be drawn. Try another browser, or turn on hardware acceleration.");
        return;
    }
    const bool touchDevice = kfweb_input_init() == 1;
    kfweb_canvas_size(&run->width, &run->height);
    EngineServices services;
    services.assets = "/assets";
    services.store = &run->store;
    services.audio = &run->audio;
    services.app = &run->app;
    services.http = &run->http;
    services.eventLoop = &run->loop;
    run->app.browserStore = ProductSettings::Load(ProductSettings::DefaultFile(services.assets)).urlBrowserStore;
    services.screenSize = {static_cast<float>(run->width), static_cast<float>(run->height)};
    {
        int sx = 0, sy = 0, sw = run->width, sh = run->height;
        kfweb_safe_area(&sx, &sy, &sw, &sh);
        run->safeArea = {sx, sy, sw, sh};
        services.safeArea = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sw), static_cast<float>(sh)};
    }
    run->engine = std::make_unique<Engine>(services);
    run->engine->input.platform = options.platform.value_or(touchDevice ? RuntimePlatform::Android : RuntimePlatform::Desktop);
    run->engine->events.minPressPixels = kMinPressCssPixels * static_cast<float>(kfweb_canvas_per_css_pixel());
    run->app.targetFrameRate = 60;
    Log::Info("video: WebGL, canvas " + std::to_string(run->width) + "x" + std::to_string(run->height) + ", " +
              (run->engine->input.platform == RuntimePlatform::Android ? "touch" : "mouse") + " input");
    buildGame(*run->engine, run->hooks);

    if (options.script) {
        std::ifstream file(*options.script);
        if (!file) {
            std::cerr << "keyfall: cannot read script " << *options.script << std::endl;
            std::cerr << "keyfall: script ended with status 2" << std::endl;
            return;
        }
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            run->lines.push_back(std::move(line));
        }
        run->scripted = true;
        run->scriptName = *options.script;
        run->hooks.stepFrame = [run] { run->engine->Step(static_cast<float>(ScriptRunner::kFrame)); };
        run->hooks.screenshot = [run](const std::string& file, std::string&) {
            run->Render();
            kfweb_screenshot(file.c_str());
            return true;
        };
        run->engine->audio.KeepUnread();
        run->runner = std::make_unique<ScriptRunner>(*run->engine, run->hooks, std::cout, std::cerr);
    }
    run->last = emscripten_get_now() / 1000.0;
    emscripten_set_main_loop_arg(Frame, run, 0, 1);
}

namespace {
WebFileHandler g_fileHandler;
}  // namespace

void SetWebFileHandler(WebFileHandler handler) { g_fileHandler = std::move(handler); }
void PickWebFile() { kfweb_pick_file(); }

}  // namespace kf

// The file the player chose in the page's picker: `tooLarge` its size when it was too large to read (its bytes
// not read), -2 when the browser could not read it, else -1.
extern "C" EMSCRIPTEN_KEEPALIVE void kfweb_file_chosen(const char* name, const uint8_t* data, int len, double tooLarge) {
    using namespace kf;
    const std::string file = name ? name : "";
    std::string error;
    if (tooLarge >= 0) error = "the file is larger than 4 MB, more than any song needs";
    else if (tooLarge < -1.5) error = "the browser could not read it";
    Log::Info("my songs: the page's picker gave " + file + (error.empty() ? " (" + std::to_string(len) + " bytes)" : ": " + error));
    if (!g_fileHandler) return;
    std::string bytes = data && len > 0 ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(len)) : std::string();
    try {
        g_fileHandler(file, std::move(bytes), error);
    } catch (const std::exception& e) {
        Log::Error(std::string("my songs: the chosen file: ") + e.what());
    }
}

// {"frames":N,"longestMs":X} since the last call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kfweb_frame_report() {
    static std::string text;
    text = "{\"frames\":" + std::to_string(kf::g_frameTimes.frames) + ",\"longestMs\":" + std::to_string(kf::g_frameTimes.longestMs) + "}";
    kf::g_frameTimes = {};
    return text.c_str();
}

// The centre of an object's picture in CSS px of the canvas, "x,y" ("" when it is not on the screen): where the
// browser test presses a control with a real touch.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kfweb_centre(const char* name) {
    using namespace kf;
    static std::string text;
    text.clear();
    if (!g_run || !g_run->engine || !name) return text.c_str();
    Engine& e = *g_run->engine;
    for (GameObject* o : e.FindAll(name, true)) {
        if (!PressReaches(e, *o)) continue;
        const Rect r = o->LocalRect();
        const Vector2 c = e.camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        const double css = kfweb_canvas_per_css_pixel();
        text = std::to_string(c.x / css) + "," + std::to_string(c.y / css);
        break;
    }
    return text.c_str();
}

// The page's input, in canvas pixels. A script owns the pointer, so the page's is dropped while one runs.
extern "C" EMSCRIPTEN_KEEPALIVE void kfweb_pointer(int kind, long id, double x, double y) {
    using namespace kf;
    if (!g_run || !g_run->engine || g_run->scripted) return;
    WebRun& r = *g_run;
    InputState& in = r.engine->input;
    const Vector2 p{static_cast<float>(x), static_cast<float>(y)};
    const bool touchMode = in.platform == RuntimePlatform::Android;
    const bool mouse = id == -1;
    if (!touchMode) {
        // The mouse, and on the desktop path the first finger as the mouse.
        if (!mouse && !r.fingers.empty() && !r.fingers.count(id)) return;
        if (kind == 0) {
            if (!mouse) r.fingers[id] = 0;
            in.MouseDown(p);
        } else if (kind == 1) {
            in.MouseMove(p);
        } else {
            in.MouseUp(p);
            r.fingers.erase(id);
        }
        if (kind != 1) r.StepNow();
        return;
    }
    if (kind == 0) {
        auto it = r.fingers.find(id);
        const int finger = it != r.fingers.end() ? it->second : r.Acquire();
        r.fingers[id] = finger;
        in.TouchDown(finger, p);
    } else if (auto it = r.fingers.find(id); it != r.fingers.end()) {
        in.TouchMove(it->second, p);
        if (kind >= 2) {
            in.TouchUp(it->second);
            r.used.erase(it->second);
            r.fingers.erase(it);
        }
    }
    if (mouse) in.MouseMove(p);
    if (kind != 1) r.StepNow();
}

// A key the game reads, as keyfall_web.js numbers them (KF.keys), fed as the desktop backend feeds its keys.
// A key went down (down = 1) or up: `code` is the key's code as the desktop backend reports it (SDL's key codes, which
// the page derives from the event's key), so lane keys stored by either build mean the same keys. Returns whether the
// game knows the key (the page then keeps the browser from acting on it).
extern "C" EMSCRIPTEN_KEEPALIVE int kfweb_key(int code, int down) {
    using namespace kf;
    const std::optional<Key> key = KeyFromCode(code);
    if (!key) return 0;
    if (!g_run || !g_run->engine || g_run->scripted) return 1;
    InputState& in = g_run->engine->input;
    auto apply = [&](Key k) { down ? in.KeyPress(k) : in.KeyRelease(k); };
    apply(*key);
    if (*key == Key::Escape && in.platform == RuntimePlatform::Android) apply(Key::Back);   // the keyboard's escape is the phone's back
    g_run->StepNow();
    return 1;
}

namespace {
bool g_focused = true;   // as the page last told the game
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int kfweb_has_focus() { return g_focused ? 1 : 0; }

extern "C" EMSCRIPTEN_KEEPALIVE void kfweb_focus(int gained) {
    if (!kf::g_run || !kf::g_run->engine || kf::g_run->scripted) return;
    g_focused = gained != 0;
    kf::g_run->engine->input.Focus(gained != 0);
    kf::g_run->StepNow();   // a hidden page gets no animation frame, so the game hears of it now
}

// The game covered without the app being left (the page's "turn your phone" picture): a song pauses, the ad
// controller hears nothing.
namespace {
bool g_uncovered = true;   // the page's own cover (the "turn your phone" picture) is not over the game
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE int kfweb_uncovered() { return g_uncovered ? 1 : 0; }

extern "C" EMSCRIPTEN_KEEPALIVE void kfweb_window_focus(int gained) {
    if (!kf::g_run || !kf::g_run->engine || kf::g_run->scripted) return;
    g_uncovered = gained != 0;
    kf::g_run->engine->input.WindowFocus(gained != 0);
    kf::g_run->StepNow();
}

// One line of the automation script run on the live game (the page's test probe; not while a script runs the
// page): its output goes to the console as a script's does. Frames it asks for (`click`, `wait`) are stepped at once
// on the script's 1/60 s clock. Returns 1 when the line ran, 0 on an error (written to the console).
extern "C" EMSCRIPTEN_KEEPALIVE int kfweb_command(const char* line) {
    if (!kf::g_run || !kf::g_run->engine || kf::g_run->scripted || !line) return 0;
    kf::WebRun& r = *kf::g_run;
    if (!r.runner) {
        r.hooks.stepFrame = [&r] { r.engine->Step(static_cast<float>(kf::ScriptRunner::kFrame)); };
        r.runner = std::make_unique<kf::ScriptRunner>(*r.engine, r.hooks, std::cout, std::cerr);
    }
    std::string error;
    bool quit = false;
    bool ok = false;
    const std::string text = line;
    if (text.size() <= kf::ScriptRunner::kMaxLine) {
        try {
            ok = r.runner->RunLine(text, error, quit);
        } catch (const std::exception& e) {
            error = std::string("internal error: ") + e.what();
        }
    } else {
        error = "a line may hold at most " + std::to_string(kf::ScriptRunner::kMaxLine) + " characters";
    }
    if (!ok) std::cerr << "keyfall: command \"" << kf::Clip(text) << "\": " << error << std::endl;
    std::cout.flush();
    return ok ? 1 : 0;
}

// Whether an object of that name is on screen and a press at its centre would reach it (the page's readiness probe).
extern "C" EMSCRIPTEN_KEEPALIVE int kfweb_pressable(const char* name) {
    if (!kf::g_run || !kf::g_run->engine) return 0;
    for (kf::GameObject* o : kf::g_run->engine->FindAll(name, true))
        if (kf::PressReaches(*kf::g_run->engine, *o)) return 1;
    return 0;
}

// The sound device's state for the page ("running, 48000 Hz, base latency 10 ms"), or "none".
extern "C" EMSCRIPTEN_KEEPALIVE const char* kfweb_audio_state_text() {
    static std::string text;
    char* state = kfweb_audio_state();
    text = state ? state : "none";
    std::free(state);
    return text.c_str();
}

namespace {
// The control a graphic's press goes to: its nearest object with a button.
const kf::GameObject* ControlOf(const kf::Graphic* g) {
    for (const kf::GameObject* o = g ? g->gameObject : nullptr; o; o = o->Parent())
        if (o->GetComponent<kf::Button>()) return o;
    return nullptr;
}

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}
}  // namespace

// The sheets still waiting for their textures, and those whose pictures were left out of a drawn frame since the
// last call (still on their way when a screen first showed them): the browser test's check that a later screen's
// first frame has its pictures.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kfweb_sheet_report() {
    using namespace kf;
    static std::string text;
    text = "{}";
    if (!g_run || !g_run->engine) return text.c_str();
    std::string waiting, missing;
    for (const SpriteSheet* sheet : g_run->warming) waiting += (waiting.empty() ? "" : ",") + JsonText(sheet->name);
    for (const std::string& name : g_run->renderer.TakeMissing()) missing += (missing.empty() ? "" : ",") + JsonText(name);
    text = std::string("{\"warm\":") + (g_run->engine->sprites.WarmAheadAllowed() ? "true" : "false") + ",\"waiting\":[" + waiting +
           "],\"missing\":[" + missing + "]}";
    return text.c_str();
}

// The screen as the game sees it: the engine's screen and safe area (canvas pixels), the canvas's size in UI units,
// where the menu's top bar stands, and every control a press can reach whose picture leaves the screen. The browser
// test's check that the page hands the game the whole screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kfweb_screen_report() {
    using namespace kf;
    static std::string text;
    text = "{}";
    if (!g_run || !g_run->engine) return text.c_str();
    Engine& e = *g_run->engine;
    const Vector2 screen = e.camera.screenSize;
    const Rect safe = e.SafeArea();
    const GameObject* canvas = e.Find("UITheme");
    const GameObject* topBar = e.Find("TopBar");
    const Vector2 units = canvas ? canvas->Size() : Vector2{0, 0};
    std::string outside;
    e.VisitActive([&](GameObject& o) {
        const auto* button = o.GetComponent<Button>();
        if (!button || !button->interactable || !PressReaches(e, o)) return;
        const Rect r = o.LocalRect();
        const Vector2 a = e.camera.WorldToScreenPoint(o.TransformPoint({r.x, r.y}));
        const Vector2 b = e.camera.WorldToScreenPoint(o.TransformPoint({r.x + r.w, r.y + r.h}));
        if (std::min(a.x, b.x) < -1 || std::min(a.y, b.y) < -1 || std::max(a.x, b.x) > screen.x + 1 || std::max(a.y, b.y) > screen.y + 1)
            outside += (outside.empty() ? "" : ",") + JsonText(o.name);
    });
    auto num = [](float v) { return std::to_string(v); };
    text = "{\"screen\":[" + num(screen.x) + "," + num(screen.y) + "],\"safe\":[" + num(safe.x) + "," + num(safe.y) + "," +
           num(safe.w) + "," + num(safe.h) + "],\"canvas\":[" + num(units.x) + "," + num(units.y) + "],\"topBar\":" +
           num(topBar ? topBar->localPosition.y : 0) + ",\"outside\":[" + outside + "]}";
    return text.c_str();
}

// Every control a press can reach now (its centre reaches it), with how far around its centre presses reach it, in
// CSS px along each axis (probed a CSS px at a time, to 40), and what took the press where its reach stops. The
// browser test's check of press areas on a phone.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kfweb_press_report() {
    using namespace kf;
    static std::string text;
    text = "[";
    if (!g_run || !g_run->engine) return (text += "]").c_str();
    Engine& e = *g_run->engine;
    const float css = static_cast<float>(kfweb_canvas_per_css_pixel());
    bool first = true;
    e.VisitActive([&](GameObject& o) {
        const auto* button = o.GetComponent<Button>();
        if (!button || !button->interactable || !PressReaches(e, o)) return;
        const Rect r = o.LocalRect();
        const Vector2 centre = e.camera.WorldToScreenPoint(o.TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        Rect picture{};
        {
            Vector2 a = e.camera.WorldToScreenPoint(o.TransformPoint({r.x, r.y}));
            Vector2 b = e.camera.WorldToScreenPoint(o.TransformPoint({r.x + r.w, r.y + r.h}));
            picture = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
        }
        if (ControlOf(e.events.PressTarget(centre)) != &o) return;
        std::string reach, stoppedBy;
        for (Vector2 dir : {Vector2{0, -1}, Vector2{0, 1}, Vector2{-1, 0}, Vector2{1, 0}}) {
            int d = 0;
            for (; d < 40; ++d) {
                const Vector2 p = centre + dir * (static_cast<float>(d + 1) * css);
                const GameObject* got = ControlOf(e.events.PressTarget(p));
                if (got != &o) {
                    const std::string by = got ? got->name : "";
                    if (stoppedBy.find(JsonText(by)) == std::string::npos) stoppedBy += (stoppedBy.empty() ? "" : ",") + JsonText(by);
                    break;
                }
            }
            reach += (reach.empty() ? "" : ",") + std::to_string(d);
        }
        text += std::string(first ? "" : ",") + "{\"name\":" + JsonText(o.name) + ",\"w\":" + std::to_string(picture.w / css) +
                ",\"h\":" + std::to_string(picture.h / css) + ",\"reach\":[" + reach + "],\"stoppedBy\":[" + stoppedBy + "]}";
        first = false;
    });
    return (text += "]").c_str();
}
