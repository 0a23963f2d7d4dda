// The six transitions between the menu, the play screen and the results, and the wait for a replay to be laid out.
#include "shell/Loader.h"

#include "platform/GameObject.h"
#include "platform/UI.h"
#include "shell/MusicManager.h"

namespace kf {

namespace {
void Call(const std::function<void()>& f) {
    if (f) f();
}
void SetActive(GameObject* o, bool active) {
    if (o) o->SetActive(active);
}
void MusicMain(bool play) {
    if (!MusicManager::instance) return;
    if (play) MusicManager::instance->MusicMain_Play();
    else MusicManager::instance->MusicMain_Stop();
}
}  // namespace

void Loader::ShowOverlay() { gameObject->SetActive(true); }
void Loader::HideOverlay() { gameObject->SetActive(false); }

Tween Loader::FadeTo(float alpha, float seconds) {
    if (!imgLoader) return Tweens::Count(0.f, 1.f, seconds, [](float) {});
    return Tweens::Fade(imgLoader, alpha, seconds).SetEase(Ease::Linear);
}

void Loader::LoadOpenDone() {
    MusicMain(true);
    ShowOverlay();   // the overlay is up from the start; this only makes sure its fade can run
    FadeTo(0.f, kOpenSeconds).OnComplete([this] { HideOverlay(); });
}

void Loader::LoadToPlay() {
    ShowOverlay();
    FadeTo(1.f, kPlaySeconds).OnComplete([this] {
        SetActive(MENUGAME, false);
        // The play screen lays the selected level out and calls LoadPlayDone when it is ready; until then the
        // overlay stays opaque.
        SetActive(GAMEPLAY, true);
        SetActive(CurrencyData, false);
        MusicMain(false);
    });
}

void Loader::LoadPlayDone() {
    FadeTo(0.f, kPlaySeconds).OnComplete([this] {
        Call(hooks.Show_Banner);
        HideOverlay();
    });
}

void Loader::RestartGame() {
    // The level is laid out again while the overlay fades in.
    Call(hooks.RestartGame);
    ShowOverlay();
    FadeTo(1.f, kBackSeconds).OnComplete([this] {
        SetActive(CurrencyData, false);
        SetActive(ENDGAME, false);
        StartRoutine(timeLoadRestart());
    });
}

Routine Loader::timeLoadRestart() {
    while (!(hooks.isLoadDone && hooks.isLoadDone())) co_await NextFrame();
    FadeTo(0.f, kPlaySeconds).OnComplete([this] {
        Call(hooks.Show_Banner);
        HideOverlay();
    });
}

void Loader::Mode_BackMenu() {
    Call(hooks.Hide_Banner);
    ShowOverlay();
    FadeTo(1.f, kBackSeconds).OnComplete([this] {
        SetActive(MENUGAME, true);
        SetActive(GAMEPLAY, false);
        MusicMain(true);
        SetActive(CurrencyData, true);
        FadeTo(0.f, kBackSeconds).OnComplete([this] { HideOverlay(); });
    });
}

void Loader::EndGame_BackMenu() {
    ShowOverlay();
    FadeTo(1.f, kBackSeconds).OnComplete([this] {
        SetActive(ENDGAME, false);
        SetActive(MENUGAME, true);
        SetActive(GAMEPLAY, false);
        Call(hooks.LoadDataBackMenu);
        FadeTo(0.f, kBackSeconds).OnComplete([this] { HideOverlay(); });
    });
}

}  // namespace kf
