// SDL2_mixer behind the AudioDevice interface: clips decoded once into memory, one mixer channel per sound,
// channels added when every one is busy so overlapping notes never cut each other off.
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/Log.h"
#include "platform/Resources.h"

namespace kf {

namespace {
struct ChunkData final : AudioClip::Data {
    Mix_Chunk* chunk = nullptr;
    std::vector<int16_t> pcm;   // the samples, when the chunk was made over our own buffer
    ~ChunkData() override {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

Mix_Chunk* ChunkOf(const AudioClip& clip) {
    auto* d = dynamic_cast<ChunkData*>(clip.data.get());
    return d ? d->chunk : nullptr;
}

const char* FormatName(Uint16 f) {
    switch (f) {
        case AUDIO_S16LSB: return "s16le";
        case AUDIO_S16MSB: return "s16be";
        case AUDIO_F32LSB: return "f32le";
        case AUDIO_S32LSB: return "s32le";
        case AUDIO_U8: return "u8";
        default: return "other";
    }
}
}  // namespace

SdlAudio::SdlAudio(SdlAudioSpec spec) {
    if (Open(spec)) {
        Log::Info("audio: " + description_);
        return;
    }
    const std::string why = SDL_GetError();
    const char* env = std::getenv("KEYFALL_AUDIO_FALLBACK");
    const std::string fallback = env && *env ? env : "dummy";
    if (ownsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, fallback.c_str(), SDL_HINT_OVERRIDE);
    const bool opened = Open(spec);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);   // the next device asks for the default again
    if (opened) {
        Log::Warn("audio: the default sound device did not open (" + why + "); using SDL's " + fallback +
                  " driver, nothing will be heard: " + description_);
    } else {
        Log::Error("audio: no sound device opened (" + why + "; " + fallback + ": " + SDL_GetError() +
                   "); the game runs silent");
    }
}

bool SdlAudio::Open(const SdlAudioSpec& spec) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    ownsSubsystem_ = true;
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudioDevice(spec.frequency, AUDIO_S16SYS, spec.channels, spec.bufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0)
        return false;
    open_ = true;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency_, &format, &channels_);
    format_ = format;
    bytesPerFrame_ = std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels_);
    driver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
    Mix_AllocateChannels(spec.mixingChannels);
    voices_.assign(static_cast<size_t>(spec.mixingChannels), Voice{});
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    // The buffer size the device really uses shows in its first callback.
    for (int waited = 0; waited < 250 && bufferFrames_.load() == 0; waited += 2) SDL_Delay(2);
    const int frames = bufferFrames_.load();
    description_ = (driver_ + " driver, " + std::to_string(frequency_) + " Hz, " + FormatName(format) + ", " +
              std::to_string(channels_) + " channels, buffer " + (frames ? std::to_string(frames) : std::string("?")) +
              " frames (" + std::to_string(frames ? 1000.0 * frames / frequency_ : 0.0).substr(0, 4) + " ms), " +
              std::to_string(Mix_AllocateChannels(-1)) + " mixing channels");
    return true;
}

SdlAudio::~SdlAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_SetPostMix(nullptr, nullptr);
        clips_.clear();
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::PostMix(void* self, uint8_t* stream, int len) {
    auto* a = static_cast<SdlAudio*>(self);
    const int frames = len / a->bytesPerFrame_;
    if (a->bufferFrames_.load(std::memory_order_relaxed) == 0) a->bufferFrames_.store(frames);
    a->framesMixed_.fetch_add(static_cast<uint64_t>(frames));
    std::lock_guard lock(a->tapLock_);
    if (a->tap_) a->tap_(a->tapUser_, stream, len);
}

void SdlAudio::SetMixTap(void (*tap)(void* user, const uint8_t* stream, int len), void* user) {
    std::lock_guard lock(tapLock_);
    tap_ = tap;
    tapUser_ = user;
}

int SdlAudio::MixingChannels() const { return open_ ? Mix_AllocateChannels(-1) : 0; }
int SdlAudio::PlayingChannels() const { return open_ ? Mix_Playing(-1) : 0; }

AudioClipPtr SdlAudio::Load(const Resources& resources, std::string_view path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    const auto file = resources.Find(path);
    if (!file) return nullptr;
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(path);
    if (open_) {
        Mix_Chunk* chunk = Mix_LoadWAV(file->c_str());
        if (!chunk) {
            Log::Error("audio clip " + file->string() + " cannot be decoded (" + Mix_GetError() + "); it stays silent");
            return nullptr;
        }
        auto data = std::make_shared<ChunkData>();
        data->chunk = chunk;
        clip->data = data;
        clip->length = static_cast<float>(chunk->alen) / static_cast<float>(bytesPerFrame_) / static_cast<float>(frequency_);
    }
    clips_.emplace(std::string(path), clip);
    return clip;
}

namespace {
// Decodes a whole Ogg Vorbis file into signed 16-bit samples with `channels` interleaved channels; empty when the
// file is not Vorbis, not at `rate`, or of a channel layout other than mono or `channels`.
std::vector<int16_t> DecodeVorbis(const std::filesystem::path& file, int rate, int channels) {
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return {};
    std::vector<int16_t> out;
    const vorbis_info* info = ov_info(&vf, -1);
    if (info && info->rate == rate && (info->channels == 1 || info->channels == channels)) {
        const int in = info->channels;
        const ogg_int64_t total = ov_pcm_total(&vf, -1);
        std::vector<int16_t> raw;
        if (total > 0) raw.reserve(static_cast<size_t>(total) * static_cast<size_t>(in));
        char buf[16384];
        int section = 0;
        bool ok = true;
        for (;;) {
            const long n = ov_read(&vf, buf, sizeof buf, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
            if (n == 0) break;
            if (n < 0) { ok = false; break; }
            const auto* s = reinterpret_cast<const int16_t*>(buf);
            raw.insert(raw.end(), s, s + n / 2);
        }
        if (ok && in == channels) out = std::move(raw);
        else if (ok) {
            out.resize(raw.size() * static_cast<size_t>(channels));
            for (size_t i = 0; i < raw.size(); ++i)
                for (int c = 0; c < channels; ++c) out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = raw[i];
        }
    }
    ov_clear(&vf);
    return out;
}
}  // namespace

std::vector<AudioClipPtr> SdlAudio::LoadAll(const Resources& resources, const std::vector<std::string>& paths) {
    std::vector<AudioClipPtr> out(paths.size());
    struct Job {
        size_t index;
        std::filesystem::path file;
        std::vector<int16_t> pcm;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (auto it = clips_.find(paths[i]); it != clips_.end()) {
            out[i] = it->second;
            continue;
        }
        auto file = resources.Find(paths[i]);
        if (open_ && format_ == AUDIO_S16SYS && file && file->extension() == ".ogg") jobs.push_back({i, *file, {}});
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t j; (j = next.fetch_add(1)) < jobs.size();) jobs[j].pcm = DecodeVorbis(jobs[j].file, frequency_, channels_);
    };
    const size_t threads = std::min<size_t>(jobs.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    for (auto& job : jobs) {
        if (job.pcm.empty()) continue;   // decoded below through the mixer, which logs what is wrong
        auto data = std::make_shared<ChunkData>();
        data->pcm = std::move(job.pcm);
        data->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(data->pcm.data()), static_cast<Uint32>(data->pcm.size() * 2));
        if (!data->chunk) continue;
        auto clip = std::make_shared<AudioClip>();
        clip->name = paths[job.index];
        clip->length = static_cast<float>(data->pcm.size()) / static_cast<float>(channels_) / static_cast<float>(frequency_);
        clip->data = std::move(data);
        clips_.emplace(paths[job.index], clip);
        out[job.index] = std::move(clip);
    }
    for (size_t i = 0; i < paths.size(); ++i)
        if (!out[i]) out[i] = Load(resources, paths[i]);
    return out;
}

float SdlAudio::SourceVolume(int source) const {
    auto it = volumes_.find(source);
    return it == volumes_.end() ? 1.f : it->second;
}

void SdlAudio::SetChannelVolume(int channel, float volume) {
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

int SdlAudio::StartOnFreeChannel(const AudioClip& clip) {
    Mix_Chunk* chunk = ChunkOf(clip);
    if (!open_ || !chunk) return -1;
    int count = Mix_AllocateChannels(-1);
    int channel = -1;
    for (int i = 0; i < count && channel < 0; ++i)
        if (!Mix_Playing(i)) channel = i;
    if (channel < 0) {
        // Every channel is busy: add more rather than cut a sound off.
        channel = count;
        count = Mix_AllocateChannels(count * 2);
        voices_.resize(static_cast<size_t>(count));
    }
    return channel;
}

void SdlAudio::PlayOneShot(int source, const AudioClip& clip, float volume) {
    Record(AudioEvent::Kind::OneShot, source, clip.name, volume, false);
    const int ch = StartOnFreeChannel(clip);
    if (ch < 0) return;
    const float src = SourceVolume(source);
    voices_[static_cast<size_t>(ch)] = {source, false, src > 0 ? volume / src : 1.f};
    SetChannelVolume(ch, volume);   // before it starts, so no buffer goes out at full volume
    Mix_PlayChannel(ch, ChunkOf(clip), 0);
}

void SdlAudio::Play(int source, const AudioClip& clip, bool loop, float volume) {
    Record(AudioEvent::Kind::Play, source, clip.name, volume, loop);
    volumes_[source] = volume;
    played_[source] = true;
    if (auto it = ownChannel_.find(source); it != ownChannel_.end()) {
        const auto& v = voices_[static_cast<size_t>(it->second)];
        if (v.own && v.source == source) Mix_HaltChannel(it->second);
        ownChannel_.erase(it);
    }
    const int ch = StartOnFreeChannel(clip);
    if (ch < 0) return;
    voices_[static_cast<size_t>(ch)] = {source, true, 1.f};
    ownChannel_[source] = ch;
    SetChannelVolume(ch, volume);
    Mix_PlayChannel(ch, ChunkOf(clip), loop ? -1 : 0);
}

void SdlAudio::Stop(int source) {
    // Stopping a source silences everything it plays, its one-shots too.
    for (size_t ch = 0; ch < voices_.size(); ++ch)
        if (voices_[ch].source == source && open_ && Mix_Playing(static_cast<int>(ch))) {
            Mix_HaltChannel(static_cast<int>(ch));
            voices_[ch] = {};
        }
    ownChannel_.erase(source);
    if (played_[source]) {
        played_[source] = false;
        Record(AudioEvent::Kind::Stop, source, "", 0, false);
    }
}

void SdlAudio::SetVolume(int source, float volume) {
    volumes_[source] = volume;
    for (size_t ch = 0; ch < voices_.size(); ++ch)
        if (voices_[ch].source == source && open_ && Mix_Playing(static_cast<int>(ch)))
            SetChannelVolume(static_cast<int>(ch), volume * voices_[ch].scale);
}

bool SdlAudio::IsPlaying(int source) const {
    if (!open_) {
        // Silent run: answer as the recorder does, so the game behaves the same.
        auto p = played_.find(source);
        return p != played_.end() && p->second;
    }
    auto it = ownChannel_.find(source);
    if (it == ownChannel_.end()) return false;
    const auto& v = voices_[static_cast<size_t>(it->second)];
    return v.own && v.source == source && Mix_Playing(it->second);
}

}  // namespace kf
