// The settings page: music and sound-effect switches for this run, a vibration switch that changes nothing (the game
// never vibrates), and the store page and privacy policy.
#pragma once
#include "platform/Component.h"
#include "platform/Sprites.h"

namespace kf {

class Image;

class SettingManager : public Component {
public:
    // --- designer-set ---
    Image* ButtonMusic = nullptr;   // the switches' faces
    Image* ButtonSFX = nullptr;
    Image* ButtonVibra = nullptr;
    Sprite ButtonOn;
    Sprite ButtonOff;

    bool isOnMusic = true;   // never stored: every run starts with music on

    void Button_Music();
    void Button_SFX();
    void Button_Vibation();
    void Button_Rate();
    void Button_Privacy();
};

}  // namespace kf
