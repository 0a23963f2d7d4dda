// Resident memory over a long session on the SDL backend (offscreen driver, software renderer): SONGS songs
// autoplayed one after another in one process, with the screens a player goes through between them: Replay, Home
// (and the rate prompt when it comes), each back to the mode choice and its Original game, the shop with a theme chosen, the settings. The songs are the first level's,
// a made-up chart of 20 s under the shipped catalogue, pictures and sounds; frames follow one another on the
// script's clock, and keep to the wall clock for at least a second on each results screen (until the sound stream has
// passed the notes let go, at most three seconds). Prints the resident memory after the first song and every tenth, the highest, the growth from the
// first song to the last, and what the growth is made of (heap in use as sheet textures, pre-scaled copies, decoded
// sound and the rest; free in the heaps; file-backed pages). By hand:
//   build/release/bench/kf_bench_sdl_long_session [SONGS] [WxH]        (100, 450x800)
// Prints "table:" rows for bench/perf_table.sh.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "SdlGameHarness.h"
#include "bench/BenchAssets.h"
#include "gameplay/SpawnNode.h"
#include "platform/Log.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
    double rss = 0, file = 0, heapUsed = 0, heapFree = 0, sheets = 0, scaled = 0, sound = 0;
    size_t words = 0, layouts = 0;   // the words rasterised and the label layouts kept
};

Sample Take(kf::bench::SdlGame& game) {
    Sample s;
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = 0;
    while (in >> key) {
        if (key == "VmRSS:" && in >> kb) s.rss = static_cast<double>(kb) / 1024.0;
        else if ((key == "RssFile:" || key == "RssShmem:") && in >> kb) s.file += static_cast<double>(kb) / 1024.0;
    }
    const struct mallinfo2 mi = mallinfo2();
    s.heapUsed = static_cast<double>(mi.uordblks + mi.hblkhd) / 1048576.0;
    s.heapFree = static_cast<double>(mi.fordblks) / 1048576.0;
    s.sheets = static_cast<double>(game.window->Scene().SheetBytes(nullptr)) / 1048576.0;
    s.scaled = static_cast<double>(game.window->Scene().ScaledBytes()) / 1048576.0;
    s.sound = static_cast<double>(game.audio->DecodedBytes() + game.audio->ReleasedBytes()) / 1048576.0;
    s.words = game.window->Scene().Text().CachedWords();
    s.layouts = game.window->Scene().Text().CachedLayouts();
    return s;
}

void Print(const char* what, const Sample& s) {
    std::printf("  %-26s resident %6.1f MB (files %5.1f); heap in use %6.1f (sheet textures %5.1f, pre-scaled %5.1f, "
                "decoded sound %5.1f, the rest %5.1f), free in the heaps %5.1f; %zu words, %zu layouts\n",
                what, s.rss, s.file, s.heapUsed, s.sheets, s.scaled, s.sound, s.heapUsed - s.sheets - s.scaled - s.sound,
                s.heapFree, s.words, s.layouts);
}

// Frames until `done` or `seconds` of the script's clock; false when it never came.
template <class F>
bool FramesUntil(kf::bench::SdlGame& game, F done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        if (done()) return true;
        game.Frame();
    }
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    const int songs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    SDL_Point size{450, 800};
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &size.x, &size.y) != 2) {
        std::fprintf(stderr, "usage: kf_bench_sdl_long_session [SONGS] [WxH]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    kf::Log::SetEcho(false);
    const fs::path dir = fs::temp_directory_path() / ("kf-bench-long-" + std::to_string(getpid()));
    const fs::path assets = kf::bench::ShippedLevelsShortSongs(20);
    int status = 0;
    {
        kf::bench::SdlGame game(dir / "data", assets, "fill=0,latency=0", kf::bench::Clock::now(), size);
        if (!game.ok) {
            std::fprintf(stderr, "no SDL window: %s\n", SDL_GetError());
            return 1;
        }
        auto run = [&](std::initializer_list<const char*> lines) {
            for (const char* line : lines) {
                std::string error;
                if (!game.Run(line, error)) {
                    std::fprintf(stderr, "  %s: %s\n", line, error.c_str());
                    return false;
                }
            }
            return true;
        };
        auto running = [] { return kf::SpawnNode::instance && kf::SpawnNode::instance->isRunNotes; };
        std::printf("long session, window %dx%d, %d songs (MB):\n", size.x, size.y, songs);
        Sample first, highest, last;
        bool ok = run({"waitfor ButtonPlaying", "click ButtonPlaying", "waitfor ButtonOriginal", "click ButtonOriginal",
                       "autoplay on"});
        for (int song = 1; ok && song <= songs; ++song) {
            ok = FramesUntil(game, running, 20) && run({"waitfor Home 600"});
            if (!ok) break;
            // On the results the frames keep to the clock while the sound stream, which runs in real time behind the
            // song's quick frames, passes the notes let go (they are freed then), as a player's seconds there pass.
            for (int i = 0; i < 60 || (i < 180 && game.audio->ReleasedBytes() > 0); ++i) {
                const auto due = kf::bench::Clock::now() + std::chrono::microseconds(16667);
                game.Frame();
                std::this_thread::sleep_until(due);
            }
            last = Take(game);
            if (song == 1) first = last;
            if (last.rss > highest.rss) highest = last;
            if (song == 1 || song % 10 == 0 || song == songs) {
                const std::string what = "after song " + std::to_string(song);
                Print(what.c_str(), last);
            }
            if (song == songs) break;
            // Between songs, in turn: Replay; Home and the shop with a theme chosen and the settings; Replay; Home.
            switch (song % 4) {
                case 1:
                case 3: ok = run({"click Replay", "waitfor ButtonOriginal", "click ButtonOriginal"}); break;
                case 2:
                case 0: {
                    ok = run({"click Home"}) &&
                         FramesUntil(game, [&] { return game.Pressable("ButtonLater") || game.Pressable("ButtonPlaying"); }, 30);
                    if (ok && game.Pressable("ButtonLater")) ok = run({"click ButtonLater", "waitfor ButtonPlaying"});
                    if (ok && song % 4 == 2)
                        ok = run({"click ButtonMenuBottom1", "wait 1", std::to_string(song / 4 % 2).insert(0, "click Item").c_str(),
                                  "wait 1", "click ButtonMenuBottom2", "wait 1", "click ButtonMenuBottom0", "wait 1"});
                    ok = ok && run({"click ButtonPlaying", "waitfor ButtonOriginal", "click ButtonOriginal"});
                    break;
                }
            }
        }
        if (!ok) {
            std::fprintf(stderr, "the session stopped early\n");
            status = 1;
        }
        const kf::bench::Rss rss = kf::bench::ReadRss();
        Print("at the highest", highest);
        std::printf("  growth from the first song to the last: %+.1f MB; peak (VmHWM) %.1f MB\n", last.rss - first.rss, rss.peak);
        std::printf("table: resident after the first song %dx%d\t%.1f\tMB\n", size.x, size.y, first.rss);
        std::printf("table: resident after %d songs %dx%d\t%.1f\tMB\n", songs, size.x, size.y, last.rss);
        std::printf("table: growth over %d songs %dx%d\t%+.1f\tMB\n", songs, size.x, size.y, last.rss - first.rss);
        const double longest = game.frameMs.empty() ? 0 : *std::max_element(game.frameMs.begin(), game.frameMs.end());
        std::printf("  longest frame (step, drawing and present) of the session: %.1f ms\n", longest);
        std::printf("table: longest frame of a long session (screen changes) %dx%d\t%.2f\tms\n", size.x, size.y, longest);
        std::printf("table: peak resident over %d songs %dx%d\t%.1f\tMB\n", songs, size.x, size.y, rss.peak);
    }
    fs::remove_all(dir);
    fs::remove_all(assets);
    return status;
}
