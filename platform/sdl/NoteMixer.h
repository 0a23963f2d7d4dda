// The game's own mixer for mono clips (the note samples): the main thread starts voices through a lock-free queue,
// the audio thread adds them into the device's 16-bit stream in the next buffer it fills, with the notes' headroom,
// and passes the whole stream (effects and music included) through a peak limiter, so nothing ever clips.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/Audio.h"

namespace kf {

// The mix's master stage. The notes sit under the effects by `noteGain`, so a dense passage leaves room both for its
// own chords and for the star chime and the miss sound; a limiter holds every sample at or under `ceiling` (of full
// scale), looking ahead `lookAheadFrames` (0.5 ms at 48 kHz: the delay it adds) so that its gain is already down
// when a peak arrives, and recovering over `releaseSeconds`.
struct MixMastering {
    float noteGain = kNoteHeadroom;  // -11 dB: the stars and the miss stand 2 dB or more over any song
    float ceiling = 0.83f;           // -1.6 dBFS a sample, so the peaks between samples stay under -1 dBFS
    int lookAheadFrames = 24;
    float releaseSeconds = 0.15f;
    int rate = 48000;
    bool limit = true;
    // Notes at full gain, summed and saturated with no limiter: the raw mix that sample-exact tests compare with.
    [[nodiscard]] static MixMastering Flat() {
        MixMastering m;
        m.noteGain = 1;
        m.limit = false;
        return m;
    }
};

// The limiter on interleaved float frames (16-bit scale), one gain for all channels so the image does not move.
// Audio thread only; nothing allocates after construction.
class MixLimiter {
public:
    MixLimiter(const MixMastering& m, int channels);
    // Limits `frames` frames in place; the output is the input `lookAheadFrames` frames later.
    void Process(float* frames, int count);
    // The gain applied to the last frame processed (1 when not limiting), and the lowest since the last TakeLowest.
    [[nodiscard]] float Gain() const { return gain_; }
    float TakeLowest() { const float g = lowest_; lowest_ = 1; return g; }

private:
    int channels_, look_;
    float ceiling_, release_;
    std::vector<float> delay_;      // (look_ + 1) frames of input
    std::vector<float> need_, env_; // per frame: the gain its peak needs; the released envelope
    int at_ = 0;
    float gain_ = 1, lowest_ = 1, held_ = 1;
    int unlimited_ = 0;   // the frames in a row (up to look_ + 1, from the start) that needed no gain and whose envelope is 1
};

// One producer (the game's thread) and one consumer (the audio callback). A voice follows its source's volume while
// it plays, as a mixer voice group does; Stop ends every voice of the source, those still queued included.
// Nothing in Mix allocates or waits.
class NoteMixer {
public:
    // Enough that no shipped song ever cuts a note (the busiest holds under 100 at once); past it, a platform limit.
    static constexpr int kDefaultVoices = 256;
    static constexpr int kSourceSlots = 64;       // sources with voices at a time; the least recently used is reused
    static constexpr uint32_t kQueueSize = 1024;  // starts between two buffers
    static constexpr int kRampFrames = 64;        // volume changes and stolen voices glide over 1.3 ms, not a click

    explicit NoteMixer(int maxVoices = kDefaultVoices, const MixMastering& mastering = {}, int channels = 2);
    NoteMixer(const NoteMixer&) = delete;
    NoteMixer& operator=(const NoteMixer&) = delete;

    // Game thread. `samples` (mono, at the device rate) must stay alive while a voice may play them; `scale` is the
    // one-shot's volume relative to its source. False when the queue was full (the audio thread is not running).
    bool Start(int source, const int16_t* samples, uint32_t frames, float scale);
    // Effective volume of the source (0 while muted), applied to its playing voices from the next buffer on.
    void SetVolume(int source, float volume);
    void Stop(int source);

    // Audio thread: adds the voices to `frames` interleaved frames of `channels` samples after starting what was
    // queued, then limits the sum (or, unmastered, saturates it at the 16-bit range). `channels` is the one the
    // mixer was made for.
    void Mix(int16_t* stream, int frames, int channels);

    // Voices sounding after the last Mix, and voices cut off by the voice limit so far (either thread).
    [[nodiscard]] int Playing() const { return playing_.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t Stolen() const { return stolen_.load(std::memory_order_relaxed); }
    [[nodiscard]] int MaxVoices() const { return maxVoices_; }
    // Most voices sounding at once so far, and the limiter's lowest gain since the last call (either thread).
    [[nodiscard]] int MostPlaying() const { return mostPlaying_.load(std::memory_order_relaxed); }
    float TakeLowestGain() { return lowestGain_.exchange(1.f, std::memory_order_relaxed); }
    [[nodiscard]] const MixMastering& Mastering() const { return mastering_; }

private:
    struct Slot {                  // a source's live volume, shared with the audio thread
        std::atomic<float> volume{1.f};
        std::atomic<uint32_t> generation{0};   // bumped by Stop and by reuse: voices of an older one end
    };
    struct Command {
        const int16_t* samples = nullptr;
        uint32_t frames = 0;
        uint32_t generation = 0;
        uint16_t slot = 0;
        float scale = 1;
    };
    struct Voice {
        const int16_t* samples = nullptr;
        uint32_t frames = 0, pos = 0, generation = 0;
        uint16_t slot = 0;
        float scale = 1, gain = 0;
        uint64_t order = 0;        // start order, for oldest-first stealing
        int fadeLeft = -1;         // frames left of a stolen voice's fade-out; -1 while it plays normally
        bool active = false;
    };

    int SlotFor(int source);       // game thread
    void Begin(const Command& c);  // audio thread
    [[nodiscard]] float Target(const Voice& v, bool& ended) const;

    const int maxVoices_;
    const MixMastering mastering_;
    const int channels_;
    // Game thread only.
    std::map<int, float> volumes_;
    std::array<int, kSourceSlots> slotSource_{};
    std::array<uint64_t, kSourceSlots> slotUsed_{};
    uint64_t uses_ = 0;
    // Shared.
    std::array<Slot, kSourceSlots> slots_;
    std::array<Command, kQueueSize> queue_;
    std::atomic<uint32_t> head_{0};   // written by the game thread
    std::atomic<uint32_t> tail_{0};   // written by the audio thread
    std::atomic<int> playing_{0};
    std::atomic<uint64_t> stolen_{0};
    std::atomic<int> mostPlaying_{0};
    std::atomic<float> lowestGain_{1.f};
    // Audio thread only.
    std::vector<Voice> voices_;       // maxVoices_ playing plus room for the ones fading out
    std::vector<float> accum_;
    std::vector<float> frames_;       // the buffer as float, all channels, for the limiter
    MixLimiter limiter_;
    uint64_t started_ = 0;
};

}  // namespace kf
