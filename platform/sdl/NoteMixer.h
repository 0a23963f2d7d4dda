// The game's own mixer for mono clips (the note samples): the main thread starts voices through a lock-free queue,
// the audio thread adds them into the device's 16-bit stream in the next buffer it fills.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace kf {

// One producer (the game's thread) and one consumer (the audio callback). A voice follows its source's volume while
// it plays, as a mixer voice group does; Stop ends every voice of the source, those still queued included.
// Nothing in Mix allocates or waits.
class NoteMixer {
public:
    static constexpr int kDefaultVoices = 48;
    static constexpr int kSourceSlots = 64;       // sources with voices at a time; the least recently used is reused
    static constexpr uint32_t kQueueSize = 1024;  // starts between two buffers
    static constexpr int kRampFrames = 64;        // volume changes and stolen voices glide over 1.3 ms, not a click

    explicit NoteMixer(int maxVoices = kDefaultVoices);
    NoteMixer(const NoteMixer&) = delete;
    NoteMixer& operator=(const NoteMixer&) = delete;

    // Game thread. `samples` (mono, at the device rate) must stay alive while a voice may play them; `scale` is the
    // one-shot's volume relative to its source. False when the queue was full (the audio thread is not running).
    bool Start(int source, const int16_t* samples, uint32_t frames, float scale);
    // Effective volume of the source (0 while muted), applied to its playing voices from the next buffer on.
    void SetVolume(int source, float volume);
    void Stop(int source);

    // Audio thread: adds the voices to `frames` interleaved frames of `channels` samples, saturating at the 16-bit
    // range, after starting what was queued.
    void Mix(int16_t* stream, int frames, int channels);

    // Voices sounding after the last Mix, and voices cut off by the voice limit so far (either thread).
    [[nodiscard]] int Playing() const { return playing_.load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t Stolen() const { return stolen_.load(std::memory_order_relaxed); }
    [[nodiscard]] int MaxVoices() const { return maxVoices_; }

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
    // Audio thread only.
    std::vector<Voice> voices_;       // maxVoices_ playing plus room for the ones fading out
    std::vector<float> accum_;
    uint64_t started_ = 0;
};

}  // namespace kf
