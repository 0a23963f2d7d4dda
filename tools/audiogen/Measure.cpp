// The `measure` step: prints the loudness of every shipped sound without writing anything, so a mix can be
// compared before and after regenerating, and the piano reference the effects are mastered to.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Generate.h"
#include "Loudness.h"

namespace kf::audiogen {

// Decodes the shipped Ogg files, measures the loudest window of their mono mix and prints each
// level beside a piano reference. The reference comes first, because every row of the table is a
// difference from it. One helper does the decoding and measuring for both the reference and the
// table, and leaves the error message to its caller.
bool FileLoudness(const std::string& path, double& loudness, double& seconds) {
    Wave wave;
    std::string error;
    if (!std::filesystem::exists(path) || !ReadOgg(path, wave, error)) return false;
    loudness = LoudestWindowLoudness(wave.Mono());
    seconds = wave.Seconds();
    return true;
}

// Every note in the range has to decode. The first failure returns false and leaves `reference` as
// it was, rather than taking a median of fewer notes.
bool PianoReference(const std::string& assetsDir, double& reference) {
    std::vector<double> levels;
    for (int note = kReferenceFirstNote; note <= kReferenceLastNote; ++note) {
        double loudness = 0, seconds = 0;
        const auto path = std::filesystem::path(assetsDir) / "SoundNotes" / (std::to_string(note) + ".ogg");
        if (!FileLoudness(path.string(), loudness, seconds)) {
            std::fprintf(stderr, "error: %s does not decode\n", path.string().c_str());
            return false;
        }
        levels.push_back(loudness);
    }
    // Only the middle element needs its sorted place: with 25 notes that is index 12, with twelve
    // levels on either side.
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    reference = levels[levels.size() / 2];
    return true;
}

int MeasureAssets(const Options& options) {
    const std::filesystem::path root(options.assetsDir);
    double reference = 0;
    if (!PianoReference(options.assetsDir, reference)) return 1;
    std::printf("piano reference (median of notes %d-%d): %.2f LUFS\n", kReferenceFirstNote, kReferenceLastNote, reference);
    std::printf("file                       seconds    lufs  vs_piano\n");
    std::vector<std::filesystem::path> files;
    for (const char* dir : {"SoundNotes", "sfx", "music"}) {
        // With the error code, a folder that can't be opened gives an empty range instead of an
        // exception, so it adds no rows and no problems.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(root / dir, ec))
            if (entry.path().extension() == ".ogg") files.push_back(entry.path());
    }
    // Notes in pitch order, the rest by name.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const std::string da = a.parent_path().filename().string(), db = b.parent_path().filename().string();
        if (da != db) return da < db;
        // Compared as numbers, 99 comes before 100; as text it would come after. Each stem in this
        // folder must start with a number, or std::stoi throws.
        if (da == "SoundNotes") return std::stoi(a.stem().string()) < std::stoi(b.stem().string());
        return a.stem().string() < b.stem().string();
    });
    int problems = 0;
    for (const auto& path : files) {
        double loudness = 0, seconds = 0;
        const std::string name = path.parent_path().filename().string() + "/" + path.stem().string();
        if (!FileLoudness(path.string(), loudness, seconds)) {
            std::fprintf(stderr, "error: %s does not decode\n", path.string().c_str());
            ++problems;
            continue;
        }
        // The last column is signed: a clip at -20 against a reference of -23 shows +3.00, louder
        // than the piano.
        std::printf("%-25s  %7.3f  %6.2f  %+8.2f\n", name.c_str(), seconds, loudness, loudness - reference);
    }
    return problems;
}

}  // namespace kf::audiogen
