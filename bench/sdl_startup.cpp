// Start-up: wall time from process start to the first frame of the menu that takes presses, with an ad network that
// answers at once (headless and on SDL's offscreen driver), and the split of the work the start-up does: opening the
// store, reading the catalogue, decoding the note samples, the sprite sheets and the fonts. Run by hand:
//   build/release/bench/kf_bench_sdl_startup [RUNS]
// The start-up also has 2.2 s of designed animation (the boot wait, the bar's two halves, the loading screen's fade
// and the reveal); scripts run it on the virtual clock, so the wall time here is the work alone.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "catalogue/CatalogueReader.h"
#include "platform/ProgressStore.h"
#include "platform/Resources.h"
#include "platform/Sprites.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SdlText.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Starts the game with a script on its standard input and returns the milliseconds until its first line of output,
// which the script prints once the menu's play button can be pressed.
double TimeToMenu(bool headless, const fs::path& dataDir) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return -1;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        const std::string binary = std::string(KF_BINARY_DIR) + "/app/keyfall";
        std::vector<std::string> args{binary, "--data-dir", dataDir.string(), "--ads", "fill=0,latency=0", "--script", "-"};
        if (headless) args.insert(args.begin() + 1, "--headless");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        freopen("/dev/null", "w", stderr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    const char script[] = "waitfor ButtonPlaying\nstore\nquit\n";
    if (write(toChild[1], script, sizeof script - 1) < 0) return -1;
    close(toChild[1]);
    char c = 0;
    double ms = -1;
    while (read(fromChild[0], &c, 1) == 1)
        if (c == '\n') {
            ms = Ms(start, Clock::now());
            break;
        }
    while (read(fromChild[0], &c, 1) == 1) {}
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

template <class F>
double Time(F&& f) {
    const auto a = Clock::now();
    f();
    return Ms(a, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path dir = fs::temp_directory_path() / ("kf-bench-startup-" + std::to_string(getpid()));
    fs::create_directories(dir);

    // The whole start-up, first on a new data folder (the first start), then on the store it made.
    for (bool headless : {true, false}) {
        const fs::path data = dir / (headless ? "headless" : "sdl");
        const double first = TimeToMenu(headless, data);
        std::vector<double> later;
        for (int i = 0; i < runs; ++i) later.push_back(TimeToMenu(headless, data));
        std::printf("%-28s first start %7.1f ms, later starts median %7.1f ms (min %.1f, max %.1f) over %d runs\n",
                    headless ? "process to menu, headless" : "process to menu, SDL offscreen", first, Median(later),
                    *std::min_element(later.begin(), later.end()), *std::max_element(later.begin(), later.end()), runs);
    }

    // The split, each piece as the game does it, median of the runs.
    kf::Resources resources(KF_ASSETS_DIR);
    std::vector<double> store, catalogue, samplesHeadless, samplesSdl, sprites, fonts;
    std::vector<std::string> notes;
    for (int n = 21; n <= 107; ++n) notes.push_back("SoundNotes/" + std::to_string(n));
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    IMG_Init(IMG_INIT_PNG);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 450, 800, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    for (int i = 0; i < runs; ++i) {
        store.push_back(Time([&] { kf::SqliteStore s(dir / "headless" / "progress.db"); }));
        catalogue.push_back(Time([&] {
            auto text = resources.LoadText("catalogue");
            if (text) (void)kf::CatalogueReader::Read(*text);
        }));
        samplesHeadless.push_back(Time([&] {
            kf::HeadlessAudio audio;
            (void)audio.LoadAll(resources, notes);
        }));
        samplesSdl.push_back(Time([&] {
            kf::SdlAudio audio;
            (void)audio.LoadAll(resources, notes);
        }));
        sprites.push_back(Time([&] {
            kf::SpriteLibrary library(resources);
            for (const auto& e : fs::directory_iterator(fs::path(KF_ASSETS_DIR) / "sprites")) {
                if (e.path().extension() != ".json") continue;
                const kf::SpriteSheet* sheet = library.Sheet(e.path().stem().string());
                if (sheet && !sheet->imageFile.empty())
                    if (SDL_Surface* s = IMG_Load(sheet->imageFile.c_str())) SDL_FreeSurface(s);
            }
        }));
        fonts.push_back(Time([&] { kf::SdlText text(renderer); }));
    }
    std::printf("store open (existing file)   %7.2f ms\n", Median(store));
    std::printf("catalogue read and checked   %7.2f ms\n", Median(catalogue));
    std::printf("87 note samples, headless    %7.2f ms\n", Median(samplesHeadless));
    std::printf("87 note samples, SDL mixer   %7.2f ms\n", Median(samplesSdl));
    std::printf("sprite sheets (JSON + PNG)   %7.2f ms\n", Median(sprites));
    std::printf("fonts (lookup and open)      %7.2f ms\n", Median(fonts));
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
    fs::remove_all(dir);
    return 0;
}
