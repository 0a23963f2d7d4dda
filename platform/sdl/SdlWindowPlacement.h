// Where the window was: its size, position and full-screen state, kept in a small file beside the progress between
// runs, and checked against the displays there are now (a monitor unplugged since must not leave the window off-screen).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kf {

struct WindowPlacement {
    int x = 0, y = 0;           // top-left of the whole window (its frame and title bar), in desktop points
    int width = 450, height = 800;   // the canvas's area inside the frame
    bool fullscreen = false;

    bool operator==(const WindowPlacement&) const = default;
};

// What a window manager draws around the window's own area, in points (all zero without one).
struct WindowDecoration {
    int top = 0, left = 0, bottom = 0, right = 0;
};

struct DisplayArea {
    int x = 0, y = 0, width = 0, height = 0;   // usable bounds of one display
};

// The placement stored in `file`; nullopt (with one log line when the file exists but is not a placement) otherwise.
[[nodiscard]] std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file);
// Writes it (through a temporary file and a rename, so a crash leaves the old one); false with a log line on failure.
bool SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& placement);
// The stored placement made to fit the displays: the whole window, its decoration included, no larger than the display
// it is on and wholly on it, its own area at least the window's minimum; moved onto the first display when too little
// of its title bar is on any display. `centred` is set when the position is not to be used (the window is then centred
// by the caller).
[[nodiscard]] WindowPlacement FitToDisplays(WindowPlacement placement, const std::vector<DisplayArea>& displays, bool& centred,
                                            const WindowDecoration& decoration = {});

inline constexpr int kMinWindowWidth = 90, kMinWindowHeight = 160;

}  // namespace kf
