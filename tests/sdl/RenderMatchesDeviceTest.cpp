// The chart tool's offline render is what the SDL device plays: one shipped song rendered, then every sound the
// render started played into the real device (SDL's disk driver) in the same buffers, the device held buffer by
// buffer through its mix tap; the two streams are the same sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <unistd.h>

#include "platform/Resources.h"
#include "platform/sdl/SdlAudio.h"
#include "tools/chart/Render.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

// Starts, from the device's own thread right after each buffer, what the render started in the next one (the audio
// thread may call into the mixer while it holds the device), and keeps the stream that follows.
struct Replay {
    SdlAudio* audio = nullptr;
    const std::vector<render::Start>* starts = nullptr;
    std::map<std::string, AudioClipPtr>* clips = nullptr;
    size_t next = 0;
    uint64_t buffer = 0;          // the render's buffer the device mixes next
    bool armed = false;
    std::atomic<uint64_t> heard{0};
    std::vector<int16_t> stream;
    std::string missing;
    static void Tap(void* user, const uint8_t* bytes, int len) {
        auto* p = static_cast<Replay*>(user);
        if (p->armed) {
            const auto* s = reinterpret_cast<const int16_t*>(bytes);
            p->stream.insert(p->stream.end(), s, s + len / 2);
            ++p->buffer;
        }
        p->armed = true;
        for (; p->next < p->starts->size() && (*p->starts)[p->next].buffer == p->buffer; ++p->next) {
            const render::Start& st = (*p->starts)[p->next];
            const AudioClipPtr& clip = (*p->clips)[st.clip];
            if (!clip) p->missing = st.clip;
            else p->audio->PlayOneShot(st.source, *clip, st.volume);
        }
        p->heard.store(p->buffer);
    }
};

TEST(RenderMatchesDevice, ARenderedSongIsTheDevicesMixSampleForSample) {
    const fs::path assets = KF_ASSETS_DIR;
    render::Options o;
    o.assets = assets;
    o.level = 27;          // a dense song: chords of the gallop, many voices at once
    o.tailSeconds = 1;
    const render::Result r = render::RenderLevel(o);
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_GT(r.starts.size(), 200u);
    const uint64_t buffers = r.stream.size() / (render::kBufferFrames * render::kChannels);

    const fs::path out = fs::temp_directory_path() / ("kf-render-match-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    unsetenv("KEYFALL_AUDIO_FALLBACK");
    Replay replay;
    {
        SdlAudio audio;
        ASSERT_TRUE(audio.Ok());
        ASSERT_EQ(audio.Frequency(), render::kRate);
        Resources res(assets);
        std::map<std::string, AudioClipPtr> clips;
        std::vector<std::string> effects;
        for (const render::Start& s : r.starts)
            if (!clips.count(s.clip)) {
                clips[s.clip] = nullptr;
                if (s.clip.rfind("SoundNotes/", 0) == 0) clips[s.clip] = audio.Load(res, s.clip);
                else effects.push_back(s.clip);
            }
        const std::vector<AudioClipPtr> loaded = audio.LoadAll(res, effects);   // as the game loads its effects
        for (size_t i = 0; i < effects.size(); ++i) clips[effects[i]] = loaded[i];
        replay.audio = &audio;
        replay.starts = &r.starts;
        replay.clips = &clips;
        replay.stream.reserve(r.stream.size() + 4096);
        audio.SetMixTap(&Replay::Tap, &replay);
        for (int waited = 0; replay.heard.load() < buffers && waited < 60000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        audio.SetMixTap(nullptr, nullptr);
    }
    EXPECT_EQ(replay.missing, "");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIODELAY");
    fs::remove(out);

    ASSERT_GE(replay.stream.size(), r.stream.size());
    size_t differ = 0, first = r.stream.size();
    for (size_t i = 0; i < r.stream.size(); ++i)
        if (replay.stream[i] != r.stream[i]) {
            ++differ;
            first = std::min(first, i);
        }
    EXPECT_EQ(differ, 0u) << "first difference at frame " << first / 2 << " of " << r.stream.size() / 2;
    const int peak = std::abs(*std::max_element(r.stream.begin(), r.stream.end(), [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }));
    EXPECT_GT(peak, 8000) << "the song was heard";
    EXPECT_LT(peak, 32767);
}

}  // namespace
}  // namespace kf
