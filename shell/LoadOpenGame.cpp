// Boot: the frame rate, the main scene's loads one a frame, then the main scene.
#include "shell/LoadOpenGame.h"

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace kf {

void LoadOpenGame::Start() {
    Engine::Current().app.targetFrameRate = 60;
    Invoke([this] {
        dueAt_ = Time::time();
        Open();
    }, kBootSeconds);
}

void LoadOpenGame::Update() {
    if (hooks.PrepareNext && !hooks.PrepareNext()) hooks.PrepareNext = nullptr;
    if (dueAt_ >= 0) Open();
}

void LoadOpenGame::Open() {
    if (opened_) return;
    // Loads still under way (decodes off the game's thread on a slow or busy machine) keep the boot scene a little
    // longer rather than making the frame that opens the scene wait for them.
    if (hooks.PrepareNext && Time::time() - dueAt_ < kMostExtraSeconds) return;
    opened_ = true;
    if (!Engine::Current().app.LoadScene(kMainScene)) Log::Error(std::string("boot: no scene named ") + kMainScene);
}

}  // namespace kf
