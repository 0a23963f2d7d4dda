// The device's own note mixer, its music stream and its fallback, through SDL's disk driver: what the player would
// hear is written to a file, and the tests compare it with the clips' decoded samples on both channels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Resources.h"
#include "platform/sdl/NoteMixer.h"
#include "platform/sdl/SdlAudio.h"
#include "support/TestEngine.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

void WriteWav(const fs::path& file, const std::vector<int16_t>& data) {
    const auto frames = static_cast<uint32_t>(data.size());
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4); u32(36 + frames * 2); out.write("WAVE", 4);
    out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
    out.write("data", 4); u32(frames * 2);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * 2));
}

// The raw mix (notes at full gain, saturated, no limiter), which these tests compare sample for sample.
SdlAudioSpec FlatMix() {
    SdlAudioSpec spec;
    spec.mastering = MixMastering::Flat();
    return spec;
}

std::vector<int16_t> Constant(int16_t level, size_t frames) { return std::vector<int16_t>(frames, level); }

// A pattern that never repeats within the clip and is never zero, so an offset or a lost sample shows.
std::vector<int16_t> Pattern(size_t frames) {
    std::vector<int16_t> v(frames);
    for (size_t i = 0; i < frames; ++i) v[i] = static_cast<int16_t>(200 + (i * 37) % 9000);
    return v;
}

// The file's interleaved samples; `channels` gets its channel count.
std::vector<int16_t> Decode(const fs::path& file, int& channels) {
    OggVorbis_File vf;
    std::vector<int16_t> out;
    channels = 0;
    if (ov_fopen(file.c_str(), &vf) != 0) return out;
    channels = ov_info(&vf, -1)->channels;
    char buf[8192];
    int section = 0;
    for (long n; (n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) > 0;) {
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + n / 2);
    }
    ov_clear(&vf);
    return out;
}

std::vector<int16_t> DecodeMono(const fs::path& file) {
    int channels = 0;
    auto out = Decode(file, channels);
    return channels == 1 ? out : std::vector<int16_t>{};
}

struct Stereo {
    std::vector<int16_t> left, right;
};

struct NoteMixDisk : ::testing::Test {
    fs::path dir, output;
    std::unique_ptr<Resources> resources;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kf-note-mix-" + std::to_string(getpid()));
        fs::create_directories(dir / "SoundNotes");
        fs::create_directories(dir / "music");
        output = dir / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        unsetenv("KEYFALL_AUDIO_FALLBACK");
        resources = std::make_unique<Resources>(dir);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("KEYFALL_AUDIO_FALLBACK");
        fs::remove_all(dir);
    }
    static void WaitFor(const SdlAudio& a, uint64_t frame) {
        for (int i = 0; i < 8000 && a.FramesMixed() < frame; ++i) SDL_Delay(1);
        ASSERT_GE(a.FramesMixed(), frame) << "the disk driver stopped mixing";
    }
    Stereo Read() const {
        std::ifstream in(output, std::ios::binary);
        Stereo s;
        int16_t v[2];
        while (in.read(reinterpret_cast<char*>(v), 4)) {
            s.left.push_back(v[0]);
            s.right.push_back(v[1]);
        }
        return s;
    }
    static size_t FirstLoud(const std::vector<int16_t>& v, size_t from) {
        for (size_t i = from; i < v.size(); ++i)
            if (v[i] != 0) return i;
        return v.size();
    }
    static bool Silent(const std::vector<int16_t>& v, size_t from, size_t to) {
        return to <= v.size() && std::all_of(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to), [](int16_t x) { return x == 0; });
    }
};

// Everything the tap sees, with the stream position of its first buffer. The disk driver's file may also hold
// silent buffers SDL writes before the device is unpaused (never mixed, so not counted by FramesMixed); the tap's
// frames are numbered exactly as FramesMixed counts them.
struct TapRecord {
    const SdlAudio* audio = nullptr;
    std::vector<uint8_t> bytes;
    std::atomic<size_t> used{0};
    std::atomic<uint64_t> firstFrame{UINT64_MAX};
    static void Tap(void* user, const uint8_t* stream, int len) {
        auto* r = static_cast<TapRecord*>(user);
        const size_t at = r->used.load();
        if (at == 0) r->firstFrame.store(r->audio->FramesMixed());
        const size_t n = std::min(r->bytes.size() - at, static_cast<size_t>(len));
        std::copy(stream, stream + n, r->bytes.begin() + static_cast<long>(at));
        r->used.store(at + n);
    }
    void Attach(SdlAudio& a, size_t seconds) {
        audio = &a;
        bytes.resize(seconds * 48000 * 4);
        a.SetMixTap(&Tap, this);
    }
    // The stream by frame of FramesMixed; the frames before the tap was set (nothing played then) read as silence.
    [[nodiscard]] Stereo Read() const {
        Stereo s;
        const uint64_t first = firstFrame.load();
        const size_t frames = used.load() / 4;
        if (first == UINT64_MAX) return s;
        s.left.assign(first, 0);
        s.right.assign(first, 0);
        for (size_t i = 0; i < frames; ++i) {
            int16_t lr[2];
            std::memcpy(lr, bytes.data() + i * 4, 4);
            s.left.push_back(lr[0]);
            s.right.push_back(lr[1]);
        }
        return s;
    }
};

TEST_F(NoteMixDisk, ANoteIsTheDecodedMonoSampleOnBothChannelsFromTheNextBuffer) {
    const Resources game(KF_ASSETS_DIR);
    const auto file = game.Find("SoundNotes/60");
    ASSERT_TRUE(file);
    const std::vector<int16_t> decoded = DecodeMono(*file);
    ASSERT_GT(decoded.size(), 9600u);
    const size_t decodedLoud = FirstLoud(decoded, 0);
    uint64_t before = 0, after = 0;
    TapRecord tap;
    {
        SdlAudio audio(FlatMix());
        ASSERT_TRUE(audio.Ok());
        ASSERT_EQ(audio.DriverName(), "disk");
        auto notes = audio.LoadAll(game, {"SoundNotes/60", "SoundNotes/61"});
        ASSERT_TRUE(notes[0] && notes[1]);
        EXPECT_TRUE(SdlAudio::IsMixedByGame(*notes[0]));
        EXPECT_NEAR(notes[0]->length, static_cast<float>(decoded.size()) / 48000.f, 1e-3f);
        EXPECT_EQ(audio.DecodedBytes(), (decoded.size() + DecodeMono(*game.Find("SoundNotes/61")).size()) * 2)
            << "mono 16-bit: two bytes a sample";
        EXPECT_EQ(audio.Load(game, "SoundNotes/60"), notes[0]) << "decoded once";
        tap.Attach(audio, 2);
        WaitFor(audio, audio.FramesMixed() + 4800);
        before = audio.FramesMixed();
        audio.PlayOneShot(1, *notes[0], 1.f);
        after = audio.FramesMixed();
        WaitFor(audio, after + 9600);
        EXPECT_EQ(audio.PlayingNotes(), 1);
        EXPECT_EQ(audio.PlayingChannels(), 0) << "not on a mixer channel";
        audio.SetMixTap(nullptr, nullptr);
        audio.Stop(1);
    }
    const Stereo out = tap.Read();
    const size_t tapStart = static_cast<size_t>(tap.firstFrame.load());
    const size_t loud = FirstLoud(out.left, before);
    ASSERT_LT(loud, out.left.size());
    ASSERT_GE(loud, decodedLoud);
    const size_t start = loud - decodedLoud;
    EXPECT_GE(start, before) << "not before the call";
    EXPECT_LE(start, after + 256) << "in the buffer after the call at the latest";
    EXPECT_TRUE(Silent(out.left, 0, start));
    size_t wrong = 0;
    for (size_t k = 0; k < 9600; ++k)
        wrong += (out.left[start + k] != decoded[k]) + (out.right[start + k] != decoded[k]);
    EXPECT_EQ(wrong, 0u) << "the first 0.2 s are the decoded samples, unchanged, on both channels";

    // The tap saw the finished stream: the same bytes that went to the device, which may have written a few silent
    // buffers before the first one mixed.
    const Stereo written = Read();
    bool same = false;
    for (size_t lead = 0; lead <= 64 * 256 && !same; lead += 256) {
        if (written.left.size() < out.left.size() - tapStart + lead) break;
        same = std::equal(out.left.begin() + static_cast<long>(tapStart), out.left.end(), written.left.begin() + static_cast<long>(tapStart + lead)) &&
               std::equal(out.right.begin() + static_cast<long>(tapStart), out.right.end(), written.right.begin() + static_cast<long>(tapStart + lead));
    }
    EXPECT_TRUE(same) << "the tap's buffers are the device's";
}

// Notes loaded deferred: nothing decoded until a song names them; the named ones are decoded on the device's
// workers, any other decoded at its first play; naming another song's notes lets the first ones go. Every note sounds
// exactly as decoded whichever way it came, and one that cannot be decoded is one log line however often it is played.
TEST_F(NoteMixDisk, DeferredNotesSoundExactlyWhetherPreparedPlayedFirstOrLetGoAndPlayedAgain) {
    const Resources game(KF_ASSETS_DIR);
    for (int n : {60, 64, 67}) fs::copy_file(*game.Find("SoundNotes/" + std::to_string(n)), dir / "SoundNotes" / (std::to_string(n) + ".ogg"));
    std::ofstream(dir / "SoundNotes" / "70.ogg") << "OggS but not really a Vorbis stream";
    std::map<int, std::vector<int16_t>> decoded;
    for (int n : {60, 64, 67}) decoded[n] = DecodeMono(dir / "SoundNotes" / (std::to_string(n) + ".ogg"));
    test::LogCapture log;
    SdlAudio audio(FlatMix());
    ASSERT_TRUE(audio.Ok());
    log.lines.clear();
    const auto clips = audio.LoadDeferred(*resources, {"SoundNotes/60", "SoundNotes/64", "SoundNotes/67", "SoundNotes/70", "SoundNotes/99"});
    ASSERT_EQ(clips.size(), 5u);
    for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(clips[i]) << i;
    EXPECT_FALSE(clips[4]) << "a missing file is no clip";
    EXPECT_EQ(audio.DecodedBytes(), 0u) << "nothing decoded at load";
    EXPECT_EQ(audio.DecodedNotes(), 0);
    auto bytes = [&](std::initializer_list<int> notes) {
        size_t b = 0;
        for (int n : notes) b += decoded[n].size() * 2;
        return b;
    };

    // Plays a clip alone and checks that the stream carries its decoded samples from the buffer after the call.
    auto soundsAsDecoded = [&](const AudioClip& clip, int note) {
        SCOPED_TRACE("note " + std::to_string(note));
        TapRecord tap;
        tap.Attach(audio, 2);
        WaitFor(audio, audio.FramesMixed() + 2400);
        const uint64_t before = audio.FramesMixed();
        audio.PlayOneShot(1, clip, 1.f);
        const uint64_t after = audio.FramesMixed();
        WaitFor(audio, after + 7200);
        audio.SetMixTap(nullptr, nullptr);
        audio.Stop(1);
        WaitFor(audio, audio.FramesMixed() + 1024);   // the stop reaches the audio thread
        const Stereo out = tap.Read();
        const std::vector<int16_t>& want = decoded[note];
        const size_t loud = FirstLoud(out.left, static_cast<size_t>(before)), wantLoud = FirstLoud(want, 0);
        ASSERT_LT(loud, out.left.size()) << "silent";
        ASSERT_GE(loud, wantLoud);
        const size_t start = loud - wantLoud;
        EXPECT_LE(start, after + 256) << "in the buffer after the call at the latest";
        size_t wrong = 0;
        for (size_t k = 0; k < 4800; ++k) wrong += (out.left[start + k] != want[k]) + (out.right[start + k] != want[k]);
        EXPECT_EQ(wrong, 0u);
    };

    audio.Prepare({clips[0], clips[0], clips[1]});
    audio.FinishPreparing();
    EXPECT_EQ(audio.DecodedNotes(), 2) << "the two named, once each";
    EXPECT_EQ(audio.DecodedBytes(), bytes({60, 64}));
    EXPECT_NEAR(clips[0]->length, static_cast<float>(decoded[60].size()) / 48000.f, 1e-3f) << "its length once decoded";
    soundsAsDecoded(*clips[0], 60);
    soundsAsDecoded(*clips[2], 67);   // never named: decoded at its first play
    EXPECT_EQ(audio.DecodedNotes(), 3);
    EXPECT_EQ(audio.DecodedBytes(), bytes({60, 64, 67}));

    // The next song has only note 67: the others let their samples go, and still sound when asked for.
    audio.Prepare({clips[2]});
    audio.FinishPreparing();
    EXPECT_EQ(audio.DecodedNotes(), 1);
    EXPECT_EQ(audio.DecodedBytes(), bytes({67}));
    soundsAsDecoded(*clips[1], 64);
    EXPECT_EQ(audio.DecodedNotes(), 2);

    for (int i = 0; i < 3; ++i) audio.PlayOneShot(1, *clips[3], 1.f);
    audio.Prepare({clips[3]});
    audio.FinishPreparing();
    EXPECT_EQ(audio.PlayingNotes(), 0);
    ASSERT_EQ(log.lines.size(), 1u) << "one line for the broken note, however often it is asked for";
    EXPECT_TRUE(log.Contains("70.ogg cannot be decoded"));
}

// A song's end lets every note go (Prepare with none) while its last notes still sound: each plays to its last
// sample, its samples are freed only once the stream has passed it, and a replay's Prepare decodes it again to the
// same samples. A decode still under way when its note is let go is dropped, and the note still sounds at its next play.
TEST_F(NoteMixDisk, NotesLetGoAtASongsEndPlayToTheirLastSampleAndSoundTheSameWhenPreparedAgain) {
    const std::vector<int16_t> want = Pattern(24000);   // half a second: short notes keep the test quick
    WriteWav(dir / "SoundNotes" / "60.wav", want);
    WriteWav(dir / "SoundNotes" / "64.wav", Pattern(12000));
    SdlAudio audio(FlatMix());
    ASSERT_TRUE(audio.Ok());
    const auto clips = audio.LoadDeferred(*resources, {"SoundNotes/60", "SoundNotes/64"});
    ASSERT_TRUE(clips[0] && clips[1]);

    // Plays note 60 alone; `whilePlaying` runs 0.1 s after the call. The whole note must be in the stream.
    auto playWhole = [&](const std::function<void()>& whilePlaying) {
        TapRecord tap;
        tap.Attach(audio, want.size() / 48000 + 2);
        WaitFor(audio, audio.FramesMixed() + 2400);
        const uint64_t before = audio.FramesMixed();
        audio.PlayOneShot(1, *clips[0], 1.f);
        WaitFor(audio, audio.FramesMixed() + 4800);
        whilePlaying();
        WaitFor(audio, before + want.size() + 4800);
        audio.SetMixTap(nullptr, nullptr);
        EXPECT_EQ(audio.PlayingNotes(), 0);
        const Stereo out = tap.Read();
        const size_t start = FirstLoud(out.left, static_cast<size_t>(before)) - FirstLoud(want, 0);
        ASSERT_LE(start + want.size() + 2400, out.left.size());
        size_t wrong = 0;
        for (size_t k = 0; k < want.size(); ++k) wrong += (out.left[start + k] != want[k]) + (out.right[start + k] != want[k]);
        EXPECT_EQ(wrong, 0u) << "every sample of the note, none cut";
        EXPECT_TRUE(Silent(out.left, start + want.size(), start + want.size() + 2400)) << "and nothing after it";
    };

    audio.Prepare({clips[0], clips[1]});
    audio.FinishPreparing();
    ASSERT_EQ(audio.DecodedNotes(), 2);
    const size_t bytes60 = want.size() * sizeof(int16_t);
    playWhole([&] {
        audio.Prepare({});   // the results
        EXPECT_EQ(audio.DecodedNotes(), 0);
        EXPECT_EQ(audio.DecodedBytes(), 0u);
        for (int i = 0; i < 4; ++i) audio.Update();
        EXPECT_GE(audio.ReleasedBytes(), bytes60) << "not freed while a voice may still play it";
    });
    for (int i = 0; i < 8; ++i) audio.Update();
    EXPECT_EQ(audio.ReleasedBytes(), 0u) << "freed once the stream has passed it";

    audio.Prepare({clips[0]});   // a replay's count-down
    audio.FinishPreparing();
    EXPECT_EQ(audio.DecodedNotes(), 1);
    EXPECT_EQ(audio.DecodedBytes(), bytes60);
    playWhole([] {});

    // Let go, prepared and let go again before the decode is taken in: it is dropped, not kept.
    audio.Prepare({});
    audio.Prepare({clips[1]});
    audio.Prepare({});
    audio.FinishPreparing();
    EXPECT_EQ(audio.DecodedNotes(), 0);
    playWhole([] {});   // decoded at its first play
    EXPECT_EQ(audio.DecodedNotes(), 1);
}

TEST_F(NoteMixDisk, APlayingNoteFollowsItsSourceVolumeMuteAndStopAndEndsAtItsLastSample) {
    constexpr int16_t kLevel = 12000;
    WriteWav(dir / "SoundNotes" / "Long.wav", Constant(kLevel, 48000 * 3));
    WriteWav(dir / "SoundNotes" / "Short.wav", Pattern(3000));
    TapRecord rec;
    uint64_t half = 0, muted = 0, unmuted = 0, stopped = 0, shortAfter = 0, shortBefore = 0;
    {
        SdlAudio audio(FlatMix());
        rec.Attach(audio, 8);
        audio.KeepAll();
        ASSERT_TRUE(audio.Ok());
        auto clips = audio.LoadAll(*resources, {"SoundNotes/Long", "SoundNotes/Short"});
        ASSERT_TRUE(clips[0] && clips[1]);
        ASSERT_TRUE(SdlAudio::IsMixedByGame(*clips[0])) << "a WAV note is made mono too";
        WaitFor(audio, 4800);
        audio.SetVolume(3, 0.5f);
        audio.PlayOneShot(3, *clips[0], 0.5f);   // the whole source volume: a scale of 1
        WaitFor(audio, audio.FramesMixed() + 4800);
        half = audio.FramesMixed();
        audio.SetVolume(3, 1.f);                  // louder while it plays
        WaitFor(audio, half + 4800);
        muted = audio.FramesMixed();
        audio.SetVolume(3, 0.f);
        WaitFor(audio, muted + 4800);
        unmuted = audio.FramesMixed();
        audio.SetVolume(3, 1.f);                  // it kept running silently and comes back
        WaitFor(audio, unmuted + 4800);
        stopped = audio.FramesMixed();
        audio.Stop(3);
        WaitFor(audio, stopped + 2400);
        EXPECT_EQ(audio.PlayingNotes(), 0);
        shortBefore = audio.FramesMixed();
        audio.PlayOneShot(4, *clips[1], 1.f);
        shortAfter = audio.FramesMixed();
        WaitFor(audio, shortAfter + 6000);
        EXPECT_EQ(audio.PlayingNotes(), 0) << "ended at its last sample";
        ASSERT_EQ(audio.Events().size(), 2u) << "a source's volume changes are not events; stop is only for own clips";
    }
    const Stereo out = rec.Read();
    const size_t begin = FirstLoud(out.left, 0);
    ASSERT_LT(begin, half);
    // The new volume reaches the voice in the buffer after the call, gliding over 64 frames.
    constexpr size_t kSettle = 256 + NoteMixer::kRampFrames;
    EXPECT_EQ(out.left[half - 1], kLevel / 2);
    EXPECT_EQ(out.left[half + kSettle], kLevel);
    EXPECT_EQ(out.right[half + kSettle], kLevel);
    EXPECT_TRUE(Silent(out.left, muted + kSettle, unmuted)) << "muted while it plays";
    EXPECT_TRUE(Silent(out.right, muted + kSettle, unmuted));
    EXPECT_EQ(out.left[unmuted + kSettle], kLevel);
    EXPECT_TRUE(Silent(out.left, stopped + 256, shortBefore)) << "stopped";
    const auto pattern = Pattern(3000);
    const size_t s = FirstLoud(out.left, shortBefore);
    ASSERT_LE(s, shortAfter + 256);
    for (size_t k = 0; k < pattern.size(); ++k) ASSERT_EQ(out.left[s + k], pattern[k]) << "sample " << k;
    EXPECT_TRUE(Silent(out.left, s + pattern.size(), shortAfter + 6000)) << "nothing after its last sample";
}

TEST_F(NoteMixDisk, PastTheVoiceLimitTheOldestNotesGoAndLoudSumsSaturate) {
    constexpr int16_t kLevel = 8000;   // four at once fit the 16-bit range (32000), six do not
    WriteWav(dir / "SoundNotes" / "Loud.wav", Constant(kLevel, 48000));
    TapRecord rec;
    uint64_t after = 0;
    {
        SdlAudioSpec spec = FlatMix();
        spec.noteVoices = 4;
        SdlAudio audio(spec);
        rec.Attach(audio, 3);
        ASSERT_TRUE(audio.Ok());
        auto loud = audio.Load(*resources, "SoundNotes/Loud");
        ASSERT_TRUE(loud);
        WaitFor(audio, 4800);
        for (int i = 0; i < 6; ++i) audio.PlayOneShot(1, *loud, 1.f);
        after = audio.FramesMixed();
        WaitFor(audio, after + 4800);
        EXPECT_EQ(audio.StolenNotes(), 2u);
        EXPECT_EQ(audio.PlayingNotes(), 4);
        audio.Stop(1);
        WaitFor(audio, audio.FramesMixed() + 1024);
    }
    const Stereo out = rec.Read();
    const size_t start = FirstLoud(out.left, 0);
    ASSERT_LE(start, after + 256);
    const auto from = out.left.begin() + static_cast<long>(start);
    EXPECT_TRUE(std::all_of(from, from + 4000, [](int16_t v) { return v > 0; })) << "no wrap-around to negative samples";
    EXPECT_EQ(*std::max_element(from, from + 4000), INT16_MAX) << "six voices at once saturate";
    EXPECT_EQ(out.left[start + 2000], 4 * kLevel) << "then the four newest play on";
    EXPECT_EQ(out.right[start + 2000], 4 * kLevel);
}

TEST_F(NoteMixDisk, MusicIsStreamedLoopsFollowsVolumeAndStops) {
    constexpr size_t kFrames = 4800;
    const auto pattern = Pattern(kFrames);
    WriteWav(dir / "music" / "Loop.wav", pattern);
    TapRecord rec;
    uint64_t before = 0, half = 0, stopBefore = 0, onceBefore = 0, onceAfter = 0;
    {
        SdlAudio audio(FlatMix());
        rec.Attach(audio, 4);
        audio.KeepAll();
        ASSERT_TRUE(audio.Ok());
        auto music = audio.LoadAll(*resources, {"music/Loop"})[0];
        ASSERT_TRUE(music);
        EXPECT_TRUE(SdlAudio::IsStreamed(*music));
        EXPECT_EQ(audio.DecodedBytes(), 0u) << "nothing decoded ahead";
        EXPECT_NEAR(music->length, 0.1f, 1e-3f);
        WaitFor(audio, 4800);
        before = audio.FramesMixed();
        audio.Play(7, *music, true, 1.f);
        EXPECT_TRUE(audio.IsPlaying(7));
        EXPECT_FALSE(audio.IsPlaying(8));
        WaitFor(audio, before + 4 * kFrames);
        EXPECT_TRUE(audio.IsPlaying(7)) << "looping";
        half = audio.FramesMixed();
        audio.SetVolume(7, 0.5f);
        WaitFor(audio, half + 2 * kFrames);
        stopBefore = audio.FramesMixed();
        audio.Stop(7);
        EXPECT_FALSE(audio.IsPlaying(7));
        WaitFor(audio, stopBefore + 2400);
        onceBefore = audio.FramesMixed();
        audio.Play(8, *music, false, 1.f);
        onceAfter = audio.FramesMixed();
        WaitFor(audio, onceAfter + 3 * kFrames);
        EXPECT_FALSE(audio.IsPlaying(8)) << "played once and ended";
        const auto& ev = audio.Events();
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[0].kind, AudioEvent::Kind::Play);
        EXPECT_TRUE(ev[0].loop);
        EXPECT_EQ(ev[1].kind, AudioEvent::Kind::Stop);
        EXPECT_EQ(ev[2].clip, "music/Loop");
    }
    const Stereo out = rec.Read();
    const size_t s = FirstLoud(out.left, before);
    ASSERT_LT(s, before + 2048) << "the stream starts at once";
    // Three whole passes, back to back; the stream's format conversion may round by one step.
    size_t off = 0;
    for (size_t k = 0; k < 3 * kFrames && s + k < half; ++k)
        off += std::abs(out.left[s + k] - pattern[k % kFrames]) > 1 || std::abs(out.right[s + k] - pattern[k % kFrames]) > 1;
    EXPECT_EQ(off, 0u) << "loops seamlessly";
    const size_t h = half + 2048;   // past the volume change
    const size_t phase = (h - s) % kFrames;
    EXPECT_NEAR(out.left[h], pattern[phase] / 2, 2) << "half volume";
    EXPECT_TRUE(Silent(out.left, stopBefore + 2048, onceBefore));
    const size_t once = FirstLoud(out.left, onceBefore);
    ASSERT_LT(once, onceAfter + 2048);
    EXPECT_NEAR(out.left[once + kFrames - 1], pattern[kFrames - 1], 1);
    EXPECT_TRUE(Silent(out.left, once + kFrames + 256, onceAfter + 3 * kFrames)) << "once means once";
}

TEST_F(NoteMixDisk, TheGamesMusicStreamsItsVorbisFile) {
    const Resources game(KF_ASSETS_DIR);
    int channels = 0;
    const std::vector<int16_t> decoded = Decode(*game.Find("music/BgMain"), channels);
    ASSERT_EQ(channels, 2);
    const size_t frames = decoded.size() / 2;
    ASSERT_GT(frames, 48000u * 10);
    TapRecord rec;
    uint64_t before = 0;
    {
        SdlAudio audio(FlatMix());
        rec.Attach(audio, 3);
        auto music = audio.Load(game, "music/BgMain");
        ASSERT_TRUE(music && SdlAudio::IsStreamed(*music));
        EXPECT_NEAR(music->length, static_cast<float>(frames) / 48000.f, 0.05f);
        WaitFor(audio, 4800);
        before = audio.FramesMixed();
        audio.Play(1, *music, true, 1.f);
        WaitFor(audio, before + 9600);
    }
    const Stereo out = rec.Read();
    size_t decodedLoud = 0;
    while (decodedLoud < frames && decoded[2 * decodedLoud] == 0) ++decodedLoud;
    const size_t loud = FirstLoud(out.left, before);
    ASSERT_LT(loud, out.left.size());
    ASSERT_GE(loud, decodedLoud);
    const size_t s = loud - decodedLoud;
    size_t off = 0;
    for (size_t k = 0; k < 4800 && s + k < out.left.size(); ++k)
        off += std::abs(out.left[s + k] - decoded[2 * k]) > 1 || std::abs(out.right[s + k] - decoded[2 * k + 1]) > 1;
    EXPECT_EQ(off, 0u) << "the stream is the file's samples";
}

// Where the default device cannot open, the game gets the dummy driver (or the one named for the fallback), and the
// own mixer runs on it as on a sound card.
TEST_F(NoteMixDisk, TheFallbackDriverOpensAndMixesNotes) {
    WriteWav(dir / "SoundNotes" / "Tone.wav", Constant(5000, 4800));
    struct Case {
        const char* driver;     // SDL_AUDIODRIVER; null: the machine's default
        const char* fallback;   // KEYFALL_AUDIO_FALLBACK
        const char* expected;
        const char* why;        // part of the log line
    };
    const bool card = [] {
        std::ifstream cards("/proc/asound/cards");
        std::string line;
        while (std::getline(cards, line))
            if (line.find_first_not_of(' ') != std::string::npos && std::isdigit(static_cast<unsigned char>(line[line.find_first_not_of(' ')])))
                return true;
        return false;
    }();
    std::vector<Case> cases{
        {"no-such-driver", nullptr, "dummy", "did not open"},
        // The disk driver starts but its device cannot: the file's folder does not exist.
        {"disk", nullptr, "dummy", "did not open"},
        {"no-such-driver", "disk", "disk", "did not open"},
    };
    if (!card) cases.push_back({nullptr, nullptr, "dummy", "no sound card"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver ? c.driver : "(default)") + " / " + (c.fallback ? c.fallback : "dummy"));
        if (c.driver) setenv("SDL_AUDIODRIVER", c.driver, 1);
        else unsetenv("SDL_AUDIODRIVER");
        if (c.fallback) setenv("KEYFALL_AUDIO_FALLBACK", c.fallback, 1);
        else unsetenv("KEYFALL_AUDIO_FALLBACK");
        setenv("SDL_DISKAUDIOFILE", std::string(c.driver && std::string(c.driver) == "disk" ? (dir / "none" / "out.raw") : output).c_str(), 1);
        test::LogCapture log;
        SdlAudio audio(FlatMix());
        ASSERT_TRUE(audio.Ok());
        EXPECT_EQ(audio.DriverName(), c.expected);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.Contains(c.why)) << log.lines[0];
        auto tone = audio.Load(*resources, "SoundNotes/Tone");
        ASSERT_TRUE(tone && SdlAudio::IsMixedByGame(*tone));
        TapRecord tap;
        tap.Attach(audio, 1);
        WaitFor(audio, audio.FramesMixed() + 512);
        audio.PlayOneShot(1, *tone, 1.f);
        WaitFor(audio, audio.FramesMixed() + 2048);
        audio.SetMixTap(nullptr, nullptr);
        const size_t used = tap.used.load();
        size_t heard = 0;
        for (size_t i = 0; i + 4 <= used; i += 4) {
            int16_t lr[2];
            std::memcpy(lr, tap.bytes.data() + i, 4);
            heard += lr[0] == 5000 && lr[1] == 5000;
        }
        EXPECT_GT(heard, 1000u) << "the note was mixed";
    }
}

}  // namespace
}  // namespace kf
