// Argument parsing for the keyfall executable.
#include "app/AppOptions.h"

#include <charconv>
#include <cstring>

#include "platform/ProgressStore.h"
#include "platform/SimulatedAdNetwork.h"

namespace kf {

// A string literal, so the caller owns nothing and may keep the pointer. The text is written by
// hand, as is that of Help: a new option in Parse must be added to both.
const char* AppOptions::Usage() {
    return "usage: keyfall [--headless] [--script FILE|-] [--seed N] [--platform android|desktop]\n"
           "               [--data-dir DIR] [--assets DIR] [--window WxH] [--demo]\n"
           "               [--screen WxH] [--safe-area X,Y,W,H]   (headless)\n"
           "               [--ads fill=0.9,latency=0.4,init=yes,earn=yes,watch=5,appstate=after] [--product FILE]\n"
           "               [--fps N] [--vsync on|off] [--import FILE.mid] [--verbose]\n";
}

// KF_VERSION is joined to the text around it by the preprocessor's literal concatenation, so it
// has to be a quoted string, not a bare number.
const char* AppOptions::Help() {
    return "keyfall " KF_VERSION ": a four-lane rhythm game\n"
           "usage: keyfall [OPTION]...\n"
           "  --headless                 no window and no sound device; exact 1/60 s frames of a virtual clock\n"
           "  --script FILE|-            run an automation script (a file, or - for standard input), then quit\n"
           "  --demo                     headless: autoplay the selected song and say how it went\n"
           "  --seed N                   fix every random draw (the ad network's too)\n"
           "  --platform android|desktop  take finger touches, or the mouse\n"
           "  --data-dir DIR             keep progress.db in DIR (default: $XDG_DATA_HOME/keyfall)\n"
           "  --assets DIR               read the catalogue, charts, sounds and pictures from DIR\n"
           "  --window WxH               the window's size (default: as the last run left it, else 450x800)\n"
           "  --fps N                    at most N pictures a second in the window, 1 to 60 (default: the display's rate)\n"
           "  --vsync on|off             pictures wait for the display's refresh: no tearing, input later (default off)\n"
           "  --screen WxH               headless: the virtual screen's size (default 1080x1920)\n"
           "  --safe-area X,Y,W,H        headless: the safe area in screen pixels (default the whole screen)\n"
           "  --ads KEY=VALUE,...        the simulated ad network: fill, latency, init, earn, watch, appstate\n"
           "  --product FILE             product settings (default config/product.json beside the assets)\n"
           "  --import FILE.mid          add a MIDI file as a song of your own (My songs)\n"
           "  --verbose                  also show the ad controller's account of its ads on the terminal\n"
           "  --help, -h                 this list\n"
           "  --version                  the game's version\n";
}

// An empty dataDir stands for "no --data-dir given"; Parse keeps that meaning unambiguous by
// refusing an empty name for the option. This only forms the path and creates neither the folder
// nor the file.
std::filesystem::path AppOptions::StoreFile() const {
    return dataDir.empty() ? SqliteStore::DefaultFile() : dataDir / "progress.db";
}

// Walks argv once from index 1, filling a copy of the defaults, and gives up at the first bad
// argument. `error` is written only on failure. A repeated option replaces its earlier value,
// except --import, which adds to a list. --help and --version only set flags: parsing goes on, so
// a bad argument after them still fails, and acting on the flags is left to the caller.
std::optional<AppOptions> AppOptions::Parse(int argc, char** argv, std::string& error) {
    AppOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Fetches the argument after the current option, or sets `error` and returns null when
        // argv ends there. `what` completes the message, as in "--seed needs a number".
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                error = a + " needs " + what;
                return nullptr;
            }
            // Moving i here makes the loop's own ++i step over the value, so it is not read again
            // as an option. The value is taken as it stands, even with a leading dash, which lets
            // --script accept "-".
            return argv[++i];
        };
        // A folder or file option given an empty name: refused rather than quietly read as "the default".
        auto path = [&](const char* what) -> const char* {
            const char* v = value(what);
            // A null v has already set its own message in value(), so only a value that is present
            // but empty is handled here.
            if (v && !*v) {
                error = a + " needs " + what + ", not an empty name";
                return nullptr;
            }
            return v;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--demo") o.demo = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--script") {
            // Only the name is stored. RunHeadless opens the file, or reads standard input for
            // "-", so an unreadable script is reported there and not by Parse.
            const char* v = value("a file or -");
            if (!v) return std::nullopt;
            o.script = v;
        } else if (a == "--seed") {
            const char* v = value("a number");
            if (!v) return std::nullopt;
            // from_chars skips no spaces and takes no sign for an unsigned type, so "-1" and " 5"
            // fail, as does a number too large for 64 bits. The *r.ptr test refuses trailing text:
            // "12x" stops at the x, while "12" stops at the terminating zero.
            auto r = std::from_chars(v, v + std::strlen(v), o.seed);
            if (r.ec != std::errc() || *r.ptr) { error = "--seed needs a whole number"; return std::nullopt; }
        } else if (a == "--platform") {
            const char* v = value("android or desktop");
            if (!v) return std::nullopt;
            if (std::strcmp(v, "android") == 0) o.platform = RuntimePlatform::Android;
            else if (std::strcmp(v, "desktop") == 0) o.platform = RuntimePlatform::Desktop;
            else { error = "--platform takes android or desktop"; return std::nullopt; }
        } else if (a == "--data-dir") {
            const char* v = path("a folder");
            if (!v) return std::nullopt;
            o.dataDir = v;
        } else if (a == "--import") {
            const char* v = path("a MIDI file");
            if (!v) return std::nullopt;
            // Each --import adds one more file, in command-line order.
            o.imports.emplace_back(v);
        } else if (a == "--assets") {
            const char* v = path("a folder");
            if (!v) return std::nullopt;
            o.assets = v;
        } else if (a == "--ads") {
            const char* v = value("KEY=VALUE settings, e.g. fill=0.9,latency=0.4");
            if (!v) return std::nullopt;
            // These knobs are parsed only to check the text and are then dropped; the options keep
            // the string itself. A mistake is thus reported while the command line is being read.
            SimulatedAdNetwork::Knobs knobs;
            if (std::string why; !SimulatedAdNetwork::ParseKnobs(v, knobs, why)) { error = "--ads: " + why; return std::nullopt; }
            o.ads = v;
        } else if (a == "--product") {
            const char* v = path("a settings file");
            if (!v) return std::nullopt;
            o.product = v;
        } else if (a == "--window") {
            const char* v = value("WIDTHxHEIGHT");
            if (!v) return std::nullopt;
            const char* end = v + std::strlen(v);
            o.windowGiven = true;
            auto r1 = std::from_chars(v, end, o.windowWidth);
            // For "450x800" the first number stops at the x. The test against end comes before the
            // character is read, and a lone "450" fails there.
            if (r1.ec != std::errc() || r1.ptr == end || (*r1.ptr != 'x' && *r1.ptr != 'X')) { error = "--window takes WxH, e.g. 450x800"; return std::nullopt; }
            auto r2 = std::from_chars(r1.ptr + 1, end, o.windowHeight);
            // The second number must use up the rest, so "450x800px" is refused. "450x" also fails
            // here, since nothing is left to read. A negative width parses as an int and is caught
            // by the lower limit.
            if (r2.ec != std::errc() || r2.ptr != end || o.windowWidth < 90 || o.windowHeight < 160 || o.windowWidth > 8192 || o.windowHeight > 8192) {
                error = "--window takes WxH between 90x160 and 8192x8192";
                return std::nullopt;
            }
        } else if (a == "--fps") {
            const char* v = value("a number of pictures a second");
            if (!v) return std::nullopt;
            const char* end = v + std::strlen(v);
            auto r = std::from_chars(v, end, o.fps);
            // Zero is refused because fps = 0 is the default and means that no limit was given.
            if (r.ec != std::errc() || r.ptr != end || o.fps < 1 || o.fps > 60) {
                error = "--fps takes a whole number from 1 to 60";
                return std::nullopt;
            }
        } else if (a == "--vsync") {
            const char* v = value("on or off");
            if (!v) return std::nullopt;
            if (std::strcmp(v, "on") != 0 && std::strcmp(v, "off") != 0) {
                error = "--vsync takes on or off";
                return std::nullopt;
            }
            // Anything but the two exact words has been refused above, so a false result here can
            // only mean "off".
            o.vsync = std::strcmp(v, "on") == 0;
        } else if (a == "--screen") {
            const char* v = value("WIDTHxHEIGHT");
            if (!v) return std::nullopt;
            int w = 0, h = 0;
            const char* end = v + std::strlen(v);
            auto r1 = std::from_chars(v, end, w);
            // The height is read only if the width was good and an x follows it. Otherwise a
            // failed result is made up in its place, so the single test below covers both numbers
            // and h keeps its 0.
            auto r2 = r1.ec == std::errc() && r1.ptr != end && (*r1.ptr == 'x' || *r1.ptr == 'X') ? std::from_chars(r1.ptr + 1, end, h)
                                                                                               : std::from_chars_result{r1.ptr, std::errc::invalid_argument};
            // Both sides have the same lower limit, so square and landscape screens pass, such as
            // 1920x1080.
            if (r2.ec != std::errc() || r2.ptr != end || w < 90 || h < 90 || w > 8192 || h > 8192) {
                error = "--screen takes WxH between 90x90 and 8192x8192, e.g. 1536x2048";
                return std::nullopt;
            }
            o.screen = {static_cast<float>(w), static_cast<float>(h)};
        } else if (a == "--safe-area") {
            const char* v = value("X,Y,W,H");
            if (!v) return std::nullopt;
            int n[4] = {0, 0, 0, 0};
            const char* p = v;
            const char* end = v + std::strlen(v);
            bool ok = true;
            for (int k = 0; k < 4 && ok; ++k) {
                auto r = std::from_chars(p, end, n[k]);
                // The first three numbers must be followed by a comma and the fourth by the end of
                // the text. With "0,80,1080" the third number meets the end instead of a comma, so
                // ok turns false and the loop stops. A space after a comma fails too, because
                // from_chars does not skip it.
                ok = r.ec == std::errc() && (k == 3 ? r.ptr == end : r.ptr != end && *r.ptr == ',');
                p = r.ptr + 1;
            }
            // x and y may be 0, at the screen's edge, but an area without width or height is
            // refused.
            if (!ok || n[0] < 0 || n[1] < 0 || n[2] <= 0 || n[3] <= 0) {
                error = "--safe-area takes X,Y,W,H in whole pixels (origin top left), e.g. 0,80,1080,1840";
                return std::nullopt;
            }
            o.safeArea = Rect{static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]), static_cast<float>(n[3])};
        } else {
            // Names are compared whole, so a stray file name and the form "--seed=5" both end up
            // here.
            error = "unknown argument " + a;
            return std::nullopt;
        }
    }
    // Checked after the loop because --screen may come after --safe-area. On the default 1080x1920
    // screen, 0,80,1080,1840 just fits, since 80 + 1840 = 1920; a y of 81 would be refused. The
    // sums are made in floats, so large values cannot overflow an int.
    if (o.safeArea && (o.safeArea->x + o.safeArea->w > o.screen.x || o.safeArea->y + o.safeArea->h > o.screen.y)) {
        error = "--safe-area must lie inside the screen (" + std::to_string(static_cast<int>(o.screen.x)) + "x" +
                std::to_string(static_cast<int>(o.screen.y)) + ")";
        return std::nullopt;
    }
    return o;
}

}  // namespace kf
