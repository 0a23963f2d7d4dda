// libFuzzer target for MIDI files from the player: any bytes must be read within the reader's bounds and either
// refused with a sentence or made into a level the game lays out; never a crash, a hang or undefined behaviour. The
// import done in small steps, as the browser does it, makes the same level.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalogue/MidiFile.h"
#include "gameplay/SongImport.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kf::Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kf::midi::File file = kf::midi::Read(bytes);
    if (file.Ok()) {
        double last = -1;
        for (const kf::midi::Note& n : file.notes) {
            if (n.length < 0 || n.key < 0 || n.key > 127 || n.channel < 0 || n.channel > 15) std::abort();
            const double at = file.SecondsAt(n.start);
            if (!(at >= 0) || at + 1e-9 < last) std::abort();   // notes come in time order
            last = at;
        }
    } else if (!file.notes.empty() || file.error.empty()) {
        std::abort();
    }
    kf::songimport::Options opt;
    opt.sizeNode = 320;
    opt.speed = 800;
    const kf::songimport::Imported song = kf::songimport::Import(file, "fuzz.mid", opt);
    if (song.Ok() == !song.error.empty()) std::abort();
    if (song.Ok() && (song.chart.tiles.empty() || song.seconds > kf::songimport::kLongestSeconds + 1)) std::abort();
    kf::songimport::Job job(std::string(bytes), "fuzz.mid", opt);
    while (!job.Step(size % 61 + 1)) {
    }
    const kf::songimport::Imported sliced = job.Take();
    if (sliced.error != song.error || sliced.resource != song.resource || sliced.name != song.name) std::abort();
    return 0;
}
