// The screen transitions: a full-screen overlay fades in until it covers everything, the screen roots are switched
// under it, and it fades out and goes away. One component on the overlay's own object, so its steps run exactly
// while the overlay is up.
#pragma once
#include <functional>

#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class GameObject;
class Image;

class Loader : public Component, public Singleton<Loader> {
public:
    // --- designer-set ---
    Image* imgLoader = nullptr;          // the overlay; its alpha is the fade
    GameObject* MENUGAME = nullptr;      // the menu's root
    GameObject* GAMEPLAY = nullptr;      // the play screen's root
    GameObject* ENDGAME = nullptr;       // the results' root
    GameObject* CurrencyData = nullptr;  // the gold counter

    // Calls up to the layers above the shell, which app/ fills; each does nothing while empty.
    struct Hooks {
        std::function<void()> Show_Banner, Hide_Banner;     // AdsManager
        std::function<void()> RestartGame;                  // GamePlayManager
        std::function<bool()> isLoadDone;                   // GamePlayManager
        std::function<void()> LoadDataBackMenu;             // GameMenuManager
    } hooks;

    void LoadOpenDone();
    void LoadToPlay();
    void LoadPlayDone();
    void RestartGame();
    void Mode_BackMenu();
    void EndGame_BackMenu();

    static constexpr float kOpenSeconds = 0.5f;
    static constexpr float kPlaySeconds = 0.25f;
    static constexpr float kBackSeconds = 0.2f;

private:
    void ShowOverlay();
    void HideOverlay();
    Tween FadeTo(float alpha, float seconds);
    Routine timeLoadRestart();
};

}  // namespace kf
