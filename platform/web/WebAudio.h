// The audio device in the browser: Web Audio. Clips are decoded by the browser's own decoder (Ogg Vorbis included);
// each AudioSource is a gain node that its one-shots and its own clip go through; music is streamed by a media
// element. A one-shot starts at once, in the frame that asked for it. Notes play under the effects by the desktop's
// note headroom, and every source goes through one limiter before the output, so the page's mix never clips.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace kf {

class WebAudio final : public AudioDevice {
public:
    // One-shots sounding at once (the busiest song holds under 100); past it, a platform limit, the oldest fades out.
    static constexpr int kVoices = 128;

    WebAudio();
    [[nodiscard]] bool Ok() const { return ok_; }

    [[nodiscard]] AudioClipPtr Load(const Resources& resources, std::string_view path) override;
    // Known at once (their bytes fetched from beside the page when the package leaves them out), decoded only when
    // Prepare names them or at their first play.
    [[nodiscard]] std::vector<AudioClipPtr> LoadDeferred(const Resources& resources, const std::vector<std::string>& paths) override;
    void Prepare(const std::vector<AudioClipPtr>& clips) override;
    [[nodiscard]] bool PreparedReady() const override;
    void PlayOneShot(int source, const AudioClip& clip, float volume) override;
    void Play(int source, const AudioClip& clip, bool loop, float volume) override;
    void Stop(int source) override;
    void SetVolume(int source, float volume) override;
    [[nodiscard]] bool IsPlaying(int source) const override;

private:
    [[nodiscard]] float SourceVolume(int source) const;
    AudioClipPtr LoadClip(const Resources& resources, std::string_view path, bool deferred);
    bool ok_ = false;
    int nextClip_ = 1;
    std::map<std::string, AudioClipPtr, std::less<>> clips_;
    std::map<int, float> volumes_;
    std::map<int, bool> played_;
    std::vector<int> deferred_;   // clip ids loaded deferred
    std::vector<int> prepared_;   // those Prepare last named
};

}  // namespace kf
