// The start-up sequence of the loading screen.
#include "shell/LOADOPEN.h"

#include <cmath>

#include "catalogue/DataManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "shell/Loader.h"

namespace kf {

std::string LOADOPEN::LabelFor(float fill) {
    // nearbyint rounds in the current mode, which is to nearest with halves to even.
    return "Loading: " + std::to_string(static_cast<long>(std::nearbyint(static_cast<double>(fill) * 100.0))) + "%";
}

void LOADOPEN::ShowFill() {
    if (txtLoading && BarLoadOnGame) txtLoading->SetText(LabelFor(BarLoadOnGame->fillAmount));
}

// At the first frame of the main scene, when every manager has taken its singleton slot.
void LOADOPEN::Start() { StartRoutine(StartUp()); }

Routine LOADOPEN::StartUp() {
    auto startAds = [this] {
        adsStarted_ = true;
        if (hooks.LoadData) hooks.LoadData();
    };
    if (BarLoadOnGame) Tweens::Fill(BarLoadOnGame, 0.5f, kHalfSeconds).OnUpdate([this] { ShowFill(); }).OnComplete(startAds);
    else startAds();
    // The controller's flag only means something once it has been started: it was cleared there.
    co_await Until([this] { return adsStarted_ && (!hooks.isLoadDone || hooks.isLoadDone()); });

    if (DataManager::instance) StartRoutine(DataManager::instance->LoadData());

    auto finish = [this] {
        if (hooks.Show_OpenAd) hooks.Show_OpenAd();
        if (txtLoading) txtLoading->SetText("Complete!");
        auto done = [this] {
            // The menu is up: the later screens' pictures may be made ahead, in the order they were asked for.
            if (Engine* e = Engine::CurrentOrNull()) e->sprites.WarmAhead();
            if (Loader::instance) Loader::instance->LoadOpenDone();
            gameObject->Destroy();
        };
        if (cgLoadOpen) Tweens::Fade(cgLoadOpen, 0.f, kFadeSeconds).OnComplete(done);
        else done();
    };
    if (BarLoadOnGame) Tweens::Fill(BarLoadOnGame, 1.f, kHalfSeconds).OnUpdate([this] { ShowFill(); }).OnComplete(finish);
    else finish();
}

}  // namespace kf
