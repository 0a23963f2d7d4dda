// Command-line options of the keyfall executable.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Math.h"

namespace kf {

struct AppOptions {
    bool headless = false;
    std::optional<std::string> script;        // a file, or "-" for standard input
    uint64_t seed = 1;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::filesystem::path dataDir;            // empty: the default data folder
    std::filesystem::path assets;             // empty: the default assets folder
    int windowWidth = 450, windowHeight = 800;
    bool windowGiven = false;                 // --window: that size, and the last run's place is not used
    // The headless backend's screen in pixels, and its safe area (origin top left; the whole screen unless given),
    // to check the layout adapters on other phones and tablets.
    Vector2 screen{1080, 1920};
    std::optional<Rect> safeArea;
    std::string ads;                          // simulated ad network settings, "fill=0.9,latency=0.4,..."
    std::filesystem::path product;            // empty: config/product.json found beside the assets
    std::vector<std::filesystem::path> imports;   // MIDI files to add as songs of the player's own
    bool demo = false;                        // headless autoplay demo without a script
    int fps = 0;                              // --fps: the window's pictures at most this many a second (1..60)
    bool vsync = false;                       // --vsync on: each present waits for the display's refresh
    bool verbose = false;                     // the ad controller's account of its ads on the terminal too
    bool help = false;
    bool version = false;

    // Parses argv; on a bad argument returns nothing and sets `error`.
    static std::optional<AppOptions> Parse(int argc, char** argv, std::string& error);
    static const char* Usage();
    // Every option, one line each (--help).
    static const char* Help();
    static constexpr const char* kVersion = KF_VERSION;
    [[nodiscard]] std::filesystem::path StoreFile() const;
};

}  // namespace kf
