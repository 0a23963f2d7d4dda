// libFuzzer target for the automation script: any bytes as a script on a fresh test scene end with status 0 or 2,
// never with an exception, and every output line is JSON. A run may take at most kFrames frames, so that no input
// (a `wait` of a day, a `waitfor` that never comes) keeps the fuzzer on one input for long.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/TestScene.h"
#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/ProgressStore.h"
#include "platform/Script.h"
#include "platform/headless/HeadlessAudio.h"

namespace {
constexpr uint64_t kFrames = 60;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kf::Log::SetEcho(false), true);
    (void)quiet;
    // The real store in memory: keys and values go through SQLite as a player's would.
    kf::SqliteStore store(":memory:");
    kf::HeadlessAudio audio;
    kf::AppServices app;
    kf::EngineServices services;
    services.assets = KF_FUZZ_ASSETS_DIR;
    services.store = &store;
    services.audio = &audio;
    services.app = &app;
    kf::Engine engine(services);
    kf::BuildTestScene(engine);

    kf::ScriptHooks hooks;
    hooks.stepFrame = [&engine] { engine.Step(static_cast<float>(kf::ScriptRunner::kFrame)); };
    std::ostringstream out, err;
    int status = 0;
    {
        kf::ScriptRunner runner(engine, hooks, out, err);
        runner.SetFrameLimit(kFrames);
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        status = runner.Run(in, "fuzz");
    }
    if (status != 0 && status != 2) __builtin_trap();
    // A command threw: the runner names the line and says so. (The script's own text cannot start the message so:
    // it is quoted after the error, and a command word has no spaces.)
    static const std::regex thrown("^fuzz:[0-9]+: internal error: ");
    if (std::regex_search(err.str(), thrown)) __builtin_trap();
    if (err.str().size() > 1024) __builtin_trap();                               // messages quote lines short
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (kf::Json::parse(line, nullptr, false).is_discarded()) __builtin_trap();
    return 0;
}
