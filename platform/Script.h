// The automation script: one command a line, driving a running engine frame by frame. Used by tests, reviewers
// and the headless demo. Output is one JSON line per `dump`, `store` and `log`.
#pragma once
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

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
};

// The object is active and a press at its centre would reach it or something inside it (nothing that takes presses,
// such as a transition's overlay or an ad, covers it).
[[nodiscard]] bool PressReaches(Engine& engine, GameObject& o);

class ScriptRunner {
public:
    static constexpr double kFrame = 1.0 / 60.0;
    ScriptRunner(Engine& engine, ScriptHooks hooks, std::ostream& out, std::ostream& err);
    // Runs every line; returns 0, or 2 on a script error (the message names the line). `quit` ends early.
    int Run(std::istream& in, const std::string& sourceName);
    // One line; false on error with `error` set. Sets `quit` on `quit`.
    bool RunLine(const std::string& line, std::string& error, bool& quit);
    // The JSON of `dump NAME` for an object subtree.
    static Json Dump(const class GameObject& o);

private:
    void Frames(long n);
    void FlushIfPending(int fingerId);
    // An active object of that name is on screen and a press at its centre would reach it.
    [[nodiscard]] bool Reachable(const std::string& name);
    Engine& engine_;
    ScriptHooks hooks_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<std::string> logLines_;
    std::vector<int> pendingDown_;   // fingers pressed since the last frame
    size_t urlsTaken_ = 0;
};

}  // namespace kf
