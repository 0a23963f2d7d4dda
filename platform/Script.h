// The automation script: one command a line, driving a running engine frame by frame. Used by tests, reviewers
// and the headless demo. Output is one JSON line per `dump`, `store` and `log`.
#pragma once
#include <functional>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Input.h"
#include "platform/Json.h"

namespace kf {

class Engine;
class GameObject;

// What the game or the backend adds to the script.
struct ScriptHooks {
    // Advances one frame of 1/60 s (step, and render where there is a window). Required.
    std::function<void()> stepFrame;
    std::function<void(bool)> autoplay;                                   // `autoplay on|off`
    std::function<bool(const std::string& args, std::string& error)> ads; // `ads KEY=VALUE ...`
    std::function<bool(const std::string& file, std::string& error)> screenshot;
    std::function<Json()> adEvents;                                        // ad events since the last `log`
    std::function<Json()> storeKeys;                                       // `store-keys`: the key names the game keeps
    // True once the window was closed: the run ends cleanly before the next frame (status 0, one line on stderr).
    std::function<bool()> closed;
};

// The object is active, its centre is on the screen, and a press there would reach it or something inside it
// (nothing that takes presses, such as a transition's overlay or an ad, covers it).
[[nodiscard]] bool PressReaches(Engine& engine, GameObject& o);

class ScriptRunner {
public:
    static constexpr double kFrame = 1.0 / 60.0;
    // `wait`, `waitfor` and `frames` take at most a day of virtual time each.
    static constexpr double kMaxSeconds = 24 * 60 * 60;
    static constexpr long kMaxFrames = 24 * 60 * 60 * 60;
    // Longer lines are an error: a script line is a command and a few words.
    static constexpr size_t kMaxLine = 4096;
    // Log lines kept for the next `log`; later ones are counted, not kept.
    static constexpr size_t kMaxUnreadLines = 10000;

    ScriptRunner(Engine& engine, ScriptHooks hooks, std::ostream& out, std::ostream& err);
    // Runs every line; returns 0, or 2 on a script error or when the script cannot be read (the message names the
    // line). `quit` ends early.
    int Run(std::istream& in, const std::string& sourceName);
    // One line; false on error with `error` set. Sets `quit` on `quit`.
    bool RunLine(const std::string& line, std::string& error, bool& quit);
    // The JSON of `dump NAME` for an object subtree.
    static Json Dump(const class GameObject& o);
    // At most this many frames for the whole run; a command that would go further is an error. None by default.
    void SetFrameLimit(uint64_t frames) { frameLimit_ = frames; }

private:
    [[nodiscard]] bool Frames(long n, std::string& error);
    [[nodiscard]] bool FlushIfPending(int fingerId, std::string& error);
    // An active object of that name is on screen and a press at its centre would reach it.
    // What covers the centre of the first active object of that name that is on screen; empty when none is covered.
    std::string Covering(const std::string& name);
    [[nodiscard]] bool Reachable(const std::string& name);
    Engine& engine_;
    ScriptHooks hooks_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<std::string> logLines_;
    size_t linesDropped_ = 0;
    std::vector<int> pendingDown_;   // fingers pressed since the last frame
    std::vector<Key> pendingKeys_;   // keys pressed since the last frame
    size_t urlsTaken_ = 0;
    std::optional<uint64_t> frameLimit_;
    uint64_t framesRun_ = 0;
    bool closed_ = false;   // the window was closed during the run
};

}  // namespace kf
