// The window's stored placement: JSON beside the progress, fitted to the displays of this run.
#include "platform/sdl/SdlWindowPlacement.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/SmallFile.h"

namespace kf {

namespace {
// Coordinates and sizes a placement may hold, in desktop points; the file is a few dozen bytes.
constexpr int kMaxPlacement = 100000;
constexpr size_t kMaxPlacementBytes = 64 * 1024;
}  // namespace

std::optional<WindowPlacement> LoadWindowPlacement(const std::filesystem::path& file) {
    std::string why;
    const std::optional<std::string> text = ReadSmallFile(file, kMaxPlacementBytes, why);
    if (!text) {
        if (!why.empty()) Log::Warn("window: " + file.string() + " cannot be read (" + why + "); the window opens at its default size");
        return std::nullopt;
    }
    const Json j = Json::parse(*text, nullptr, false);
    auto whole = [&j](const char* key, int lo, int hi) -> std::optional<int> {
        if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
        const auto v = j[key].get<long long>();
        if (v < lo || v > hi) return std::nullopt;
        return static_cast<int>(v);
    };
    const auto x = whole("x", -kMaxPlacement, kMaxPlacement), y = whole("y", -kMaxPlacement, kMaxPlacement);
    const auto w = whole("width", 1, kMaxPlacement), h = whole("height", 1, kMaxPlacement);
    const bool fullscreenOk = j.is_object() && j.contains("fullscreen") && j["fullscreen"].is_boolean();
    if (!x || !y || !w || !h || !fullscreenOk) {
        Log::Warn("window: " + file.string() + " is not a window placement; the window opens at its default size");
        return std::nullopt;
    }
    return WindowPlacement{*x, *y, *w, *h, j["fullscreen"].get<bool>()};
}

bool SaveWindowPlacement(const std::filesystem::path& file, const WindowPlacement& p) {
    // Never a value the next start would refuse: SDL's "centred" and "undefined" positions (a window opened full
    // screen at a place no display had) are numbers far beyond every desktop, and stored at the limit they still
    // lie off every display, so the next start centres the window as this one did.
    auto place = [](int v) { return std::clamp(v, -kMaxPlacement, kMaxPlacement); };
    const Json j{{"x", place(p.x)}, {"y", place(p.y)}, {"width", std::clamp(p.width, 1, kMaxPlacement)},
                 {"height", std::clamp(p.height, 1, kMaxPlacement)}, {"fullscreen", p.fullscreen}};
    std::filesystem::path temp = file;
    temp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << j.dump() << "\n";
        if (!out.flush()) {
            Log::Warn("window: cannot write " + temp.string() + "; the window's place is not kept");
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        Log::Warn("window: cannot write " + file.string() + " (" + ec.message() + "); the window's place is not kept");
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

WindowPlacement FitToDisplays(WindowPlacement p, const std::vector<DisplayArea>& displays, bool& centred,
                              const WindowDecoration& d) {
    centred = false;
    p.width = std::max(p.width, kMinWindowWidth);
    p.height = std::max(p.height, kMinWindowHeight);
    if (displays.empty()) {
        centred = true;
        return p;
    }
    const int frameWidth = d.left + d.right, frameHeight = d.top + d.bottom;
    // The display holding the most of the title bar (a strip 32 points high along the top edge) is the window's.
    const DisplayArea* home = nullptr;
    long best = 0;
    for (const auto& a : displays) {
        const long w = std::max(0, std::min(p.x + p.width + frameWidth, a.x + a.width) - std::max(p.x, a.x));
        const long h = std::max(0, std::min(p.y + 32, a.y + a.height) - std::max(p.y, a.y));
        if (w * h > best) {
            best = w * h;
            home = &a;
        }
    }
    // Less than a hand's width of the bar visible: the window cannot be grabbed there, so it goes to the centre.
    if (!home || best < 64L * 32L) {
        home = &displays.front();
        centred = true;
    }
    p.width = std::clamp(p.width, kMinWindowWidth, std::max(kMinWindowWidth, home->width - frameWidth));
    p.height = std::clamp(p.height, kMinWindowHeight, std::max(kMinWindowHeight, home->height - frameHeight));
    if (!centred) {
        // The top-left corner last, so that a window larger than the display keeps its title bar on it.
        p.x = std::max(std::min(p.x, home->x + home->width - p.width - frameWidth), home->x);
        p.y = std::max(std::min(p.y, home->y + home->height - p.height - frameHeight), home->y);
    }
    return p;
}

}  // namespace kf
