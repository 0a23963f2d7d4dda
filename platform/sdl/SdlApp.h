// Runs a game in an SDL window: the frame loop on measured time, or an automation script on the 1/60 s clock with
// every frame drawn (in a window, under Xvfb, or with SDL's offscreen or dummy video driver).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Input.h"

namespace kf {

class Engine;
class SheetDecoder;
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
    // The sheets the first screen draws: decoded from the process start, before SDL's window exists.
    std::vector<std::string> firstSheets;
    // The window's pictures (SdlFrameLoop::Pace): at most this many a second (0: the display's rate), and whether
    // each present waits for the display's refresh.
    int fpsCap = 0;
    bool vsync = false;
};

// A sheet decoder started on `sheets` (names under sprites/ of `assets`, the default folder when empty), each at the
// size a canvas `canvasHeight` pixels tall draws it; null when none of them can be read. The window's renderer takes
// it over, so that the first screen's pictures are decoded while SDL and the window start.
std::unique_ptr<SheetDecoder> StartSheetDecodes(const std::filesystem::path& assets, const std::vector<std::string>& sheets,
                                                int canvasHeight);
// The pixels of the canvas's 1280 reference units in a window of that size.
int CanvasHeightFor(int windowWidth, int windowHeight);

// Builds the game's screens into the engine and adds the game's script hooks.
using SdlGameBuilder = std::function<void(Engine&, ScriptHooks&)>;

// The exit status of a run that found no display (and no video driver named in SDL_VIDEODRIVER).
inline constexpr int kNoDisplayStatus = 3;

// Returns the exit status (0, 1 when no window can be made, 2 for a script error, kNoDisplayStatus).
int RunSdl(const SdlRunOptions& options, const SdlGameBuilder& buildGame);

}  // namespace kf
