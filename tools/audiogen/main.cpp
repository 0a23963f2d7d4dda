// keyfall-audiogen: regenerates every sound asset of the game into assets/ (piano note samples, effects, music).
// Usage: keyfall-audiogen [--assets DIR] [--work DIR] [--jobs N] [notes] [sfx] [music] [measure] [ring]
// (no step = the three generation steps; measure prints the loudness of the shipped sounds and writes nothing;
// ring writes gameplay/NoteRing.h from the note samples, and follows notes)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Generate.h"

int main(int argc, char** argv) {
    kf::audiogen::Options options;
    options.assetsDir = KF_AUDIOGEN_ASSETS;
    options.workDir = (std::filesystem::temp_directory_path() / "keyfall-audiogen").string();
    options.jobs = int(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    bool notes = false, sfx = false, music = false, measure = false, ring = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--assets" && i + 1 < argc) {
            options.assetsDir = argv[++i];
        } else if (arg == "--work" && i + 1 < argc) {
            options.workDir = argv[++i];
        } else if (arg == "--jobs" && i + 1 < argc) {
            options.jobs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "notes") {
            notes = true;
        } else if (arg == "sfx") {
            sfx = true;
        } else if (arg == "music") {
            music = true;
        } else if (arg == "measure") {
            measure = true;
        } else if (arg == "ring") {
            ring = true;
        } else {
            std::fprintf(stderr, "usage: %s [--assets DIR] [--work DIR] [--jobs N] [notes] [sfx] [music] [measure] [ring]\n", argv[0]);
            return 2;
        }
    }
    if (!notes && !sfx && !music && !measure && !ring) notes = sfx = music = true;
    std::error_code ec;
    std::filesystem::create_directories(options.workDir, ec);
    int problems = 0;
    if (notes) problems += kf::audiogen::GenerateNotes(options);
    if (sfx) problems += kf::audiogen::GenerateEffects(options);
    if (music) problems += kf::audiogen::GenerateMusic(options);
    if ((notes || ring) && !problems) problems += kf::audiogen::WriteRingTable(options, KF_AUDIOGEN_RING_TABLE);
    if (measure) problems += kf::audiogen::MeasureAssets(options);
    if (problems) std::fprintf(stderr, "keyfall-audiogen: %d problem(s)\n", problems);
    return problems ? 1 : 0;
}
