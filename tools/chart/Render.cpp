// The offline render: the headless game on its 1/60 s clock, autoplayed, with an audio device that mixes buffer by
// buffer what the SDL device would, and the loudness, peak and limiter figures of the result.
#include "tools/chart/Render.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>

#include "app/Game.h"
#include "catalogue/DataManager.h"
#include "gameplay/GamePlayManager.h"
#include "gameplay/SpawnNode.h"
#include "platform/AppServices.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/Resources.h"
#include "platform/sdl/SdlAudio.h"
#include "shell/Loader.h"

namespace kf::render {

namespace {

// Hung on a clip's data and found again by dynamic_cast in PlayOneShot. A clip without it, such as
// the menu music, is recorded as an event but mixes nothing.
struct Samples final : AudioClip::Data {
    std::vector<int16_t> pcm;   // mono for notes, interleaved stereo for effects, as the SDL device keeps them
    bool note = false;
};

bool IsNote(std::string_view path) { return path.rfind("SoundNotes/", 0) == 0; }
bool IsMusic(std::string_view path) { return path.rfind("music/", 0) == 0; }

// The device: notes go to the game's NoteMixer, effects are added into each buffer as the SDL mixer adds its
// channels (volume in 128ths, truncated, each channel's sum saturated), then the notes and the limiter come.
class RenderDevice final : public AudioDevice {
public:
    explicit RenderDevice(const Options& o) : mixer_(o.voices, o.mastering, kChannels) {}

    AudioClipPtr Load(const Resources& resources, std::string_view path) override {
        // Clips are cached by path, and the cache also keeps the samples alive: the mixer and
        // effects_ get raw pointers into them, so an entry must not be dropped while its sound can
        // still play. A file that is missing or decodes to nothing is not cached, and is looked up
        // again on the next call.
        if (auto it = clips_.find(std::string(path)); it != clips_.end()) return it->second;
        const auto file = resources.Find(path);
        if (!file) return nullptr;
        auto clip = std::make_shared<AudioClip>();
        clip->name = std::string(path);
        if (!IsMusic(path)) {   // the menu music has faded out before a game starts
            auto data = std::make_shared<Samples>();
            data->note = IsNote(path);
            data->pcm = SdlAudio::DecodeFile(*file, kRate, data->note ? 1 : kChannels);
            if (data->pcm.empty()) return nullptr;
            // Samples over channels over rate: 96000 samples last 2 s as a mono note but 1 s as a
            // stereo effect.
            clip->length = static_cast<float>(data->pcm.size()) / (data->note ? 1 : kChannels) / kRate;
            clip->data = std::move(data);
        }
        clips_[clip->name] = clip;
        return clip;
    }
    void PlayOneShot(int source, const AudioClip& clip, float volume) override {
        Record(AudioEvent::Kind::OneShot, source, clip.name, volume, false);
        const auto* s = dynamic_cast<const Samples*>(clip.data.get());
        if (!recording || !s) return;
        // `buffers` counts the buffers already mixed, so it is also the index of the next one,
        // where this sound is first heard.
        starts.push_back({buffers, clip.name, source, volume});
        const float src = SourceVolume(source);
        // The volume is kept as a share of the source's, so that SetVolume can rescale a sound
        // already playing. Started at 0.25 on a source at 0.5, the share is 0.5; raising the
        // source to 1 then gives 0.5. A source at zero has no ratio, so the share falls back to 1.
        const float scale = src > 0 ? volume / src : 1.f;
        if (s->note) {
            mixer_.Start(source, s->pcm.data(), static_cast<uint32_t>(s->pcm.size()), scale);
            return;
        }
        effects_.push_back({s, 0, source, scale, volume});
    }
    // Starts no samples: it only records the event and sets the source's volume, against which
    // later one-shots on that source are scaled.
    void Play(int source, const AudioClip& clip, bool loop, float volume) override {
        Record(AudioEvent::Kind::Play, source, clip.name, volume, loop);
        volumes_[source] = volume;
        mixer_.SetVolume(source, volume);
    }
    void Stop(int source) override {
        // A source's notes are held by the mixer and its effects in effects_, so a stop has to
        // reach both.
        mixer_.Stop(source);
        std::erase_if(effects_, [&](const Effect& e) { return e.source == source; });
    }
    void SetVolume(int source, float volume) override {
        volumes_[source] = volume;
        mixer_.SetVolume(source, volume);
        for (Effect& e : effects_)
            if (e.source == source) e.volume = e.scale * volume;
    }
    [[nodiscard]] bool IsPlaying(int) const override { return false; }

    // One device buffer onto the end of `out`.
    void MixBuffer(std::vector<int16_t>& out, std::vector<float>& gains) {
        std::vector<int16_t> buf(static_cast<size_t>(kBufferFrames * kChannels), 0);
        for (Effect& e : effects_) {
            // A volume of 0.3 becomes 38 of 128, and a sample of 1000 then adds 1000 * 38 / 128 =
            // 296, the fraction dropped toward zero.
            const int vol = static_cast<int>(std::lround(std::clamp(e.volume, 0.f, 1.f) * 128));
            const size_t left = e.samples->pcm.size() - e.pos;
            const size_t n = std::min(left, buf.size());
            for (size_t i = 0; i < n; ++i) {
                const int add = e.samples->pcm[e.pos + i] * vol / 128;
                // Clamped after each effect and not once at the end, so the order of effects_
                // matters in a loud sum: 30000 + 10000 - 10000 gives 22767, not 30000.
                buf[i] = static_cast<int16_t>(std::clamp(buf[i] + add, -32768, 32767));
            }
            e.pos += n;
        }
        // Finished effects are erased after the loop, because erasing inside it would invalidate
        // the iteration.
        std::erase_if(effects_, [](const Effect& e) { return e.pos >= e.samples->pcm.size(); });
        mixer_.Mix(buf.data(), kBufferFrames, kChannels);
        // Taken once a buffer, so entry b of the gains belongs to the 256 frames from b * 256 on.
        // Measure relies on that match when it looks up the reduction of a stretch.
        gains.push_back(mixer_.TakeLowestGain());
        out.insert(out.end(), buf.begin(), buf.end());
        ++buffers;
    }

    NoteMixer& Mixer() { return mixer_; }
    bool recording = false;
    uint64_t buffers = 0;
    std::vector<Start> starts;

private:
    struct Effect {
        const Samples* samples;
        size_t pos;
        int source;
        float scale, volume;
    };
    // A source that was never given a volume counts as full volume.
    [[nodiscard]] float SourceVolume(int source) const {
        auto it = volumes_.find(source);
        return it == volumes_.end() ? 1.f : it->second;
    }
    NoteMixer mixer_;
    std::map<std::string, AudioClipPtr> clips_;
    std::map<int, float> volumes_;
    std::vector<Effect> effects_;
};

// The K-weighted squares of a mono signal (16-bit scale), as the mix's loudness measure filters it.
std::vector<double> KSquares(const std::vector<int16_t>& stereo) {
    // The BS.1770 filter coefficients for 48 kHz: a change of kRate needs other values here.
    constexpr double s1b0 = 1.53512485958697, s1b1 = -2.69169618940638, s1b2 = 1.19839281085285;
    constexpr double s1a1 = -1.69065929318241, s1a2 = 0.73248077421585;
    constexpr double s2a1 = -1.99004745483398, s2a2 = 0.99007225036621;
    std::vector<double> out(stereo.size() / kChannels);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        // Only the first sample of each frame is read, so the other channel has no part in the
        // result.
        const double in = stereo[i * kChannels] / 32768.0;
        const double y = s1b0 * in + s1b1 * x1 + s1b2 * x2 - s1a1 * y1 - s1a2 * y2;
        x2 = x1;
        x1 = in;
        // y1 and y2 serve twice, as the first stage's past outputs and the second stage's past
        // inputs, so they may be shifted only after z is computed.
        const double z = y - 2 * y1 + y2 - s2a1 * z1 - s2a2 * z2;
        y2 = y1;
        y1 = y;
        z2 = z1;
        z1 = z;
        out[i] = z * z;
    }
    return out;
}

// The floor keeps the logarithm finite: digital silence reads about -200.7, below every gate used
// here.
double Lufs(double meanSquare) { return -0.691 + 10 * std::log10(std::max(meanSquare, 1e-20)); }

// The loudest 400 ms of a clip as it is played (stereo samples, both channels alike), LUFS.
double ClipLoudness(const std::vector<int16_t>& stereo, float volume) {
    std::vector<int16_t> scaled(stereo.size());
    for (size_t i = 0; i < stereo.size(); ++i) scaled[i] = static_cast<int16_t>(stereo[i] * volume);
    // Padded with silence to at least 400 ms, so a short clip still fills one window. Its energy
    // is then averaged over the whole window: an even 100 ms sound reads about 6 dB under its own
    // level.
    scaled.resize(std::max<size_t>(scaled.size(), 19200 * kChannels), 0);
    const std::vector<double> sq = KSquares(scaled);
    std::vector<double> prefix(sq.size() + 1, 0);
    for (size_t i = 0; i < sq.size(); ++i) prefix[i + 1] = prefix[i] + sq[i];
    double best = 0;
    // 19200 frames are 400 ms at 48 kHz, and the window moves by 480 frames, or 10 ms. The prefix
    // sums make each window one subtraction, whatever its length.
    for (size_t b = 0; b + 19200 <= sq.size(); b += 480) best = std::max(best, (prefix[b + 19200] - prefix[b]) / 19200);
    return Lufs(best);
}

// The largest value between samples: each frame interpolated at three points between it and the next by a
// Hann-windowed sinc of 16 taps a side.
double TruePeak(const std::vector<int16_t>& stereo) {
    const size_t frames = stereo.size() / kChannels;
    constexpr int kTaps = 16, kPhases = 4;
    double kernel[kPhases][2 * kTaps];
    constexpr double pi = 3.14159265358979323846;
    // Phase 0 is the sample itself, which is read directly, so row 0 of the kernel is neither
    // filled nor used.
    for (int p = 1; p < kPhases; ++p)
        for (int t = -kTaps + 1; t <= kTaps; ++t) {
            // With p from 1 to 3, x is never a whole number, so the division by pi * x below
            // cannot meet zero.
            const double x = t - static_cast<double>(p) / kPhases;   // distance from the point to sample t
            const double w = 0.5 + 0.5 * std::cos(pi * x / (kTaps + 1));
            kernel[p][t + kTaps - 1] = std::sin(pi * x) / (pi * x) * w;
        }
    double peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double at = std::abs(stereo[i * kChannels]);
        peak = std::max(peak, at);
        // Interpolation is skipped only when this sample and the next are both below 8000, about
        // -12 dBFS. A stream that stays below that throughout therefore returns its plain sample
        // peak.
        if (at < 8000 && (i + 1 >= frames || std::abs(stereo[(i + 1) * kChannels]) < 8000)) continue;   // far under
        for (int p = 1; p < kPhases; ++p) {
            double v = 0;
            for (int t = -kTaps + 1; t <= kTaps; ++t) {
                const auto j = static_cast<long>(i) + t;
                if (j >= 0 && j < static_cast<long>(frames)) v += stereo[static_cast<size_t>(j) * kChannels] * kernel[p][t + kTaps - 1];
            }
            peak = std::max(peak, std::abs(v));
        }
    }
    // Silence returns about -90.3 dBFS, the level of a single step of 16 bits, and not minus
    // infinity.
    return 20 * std::log10(std::max(peak, 1.0) / 32768.0);
}

}  // namespace

Result RenderLevel(const Options& o) {
    Result r;
    RenderDevice device(o);
    MemoryStore store;
    AppServices app;
    EngineServices s;
    s.assets = o.assets;
    s.store = &store;
    s.audio = &device;
    s.app = &app;
    // The services hold pointers to the device, store and app, so these are declared before the
    // engine and outlive it.
    auto engine = std::make_unique<Engine>(s);
    engine->input.platform = RuntimePlatform::Android;
    AppOptions options;
    options.ads = "fill=0,latency=0.05";
    GameSession session = BuildGame(*engine, options);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) engine->Step(1.f / 60.f);
    };
    // Both waits are limited to 900 steps, 15 s of game time, so a game that hangs while loading
    // ends in the error below.
    for (int i = 0; i < 60 * 15 && !Loader::instance; ++i) frames(1);
    for (int i = 0; i < 60 * 15 && engine->Find("LOADOPEN"); ++i) frames(1);
    frames(40);
    if (!Loader::instance || !DataManager::instance) {
        r.error = "the game did not reach its menu";
        return r;
    }
    // Checked before the index is used. The message counts levels from 1, so index 0 is reported
    // as level 1.
    if (o.level < 0 || o.level >= static_cast<int>(DataManager::instance->listLevels.size())) {
        r.error = "no level " + std::to_string(o.level + 1) + " in the catalogue";
        return r;
    }
    DataManager::instance->idLevelSelected = o.level;
    Loader::instance->LoadToPlay();
    frames(90);   // the play screen's fade, the chart laid out, the menu music faded out
    DataManager::instance->isModeOriginal = true;
    if (GameObject* mode = engine->Find("ModeGame")) mode->SetActive(false);
    // Nothing has been mixed yet, as frames() only steps the engine. Buffer 0 is thus the first
    // one after START_GAMEPLAY, and sounds from the menu stay out of the render.
    device.recording = true;
    GamePlayManager::instance->START_GAMEPLAY();
    session.autoplay(true);
    double clock = 0;
    // The engine steps first, so a sound it starts is heard in the buffers mixed right after. A
    // step is 800 frames, which 256-frame buffers do not divide: the first step mixes 4 buffers
    // (1024 frames), the second 3 (1792 in all, past 1600).
    auto step = [&] {
        engine->Step(1.f / 60.f);
        clock += 1.0 / 60.0;
        while (static_cast<double>(device.buffers * kBufferFrames) < clock * kRate) device.MixBuffer(r.stream, r.bufferGain);
    };
    bool started = false;
    for (int f = 0; f < 60 * 600; ++f) {
        step();
        SpawnNode* field = SpawnNode::instance;
        if (field && field->isRunNotes && !started) {
            started = true;
            r.playBegin = device.buffers;
        }
        if (started && field && field->iStar >= 3) {
            r.won = true;
            r.playEnd = device.buffers;
            break;
        }
        if (started && field && !field->isRunNotes) break;   // a miss: the bot never misses, so something is wrong
    }
    if (!started) r.error = "the game never started";
    else if (!r.won) r.error = "the autoplayed game did not end in a win";
    // Runs after a failed game too. The starts and voice counts are read only afterwards, so they
    // include the tail.
    for (int f = 0; f < static_cast<int>(o.tailSeconds * 60); ++f) step();
    r.starts = std::move(device.starts);
    r.mostVoices = device.Mixer().MostPlaying();
    r.stolen = device.Mixer().Stolen();
    r.seconds = static_cast<double>(r.stream.size() / kChannels) / kRate;
    return r;
}

Figures Measure(const Result& r, const std::filesystem::path& assets) {
    Figures f;
    f.mostVoices = r.mostVoices;
    f.stolen = r.stolen;
    for (int16_t v : r.stream) {
        // Widened to int first, because -32768 has no positive counterpart in 16 bits.
        f.peak = std::max(f.peak, std::abs(static_cast<int>(v)));
        if (v == INT16_MAX || v == INT16_MIN) ++f.clipped;
    }
    f.peakDb = 20 * std::log10(std::max(f.peak, 1) / 32768.0);
    f.truePeakDb = TruePeak(r.stream);

    // Loudness: 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU under the mean (integrated loudness);
    // 3 s stretches every second for the loudest and for the quieter half.
    const std::vector<double> sq = KSquares(r.stream);
    std::vector<double> prefix(sq.size() + 1, 0);
    for (size_t i = 0; i < sq.size(); ++i) prefix[i + 1] = prefix[i] + sq[i];
    auto mean = [&](size_t a, size_t b) { return b > a ? (prefix[b] - prefix[a]) / static_cast<double>(b - a) : 0.0; };
    std::vector<double> blocks;
    const size_t songBegin0 = static_cast<size_t>(r.playBegin) * kBufferFrames;
    const size_t songEnd0 = std::min(sq.size(), static_cast<size_t>(r.playEnd) * kBufferFrames);
    for (size_t b = songBegin0; b + 19200 <= songEnd0; b += 4800) blocks.push_back(mean(b, b + 19200));
    double sum = 0;
    int n = 0;
    for (double m : blocks)
        if (Lufs(m) > -70) sum += m, ++n;
    // The mean is taken over energies, not decibels. Blocks at -20, -20 and -40 average about
    // -21.7, so the gate falls at -31.7, the -40 block drops out and the result is -20.
    const double relative = n ? Lufs(sum / n) - 10 : -70;
    sum = 0;
    n = 0;
    for (double m : blocks)
        if (Lufs(m) > -70 && Lufs(m) > relative) sum += m, ++n;
    f.loudness = n ? Lufs(sum / n) : -120;
    struct Stretch {
        size_t begin;
        double lufs;
    };
    std::vector<Stretch> stretches;
    for (size_t b = songBegin0; b + 3 * kRate <= songEnd0; b += kRate) stretches.push_back({b, Lufs(mean(b, b + 3 * kRate))});
    std::vector<double> sorted;
    for (const Stretch& s : stretches)
        if (s.lufs > -70) sorted.push_back(s.lufs);
    std::sort(sorted.begin(), sorted.end());
    // With an even count this is the upper of the two middle values. Only stretches strictly below
    // it count as the quieter half.
    const double median = sorted.empty() ? -120 : sorted[sorted.size() / 2];
    if (!sorted.empty()) f.loudest3s = sorted.back();
    auto reduction = [&](size_t begin, size_t end) {
        float g = 1;
        // Takes in every buffer the stretch touches, the one holding its end included: frames
        // 48000 to 192000 read buffers 187 to 750. A lowest gain of 0.5 comes out as about 6 dB.
        for (size_t b = begin / kBufferFrames; b < std::min(r.bufferGain.size(), end / kBufferFrames + 1); ++b) g = std::min(g, r.bufferGain[b]);
        return -20 * std::log10(std::max(g, 1e-6f));
    };
    const size_t songBegin = static_cast<size_t>(r.playBegin) * kBufferFrames;
    const size_t songEnd = std::min(sq.size(), static_cast<size_t>(r.playEnd) * kBufferFrames);
    f.mostReductionDb = reduction(songBegin, songEnd);
    for (const Stretch& s : stretches)
        if (s.lufs > -70 && s.lufs < median) f.quietReductionDb = std::max<double>(f.quietReductionDb, reduction(s.begin, s.begin + 3 * kRate));

    // The effects of the song (the stars, the win's clap, a miss) against the 3 s of mix before each.
    Resources res(assets);
    std::map<std::string, std::vector<int16_t>> decoded;
    for (const Start& s : r.starts) {
        if (IsNote(s.clip) || s.buffer < r.playBegin || s.buffer > r.playEnd) continue;
        const size_t at = static_cast<size_t>(s.buffer) * kBufferFrames;
        // An effect with less than 3 s of render before it has no full stretch to compare with.
        if (at < 3 * kRate) continue;
        const double mix = Lufs(mean(at - 3 * kRate, at));
        if (mix < -60) continue;   // nothing playing to stand over
        auto it = decoded.find(s.clip);
        if (it == decoded.end()) {
            const auto file = res.Find(s.clip);
            // A missing file is stored as an empty entry, so it is looked up once and then skipped
            // at each later start.
            it = decoded.emplace(s.clip, file ? SdlAudio::DecodeFile(*file, kRate, kChannels) : std::vector<int16_t>{}).first;
        }
        if (it->second.empty()) continue;
        const double margin = ClipLoudness(it->second, s.volume) - mix;
        // The difference is in LU: an effect at -14 over a mix at -20 has a margin of 6. On a tie
        // the earlier effect keeps its place.
        if (margin < f.effectMarginDb) {
            f.effectMarginDb = margin;
            f.quietestEffect = s.clip;
        }
    }
    return f;
}

bool WriteWav(const std::filesystem::path& file, const std::vector<int16_t>& stereo) {
    std::ofstream out(file, std::ios::binary);
    const auto bytes = static_cast<uint32_t>(stereo.size() * 2);
    // Numbers are written in the host's byte order, which is the one RIFF expects on little-endian
    // machines.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make the 36.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(kChannels);
    u32(kRate);
    u32(kRate * kChannels * 2);
    u16(kChannels * 2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(stereo.data()), static_cast<std::streamsize>(bytes));
    // A failed open or write stays in the stream's state, so one test at the end is enough to
    // report it.
    return static_cast<bool>(out);
}

}  // namespace kf::render
