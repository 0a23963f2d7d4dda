// The real audio device: SDL2_mixer at 48 kHz with a small buffer. Each AudioSource is a voice group: its one-shots
// and its own clip follow the source's volume. Note samples are kept mono and mixed by the game's own NoteMixer in
// the buffer after the call; effects play on mixer channels; music is streamed from its file.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/sdl/NoteMixer.h"

struct Mix_Chunk;

namespace kf {

struct SdlAudioSpec {
    int frequency = 48000;
    int bufferFrames = 256;
    int channels = 2;
    int mixingChannels = 32;
    int noteVoices = NoteMixer::kDefaultVoices;   // notes sounding at once; past it the oldest is cut (short fade)
    MixMastering mastering;  // the notes' headroom and the limiter over the whole stream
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
    // Channels playing right now (effects and sources' own clips; not notes, not the music stream).
    [[nodiscard]] int PlayingChannels() const;
    // Notes sounding after the last buffer, and notes cut off by the voice limit so far.
    [[nodiscard]] int PlayingNotes() const;
    [[nodiscard]] uint64_t StolenNotes() const;
    // Decodes an Ogg Vorbis file as the device does for its notes and effects (`channels` interleaved, at `rate`);
    // empty when it cannot. The offline render mixes these same samples.
    [[nodiscard]] static std::vector<int16_t> DecodeFile(const std::filesystem::path& file, int rate, int channels);
    // Bytes of decoded samples held by the clips loaded so far (streamed music holds none).
    [[nodiscard]] size_t DecodedBytes() const;
    // Bytes of note samples let go and not freed yet (a voice could still be playing them, or their turn to be
    // freed has not come).
    [[nodiscard]] size_t ReleasedBytes() const;
    // Whether a clip is mixed by the game's own mixer (mono samples) or streamed (music).
    [[nodiscard]] static bool IsMixedByGame(const AudioClip& clip);
    [[nodiscard]] static bool IsStreamed(const AudioClip& clip);

    // Called on the audio thread with every buffer once everything is mixed into it (notes included), as it goes
    // to the device. Once SetMixTap returns, the previous tap is not called any more. Null removes it.
    void SetMixTap(void (*tap)(void* user, const uint8_t* stream, int len), void* user);

    // Clips under SoundNotes/ become mono samples for the own mixer; clips under music/ are opened for streaming.
    [[nodiscard]] AudioClipPtr Load(const Resources& resources, std::string_view path) override;
    // Ogg Vorbis clips at the device's rate are decoded on worker threads, straight into the format they play in.
    [[nodiscard]] std::vector<AudioClipPtr> LoadAll(const Resources& resources, const std::vector<std::string>& paths) override;
    // The same decodes on worker threads that leave the calling thread alone (one on two cores, so the game's frames
    // keep a core of their own); the clips are made from the samples at Take.
    [[nodiscard]] std::unique_ptr<Loading> StartLoadAll(const Resources& resources, const std::vector<std::string>& paths) override;
    // Note samples known at once and decoded later: on the device's worker threads once Prepare names them, else at
    // their first play (on the calling thread, once). Other clips load as with LoadAll.
    [[nodiscard]] std::vector<AudioClipPtr> LoadDeferred(const Resources& resources, const std::vector<std::string>& paths) override;
    // Starts the decodes of these deferred notes; every other deferred note (all of them, for none) lets its samples
    // go once no voice can still be playing them, and a decode of it still under way is dropped when it finishes.
    void Prepare(const std::vector<AudioClipPtr>& clips) override;
    // Takes in finished decodes and frees the samples let go that no voice can reach any more.
    void Update() override;
    // Waits for every decode Prepare started and takes them in (tests, benchmarks).
    void FinishPreparing();
    // Deferred notes whose samples are in memory.
    [[nodiscard]] int DecodedNotes() const;
    void PlayOneShot(int source, const AudioClip& clip, float volume) override;
    // A streamed clip takes the one music stream (from whichever source had it); others play on a mixer channel.
    void Play(int source, const AudioClip& clip, bool loop, float volume) override;
    void Stop(int source) override;
    void SetVolume(int source, float volume) override;
    [[nodiscard]] bool IsPlaying(int source) const override;

private:
    // LoadAll in its parts: which clips are decoded here (the others are kept already or go through Load), their
    // decoding on `threads` threads (the calling one among them when `withCaller`), and the clips made of them.
    struct Decode {
        size_t index;
        std::filesystem::path file;
        int channels;
        std::vector<int16_t> pcm;
    };
    std::vector<Decode> PlanDecodes(const Resources& resources, const std::vector<std::string>& paths, std::vector<AudioClipPtr>& out);
    void RunDecodes(std::vector<Decode>& jobs, size_t threads, bool withCaller) const;
    void FinishDecodes(const Resources& resources, const std::vector<std::string>& paths, std::vector<Decode>& jobs,
                       std::vector<AudioClipPtr>& out);
    class BackgroundLoad;

    struct Voice {              // what the game last started on a mixer channel
        int source = 0;
        bool own = false;       // the source's own clip, not a one-shot
        float scale = 1;        // one-shot volume relative to its source
    };
    bool Open(const SdlAudioSpec& spec);
    int StartOnFreeChannel();
    Mix_Chunk* ChunkFor(const AudioClip& clip);   // the chunk a mixer channel plays; made on first use for mono and music
    void SetChannelVolume(int channel, float volume);
    [[nodiscard]] float SourceVolume(int source) const;
    AudioClipPtr Keep(std::string_view path, std::shared_ptr<AudioClip::Data> data, float length);
    AudioClipPtr LoadMono(const std::filesystem::path& file, std::string_view path);
    [[nodiscard]] std::vector<int16_t> DecodeThroughMixer(const std::filesystem::path& file) const;
    static void PostMix(void* self, uint8_t* stream, int len);
    class NoteDecodes;
    struct Released {             // samples let go, freed once the stream has passed `after`
        std::vector<int16_t> pcm;
        uint64_t after = 0;
    };
    // A deferred note's samples, decoded here if no worker has them; false when it cannot be decoded.
    bool EnsureDecoded(const AudioClip& clip);
    void Install(const AudioClip& clip, std::vector<int16_t>&& pcm);
    void FreeReleased();

    bool open_ = false;
    bool ownsSubsystem_ = false;
    std::string driver_;
    std::string description_;   // the obtained device figures, for the log
    int frequency_ = 0, channels_ = 0;
    int mixChannels_ = 2, bytesPerFrame_ = 4;   // set before the device opens; read by the audio thread
    uint16_t format_ = 0;
    std::atomic<int> bufferFrames_{0};
    std::atomic<uint64_t> framesMixed_{0};
    std::unique_ptr<NoteMixer> notes_;     // while a device is open
    bool queueFullLogged_ = false;
    // The tap is read by the audio thread under a spin flag held only while it is called.
    std::atomic<bool> tapBusy_{false};
    void (*tap_)(void*, const uint8_t*, int) = nullptr;
    void* tapUser_ = nullptr;
    std::map<std::string, AudioClipPtr, std::less<>> clips_;
    std::map<int, float> volumes_;         // effective volume per source
    std::vector<Voice> voices_;            // by mixer channel
    std::map<int, int> ownChannel_;        // source -> channel of its own clip
    std::map<int, bool> played_;           // sources whose own clip was started and not stopped
    int musicSource_ = 0;                  // the source whose clip the music stream plays (0: none)
    std::unique_ptr<NoteDecodes> decodes_;   // worker threads for deferred notes, made at the first Prepare
    std::set<const AudioClip*> wanted_;      // the notes the last Prepare named
    std::vector<Released> released_;
};

}  // namespace kf
