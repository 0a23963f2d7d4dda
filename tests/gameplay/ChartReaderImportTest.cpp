// MIDI files to charts: a small file written here shows the grouping rules; the example tunes of Debian's abcmidi
// (converted by abc2midi at run time) and the MIDI files of mma must import into charts that the game lays out;
// cut-off files never crash the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/MidiFile.h"
#include "platform/Base64.h"
#include "support/MidiWriter.h"
#include "tools/chart/ChartTools.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

using testmidi::Be;
using testmidi::Vlq;

// Format 1, 480 ticks per quarter: a C major chord, then E with a G an eighth later (a pair), a held A of two
// beats, a drum hit, and running status with note-on velocity 0 as the release.
std::string SmallMidi() {
    std::string t;
    auto ev = [&](uint32_t delta, std::initializer_list<int> bytes) {
        t += Vlq(delta);
        for (int b : bytes) t += static_cast<char>(b);
    };
    ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});   // tempo 500000
    ev(0, {0x90, 0x3C, 0x50});   // C4 on
    ev(0, {0x40, 0x50});       // running status: E4 on
    ev(0, {0x43, 0x50});       // G4 on
    ev(0, {0x99, 0x24, 0x60});   // drum on channel 10
    ev(480, {0x80, 0x3C, 0x00});
    ev(0, {0x80, 0x40, 0x00});
    ev(0, {0x80, 0x43, 0x00});
    ev(0, {0x90, 0x40, 0x50});   // E4 at 480
    ev(240, {0x90, 0x43, 0x50}); // G4 at 720: the pair
    ev(240, {0x90, 0x40, 0x00});
    ev(0, {0x90, 0x43, 0x00});
    ev(0, {0x90, 0x45, 0x50});   // A4 at 960, held 960
    ev(960, {0x80, 0x45, 0x00});
    ev(0, {0x90, 0x48, 0x50});   // C5 at 1920
    ev(480, {0x80, 0x48, 0x00});
    ev(0, {0xFF, 0x2F, 0x00});
    return "MThd" + Be(6, 4) + Be(1, 2) + Be(1, 2) + Be(480, 2) + "MTrk" + Be(static_cast<uint32_t>(t.size()), 4) + t;
}

ChartRead LayOutResource(const ChartParse& p) {
    const std::string resource = Base64Encode(ChartToJson(p.chart).dump());
    ChartLayoutInput in;
    in.sizeNode = 300;
    return ChartReader::ReadText(resource, "imported", in);
}

TEST(ChartImport, GroupsChordsPairsAndHeldNotes) {
    midi::File f = midi::Read(SmallMidi());
    ASSERT_TRUE(f.Ok()) << f.error;
    EXPECT_TRUE(f.warnings.empty());
    EXPECT_EQ(f.division, 480);
    ChartParse p = charttool::ImportMidi(f, {}, "test");
    ASSERT_TRUE(p.Ok());
    ASSERT_EQ(p.chart.tiles.size(), 4u);
    const auto& t = p.chart.tiles;
    EXPECT_EQ(t[0].notes.size(), 3u);   // the drum is left out
    for (const ChartNote& n : t[0].notes) EXPECT_EQ(n.appear, 0);
    EXPECT_EQ(t[1].start, 480);
    ASSERT_EQ(t[1].notes.size(), 2u);
    EXPECT_EQ(t[1].notes[1].appear, 720);   // absolute tick of the later note
    EXPECT_EQ(t[2].start, 960);
    EXPECT_EQ(t[2].duration, 960);          // held for two tiles
    EXPECT_EQ(t[3].duration, 480);

    ChartRead r = LayOutResource(p);
    ASSERT_TRUE(r.Ok()) << r.problem.reason;
    EXPECT_FALSE(r.layout.lstTiles[0].isDouble);   // a chord sounds at once: plain
    EXPECT_TRUE(r.layout.lstTiles[1].isDouble);    // the eighth-note pair
    EXPECT_TRUE(r.layout.lstTiles[2].isLongNotes);
}

TEST(ChartImport, CutOffAndDamagedFilesKeepWhatWasRead) {
    const std::string whole = SmallMidi();
    const size_t fullNotes = midi::Read(whole).notes.size();
    for (size_t len = 0; len < whole.size(); ++len) {
        midi::File f = midi::Read(whole.substr(0, len));
        EXPECT_LE(f.notes.size(), fullNotes);
        if (len >= 22) {
            EXPECT_TRUE(f.Ok()) << len;
        }   // past the header and the track's chunk header
    }
    EXPECT_FALSE(midi::Read("RIFF....").Ok());
    std::string lying = whole;
    lying[10] = '\x40';   // the header announces 64 tracks
    midi::File f = midi::Read(lying);
    EXPECT_EQ(f.notes.size(), fullNotes);
    EXPECT_FALSE(f.warnings.empty());
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ExpectImportsAndPlays(const fs::path& mid) {
    SCOPED_TRACE(mid.string());
    midi::File f = midi::Read(ReadAll(mid));
    ASSERT_TRUE(f.Ok()) << f.error;
    ChartParse p = charttool::ImportMidi(f, {}, "test");
    if (p.problem.fault == ChartFault::NoNotes) return;   // percussion-only grooves have nothing to play
    ASSERT_TRUE(p.Ok()) << p.problem.reason;
    const std::string resource = Base64Encode(ChartToJson(p.chart).dump());
    charttool::Check c = charttool::CheckChart(resource);
    EXPECT_TRUE(c.Ok()) << c.problem.reason;
    ChartRead r = LayOutResource(p);
    ASSERT_TRUE(r.Ok()) << r.problem.reason;
    EXPECT_GT(r.layout.totalNotes, 0);
}

TEST(ChartImport, AbcmidiExampleTunes) {
    const fs::path examples = "/usr/share/doc/abcmidi/examples";
    if (!HaveTool("abc2midi") || !fs::is_directory(examples)) GTEST_SKIP() << "abcmidi is not installed";
    char tmpl[] = "/tmp/keyfall-abc-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    int tunes = 0;
    for (const auto& e : fs::directory_iterator(examples)) {
        const std::string name = e.path().filename().string();
        if (name.find(".abc") == std::string::npos) continue;
        const fs::path abc = dir / fs::path(name).stem().replace_extension(".abc");
        const std::string cat = name.ends_with(".gz") ? "zcat" : "cat";
        std::string cmd = cat + " '" + e.path().string() + "' > '" + abc.string() + "' && cd '" + dir.string() +
                          "' && abc2midi '" + abc.filename().string() + "' >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
    }
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".mid") {
            ExpectImportsAndPlays(e.path());
            ++tunes;
        }
    fs::remove_all(dir);
    EXPECT_GT(tunes, 5);
}

TEST(ChartImport, MmaGrooveFiles) {
    const fs::path lib = "/usr/share/mma/lib/stdlib";
    if (!fs::is_directory(lib)) GTEST_SKIP() << "mma is not installed";
    int files = 0;
    for (const auto& e : fs::directory_iterator(lib))
        if (e.path().extension() == ".mid" && files < 40) {
            ExpectImportsAndPlays(e.path());
            ++files;
        }
    if (files == 0) GTEST_SKIP() << "mma ships no MIDI files here";
}

}  // namespace
}  // namespace kf
