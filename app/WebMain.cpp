// keyfall in the browser: the page passes its address's options as arguments (--seed N, --platform
// android|desktop, --ads KEY=VALUE,..., --script FILE) and the game runs on the web backend.
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/AppOptions.h"
#include "app/Game.h"
#include "menu/SongImporter.h"
#include "platform/Log.h"
#include "platform/Script.h"
#include "platform/web/WebApp.h"

int main(int argc, char** argv) {
    static kf::AppOptions options;   // the game keeps reading it after main hands the loop to the page
    kf::WebRunOptions web;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--seed") {
            char* end = nullptr;
            const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
            if (end && *end == '\0' && !value.empty()) options.seed = web.seed = seed;
            else kf::Log::Warn("seed \"" + value + "\" is not a number; the game keeps seed 1");
        } else if (key == "--platform") {
            if (value == "android") web.platform = kf::RuntimePlatform::Android;
            else if (value == "desktop") web.platform = kf::RuntimePlatform::Desktop;
            else kf::Log::Warn("platform \"" + value + "\" is neither android nor desktop; the device decides");
        } else if (key == "--ads") {
            options.ads = value;
        } else if (key == "--script") {
            web.script = value;
        } else {
            kf::Log::Warn("option " + key + " is not known to the web build; left out");
        }
    }
    if (web.platform) options.platform = *web.platform;
    // "Add a song" opens the page's file picker; the chosen file goes to the importer.
    kf::SongImporter::pickFile = [] { kf::PickWebFile(); };
    kf::SetWebFileHandler([](const std::string& name, std::string bytes, const std::string& error) {
        if (!kf::SongImporter::instance) return;
        if (!error.empty()) kf::SongImporter::instance->Refuse(name, error);
        else kf::SongImporter::instance->ImportBytes(name, std::move(bytes));
    });
    kf::RunWeb(web, [](kf::Engine& engine, kf::ScriptHooks& hooks) { kf::BuildGame(engine, options).AddTo(hooks); });
    return 0;
}
