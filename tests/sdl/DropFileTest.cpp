// A file dropped on the window reaches the game as its path, for one frame.
#include <gtest/gtest.h>

#include "platform/Input.h"
#include "platform/sdl/SdlInput.h"
#include "support/SdlTestWindow.h"

namespace kf {
namespace {

TEST(DropFile, APathDroppedOnTheWindowIsThereForOneFrame) {
    ASSERT_TRUE(test::StartOffscreenVideo()) << SDL_GetError();
    {
        std::unique_ptr<SdlWindow> window = test::HiddenSoftwareWindow(450, 800);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SdlInput sdl;
        InputState in;
        for (const char* path : {"/home/player/My Tune.mid", "/tmp/second.midi"}) {
            SDL_Event e{};
            e.type = SDL_DROPFILE;
            e.drop.file = SDL_strdup(path);   // SDL's own events carry a copy the reader frees
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
        for (SDL_Event e; SDL_PollEvent(&e);) sdl.Handle(e, in, *window);
        EXPECT_EQ(in.droppedFiles, (std::vector<std::string>{"/home/player/My Tune.mid", "/tmp/second.midi"}));
        in.BeginFrame();
        EXPECT_TRUE(in.droppedFiles.empty());
    }
    SDL_Quit();
}

}  // namespace
}  // namespace kf
