// A song's note samples over a whole game on the real sound device (SDL's dummy driver): decoded for the count-down,
// kept through the continue offer, let go at the results, and decoded again by a replay before its field starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/Engine.h"
#include "platform/ProgressStore.h"
#include "platform/Script.h"
#include "platform/sdl/SdlAudio.h"
#include "support/GameFixture.h"

namespace kf {
namespace {

// Runs the game on an SdlAudio device opened with SDL's dummy driver and reads the device's
// decoded-note count at stages of one song. The fixture wires store, sound and engine together by
// raw pointers, then Until steps the engine until a scene or button appears and Click touches it.
// The test depends on its order: each stage starts from the screen the last one left, and the
// first count is the yardstick for the later ones.
struct GameOnSdlSound : test::TempAssets {
    std::unique_ptr<SdlAudio> audio;
    MemoryStore store;
    AppServices app;
    std::unique_ptr<Engine> engine;
    GameSession session;

    GameOnSdlSound() : TempAssets({{"Fixture", "Song", test::ChartJson(test::PlainTiles(40))}}) {
        // The driver variable is set only while the device opens, so later code in the process
        // does not inherit it.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = std::make_unique<SdlAudio>();
        unsetenv("SDL_AUDIODRIVER");
        EngineServices s;
        s.assets = root;
        s.store = &store;
        s.audio = audio.get();
        s.app = &app;
        engine = std::make_unique<Engine>(s);
        session = BuildGame(*engine, test::QuietAds());
    }
    ~GameOnSdlSound() {
        // The engine holds a raw pointer to the audio device, so it goes first.
        engine.reset();
        audio.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step(1.f / 60.f);
    }
    bool Until(const std::function<bool()>& done, double seconds) {
        // The condition is checked before the first step: 2 seconds gives 121 checks, the first at
        // once.
        for (int f = 0; f <= static_cast<int>(seconds * 60); ++f, Frames(1))
            if (done()) return true;
        return false;
    }
    bool Pressable(const char* name) {
        GameObject* o = engine->Find(name, true);
        return o && PressReaches(*engine, *o);
    }
    bool Active(const char* name) {
        GameObject* o = engine->Find(name, true);
        return o && o->ActiveInHierarchy();
    }
    void Click(const char* name) {
        // A failed assertion here leaves only Click, not the calling test.
        ASSERT_TRUE(Until([&] { return Pressable(name); }, 10)) << name << " never pressable";
        GameObject* o = engine->Find(name, true);
        const Rect r = o->LocalRect();
        const Vector2 at = engine->camera.WorldToScreenPoint(o->TransformPoint({r.x + r.w / 2, r.y + r.h / 2}));
        engine->input.TouchDown(900, at);
        // One frame passes with the finger down and one after it lifts, so the engine sees both.
        Frames(1);
        engine->input.TouchUp(900);
        Frames(1);
    }
};

TEST(NoteLifetime, KeptThroughTheContinueOfferLetGoAtTheResultsAndDecodedAgainByAReplay) {
    GameOnSdlSound g;
    ASSERT_TRUE(g.audio->Ok());
    g.engine->input.platform = RuntimePlatform::Android;
    ASSERT_TRUE(g.Until([&] { return g.Pressable("ButtonPlaying"); }, 15));
    EXPECT_EQ(g.audio->DecodedNotes(), 0) << "no note before a song";
    g.Click("ButtonPlaying");
    g.Click("ButtonOriginal");
    g.audio->FinishPreparing();
    const int songNotes = g.audio->DecodedNotes();
    EXPECT_EQ(songNotes, 12) << "the chart's twelve notes, decoded during the count-down";

    // Autoplay carries the song for 240 frames; then nobody plays, and the continue offer is
    // awaited.
    g.session.autoplay(true);
    g.Frames(4 * 60);
    g.session.autoplay(false);
    ASSERT_TRUE(g.Until([&] { return g.Active("SceneContinues"); }, 8));
    g.audio->Update();
    EXPECT_EQ(g.audio->DecodedNotes(), songNotes) << "a continue plays on: its notes stay";

    g.Click("ButtonClose");
    ASSERT_TRUE(g.Until([&] { return g.Active("SceneEndGame"); }, 2));
    EXPECT_EQ(g.audio->DecodedNotes(), 0) << "the results let the song's notes go";
    EXPECT_GT(g.audio->DecodedBytes(), 0u) << "the effects stay";

    g.Click("Replay");
    // ButtonOriginal is awaited but not pressed, so the notes are counted before the replay's
    // field starts.
    ASSERT_TRUE(g.Until([&] { return g.Pressable("ButtonOriginal"); }, 10));
    g.audio->FinishPreparing();
    EXPECT_EQ(g.audio->DecodedNotes(), songNotes) << "a replay decodes them again before its field starts";
}

}  // namespace
}  // namespace kf
