// The real audio device: SDL2_mixer at 48 kHz with a small buffer. Each AudioSource is a voice group: its one-shots
// and its own clip play on mixer channels whose volume follows the source.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace kf {

struct SdlAudioSpec {
    int frequency = 48000;
    int bufferFrames = 256;
    int channels = 2;
    int mixingChannels = 32;
};

class SdlAudio final : public AudioDevice {
public:
    // Opens the default device; on failure falls back to SDL's dummy driver (or the one named by
    // KEYFALL_AUDIO_FALLBACK, e.g. "disk") with one log line. Never throws; Ok() says whether any device opened.
    explicit SdlAudio(SdlAudioSpec spec = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    [[nodiscard]] bool Ok() const { return open_; }
    [[nodiscard]] const std::string& DriverName() const { return driver_; }
    [[nodiscard]] int Frequency() const { return frequency_; }
    [[nodiscard]] int OutputChannels() const { return channels_; }
    // Frames per device callback, as seen in the first callback (0 until then).
    [[nodiscard]] int BufferFrames() const { return bufferFrames_.load(); }
    // Frames mixed so far: the position of the mixed stream.
    [[nodiscard]] uint64_t FramesMixed() const { return framesMixed_.load(); }
    [[nodiscard]] int MixingChannels() const;
    // Hands every mixed buffer, after all mixing, to `tap` on the audio thread (null: none); for measurements.
    void SetMixTap(void (*tap)(void* user, const uint8_t* stream, int len), void* user);
    // Channels playing right now (one-shots and sources' own clips).
    [[nodiscard]] int PlayingChannels() const;

    [[nodiscard]] AudioClipPtr Load(const Resources& resources, std::string_view path) override;
    // Ogg Vorbis clips at the device's rate are decoded on worker threads, straight into the device's format.
    [[nodiscard]] std::vector<AudioClipPtr> LoadAll(const Resources& resources, const std::vector<std::string>& paths) override;
    void PlayOneShot(int source, const AudioClip& clip, float volume) override;
    void Play(int source, const AudioClip& clip, bool loop, float volume) override;
    void Stop(int source) override;
    void SetVolume(int source, float volume) override;
    [[nodiscard]] bool IsPlaying(int source) const override;

private:
    struct Voice {              // what the game last started on a mixer channel
        int source = 0;
        bool own = false;       // the source's own clip, not a one-shot
        float scale = 1;        // one-shot volume relative to its source
    };
    bool Open(const SdlAudioSpec& spec);
    int StartOnFreeChannel(const AudioClip& clip);
    void SetChannelVolume(int channel, float volume);
    [[nodiscard]] float SourceVolume(int source) const;
    static void PostMix(void* self, uint8_t* stream, int len);

    bool open_ = false;
    bool ownsSubsystem_ = false;
    std::string driver_;
    std::string description_;   // the obtained device figures, for the log
    int frequency_ = 0, channels_ = 0, bytesPerFrame_ = 4;
    uint16_t format_ = 0;
    std::atomic<int> bufferFrames_{0};
    std::atomic<uint64_t> framesMixed_{0};
    std::mutex tapLock_;   // held only to change or call the tap
    void (*tap_)(void* user, const uint8_t* stream, int len) = nullptr;
    void* tapUser_ = nullptr;
    std::map<std::string, AudioClipPtr, std::less<>> clips_;
    std::map<int, float> volumes_;         // effective volume per source
    std::vector<Voice> voices_;            // by mixer channel
    std::map<int, int> ownChannel_;        // source -> channel of its own clip
    std::map<int, bool> played_;           // sources whose own clip was started and not stopped
};

}  // namespace kf
