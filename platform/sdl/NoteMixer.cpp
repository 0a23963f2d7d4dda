// Voices of mono clips mixed on the audio thread: started in the buffer after the call, following the source's volume,
// oldest cut first (with a short fade) past the voice limit, summed in float under the notes' headroom and limited
// with the rest of the stream.
#include "platform/sdl/NoteMixer.h"

#include <algorithm>
#include <cmath>

namespace kf {

namespace {
constexpr int kFadeRoom = 8;       // voices that may be fading out at once besides the playing ones
constexpr int kChunkFrames = 1024; // the accumulator's size; longer buffers are mixed in pieces
}  // namespace

MixLimiter::MixLimiter(const MixMastering& m, int channels)
    : channels_(std::max(1, channels)), look_(std::max(0, m.lookAheadFrames)), ceiling_(m.ceiling * 32767.f),
      release_(1.f - std::exp(-1.f / (std::max(0.001f, m.releaseSeconds) * static_cast<float>(std::max(1, m.rate))))) {
    delay_.assign(static_cast<size_t>((look_ + 1) * channels_), 0.f);
    need_.assign(static_cast<size_t>(look_ + 1), 1.f);
    env_.assign(static_cast<size_t>(look_ + 1), 1.f);
    unlimited_ = look_ + 1;
}

void MixLimiter::Process(float* frames, int count) {
    // The gain a frame needs is min(1, ceiling / its peak). The envelope at each frame is the least need over the
    // look-ahead window (the frames from the one going out to the one coming in), recovering towards 1 at the
    // release rate; the gain on the frame going out is the mean of the window's envelope values, each of which is at
    // most that frame's need, so the gain is down by the time its peak goes out and glides there over the
    // look-ahead instead of stepping.
    const int n = look_ + 1;
    for (int f = 0; f < count; ++f) {
        float* frame = frames + static_cast<ptrdiff_t>(f) * channels_;
        float peak = 0;
        for (int c = 0; c < channels_; ++c) peak = std::max(peak, std::abs(frame[c]));
        need_[static_cast<size_t>(at_)] = peak > ceiling_ ? ceiling_ / peak : 1.f;
        const int oldest = at_ + 1 == n ? 0 : at_ + 1;   // the frame that came in look_ frames ago
        if (peak <= ceiling_ && held_ == 1.f && unlimited_ >= n - 1) {
            // The whole window needs no gain and its envelope is 1 (so is the held one): the gain is exactly 1,
            // as the sums below would make it; the frame only goes through the delay.
            env_[static_cast<size_t>(at_)] = 1.f;
            if (look_ > 0) {
                float* old = delay_.data() + static_cast<ptrdiff_t>(oldest) * channels_;
                float* in = delay_.data() + static_cast<ptrdiff_t>(at_) * channels_;
                for (int c = 0; c < channels_; ++c) in[c] = frame[c];
                for (int c = 0; c < channels_; ++c) frame[c] = old[c];
            }
            at_ = oldest;
            gain_ = 1.f;
            unlimited_ = n;
            continue;
        }
        float least = 1;
        for (float v : need_) least = std::min(least, v);
        // Once a step of the recovery no longer moves the envelope (floats stall a little short of 1), it is over.
        const float rising = held_ + (1.f - held_) * release_;
        held_ = std::min(least, rising == held_ ? 1.f : rising);
        env_[static_cast<size_t>(at_)] = held_;
        unlimited_ = need_[static_cast<size_t>(at_)] == 1.f && held_ == 1.f ? unlimited_ + 1 : 0;
        float sum = 0;
        for (float v : env_) sum += v;
        const float gain = std::min({sum / static_cast<float>(n), need_[static_cast<size_t>(oldest)], 1.f});
        if (look_ > 0) {
            float* old = delay_.data() + static_cast<ptrdiff_t>(oldest) * channels_;
            float* in = delay_.data() + static_cast<ptrdiff_t>(at_) * channels_;
            for (int c = 0; c < channels_; ++c) in[c] = frame[c];
            for (int c = 0; c < channels_; ++c) frame[c] = old[c] * gain;
        } else {
            for (int c = 0; c < channels_; ++c) frame[c] *= gain;
        }
        at_ = oldest;
        gain_ = gain;
        lowest_ = std::min(lowest_, gain);
    }
}

NoteMixer::NoteMixer(int maxVoices, const MixMastering& mastering, int channels)
    : maxVoices_(std::max(1, maxVoices)), mastering_(mastering), channels_(std::max(1, channels)),
      limiter_(mastering, std::max(1, channels)) {
    voices_.resize(static_cast<size_t>(maxVoices_ + kFadeRoom));
    accum_.resize(kChunkFrames);
    frames_.resize(static_cast<size_t>(kChunkFrames * channels_));
    slotSource_.fill(0);
}

int NoteMixer::SlotFor(int source) {
    int slot = -1;
    for (int i = 0; i < kSourceSlots && slot < 0; ++i)
        if (slotUsed_[static_cast<size_t>(i)] != 0 && slotSource_[static_cast<size_t>(i)] == source) slot = i;
    if (slot < 0) {
        // A free slot, or the one used longest ago: its voices end, since their volume would no longer be theirs.
        slot = 0;
        for (int i = 1; i < kSourceSlots; ++i)
            if (slotUsed_[static_cast<size_t>(i)] < slotUsed_[static_cast<size_t>(slot)]) slot = i;
        Slot& s = slots_[static_cast<size_t>(slot)];
        if (slotUsed_[static_cast<size_t>(slot)] != 0) s.generation.fetch_add(1);
        slotSource_[static_cast<size_t>(slot)] = source;
        auto v = volumes_.find(source);
        s.volume.store(v == volumes_.end() ? 1.f : v->second);
    }
    slotUsed_[static_cast<size_t>(slot)] = ++uses_;
    return slot;
}

bool NoteMixer::Start(int source, const int16_t* samples, uint32_t frames, float scale) {
    if (!samples || frames == 0) return true;
    const int slot = SlotFor(source);
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kQueueSize) return false;
    queue_[head % kQueueSize] = {samples, frames, slots_[static_cast<size_t>(slot)].generation.load(), static_cast<uint16_t>(slot),
                                 std::max(0.f, scale) * mastering_.noteGain};
    head_.store(head + 1, std::memory_order_release);
    return true;
}

void NoteMixer::SetVolume(int source, float volume) {
    volumes_[source] = volume;
    for (int i = 0; i < kSourceSlots; ++i)
        if (slotUsed_[static_cast<size_t>(i)] != 0 && slotSource_[static_cast<size_t>(i)] == source)
            slots_[static_cast<size_t>(i)].volume.store(volume);
}

void NoteMixer::Stop(int source) {
    for (int i = 0; i < kSourceSlots; ++i)
        if (slotUsed_[static_cast<size_t>(i)] != 0 && slotSource_[static_cast<size_t>(i)] == source)
            slots_[static_cast<size_t>(i)].generation.fetch_add(1);
}

float NoteMixer::Target(const Voice& v, bool& ended) const {
    // Generation read on both sides of the volume: a slot stopped or handed to another source in between ends the
    // voice rather than lending it the new source's volume.
    const Slot& s = slots_[v.slot];
    const uint32_t before = s.generation.load();
    const float volume = s.volume.load();
    const uint32_t after = s.generation.load();
    ended = before != v.generation || after != before;
    return std::max(0.f, v.scale * volume);
}

void NoteMixer::Begin(const Command& c) {
    Voice probe;
    probe.slot = c.slot;
    probe.generation = c.generation;
    probe.scale = c.scale;
    bool ended = false;
    const float gain = Target(probe, ended);
    if (ended) return;   // its source was stopped before the buffer came
    int sounding = 0;
    Voice* oldest = nullptr;
    for (Voice& v : voices_)
        if (v.active && v.fadeLeft < 0) {
            ++sounding;
            if (!oldest || v.order < oldest->order) oldest = &v;
        }
    if (sounding >= maxVoices_ && oldest) {
        oldest->fadeLeft = kRampFrames;
        stolen_.fetch_add(1, std::memory_order_relaxed);
    }
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Every fading room is taken too: the oldest fading voice stops at once.
        for (Voice& v : voices_)
            if (v.fadeLeft >= 0 && (!slot || v.order < slot->order)) slot = &v;
    }
    if (!slot) return;
    *slot = Voice{c.samples, c.frames, 0, c.generation, c.slot, c.scale, gain, started_++, -1, true};
    const int now = std::min(sounding, maxVoices_ - 1) + 1;
    if (now > mostPlaying_.load(std::memory_order_relaxed)) mostPlaying_.store(now, std::memory_order_relaxed);
}

void NoteMixer::Mix(int16_t* stream, int frames, int channels) {
    uint32_t tail = tail_.load(std::memory_order_relaxed);
    const uint32_t head = head_.load(std::memory_order_acquire);
    for (; tail != head; ++tail) Begin(queue_[tail % kQueueSize]);
    tail_.store(tail, std::memory_order_release);

    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kChunkFrames);
        bool any = false;
        for (Voice& v : voices_) {
            if (!v.active) continue;
            bool ended = false;
            const float target = v.fadeLeft >= 0 ? 0.f : Target(v, ended);
            if (ended) {
                v.active = false;
                continue;
            }
            const int len = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), v.frames - v.pos));
            const int16_t* s = v.samples + v.pos;
            float* acc = accum_.data();
            if (!any) std::fill(accum_.begin(), accum_.begin() + n, 0.f);
            any = true;
            float g = v.gain;
            int ramp = 0;
            float step = 0;
            if (v.fadeLeft >= 0) {
                ramp = std::min(v.fadeLeft, len);
                step = v.fadeLeft > 0 ? -g / static_cast<float>(v.fadeLeft) : 0.f;
                v.fadeLeft -= ramp;
            } else if (g != target) {
                ramp = std::min(kRampFrames, len);
                step = (target - g) / static_cast<float>(kRampFrames);
            }
            for (int i = 0; i < ramp; ++i) {
                acc[i] += static_cast<float>(s[i]) * g;
                g += step;
            }
            if (v.fadeLeft < 0 && ramp == kRampFrames) g = target;
            if (g != 0.f)
                for (int i = ramp; i < len; ++i) acc[i] += static_cast<float>(s[i]) * g;
            v.gain = g;
            v.pos += static_cast<uint32_t>(len);
            if (v.pos >= v.frames || v.fadeLeft == 0) v.active = false;
        }
        int16_t* out = stream + static_cast<ptrdiff_t>(done) * channels;
        if (mastering_.limit && channels == channels_) {
            // The whole stream goes through the limiter, so its delay stays the same whether notes sound or not.
            float* f = frames_.data();
            for (int i = 0; i < n; ++i) {
                const float add = any ? accum_[static_cast<size_t>(i)] : 0.f;
                for (int c = 0; c < channels; ++c) *f++ = static_cast<float>(out[i * channels + c]) + add;
            }
            limiter_.Process(frames_.data(), n);
            f = frames_.data();
            for (int i = 0; i < n * channels; ++i)
                out[i] = static_cast<int16_t>(std::clamp<long>(std::lrint(f[i]), INT16_MIN, INT16_MAX));
        } else if (any) {
            for (int i = 0; i < n; ++i) {
                const long add = std::lrint(accum_[static_cast<size_t>(i)]);
                for (int c = 0; c < channels; ++c, ++out)
                    *out = static_cast<int16_t>(std::clamp<long>(*out + add, INT16_MIN, INT16_MAX));
            }
        }
        done += n;
    }
    int sounding = 0;
    for (const Voice& v : voices_) sounding += v.active ? 1 : 0;
    playing_.store(sounding, std::memory_order_relaxed);
    if (mastering_.limit) {
        const float low = limiter_.TakeLowest();
        if (low < lowestGain_.load(std::memory_order_relaxed)) lowestGain_.store(low, std::memory_order_relaxed);
    }
}

}  // namespace kf
