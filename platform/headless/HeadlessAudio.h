// The test audio device: plays nothing, records what would have been heard and when.
#pragma once
#include <map>
#include <string>

#include "platform/Audio.h"

namespace kf {

class HeadlessAudio final : public AudioDevice {
public:
    [[nodiscard]] AudioClipPtr Load(const Resources& resources, std::string_view path) override;
    void PlayOneShot(int source, const AudioClip& clip, float volume) override;
    void Play(int source, const AudioClip& clip, bool loop, float volume) override;
    void Stop(int source) override;
    void SetVolume(int source, float volume) override { volumes_[source] = volume; }
    [[nodiscard]] bool IsPlaying(int source) const override;
    // The source's current effective volume (1 until set).
    [[nodiscard]] float Volume(int source) const;
    // Stands for a decoder that answers later (the browser's): while held, prepared clips are not ready.
    void HoldPrepared(bool hold) { holdPrepared_ = hold; }
    [[nodiscard]] bool PreparedReady() const override { return !holdPrepared_; }
private:
    std::map<int, float> volumes_;
    bool holdPrepared_ = false;
    std::map<int, bool> playing_;
};

}  // namespace kf
