// The menu music: one looping source, faded out when a game starts and restarted at each return to the menu.
#pragma once
#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Tween.h"

namespace kf {

class MusicManager : public Component, public Singleton<MusicManager> {
public:
    // Designer-set.
    AudioSource* aSource = nullptr;
    AudioClipPtr BgMain, BgSpin;

    void MusicMain_Play();
    void MusicMain_Stop();
    void MusicSpin_Play();
    void MusicSpin_Stop();
    void VolumeMute(bool isMute);

private:
    Tween fade_;
};

}  // namespace kf
