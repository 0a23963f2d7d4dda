// Boot: the frame rate, the main scene's loads one a frame, then the main scene.
#include "shell/LoadOpenGame.h"

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace kf {

void LoadOpenGame::Start() {
    Engine::Current().app.targetFrameRate = 60;
    Invoke([] {
        if (!Engine::Current().app.LoadScene(kMainScene)) Log::Error(std::string("boot: no scene named ") + kMainScene);
    }, kBootSeconds);
}

void LoadOpenGame::Update() {
    if (hooks.PrepareNext && !hooks.PrepareNext()) hooks.PrepareNext = nullptr;
}

}  // namespace kf
