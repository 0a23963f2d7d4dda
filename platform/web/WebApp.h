// Runs a game in the browser page: the frame loop on the page's animation frames, or an automation script, one
// line a frame, on the 1/60 s clock. Never returns: the page owns the loop.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Input.h"

namespace kf {

class Engine;
struct ScriptHooks;

struct WebRunOptions {
    std::optional<RuntimePlatform> platform;   // unset: touch on a touch device, else the mouse
    std::optional<std::string> script;         // a file of the page's file system
    uint64_t seed = 1;
};

using WebGameBuilder = std::function<void(Engine&, ScriptHooks&)>;

void RunWeb(const WebRunOptions& options, const WebGameBuilder& buildGame);

// The page's file picker: opened inside the press that asks (the engine steps a press's frame inside the page's
// event, so a button's click is inside it); the chosen file's name and bytes, or why it could not be read, go to
// the handler on the page's thread.
using WebFileHandler = std::function<void(const std::string& name, std::string bytes, const std::string& error)>;
void SetWebFileHandler(WebFileHandler handler);
void PickWebFile();

}  // namespace kf
