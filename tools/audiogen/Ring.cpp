// The `ring` step: how long each shipped note sample rings, read from the files, written as the table the song
// tools check arrangements against (gameplay/NoteRing.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Generate.h"
#include "Loudness.h"

namespace kf::audiogen {

// Decodes each note sample from kFirstNote to kLastNote, turns its mono mix into a level envelope,
// and formats one table row per note from the times at which that envelope has dropped 10 and 40
// dB. The header is written only after every sample has been read, so a failed read leaves the
// previous table untouched. Returns the number of unreadable samples, 1 when writing fails, or 0.
int WriteRingTable(const Options& options, const std::string& headerPath) {
    std::string rows;
    int problems = 0;
    for (int note = kFirstNote; note <= kLastNote; ++note) {
        const std::string path = (std::filesystem::path(options.assetsDir) / "SoundNotes" / (std::to_string(note) + ".ogg")).string();
        Wave wave;
        std::string error;
        if (!ReadOgg(path, wave, error)) {
            std::fprintf(stderr, "error: %s: %s\n", path.c_str(), error.c_str());
            // Counting and going on reports every unreadable sample in one run.
            ++problems;
            continue;
        }
        const std::vector<double> envelope = LevelEnvelope(wave.Mono());
        // A negative result means the level never drops that far, and the row then takes the whole
        // length: a 1.50 s sample 10 dB down at 0.40 s but never 40 dB down gives 0.40, 1.50,
        // 1.50.
        const double to10 = SecondsUntilDrop(envelope, 10), to40 = SecondsUntilDrop(envelope, 40);
        char row[120];
        std::snprintf(row, sizeof row, "    {%3d, %5.2f, %5.2f, %5.2f},\n", note, to10 < 0 ? wave.Seconds() : to10,
                      to40 < 0 ? wave.Seconds() : to40, wave.Seconds());
        rows += row;
    }
    // The generated Of() indexes rows by note - kFirst, so one skipped note would shift all rows
    // after it.
    if (problems) return problems;
    std::ofstream out(headerPath, std::ios::binary);
    out << "// How long each note sample of assets/SoundNotes/ rings, measured on the files by `keyfall-audiogen ring`\n"
           "// (50 ms RMS windows against the loudest of the first 300 ms). Regenerated with the samples; the asset test\n"
           "// checks it against them.\n"
           "#pragma once\n\n"
           "namespace kf::notering {\n\n"
           "struct Ring {\n"
           "    int note;\n"
           "    double to10dB;    // seconds until the sound is 10 dB under its attack\n"
           "    double to40dB;    // seconds until it is 40 dB under\n"
           "    double seconds;   // the sample's length\n"
           "};\n\n"
           "constexpr int kFirst = " << kFirstNote << ", kLast = " << kLastNote << ";\n"
           "constexpr Ring kRings[] = {\n" << rows << "};\n\n"
           "// The row of a note (clamped to the sampled range).\n"
           "constexpr const Ring& Of(int note) {\n"
           "    return kRings[(note < kFirst ? kFirst : note > kLast ? kLast : note) - kFirst];\n"
           "}\n\n"
           "}  // namespace kf::notering\n";
    if (!out) {
        std::fprintf(stderr, "error: cannot write %s\n", headerPath.c_str());
        return 1;
    }
    std::printf("ring: wrote %s (%d notes)\n", headerPath.c_str(), kLastNote - kFirstNote + 1);
    return 0;
}

}  // namespace kf::audiogen
