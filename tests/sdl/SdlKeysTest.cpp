// SDL's key events as the engine's keys: held from the press to the release, repeats dropped, escape also the phone's
// back button in touch mode, and keys the game does not know left alone.
#include <gtest/gtest.h>

#include "platform/sdl/SdlInput.h"
#include "support/SdlTestWindow.h"

namespace kf {
namespace {

// Builds keyboard events by hand and passes them straight to SdlInput, bypassing SDL's event
// queue, then checks the sets that InputState ends up with. One test follows a single key over
// several frames, with BeginFrame marking where one frame ends and the next begins. The other runs
// a table of keycodes and platforms, then checks that key names convert both ways.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, bool repeat = false, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

struct SdlKeys : ::testing::Test {
    void SetUp() override {
        // A failed assertion here skips the test body but still runs TearDown, which copes with a
        // window that was not created.
        ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
        window = test::HiddenSoftwareWindow(450, 800);
    }
    void TearDown() override {
        // The window must go before SDL_Quit shuts video down; left to the fixture's destructor,
        // it would outlive SDL.
        window.reset();
        SDL_Quit();
    }
    std::unique_ptr<SdlWindow> window;
    SdlInput sdl;
    InputState in;
};

TEST_F(SdlKeys, AKeyIsHeldFromItsPressToItsReleaseAndRepeatsAreNoPresses) {
    EXPECT_TRUE(sdl.Handle(KeyEvent(SDL_KEYDOWN, SDLK_d), in, *window));
    EXPECT_TRUE(in.keysDown.count(Key::D));
    EXPECT_TRUE(in.keysHeld.count(Key::D));
    // Without this the first press would still be in keysDown, and the check after the repeat
    // could not tell old from new.
    in.BeginFrame();
    EXPECT_TRUE(sdl.Handle(KeyEvent(SDL_KEYDOWN, SDLK_d, true), in, *window));
    EXPECT_FALSE(in.keysDown.count(Key::D)) << "a repeat is not a new press";
    EXPECT_TRUE(in.keysHeld.count(Key::D)) << "held across frames";
    in.BeginFrame();
    EXPECT_TRUE(sdl.Handle(KeyEvent(SDL_KEYUP, SDLK_d), in, *window));
    EXPECT_FALSE(in.keysHeld.count(Key::D));
    EXPECT_TRUE(in.keysUp.count(Key::D));
    // A release lasts one frame, as a press does.
    in.BeginFrame();
    EXPECT_TRUE(in.keysUp.empty());
}

TEST_F(SdlKeys, EachKeyReadsAsTheGamesKeyOfTheSameName) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
        RuntimePlatform platform;
        // The complete set expected in keysHeld, so an extra key fails as well as a missing one.
        std::set<Key> keys;
    };
    const Case cases[] = {
        {SDLK_LEFT, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::Left}},
        {SDLK_k, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::K}},
        {SDLK_RETURN, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::Return}},
        {SDLK_KP_ENTER, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::Return}},
        {SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::Escape}},
        {SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Android, {Key::Escape, Key::Back}},
        {SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, RuntimePlatform::Desktop, {Key::Back}},
        {0, SDL_SCANCODE_SPACE, RuntimePlatform::Desktop, {Key::Space}},   // an event with only the physical key
        {SDLK_TAB, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::Tab}},
        {SDLK_LSHIFT, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::LeftShift}},
        {SDLK_RSHIFT, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::RightShift}},
        {SDLK_F10, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::F10}},
        {SDLK_F11, SDL_SCANCODE_UNKNOWN, RuntimePlatform::Desktop, {Key::F11}},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so no key carries over and the platform can differ.
        InputState state;
        state.platform = c.platform;
        EXPECT_TRUE(sdl.Handle(KeyEvent(SDL_KEYDOWN, c.sym, false, c.scancode), state, *window)) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(state.keysHeld, c.keys) << SDL_GetKeyName(c.sym);
        EXPECT_TRUE(sdl.Handle(KeyEvent(SDL_KEYUP, c.sym, false, c.scancode), state, *window));
        EXPECT_TRUE(state.keysHeld.empty()) << SDL_GetKeyName(c.sym) << " released";
        // No BeginFrame ran since the press, so this set holds just this release; for escape on
        // Android that is both Escape and Back.
        EXPECT_EQ(state.keysUp, c.keys);
    }
    // The names the script and the settings page use are SDL's own.
    for (SDL_Keycode sym : {SDLK_d, SDLK_LEFT, SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE, SDLK_SEMICOLON, SDLK_9, SDLK_TAB,
                            SDLK_LSHIFT, SDLK_RSHIFT, SDLK_F10, SDLK_F11}) {
        const std::optional<Key> key = KeyFromCode(sym);
        ASSERT_TRUE(key) << SDL_GetKeyName(sym);
        EXPECT_EQ(KeyName(*key), SDL_GetKeyName(sym));
        // Closes the circle: SDLK_LSHIFT gives Key::LeftShift, named "Left Shift", which reads
        // back as Key::LeftShift.
        EXPECT_EQ(KeyFromName(SDL_GetKeyName(sym)), key);
    }
    // A script's one word for a name with a space in it.
    EXPECT_EQ(KeyFromName("leftshift"), Key::LeftShift);
    EXPECT_EQ(KeyFromName("Left  Shift"), Key::LeftShift);
    // One letter too many or too few is no match: names are compared whole, not by prefix.
    EXPECT_EQ(KeyFromName("Left Shiftx"), std::nullopt);
    EXPECT_EQ(KeyFromName("LeftShif"), std::nullopt);
    // The loop used its own states, so the fixture's is still untouched and the emptiness check
    // below concerns F5 alone.
    EXPECT_FALSE(sdl.Handle(KeyEvent(SDL_KEYDOWN, SDLK_F5), in, *window)) << "a key the game does not know";
    EXPECT_TRUE(in.keysHeld.empty());
}

}  // namespace
}  // namespace kf
