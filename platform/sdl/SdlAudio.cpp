// SDL2_mixer behind the AudioDevice interface. Effects are decoded once into memory and play one per mixer channel
// (channels added when every one is busy, so overlapping sounds never cut each other off); note samples are kept
// mono and mixed by NoteMixer in the post-mix hook; music is streamed by the mixer's music stream.
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <vorbis/vorbisfile.h>


#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/UsableCores.h"
#include "platform/sdl/HeapTrim.h"
#include "platform/sdl/NoteMixer.h"

namespace kf {

namespace {
struct ChunkData final : AudioClip::Data {
    Mix_Chunk* chunk = nullptr;
    std::vector<int16_t> pcm;   // the samples, when the chunk was made over our own buffer
    ~ChunkData() override {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

// Mono samples at the device rate, for the own mixer. A source that plays one as its own clip gets a chunk made
// from them then (the game never does; it costs the stereo copy only for that clip).
struct MonoData final : AudioClip::Data {
    std::vector<int16_t> pcm;
    std::unique_ptr<ChunkData> asChunk;
    // A deferred note: its file, decoded when prepared or first played (pcm empty until then, and again once let go).
    std::filesystem::path file;
    bool deferred = false;
    bool failed = false;   // could not be decoded: silent from then on, logged once
    // The stream's position when a voice of it was last started: no voice plays it past that and its length.
    mutable uint64_t lastStart = 0;
};

// A clip streamed from its file by the mixer's one music stream. Played as a one-shot, it is decoded whole then.
struct MusicData final : AudioClip::Data {
    Mix_Music* music = nullptr;
    std::filesystem::path file;
    std::unique_ptr<ChunkData> asChunk;
    void Release() {
        if (music) Mix_FreeMusic(music);
        music = nullptr;
    }
    ~MusicData() override { Release(); }
};

bool IsNotePath(std::string_view path) { return IsNoteClip(path); }
bool IsMusicPath(std::string_view path) { return path.starts_with("music/"); }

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

// Whether the kernel lists a sound card for ALSA.
bool AlsaHasCard() {
    std::ifstream cards("/proc/asound/cards");
    for (std::string line; std::getline(cards, line);) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && std::isdigit(static_cast<unsigned char>(line[first]))) return true;
    }
    return false;
}

// SDL's drivers in its own order of preference, without ALSA and the ones SDL only uses when named (disk, dummy).
// sndio goes too unless AUDIODEVICE names a sndio server: on its own it opens ALSA's card, and ALSA's complaints
// about the missing card would reach the terminal.
std::string DriversBesidesAlsa() {
    const char* sndioServer = std::getenv("AUDIODEVICE");
    const bool sndio = sndioServer && *sndioServer;
    std::string list;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name == "alsa" || name == "disk" || name == "dummy" || (name == "sndio" && !sndio)) continue;
        list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

// Decodes a whole Ogg Vorbis file into signed 16-bit samples with `channels` interleaved channels (mono input is
// copied to every channel; to a mono output the input's channels are averaged); empty when the file is not Vorbis,
// not at `rate`, or of another layout than mono, `channels` or (for a mono output) any.
std::vector<int16_t> DecodeVorbis(const std::filesystem::path& file, int rate, int channels) {
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return {};
    std::vector<int16_t> out;
    const vorbis_info* info = ov_info(&vf, -1);
    if (info && info->rate == rate && (info->channels == 1 || info->channels == channels || channels == 1)) {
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
        const auto inCh = static_cast<size_t>(in), outCh = static_cast<size_t>(channels);
        if (!ok) {
        } else if (in == channels) {
            out = std::move(raw);
        } else if (in == 1) {
            out.resize(raw.size() * outCh);
            for (size_t i = 0; i < raw.size(); ++i)
                for (size_t c = 0; c < outCh; ++c) out[i * outCh + c] = raw[i];
        } else {
            out.resize(raw.size() / inCh);
            for (size_t i = 0; i < out.size(); ++i) {
                long sum = 0;
                for (size_t c = 0; c < inCh; ++c) sum += raw[i * inCh + c];
                out[i] = static_cast<int16_t>(sum / in);
            }
        }
    }
    ov_clear(&vf);
    return out;
}
}  // namespace

SdlAudio::SdlAudio(SdlAudioSpec spec) {
    // Without a sound card SDL's default list starts ALSA, whose device then fails to open, and leaving it for the
    // fallback waits on its hot-plug thread (up to 0.1 s). When the kernel lists no card and no driver is named,
    // ALSA is left out from the start, so a failure leaves no subsystem to quit.
    bool opened = false;
    std::string why;
    if (SDL_GetHint(SDL_HINT_AUDIODRIVER) == nullptr && !AlsaHasCard()) {
        const std::string drivers = DriversBesidesAlsa();
        if (!drivers.empty()) {
            SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
            opened = Open(spec);
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        }
        if (!opened) why = std::string("no sound card") + (drivers.empty() ? "" : std::string("; ") + SDL_GetError());
    } else {
        opened = Open(spec);
        if (!opened) why = SDL_GetError();
    }
    if (opened) {
        Log::Info("audio: " + description_);
        return;
    }
    const char* env = std::getenv("KEYFALL_AUDIO_FALLBACK");
    const std::string fallback = env && *env ? env : "dummy";
    if (ownsSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, fallback.c_str(), SDL_HINT_OVERRIDE);
    opened = Open(spec);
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
    // The device starts calling back inside Mix_OpenAudioDevice, so the hook and what it reads are set before: the
    // format and channel count cannot change (only the rate may), and every buffer is counted from the first.
    mixChannels_ = spec.channels;
    bytesPerFrame_ = 2 * spec.channels;
    MixMastering mastering = spec.mastering;
    mastering.rate = spec.frequency;
    notes_ = std::make_unique<NoteMixer>(spec.noteVoices, mastering, spec.channels);
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    if (Mix_OpenAudioDevice(spec.frequency, AUDIO_S16SYS, spec.channels, spec.bufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        Mix_SetPostMix(nullptr, nullptr);
        notes_.reset();
        return false;
    }
    open_ = true;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency_, &format, &channels_);
    format_ = format;
    driver_ = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
    Mix_AllocateChannels(spec.mixingChannels);
    voices_.assign(static_cast<size_t>(spec.mixingChannels), Voice{});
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
        Mix_HaltMusic();
        Mix_SetPostMix(nullptr, nullptr);   // from here on the audio thread no longer reads the notes' samples
        for (auto& [path, clip] : clips_)
            if (auto* m = dynamic_cast<MusicData*>(clip->data.get())) m->Release();
        clips_.clear();
        Mix_CloseAudio();
        Mix_Quit();
    }
    notes_.reset();
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::PostMix(void* self, uint8_t* stream, int len) {
    auto* a = static_cast<SdlAudio*>(self);
    const int frames = len / a->bytesPerFrame_;
    if (a->notes_) a->notes_->Mix(reinterpret_cast<int16_t*>(stream), frames, a->mixChannels_);
    for (bool expected = false; !a->tapBusy_.compare_exchange_weak(expected, true, std::memory_order_acquire);) expected = false;
    if (a->tap_) a->tap_(a->tapUser_, stream, len);
    a->tapBusy_.store(false, std::memory_order_release);
    if (a->bufferFrames_.load(std::memory_order_relaxed) == 0) a->bufferFrames_.store(frames);
    a->framesMixed_.fetch_add(static_cast<uint64_t>(frames));
}

void SdlAudio::SetMixTap(void (*tap)(void* user, const uint8_t* stream, int len), void* user) {
    // Waits out a call in progress, so the previous tap's user may go once this returns.
    for (bool expected = false; !tapBusy_.compare_exchange_weak(expected, true, std::memory_order_acquire);) {
        expected = false;
        std::this_thread::yield();
    }
    tap_ = tap;
    tapUser_ = user;
    tapBusy_.store(false, std::memory_order_release);
}

int SdlAudio::MixingChannels() const { return open_ ? Mix_AllocateChannels(-1) : 0; }
int SdlAudio::PlayingChannels() const { return open_ ? Mix_Playing(-1) : 0; }
int SdlAudio::PlayingNotes() const { return notes_ ? notes_->Playing() : 0; }
uint64_t SdlAudio::StolenNotes() const { return notes_ ? notes_->Stolen() : 0; }
std::vector<int16_t> SdlAudio::DecodeFile(const std::filesystem::path& file, int rate, int channels) {
    return DecodeVorbis(file, rate, channels);
}

bool SdlAudio::IsMixedByGame(const AudioClip& clip) { return dynamic_cast<const MonoData*>(clip.data.get()) != nullptr; }
bool SdlAudio::IsStreamed(const AudioClip& clip) { return dynamic_cast<const MusicData*>(clip.data.get()) != nullptr; }

size_t SdlAudio::DecodedBytes() const {
    size_t bytes = 0;
    auto chunk = [](const ChunkData* c) { return c && c->chunk ? static_cast<size_t>(c->chunk->alen) : size_t{0}; };
    for (const auto& [path, clip] : clips_) {
        const AudioClip::Data* d = clip->data.get();
        if (auto* c = dynamic_cast<const ChunkData*>(d)) bytes += chunk(c);
        else if (auto* m = dynamic_cast<const MonoData*>(d)) bytes += m->pcm.size() * sizeof(int16_t) + chunk(m->asChunk.get());
        else if (auto* s = dynamic_cast<const MusicData*>(d)) bytes += chunk(s->asChunk.get());
    }
    return bytes;
}

size_t SdlAudio::ReleasedBytes() const {
    size_t bytes = 0;
    for (const Released& r : released_) bytes += r.pcm.size() * sizeof(int16_t);
    return bytes;
}

AudioClipPtr SdlAudio::Keep(std::string_view path, std::shared_ptr<AudioClip::Data> data, float length) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(path);
    clip->length = length;
    clip->data = std::move(data);
    clips_.emplace(std::string(path), clip);
    return clip;
}

// Mono samples of a file the mixer reads in another rate or format: converted to the device's, channels averaged.
// Empty (and one log line) when it cannot be decoded.
std::vector<int16_t> SdlAudio::DecodeThroughMixer(const std::filesystem::path& file) const {
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) {
        Log::Error("audio clip " + file.string() + " cannot be decoded (" + Mix_GetError() + "); it stays silent");
        return {};
    }
    std::vector<int16_t> pcm;
    const auto* s = reinterpret_cast<const int16_t*>(chunk->abuf);
    const auto ch = static_cast<size_t>(channels_);
    pcm.resize(chunk->alen / sizeof(int16_t) / ch);
    for (size_t i = 0; i < pcm.size(); ++i) {
        long sum = 0;
        for (size_t c = 0; c < ch; ++c) sum += s[i * ch + c];
        pcm[i] = static_cast<int16_t>(sum / static_cast<long>(ch));
    }
    Mix_FreeChunk(chunk);
    return pcm;
}

AudioClipPtr SdlAudio::LoadMono(const std::filesystem::path& file, std::string_view path) {
    auto data = std::make_shared<MonoData>();
    data->pcm = DecodeVorbis(file, frequency_, 1);
    if (data->pcm.empty()) data->pcm = DecodeThroughMixer(file);
    if (data->pcm.empty()) return nullptr;
    const float length = static_cast<float>(data->pcm.size()) / static_cast<float>(frequency_);
    return Keep(path, std::move(data), length);
}

AudioClipPtr SdlAudio::Load(const Resources& resources, std::string_view path) {
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    const auto file = resources.Find(path);
    if (!file) return nullptr;
    if (!open_) return Keep(path, nullptr, 0);
    if (IsMusicPath(path)) {
        Mix_Music* music = Mix_LoadMUS(file->c_str());
        if (!music) {
            Log::Error("audio clip " + file->string() + " cannot be decoded (" + Mix_GetError() + "); it stays silent");
            return nullptr;
        }
        auto data = std::make_shared<MusicData>();
        data->music = music;
        data->file = *file;
        const double seconds = Mix_MusicDuration(music);
        return Keep(path, std::move(data), seconds > 0 ? static_cast<float>(seconds) : 0.f);
    }
    if (notes_ && IsNotePath(path)) return LoadMono(*file, path);
    Mix_Chunk* chunk = Mix_LoadWAV(file->c_str());
    if (!chunk) {
        Log::Error("audio clip " + file->string() + " cannot be decoded (" + Mix_GetError() + "); it stays silent");
        return nullptr;
    }
    auto data = std::make_shared<ChunkData>();
    data->chunk = chunk;
    return Keep(path, std::move(data),
                static_cast<float>(chunk->alen) / static_cast<float>(bytesPerFrame_) / static_cast<float>(frequency_));
}

std::vector<SdlAudio::Decode> SdlAudio::PlanDecodes(const Resources& resources, const std::vector<std::string>& paths,
                                                   std::vector<AudioClipPtr>& out) {
    out.assign(paths.size(), nullptr);
    std::vector<Decode> jobs;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (auto it = clips_.find(paths[i]); it != clips_.end()) {
            out[i] = it->second;
            continue;
        }
        auto file = resources.Find(paths[i]);
        if (open_ && format_ == AUDIO_S16SYS && file && file->extension() == ".ogg" && !IsMusicPath(paths[i]))
            jobs.push_back({i, *file, notes_ && IsNotePath(paths[i]) ? 1 : channels_, {}});
    }
    return jobs;
}

void SdlAudio::RunDecodes(std::vector<Decode>& jobs, size_t threads, bool withCaller) const {
    std::atomic<size_t> next{0};
    const int rate = frequency_;
    auto work = [&] {
        for (size_t j; (j = next.fetch_add(1)) < jobs.size();) jobs[j].pcm = DecodeVorbis(jobs[j].file, rate, jobs[j].channels);
    };
    threads = std::min(threads, jobs.size());
    std::vector<std::thread> pool;
    for (size_t t = withCaller ? 1 : 0; t < threads; ++t) pool.emplace_back(work);
    if (withCaller) work();
    for (auto& t : pool) t.join();
}

void SdlAudio::FinishDecodes(const Resources& resources, const std::vector<std::string>& paths, std::vector<Decode>& jobs,
                             std::vector<AudioClipPtr>& out) {
    for (auto& job : jobs) {
        if (job.pcm.empty() || clips_.count(paths[job.index])) continue;   // below through Load, which logs what is wrong
        const float length = static_cast<float>(job.pcm.size()) / static_cast<float>(job.channels) / static_cast<float>(frequency_);
        if (job.channels == 1 && notes_ && IsNotePath(paths[job.index])) {
            auto data = std::make_shared<MonoData>();
            data->pcm = std::move(job.pcm);
            out[job.index] = Keep(paths[job.index], std::move(data), length);
            continue;
        }
        auto data = std::make_shared<ChunkData>();
        data->pcm = std::move(job.pcm);
        data->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(data->pcm.data()), static_cast<Uint32>(data->pcm.size() * 2));
        if (!data->chunk) continue;
        out[job.index] = Keep(paths[job.index], std::move(data), length);
    }
    for (size_t i = 0; i < paths.size(); ++i)
        if (!out[i]) out[i] = Load(resources, paths[i]);
}

std::vector<AudioClipPtr> SdlAudio::LoadAll(const Resources& resources, const std::vector<std::string>& paths) {
    std::vector<AudioClipPtr> out;
    std::vector<Decode> jobs = PlanDecodes(resources, paths, out);
    RunDecodes(jobs, std::clamp<size_t>(static_cast<size_t>(UsableCores()), 1, 8), true);
    FinishDecodes(resources, paths, jobs, out);
    return out;
}

namespace {
// Background work yields the cores to the game's frames when they want them: on two cores a decode at the normal
// priority takes half the frame thread's time. The threads this one starts inherit it.
void LowerThisThreadsPriority() {
#if defined(__linux__)
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}
}  // namespace

// The decodes of StartLoadAll, under way on threads of their own until Take.
class SdlAudio::BackgroundLoad final : public AudioDevice::Loading {
public:
    BackgroundLoad(SdlAudio& audio, const Resources& resources, std::vector<std::string> paths)
        : audio_(audio), resources_(resources), paths_(std::move(paths)) {
        jobs_ = audio_.PlanDecodes(resources_, paths_, out_);
        const size_t threads = std::clamp<size_t>(static_cast<size_t>(UsableCores()) - 1, 1, 8);
        runner_ = std::thread([this, threads] {
            LowerThisThreadsPriority();
            audio_.RunDecodes(jobs_, threads, true);
            done_.store(true, std::memory_order_release);
        });
    }
    ~BackgroundLoad() override {
        if (runner_.joinable()) runner_.join();
    }
    [[nodiscard]] bool Ready() const override { return done_.load(std::memory_order_acquire); }
    [[nodiscard]] std::vector<AudioClipPtr> Take() override {
        if (runner_.joinable()) runner_.join();
        audio_.FinishDecodes(resources_, paths_, jobs_, out_);
        return std::move(out_);
    }

private:
    SdlAudio& audio_;
    const Resources& resources_;
    std::vector<std::string> paths_;
    std::vector<Decode> jobs_;
    std::vector<AudioClipPtr> out_;
    std::atomic<bool> done_{false};
    std::thread runner_;
};

std::unique_ptr<AudioDevice::Loading> SdlAudio::StartLoadAll(const Resources& resources, const std::vector<std::string>& paths) {
    return std::make_unique<BackgroundLoad>(*this, resources, paths);
}

// Deferred notes decoded on a couple of worker threads, one request per clip; the game's thread takes the samples.
class SdlAudio::NoteDecodes {
public:
    NoteDecodes(int threads, int rate) : rate_(rate) {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    }
    ~NoteDecodes() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }
    NoteDecodes(const NoteDecodes&) = delete;
    NoteDecodes& operator=(const NoteDecodes&) = delete;

    void Request(const AudioClip* clip, const std::filesystem::path& file) {
        {
            std::lock_guard lock(mutex_);
            if (jobs_.count(clip)) return;
            jobs_[clip].file = file;
            queue_.push_back(clip);
        }
        wake_.notify_one();
    }
    // The samples of a requested clip: finished, or waited for while a worker is on it. Nothing when it was never
    // requested or has not started (it is dropped from the queue: the caller decodes it at once).
    std::optional<std::vector<int16_t>> Take(const AudioClip* clip) {
        std::unique_lock lock(mutex_);
        auto it = jobs_.find(clip);
        if (it == jobs_.end()) return std::nullopt;
        if (it->second.state == State::Queued) {
            jobs_.erase(it);
            queue_.erase(std::remove(queue_.begin(), queue_.end(), clip), queue_.end());
            return std::nullopt;
        }
        done_.wait(lock, [&] { return jobs_.at(clip).state == State::Done; });
        it = jobs_.find(clip);
        std::vector<int16_t> pcm = std::move(it->second.pcm);
        jobs_.erase(it);
        return pcm;
    }
    std::vector<std::pair<const AudioClip*, std::vector<int16_t>>> TakeFinished() {
        std::vector<std::pair<const AudioClip*, std::vector<int16_t>>> out;
        std::lock_guard lock(mutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->second.state != State::Done) {
                ++it;
                continue;
            }
            out.emplace_back(it->first, std::move(it->second.pcm));
            it = jobs_.erase(it);
        }
        return out;
    }
    void WaitAll() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] {
            return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& kv) { return kv.second.state == State::Done; });
        });
    }

private:
    enum class State { Queued, Running, Done };
    struct Job {
        std::filesystem::path file;
        State state = State::Queued;
        std::vector<int16_t> pcm;   // empty when not Vorbis at the device rate: the game's thread tries the mixer
    };
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            const AudioClip* clip = queue_.front();
            queue_.pop_front();
            auto it = jobs_.find(clip);
            if (it == jobs_.end() || it->second.state != State::Queued) continue;
            it->second.state = State::Running;
            const std::filesystem::path file = it->second.file;
            lock.unlock();
            std::vector<int16_t> pcm = DecodeVorbis(file, rate_, 1);
            lock.lock();
            Job& job = jobs_.at(clip);
            job.pcm = std::move(pcm);
            job.state = State::Done;
            done_.notify_all();
            // The song's last note: the decoder's scratch goes back to the system rather than staying resident.
            if (queue_.empty()) TrimFreedHeaps(lock);
        }
    }

    const int rate_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::map<const AudioClip*, Job> jobs_;
    std::deque<const AudioClip*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

std::vector<AudioClipPtr> SdlAudio::LoadDeferred(const Resources& resources, const std::vector<std::string>& paths) {
    std::vector<AudioClipPtr> out(paths.size());
    std::vector<std::string> now;
    std::vector<size_t> nowAt;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (auto it = clips_.find(paths[i]); it != clips_.end()) {
            out[i] = it->second;
            continue;
        }
        auto file = open_ && notes_ && IsNotePath(paths[i]) ? resources.Find(paths[i]) : std::nullopt;
        if (!file) {
            now.push_back(paths[i]);
            nowAt.push_back(i);
            continue;
        }
        auto data = std::make_shared<MonoData>();
        data->file = *file;
        data->deferred = true;
        out[i] = Keep(paths[i], std::move(data), 0.f);   // its length is known once decoded
    }
    if (!now.empty()) {
        auto loaded = LoadAll(resources, now);
        for (size_t k = 0; k < now.size(); ++k) out[nowAt[k]] = std::move(loaded[k]);
    }
    return out;
}

void SdlAudio::Prepare(const std::vector<AudioClipPtr>& clips) {
    std::set<const AudioClip*> wanted;
    for (const auto& c : clips)
        if (c) wanted.insert(c.get());
    wanted_ = wanted;
    // Notes no longer wanted let their samples go; a voice may still be playing them, so they are freed only once
    // the stream has gone past their whole length after the buffer that could have started them last (at once, for
    // most of a finished song's notes).
    const int buffer = std::max(BufferFrames(), 1024);
    for (auto& [path, clip] : clips_) {
        auto* m = dynamic_cast<MonoData*>(clip->data.get());
        if (!m || !m->deferred || wanted.count(clip.get()) || m->pcm.empty() || m->asChunk) continue;
        const uint64_t after = m->lastStart + m->pcm.size() + 3 * static_cast<uint64_t>(buffer);
        released_.push_back({std::move(m->pcm), after});
        m->pcm = {};
    }
    for (const AudioClip* c : wanted) {
        auto* m = dynamic_cast<MonoData*>(c->data.get());
        if (!m || !m->deferred || m->failed || !m->pcm.empty()) continue;
        if (!decodes_) decodes_ = std::make_unique<NoteDecodes>(2, frequency_);
        decodes_->Request(c, m->file);
    }
    FreeReleased();
}

void SdlAudio::Install(const AudioClip& clip, std::vector<int16_t>&& pcm) {
    auto* m = dynamic_cast<MonoData*>(clip.data.get());
    if (!m || !m->pcm.empty() || m->failed) return;
    if (pcm.empty()) pcm = DecodeThroughMixer(m->file);   // not Vorbis at the device's rate (logs when unreadable)
    if (pcm.empty()) {
        m->failed = true;
        return;
    }
    m->pcm = std::move(pcm);
    // The clip was made here, not const: its length is filled in now that it is known.
    const_cast<AudioClip&>(clip).length = static_cast<float>(m->pcm.size()) / static_cast<float>(frequency_);
}

bool SdlAudio::EnsureDecoded(const AudioClip& clip) {
    auto* m = dynamic_cast<MonoData*>(clip.data.get());
    if (!m) return true;
    if (!m->deferred || !m->pcm.empty()) return !m->pcm.empty();
    if (m->failed) return false;
    std::optional<std::vector<int16_t>> pcm = decodes_ ? decodes_->Take(&clip) : std::nullopt;
    Install(clip, pcm ? std::move(*pcm) : DecodeVorbis(m->file, frequency_, 1));
    return !m->pcm.empty();
}

void SdlAudio::FreeReleased() {
    // A song's notes come to about 10 MB, and giving that back to the system takes a few milliseconds: a frame frees
    // at most about a megabyte of them, so the results' first frames do not pay for it all at once.
    constexpr size_t kFreeBytesPerCall = size_t{1} << 20;
    const uint64_t now = FramesMixed();
    size_t freed = 0;
    std::erase_if(released_, [&](const Released& r) {
        if (freed >= kFreeBytesPerCall || (open_ && now < r.after)) return false;
        freed += r.pcm.size() * sizeof(int16_t);
        return true;
    });
}

void SdlAudio::Update() {
    // A decode that finishes after its note was let go again (the song ended first) is dropped; the note's next
    // Prepare or first play decodes it anew.
    if (decodes_)
        for (auto& [clip, pcm] : decodes_->TakeFinished())
            if (wanted_.count(clip)) Install(*clip, std::move(pcm));
    if (!released_.empty()) FreeReleased();
}

void SdlAudio::FinishPreparing() {
    if (decodes_) decodes_->WaitAll();
    Update();
}

int SdlAudio::DecodedNotes() const {
    int n = 0;
    for (const auto& [path, clip] : clips_)
        if (auto* m = dynamic_cast<const MonoData*>(clip->data.get()); m && m->deferred && !m->pcm.empty()) ++n;
    return n;
}

Mix_Chunk* SdlAudio::ChunkFor(const AudioClip& clip) {
    AudioClip::Data* d = clip.data.get();
    if (auto* c = dynamic_cast<ChunkData*>(d)) return c->chunk;
    if (auto* m = dynamic_cast<MonoData*>(d)) {
        if (!m->asChunk && !EnsureDecoded(clip)) return nullptr;
        if (!m->asChunk) {
            m->asChunk = std::make_unique<ChunkData>();
            auto& pcm = m->asChunk->pcm;
            const auto ch = static_cast<size_t>(channels_);
            pcm.resize(m->pcm.size() * ch);
            for (size_t i = 0; i < m->pcm.size(); ++i)
                for (size_t c = 0; c < ch; ++c) pcm[i * ch + c] = m->pcm[i];
            m->asChunk->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(pcm.data()), static_cast<Uint32>(pcm.size() * 2));
        }
        return m->asChunk->chunk;
    }
    if (auto* s = dynamic_cast<MusicData*>(d)) {
        if (!s->asChunk) {
            s->asChunk = std::make_unique<ChunkData>();
            s->asChunk->chunk = Mix_LoadWAV(s->file.c_str());
            if (!s->asChunk->chunk)
                Log::Error("audio clip " + s->file.string() + " cannot be decoded (" + Mix_GetError() + "); it stays silent");
        }
        return s->asChunk->chunk;
    }
    return nullptr;
}

float SdlAudio::SourceVolume(int source) const {
    auto it = volumes_.find(source);
    return it == volumes_.end() ? 1.f : it->second;
}

void SdlAudio::SetChannelVolume(int channel, float volume) {
    Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

int SdlAudio::StartOnFreeChannel() {
    int count = Mix_AllocateChannels(-1);
    for (int i = 0; i < count; ++i)
        if (!Mix_Playing(i)) return i;
    // Every channel is busy: add more rather than cut a sound off.
    const int channel = count;
    count = Mix_AllocateChannels(count * 2);
    voices_.resize(static_cast<size_t>(count));
    return channel;
}

void SdlAudio::PlayOneShot(int source, const AudioClip& clip, float volume) {
    Record(AudioEvent::Kind::OneShot, source, clip.name, volume, false);
    if (!open_) return;
    const float src = SourceVolume(source);
    const float scale = src > 0 ? volume / src : 1.f;
    if (auto* mono = dynamic_cast<const MonoData*>(clip.data.get()); mono && notes_) {
        if (!EnsureDecoded(clip)) return;
        mono->lastStart = FramesMixed();
        if (!notes_->Start(source, mono->pcm.data(), static_cast<uint32_t>(mono->pcm.size()), scale) && !queueFullLogged_) {
            queueFullLogged_ = true;
            Log::Warn("audio: the audio thread is not taking notes (" + driver_ + " driver); notes are dropped");
        }
        return;
    }
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    const int ch = StartOnFreeChannel();
    voices_[static_cast<size_t>(ch)] = {source, false, scale};
    SetChannelVolume(ch, volume);   // before it starts, so no buffer goes out at full volume
    Mix_PlayChannel(ch, chunk, 0);
}

void SdlAudio::Play(int source, const AudioClip& clip, bool loop, float volume) {
    Record(AudioEvent::Kind::Play, source, clip.name, volume, loop);
    volumes_[source] = volume;
    if (notes_) notes_->SetVolume(source, volume);
    played_[source] = true;
    if (auto it = ownChannel_.find(source); it != ownChannel_.end()) {
        const auto& v = voices_[static_cast<size_t>(it->second)];
        if (v.own && v.source == source) Mix_HaltChannel(it->second);
        ownChannel_.erase(it);
    }
    if (!open_) return;
    if (auto* music = dynamic_cast<const MusicData*>(clip.data.get()); music && music->music) {
        // The one stream: whichever source had it loses it, as if its clip had ended.
        Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
        if (Mix_PlayMusic(music->music, loop ? -1 : 0) == 0) {
            musicSource_ = source;
        } else {
            if (musicSource_ == source) musicSource_ = 0;
            Log::Error("audio clip " + clip.name + " cannot be played (" + Mix_GetError() + ")");
        }
        return;
    }
    if (musicSource_ == source) {
        Mix_HaltMusic();
        musicSource_ = 0;
    }
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    const int ch = StartOnFreeChannel();
    voices_[static_cast<size_t>(ch)] = {source, true, 1.f};
    ownChannel_[source] = ch;
    SetChannelVolume(ch, volume);
    Mix_PlayChannel(ch, chunk, loop ? -1 : 0);
}

void SdlAudio::Stop(int source) {
    // Stopping a source silences everything it plays, its one-shots too.
    for (size_t ch = 0; ch < voices_.size(); ++ch)
        if (voices_[ch].source == source && open_ && Mix_Playing(static_cast<int>(ch))) {
            Mix_HaltChannel(static_cast<int>(ch));
            voices_[ch] = {};
        }
    ownChannel_.erase(source);
    if (musicSource_ == source) {
        Mix_HaltMusic();
        musicSource_ = 0;
    }
    if (notes_) notes_->Stop(source);
    if (played_[source]) {
        played_[source] = false;
        Record(AudioEvent::Kind::Stop, source, "", 0, false);
    }
}

void SdlAudio::SetVolume(int source, float volume) {
    volumes_[source] = volume;
    if (notes_) notes_->SetVolume(source, volume);
    if (open_ && musicSource_ == source)
        Mix_VolumeMusic(static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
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
    if (musicSource_ == source) return Mix_PlayingMusic() != 0;
    auto it = ownChannel_.find(source);
    if (it == ownChannel_.end()) return false;
    const auto& v = voices_[static_cast<size_t>(it->second)];
    return v.own && v.source == source && Mix_Playing(it->second);
}

}  // namespace kf
