// Runs a game in an SDL window: the frame loop on measured time, or an automation script on the 1/60 s clock with
// every frame drawn (in a window, under Xvfb, or with SDL's offscreen or dummy video driver).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/Input.h"

namespace kf {

class Engine;
struct ScriptHooks;

struct SdlRunOptions {
    int windowWidth = 450, windowHeight = 800;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::optional<std::string> script;    // a file, or "-" for standard input
    std::filesystem::path assets;         // empty: the default assets folder
    std::filesystem::path storeFile;      // the progress store
    // Where the window's size, position and full-screen state are kept between runs; empty: not kept (scripts, and
    // a size given on the command line).
    std::filesystem::path placementFile;
    uint64_t seed = 1;
};

// Builds the game's screens into the engine and adds the game's script hooks.
using SdlGameBuilder = std::function<void(Engine&, ScriptHooks&)>;

// Returns the exit status (0, 1 when no window can be made, 2 for a script error).
int RunSdl(const SdlRunOptions& options, const SdlGameBuilder& buildGame);

}  // namespace kf
