// The SDL2_mixer device on SDL's disk driver: what the player would hear is written to a file, so the tests read
// the mixed samples: a one-shot arrives within one buffer, volumes scale it, a source's volume reaches its playing
// one-shots, overlapping one-shots all play, and a machine without a sound card falls back to the dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Resources.h"
#include "platform/sdl/SdlAudio.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

constexpr int16_t kLevel = 10000;

// A mono 48 kHz WAV of a constant level: its first sample is already loud, so the first non-zero output sample
// marks exactly where it started.
void WriteWav(const std::filesystem::path& file, double seconds) {
    const uint32_t frames = static_cast<uint32_t>(48000 * seconds);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4); u32(36 + frames * 2); out.write("WAVE", 4);
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
    out.write("data", 4); u32(frames * 2);
    std::vector<int16_t> data(frames, kLevel);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
}

struct SdlAudioDisk : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path output;
    std::unique_ptr<Resources> resources;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("kf-sdl-audio-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "sfx");
        WriteWav(dir / "sfx" / "Tone.wav", 2.0);
        std::ofstream(dir / "sfx" / "Broken.ogg") << "OggS but not really";
        output = dir / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        resources = std::make_unique<Resources>(dir);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        std::filesystem::remove_all(dir);
    }
    // Waits (in real time: the disk driver paces itself) until the stream has reached `frame`.
    static void WaitFor(const SdlAudio& a, uint64_t frame) {
        for (int i = 0; i < 4000 && a.FramesMixed() < frame; ++i) SDL_Delay(1);
        ASSERT_GE(a.FramesMixed(), frame) << "the disk driver stopped mixing";
    }
    // The left channel of the written stream (stereo s16).
    std::vector<int16_t> Left() const {
        std::ifstream in(output, std::ios::binary);
        std::vector<int16_t> all;
        int16_t v[2];
        while (in.read(reinterpret_cast<char*>(v), 4)) all.push_back(v[0]);
        return all;
    }
};

TEST_F(SdlAudioDisk, AOneShotStartsWithinOneBufferAtItsVolume) {
    // The stream position is read before and after each call: a loaded machine may run device callbacks while the
    // call is made, and the sound must start within one buffer of the call's return (and the limiter's look-ahead).
    uint64_t firstCall = 0, firstDone = 0, stopDone = 0, secondCall = 0, secondDone = 0, muteDone = 0;
    {
        SdlAudio audio;
        audio.KeepAll();
        ASSERT_TRUE(audio.Ok());
        EXPECT_EQ(audio.DriverName(), "disk");
        EXPECT_EQ(audio.Frequency(), 48000);
        EXPECT_EQ(audio.BufferFrames(), 256);
        EXPECT_GE(audio.MixingChannels(), 32);
        AudioClipPtr tone = audio.Load(*resources, "sfx/Tone");
        ASSERT_TRUE(tone);
        EXPECT_NEAR(tone->length, 2.f, 0.01f);
        EXPECT_EQ(audio.Load(*resources, "sfx/Tone"), tone) << "decoded once";
        WaitFor(audio, 4800);
        firstCall = audio.FramesMixed();
        audio.PlayOneShot(1, *tone, 1.f);
        firstDone = audio.FramesMixed();
        WaitFor(audio, firstCall + 9600);
        audio.Stop(1);   // silences its one-shot
        stopDone = audio.FramesMixed();
        WaitFor(audio, stopDone + 2400);
        // A quiet one-shot on a source at half volume, then the source is muted while it plays.
        audio.SetVolume(2, 0.5f);
        secondCall = audio.FramesMixed();
        audio.PlayOneShot(2, *tone, 0.5f * 0.5f);
        secondDone = audio.FramesMixed();
        WaitFor(audio, secondCall + 4800);
        audio.SetVolume(2, 0.f);
        muteDone = audio.FramesMixed();
        WaitFor(audio, muteDone + 4800);
        ASSERT_EQ(audio.Events().size(), 2u);
        EXPECT_EQ(audio.Events()[0].kind, AudioEvent::Kind::OneShot);
        EXPECT_EQ(audio.Events()[0].clip, "sfx/Tone");
        EXPECT_FLOAT_EQ(audio.Events()[1].volume, 0.25f);
    }
    const auto left = Left();
    ASSERT_GT(left.size(), muteDone + 4800);
    ASSERT_GE(secondCall, stopDone + 2400) << "the device did not get through the waits";
    auto firstLoud = [&](uint64_t from) {
        for (size_t i = from; i < left.size(); ++i)
            if (left[i] != 0) return i;
        return left.size();
    };
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + static_cast<long>(firstCall), [](int16_t v) { return v == 0; }))
        << "silence before the first call";
    // One buffer, and the limiter's look-ahead that delays the whole stream (0.5 ms).
    const size_t within = 256u + static_cast<size_t>(SdlAudioSpec{}.mastering.lookAheadFrames);
    const size_t start = firstLoud(firstCall);
    EXPECT_LE(start, firstDone + within) << "the one-shot starts within one buffer of the call";
    EXPECT_NEAR(left[start + 1000], kLevel, kLevel * 0.02);
    const size_t quiet = firstLoud(secondCall);
    EXPECT_LE(quiet, secondDone + within);
    EXPECT_NEAR(left[quiet + 1000], kLevel / 4, kLevel * 0.02) << "0.25 of full volume";
    // The clip runs 2 s, yet muting its source silences it within a buffer.
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<long>(muteDone + within), left.begin() + static_cast<long>(muteDone + 4800),
                            [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<long>(stopDone + within), left.begin() + static_cast<long>(stopDone + 2400),
                            [](int16_t v) { return v == 0; }))
        << "stopping a source stopped its first one-shot within a buffer";
}

TEST_F(SdlAudioDisk, OverlappingOneShotsAllPlayAndSourcesKeepTheirOwnClip) {
    SdlAudio audio;
    audio.KeepAll();
    ASSERT_TRUE(audio.Ok());
    AudioClipPtr tone = audio.Load(*resources, "sfx/Tone");
    ASSERT_TRUE(tone);
    // The game's own clips are OGG: they decode too.
    const Resources gameAssets(KF_ASSETS_DIR);
    AudioClipPtr note = audio.Load(gameAssets, "SoundNotes/60");
    ASSERT_TRUE(note);
    EXPECT_GT(note->length, 0.5f);
    audio.Play(7, *tone, true, 1.f);
    EXPECT_TRUE(audio.IsPlaying(7));
    for (int i = 0; i < 40; ++i) audio.PlayOneShot(1, *tone, 0.1f);
    EXPECT_EQ(audio.PlayingChannels(), 41) << "none cut off: channels were added";
    EXPECT_GE(audio.MixingChannels(), 41);
    EXPECT_TRUE(audio.IsPlaying(7)) << "one-shots never take a source's own channel";
    EXPECT_FALSE(audio.IsPlaying(1)) << "one-shots are not the source's clip";
    audio.Stop(7);
    audio.Stop(7);
    EXPECT_FALSE(audio.IsPlaying(7));
    EXPECT_EQ(audio.PlayingChannels(), 40);
    const auto& ev = audio.Events();
    ASSERT_EQ(ev.size(), 42u) << "one play, 40 one-shots, one stop (the second stop had nothing to stop)";
    EXPECT_EQ(ev.front().kind, AudioEvent::Kind::Play);
    EXPECT_TRUE(ev.front().loop);
    EXPECT_EQ(ev.back().kind, AudioEvent::Kind::Stop);
}

// Effects decoded off the calling thread: done without the caller's help, then the same clips, in the same order,
// as LoadAll gives (a missing one null in its place), and kept by the device like any other.
TEST_F(SdlAudioDisk, EffectsLoadedOffTheThreadAreTheClipsLoadAllGives) {
    const Resources gameAssets(KF_ASSETS_DIR);
    const std::vector<std::string> paths{"sfx/Click", "sfx/Missing", "sfx/ClapWin", "sfx/Fail"};
    std::vector<float> lengths;
    {
        SdlAudio audio;
        ASSERT_TRUE(audio.Ok());
        auto loading = audio.StartLoadAll(gameAssets, paths);
        for (int i = 0; i < 5000 && !loading->Ready(); ++i) SDL_Delay(1);
        ASSERT_TRUE(loading->Ready()) << "the decodes never finished on their own";
        const std::vector<AudioClipPtr> clips = loading->Take();
        ASSERT_EQ(clips.size(), paths.size());
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(clips[i] == nullptr, paths[i] == "sfx/Missing") << paths[i];
            lengths.push_back(clips[i] ? clips[i]->length : -1.f);
        }
        EXPECT_EQ(audio.Load(gameAssets, "sfx/ClapWin"), clips[2]) << "kept as if loaded at once";
    }
    SdlAudio audio;
    const std::vector<AudioClipPtr> atOnce = audio.LoadAll(gameAssets, paths);
    ASSERT_EQ(atOnce.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(atOnce[i] ? atOnce[i]->length : -1.f, lengths[i]) << paths[i];
        if (atOnce[i]) {
            EXPECT_GT(atOnce[i]->length, 0.f) << paths[i];
        }
    }
}

TEST_F(SdlAudioDisk, BadClipsAndMissingDevicesAreOneLogLine) {
    test::LogCapture log;
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.Load(*resources, "sfx/Broken"));
        EXPECT_FALSE(audio.Load(*resources, "sfx/Missing")) << "missing: the caller logs";
        EXPECT_EQ(log.lines.size(), 2u) << "device figures and the broken clip";
        EXPECT_TRUE(log.Contains("sfx/Broken.ogg cannot be decoded"));
    }
    log.lines.clear();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlAudio audio;
    audio.KeepAll();
    ASSERT_TRUE(audio.Ok());
    EXPECT_EQ(audio.DriverName(), "dummy");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains("did not open")) << log.lines[0];
    EXPECT_TRUE(log.Contains("48000 Hz")) << log.lines[0];
    AudioClipPtr tone = audio.Load(*resources, "sfx/Tone");
    ASSERT_TRUE(tone);
    audio.PlayOneShot(1, *tone, 1.f);
    EXPECT_EQ(audio.Events().size(), 1u) << "the game runs as with sound";
}

}  // namespace
}  // namespace kf
