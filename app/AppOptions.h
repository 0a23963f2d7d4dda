// Command-line options of the keyfall executable.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Input.h"

namespace kf {

struct AppOptions {
    bool headless = false;
    std::optional<std::string> script;        // a file, or "-" for standard input
    uint64_t seed = 1;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::filesystem::path dataDir;            // empty: the default data folder
    std::filesystem::path assets;             // empty: the default assets folder
    int windowWidth = 450, windowHeight = 800;
    bool demo = false;                        // headless autoplay demo without a script
    bool help = false;

    // Parses argv; on a bad argument returns nothing and sets `error`.
    static std::optional<AppOptions> Parse(int argc, char** argv, std::string& error);
    static const char* Usage();
    [[nodiscard]] std::filesystem::path StoreFile() const;
};

}  // namespace kf
