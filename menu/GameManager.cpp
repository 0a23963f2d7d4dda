// Links are handed to the device; nothing comes back. A missing product setting opens nothing and says so.
#include "menu/GameManager.h"

#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Log.h"

namespace kf {

void GameManager::RateClick() {
    if (idRate.empty()) {
        Log::Warn("rate: the store package identifier is not set; the store page is not opened");
        return;
    }
    Engine::Current().app.OpenURL(Pack + idRate);
}

void GameManager::PolicyClick() {
    if (urlPolicy.empty()) {
        Log::Warn("privacy policy: its address is not set; nothing is opened");
        return;
    }
    Engine::Current().app.OpenURL(urlPolicy);
}

void GameManager::ObjectGamePlayNotUse_OFF() {
    for (GameObject* o : lstObjectUse)
        if (o) o->SetActive(false);
}

void GameManager::ObjectGamePlayNotUse_ON() {
    for (GameObject* o : lstObjectUse)
        if (o) o->SetActive(true);
}

}  // namespace kf
