// The song files' own checks, on small fixture songs with one fault each and on every shipped song: bars that keep
// their metre, the parts of an item in step, the tune above its accompaniment and long tiles within their notes'
// ring.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/chart/ChartAnalysis.h"
#include "gameplay/NoteRing.h"
#include "tools/chart/SongNotation.h"

namespace kf {
namespace {

const double kTileSeconds = charttool::kSizeNode / charttool::kOriginalSpeed;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

songs::SongRead CompileFile(const std::filesystem::path& path) {
    return songs::CompileSong(ReadText(path), kTileSeconds);
}

TEST(SongFixtures, EachFaultIsRefusedWithItsSectionAndBar) {
    const std::filesystem::path dir = std::filesystem::path(KF_TEST_FIXTURES) / "songs";
    struct Case {
        const char* file;
        const char* error;
    } cases[] = {
        {"bar-too-short.song", "section \"A\" bar 2 holds 5 units where a bar of 3/4 holds 6"},
        {"voices-apart.song", "section \"H\" lasts 32 units (8 bars of 2/4) and its lead \"A\" 16 (4 bars of 2/4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const songs::SongRead r = CompileFile(dir / c.file);
        ASSERT_FALSE(r.Ok());
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // The buried tune compiles, and its measure finds nearly every tune note under the chords.
    const songs::SongRead buried = CompileFile(dir / "tune-buried.song");
    ASSERT_TRUE(buried.Ok()) << buried.error;
    const songs::TuneOnTop top = songs::MeasureTuneOnTop(buried.song);
    EXPECT_GT(top.Share(), 0.8);
    EXPECT_EQ(top.firstBuriedTick, 480);   // the first tune note on the bar, under the first chord struck with it
}

// A tune note with one accompaniment note above it, struck `before` seconds earlier (negative: later).
songs::TuneOnTop OneNoteUnder(int tuneKey, int accompanimentKey, double before) {
    songs::Song s;
    s.tileSeconds = kTileSeconds;
    s.chart.tickPerTile = 480;   // a beat a tile: 480 ticks are 0.4 s
    const auto ago = static_cast<int64_t>(before / kTileSeconds * 480);
    s.voices = {{1000 - ago, accompanimentKey, false}, {1000, tuneKey, true}};
    if (ago < 0) std::swap(s.voices[0], s.voices[1]);
    return songs::MeasureTuneOnTop(s);
}

TEST(TuneOnTop, AnAccompanimentNoteAboveBuriesTheTuneWhileItRingsWithin10dB) {
    const double ring10 = notering::Of(72).to10dB;   // C5 over a C4 tune note
    struct Case {
        const char* what;
        int tune, accompaniment;
        double before;
        bool buried;
    } cases[] = {
        {"struck with it, above", 60, 72, 0, true},
        {"struck a grace after it", 60, 72, -0.1, true},
        {"struck with it, below", 72, 60, 0, false},
        {"the same key", 60, 60, 0, false},
        {"still within 10 dB", 60, 72, ring10 * 0.5, true},
        {"rung down past 10 dB", 60, 72, ring10 + 0.1, false},
        {"struck a tile after it", 60, 72, -0.45, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const songs::TuneOnTop top = OneNoteUnder(c.tune, c.accompaniment, c.before);
        EXPECT_EQ(top.tuneNotes, 1);
        EXPECT_EQ(top.buried, c.buried ? 1 : 0);
    }
}

TEST(SongFixtures, ALongTileHeldPastItsNotesRingIsNamed) {
    // 60 beats a minute, one unit a quarter: a chord held 6 beats (6 s) against C4's sample, and one held 3 s.
    const std::string head = "name: T\nsinger: S\ntempo: 60\nbeat: 1\nmetre: 3/4\nunit: 4\n";
    const songs::SongRead held = songs::CompileSong(head + "section A\nE4 D4 C4 | C4+E4+G4:6 |\nplay A\n", kTileSeconds);
    ASSERT_TRUE(held.Ok()) << held.error;
    ASSERT_GT(6.0, notering::Of(60).seconds);
    const std::vector<std::string> faults = songs::HeldPastTheirRing(held.song);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("beat 4.0 is held 6.00 s"), std::string::npos) << faults[0];
    const songs::SongRead shorter = songs::CompileSong(head + "section A\nE4 D4 C4 | C4+E4+G4:3 |\nplay A\n", kTileSeconds);
    ASSERT_TRUE(shorter.Ok()) << shorter.error;
    EXPECT_TRUE(songs::HeldPastTheirRing(shorter.song).empty());
}

TEST(ShippedSongs, KeepTheirMetreTheirTuneOnTopAndTheirLongTilesWithinTheirRing) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KF_SOURCE_DIR) / "tools/songs")) {
        if (entry.path().extension() != ".song") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const songs::SongRead r = CompileFile(entry.path());
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_LE(songs::MeasureTuneOnTop(r.song).Share(), songs::kMostBuriedShare);
        for (const std::string& fault : songs::HeldPastTheirRing(r.song)) ADD_FAILURE() << fault;
    }
    EXPECT_GT(files, 0) << "no song files under tools/songs";
}

}  // namespace
}  // namespace kf
