// Music fades are tweens of the source's volume; mute is the source's own flag, so the two never undo each other.
#include "shell/MusicManager.h"

namespace kf {

void MusicManager::MusicMain_Play() {
    if (!aSource) return;
    // A fade-out still running would stop the new music when it completes: a new play cancels it.
    fade_.Kill();
    aSource->SetVolume(1);
    aSource->clip = BgMain;
    aSource->loop = true;
    aSource->Play();
}

void MusicManager::MusicMain_Stop() {
    if (!aSource) return;
    aSource->loop = false;
    fade_.Kill();
    AudioSource* source = aSource;
    fade_ = Tweens::Fade(source, 0.f, 1.f).SetEase(Ease::Linear).OnComplete([source] { source->Stop(); });
}

void MusicManager::MusicSpin_Play() {
    if (!aSource) return;
    aSource->Stop();
    aSource->clip = BgSpin;
    aSource->Play();
}

void MusicManager::MusicSpin_Stop() {
    if (!aSource) return;
    aSource->loop = false;
    fade_.Kill();
    AudioSource* source = aSource;
    fade_ = Tweens::Fade(source, 0.f, 1.f).SetEase(Ease::Linear).OnComplete([this, source] {
        source->Stop();
        MusicMain_Play();
    });
}

void MusicManager::VolumeMute(bool isMute) {
    if (aSource) aSource->SetMute(isMute);
}

}  // namespace kf
