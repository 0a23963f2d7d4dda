// keyfall: the game. Picks the backend (SDL2 window, or headless) from the command line.
#include <iostream>

#include "app/AppOptions.h"
#include "app/Game.h"
#include "platform/Log.h"
#ifdef KF_HAVE_SDL
#include "platform/sdl/SdlApp.h"
#endif

int main(int argc, char** argv) {
    std::string error;
    auto options = kf::AppOptions::Parse(argc, argv, error);
    // A bad command line goes to the error stream and exits with 2, while help and version print
    // to standard output and exit with 0.
    if (!options) {
        std::cerr << "keyfall: " << error << "\n" << kf::AppOptions::Usage();
        return 2;
    }
    if (options->help) {
        std::cout << kf::AppOptions::Help();
        return 0;
    }
    if (options->version) {
        std::cout << "keyfall " << kf::AppOptions::kVersion << "\n";
        return 0;
    }
    // Set before either backend starts, so that start-up messages already follow it.
    kf::Log::SetVerbose(options->verbose);
    if (options->headless) return kf::RunHeadless(*options);
#ifdef KF_HAVE_SDL
    // A size given on the command line or a scripted run leaves the window file's path empty;
    // otherwise window.json sits in the store file's folder.
    const bool remember = !options->windowGiven && !options->script;
    // The settings are matched by position, so their order must follow the struct's fields.
    return kf::RunSdl({options->windowWidth, options->windowHeight, options->platform, options->script, options->assets,
                       options->StoreFile(), remember ? options->StoreFile().parent_path() / "window.json" : std::filesystem::path(),
                       options->seed, kf::FirstScreenSheets(), options->fps, options->vsync},
                      [&](kf::Engine& engine, kf::ScriptHooks& hooks) { kf::BuildGame(engine, *options).AddTo(hooks); });
#else
    std::cerr << "keyfall: this build has no window backend; running headless\n";
    return kf::RunHeadless(*options);
#endif
}
