// Memory and the longest frames of a whole session on the SDL backend (offscreen driver, software renderer, 450 x
// 800): the start-up, the menu, the mode choice, a song autoplayed to the results, Home (with the rate prompt), the
// shop page and a theme chosen, the settings page and back. Prints, per step, the longest frame and the resident
// memory at its end, then the peak (VmHWM) and the steady memory (VmRSS) while playing and at the end, and what the
// highest sample and the end are made of. Frames run as fast as they can until the song ends and keep to the clock
// from then on (the sound stream frees a song's notes as it passes them). Each variant is a process of its own: with
// the music in memory as the game loads it now, and with no music at all (what streamed music leaves to the rest).
// Run by hand:
//   build/release/bench/kf_bench_sdl_session_memory
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SdlGameHarness.h"
#include "gameplay/SpawnNode.h"
#include "platform/Log.h"

namespace {

namespace fs = std::filesystem;
using kf::bench::ReadRss;

// What the resident memory is made of at one moment, in MB.
struct Split {
    double rss = 0, anon = 0, file = 0;    // VmRSS, RssAnon, RssFile (+ RssShmem)
    double heapUsed = 0, heapFree = 0;     // malloc's blocks in use (mapped ones included), and free inside its heaps
    double sheets = 0, scaled = 0, sound = 0;
    int sheetCount = 0;
    std::string step;                      // the step it was taken in
};

Split Measure(kf::bench::SdlGame& game) {
    Split s;
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = 0;
    while (in >> key) {
        if (key == "VmRSS:" && in >> kb) s.rss = static_cast<double>(kb) / 1024.0;
        else if (key == "RssAnon:" && in >> kb) s.anon = static_cast<double>(kb) / 1024.0;
        else if ((key == "RssFile:" || key == "RssShmem:") && in >> kb) s.file += static_cast<double>(kb) / 1024.0;
    }
    const struct mallinfo2 mi = mallinfo2();
    s.heapUsed = static_cast<double>(mi.uordblks + mi.hblkhd) / 1048576.0;
    s.heapFree = static_cast<double>(mi.fordblks) / 1048576.0;
    s.sheets = static_cast<double>(game.window->Scene().SheetBytes(&s.sheetCount)) / 1048576.0;
    s.scaled = static_cast<double>(game.window->Scene().ScaledBytes()) / 1048576.0;
    s.sound = static_cast<double>(game.audio->DecodedBytes() + game.audio->ReleasedBytes()) / 1048576.0;
    return s;
}

void PrintSplit(const char* what, const Split& s) {
    std::printf("  %s (%s): resident %.1f MB = anonymous %.1f + files %.1f; heap in use %.1f (sheet textures %.1f in %d, "
                "pre-scaled %.1f, decoded sound %.1f, the rest %.1f), free in the heaps %.1f\n",
                what, s.step.c_str(), s.rss, s.anon, s.file, s.heapUsed, s.sheets, s.sheetCount, s.scaled, s.sound,
                s.heapUsed - s.sheets - s.scaled - s.sound, s.heapFree);
}

struct Step {
    std::string name;
    std::vector<std::string> lines;
};

int Session(bool music) {
    kf::Log::SetEcho(false);
    const fs::path dir = fs::temp_directory_path() / ("kf-bench-session-" + std::to_string(getpid()));
    const fs::path assets = music ? fs::path(KF_ASSETS_DIR) : kf::bench::AssetsWithoutMusic(KF_ASSETS_DIR, dir / "assets");
    std::vector<double> playingRss;
    Split highest;   // the moment of the highest resident memory seen
    std::string stepName;
    double longestPlaying = 0, longestEnd = 0;
    {
        kf::bench::SdlGame game(dir / "data", assets, "fill=0,latency=0");
        if (!game.ok) {
            std::fprintf(stderr, "no SDL window: %s\n", SDL_GetError());
            return 1;
        }
        // The song's frames: the middle, and the second before its last tile to the results.
        bool running = false;
        size_t endFrame = 0;
        auto lastFrame = std::chrono::steady_clock::now();
        game.afterFrame = [&] {
            const bool now = kf::SpawnNode::instance && kf::SpawnNode::instance->isRunNotes;
            // Every frame is measured (after its time is taken), so the highest sample is the peak's moment.
            Split split = Measure(game);
            split.step = stepName + ", frame " + std::to_string(game.frameMs.size());
            if (now && game.frameMs.size() % 30 == 0) playingRss.push_back(split.rss);
            if (split.rss > highest.rss) highest = split;
            if (running && !now) endFrame = game.frameMs.size();
            running = now;
            // From the song's end on, frames keep to the clock: the sound stream runs in real time, and a note's
            // samples are freed once it has played past them, as in a game.
            if (endFrame > 0) {
                const auto due = lastFrame + std::chrono::microseconds(16667);
                if (std::chrono::steady_clock::now() < due) std::this_thread::sleep_until(due);
            }
            lastFrame = std::chrono::steady_clock::now();
        };
        const std::vector<Step> steps{
            {"start-up to the menu", {"waitfor ButtonPlaying"}},
            {"menu to the mode choice", {"click ButtonPlaying", "waitfor ButtonOriginal"}},
            {"mode choice to the song (count-down)", {"click ButtonOriginal", "autoplay on", "wait 4"}},
            {"the song to its results", {"waitfor Home 600", "autoplay off", "wait 3"}},
            {"results to the menu (rate prompt)", {"click Home", "waitfor ButtonLater", "click ButtonLater", "waitfor ButtonPlaying"}},
            {"menu to the shop page", {"click ButtonMenuBottom1", "wait 1"}},
            {"a theme chosen in the shop", {"click Item1", "wait 1"}},
            {"shop to the settings page", {"click ButtonMenuBottom2", "wait 1"}},
            {"settings to the songs page", {"click ButtonMenuBottom0", "wait 1"}},
        };
        std::printf("session %s music (ms, MB):\n", music ? "with" : "without");
        size_t from = 0;
        for (const Step& step : steps) {
            stepName = step.name;
            for (const std::string& line : step.lines) {
                std::string error;
                if (!game.Run(line, error)) {
                    std::printf("  %s: %s\n", step.name.c_str(), error.c_str());
                    return 1;
                }
            }
            const auto begin = game.frameMs.begin() + static_cast<long>(from), end = game.frameMs.end();
            const double longest = begin == end ? 0 : *std::max_element(begin, end);
            const kf::bench::Rss now = ReadRss();
            std::printf("  %-40s %5zu frames, longest %6.1f ms, resident %6.1f MB (peak so far %5.1f; sound %5.1f MB, pre-scaled %5.1f MB)\n",
                        step.name.c_str(), game.frameMs.size() - from, longest, now.now, now.peak,
                        static_cast<double>(game.audio->DecodedBytes() + game.audio->ReleasedBytes()) / 1048576.0,
                        static_cast<double>(game.window->Scene().ScaledBytes()) / 1048576.0);
            if (step.name == "the song to its results" && endFrame > from) {
                const size_t endFrom = std::max(from, endFrame > 60 ? endFrame - 60 : 0);
                longestPlaying = *std::max_element(game.frameMs.begin() + static_cast<long>(from), game.frameMs.begin() + static_cast<long>(endFrom));
                longestEnd = *std::max_element(game.frameMs.begin() + static_cast<long>(endFrom), end);
            }
            from = game.frameMs.size();
        }
        std::sort(playingRss.begin(), playingRss.end());
        const kf::bench::Rss rss = ReadRss();
        std::printf("  longest frame while playing %.1f ms; from a second before the last tile to the results %.1f ms\n",
                    longestPlaying, longestEnd);
        std::printf("  resident while playing: median %.1f MB (max %.1f); at the end %.1f MB; peak (VmHWM) %.1f MB\n",
                    playingRss.empty() ? 0 : playingRss[playingRss.size() / 2], playingRss.empty() ? 0 : playingRss.back(),
                    rss.now, rss.peak);
        PrintSplit("at the highest sample", highest);
        Split last = Measure(game);
        last.step = stepName;
        PrintSplit("at the end", last);
        const kf::SheetLoadStats& sheets = game.window->Scene().SheetStats();
        std::printf("  sheets: %d made ahead, %d decoded at their first draw, %d ready at their first draw\n",
                    sheets.madeAhead, sheets.decodedAtDraw, sheets.readyAtDraw);
    }
    fs::remove_all(dir);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--with-music") return Session(true);
    if (argc > 1 && std::string(argv[1]) == "--without-music") return Session(false);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (const char* variant : {"--with-music", "--without-music"}) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], variant, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return 0;
}
