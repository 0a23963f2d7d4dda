// MIDI files made into levels of the player's own: the tune found in a one-track tune, a two-hand piano piece and
// a multi-track arrangement, at the file's tempo and length; files that make no level refused with a sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "app/PlayScreen.h"
#include "gameplay/MySongPlay.h"
#include "gameplay/SongImport.h"
#include "gameplay/SpawnNode.h"
#include "platform/Base64.h"
#include "support/MidiWriter.h"
#include "tools/chart/ChartAnalysis.h"

namespace kf {
namespace {

using testmidi::Track;

songimport::Options GameField() { return MySongPlay::ImportOptions(); }

// Every chart note with its tick (a later note's own tick, the others their tile's start).
std::multimap<int32_t, int> NotesByTick(const Chart& c) {
    std::multimap<int32_t, int> out;
    for (const ChartEntry& e : c.tiles)
        for (const ChartNote& n : e.notes) out.emplace(n.appear != 0 ? n.appear : e.start, n.id);
    return out;
}

// A tune of 48 quarter notes at 100 a minute ending on a C5 held four beats, named in its track.
std::string OneTrackTune() {
    const int melody[] = {64, 64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 64, 62, 62, 60};
    Track t;
    t.Name("Evening Song").Tempo(0, 100);
    for (int i = 0; i < 48; ++i) t.Note(i * 96, 90, melody[i % 16] + 12);
    t.Note(48 * 96, 4 * 96, 72);
    return testmidi::File(0, 96, {t});
}

TEST(SongImport, OneTrackTuneAtItsTempo) {
    const songimport::Imported s = songimport::ImportBytes(OneTrackTune(), "/music/whatever.mid", GameField());
    ASSERT_TRUE(s.Ok()) << s.error;
    EXPECT_EQ(s.name, "Evening Song");
    EXPECT_EQ(s.bpm, 100);
    EXPECT_EQ(s.chart.bpm, 100);
    EXPECT_EQ(s.tuneNotes, 49);
    EXPECT_EQ(s.accompanimentNotes, 0);
    // 480 ticks a beat; one tile height is 0.4 s, two thirds of a beat at 100.
    EXPECT_EQ(s.chart.tickPerTile, 320);
    ASSERT_EQ(s.chart.tiles.size(), 49u);
    for (size_t i = 0; i < 49; ++i) EXPECT_EQ(s.chart.tiles[i].start, static_cast<int32_t>(i * 480)) << i;
    // The held C5 is a long tile, held no longer than its sample rings (3.75 s), here its four beats (2.4 s).
    EXPECT_EQ(s.chart.tiles.back().duration, 4 * 480);
    // 48 beats and the held note at 0.6 s a beat.
    EXPECT_NEAR(s.seconds, 48 * 0.6 + 2.4, 0.05);
    EXPECT_EQ(s.band, "beginner");
}

// One track, one channel, both hands: a right-hand tune of quarters over a left hand of a bass note and two
// chords a bar of three; 90 a minute for four bars, then 120 for two.
std::string TwoHandPiece() {
    const int right[] = {76, 79, 77, 76, 74, 72, 74, 76, 77, 79, 81, 79, 77, 76, 74, 72, 74, 72};
    Track t;
    t.Tempo(0, 90).Tempo(12 * 480, 120);
    for (int i = 0; i < 18; ++i) t.Note(i * 480, 450, right[i]);
    for (int bar = 0; bar < 6; ++bar) {
        t.Note(bar * 1440, 1400, 48);
        for (int beat = 1; beat < 3; ++beat) {
            t.Note(bar * 1440 + beat * 480, 450, 52);
            t.Note(bar * 1440 + beat * 480, 450, 55);
        }
    }
    return testmidi::File(1, 480, {t});
}

TEST(SongImport, TwoHandPianoPieceTuneOnTopAndTempoChange) {
    const songimport::Imported s = songimport::ImportBytes(TwoHandPiece(), "two_hands-piece.mid", GameField());
    ASSERT_TRUE(s.Ok()) << s.error;
    EXPECT_EQ(s.name, "two hands piece");
    EXPECT_EQ(s.tuneNotes, 18);              // the right hand
    EXPECT_EQ(s.accompanimentNotes, 6 + 24);  // the left hand
    EXPECT_EQ(s.bpm, 90);                     // the tune spends 8 s at 90 and 3 s at 120
    // Each beat a tile at 90 (480 ticks), then the notes come every half second: 360 ticks at the chart's 90.
    ASSERT_EQ(s.chart.tiles.size(), 18u);
    for (size_t i = 1; i < 18; ++i)
        EXPECT_EQ(s.chart.tiles[i].start - s.chart.tiles[i - 1].start, i <= 12 ? 480 : 360) << i;
    // The tune note leads each tile: everything struck with it is below it.
    for (const ChartEntry& e : s.chart.tiles) {
        ASSERT_FALSE(e.notes.empty());
        EXPECT_GE(e.notes.front().id, 72);
        for (const ChartNote& n : e.notes) {
            if (n.appear == 0) {
                EXPECT_LE(n.id, e.notes.front().id);
            }
        }
    }
    // The last note comes 12 beats at 0.667 s and 5 at 0.5 s in; its tile is one tile height (0.4 s).
    EXPECT_NEAR(s.seconds, 12 * 2.0 / 3.0 + 5 * 0.5 + 0.4, 0.05);
}

// Conductor track with the title and tempo, strings whose chords reach above the tune, a bass, the lead (a
// flute) and drums.
std::string Arrangement() {
    Track conductor, strings, bass, lead, drums;
    conductor.Name("Harbour March").Tempo(0, 132);
    strings.Name("Strings").Program(1, 48);
    bass.Name("Bass").Program(2, 33);
    lead.Name("Lead").Program(3, 73);
    const int tune[] = {67, 69, 71, 72, 74, 72, 71, 69, 67, 65, 64, 65, 67, 69, 67, 65};
    for (int bar = 0; bar < 8; ++bar) {
        const int64_t at = bar * 4 * 480;
        for (int k : {72, 76, 79}) strings.Note(at, 4 * 480, k, 1);   // up to G5 over a tune around C5
        bass.Note(at, 900, 36, 2).Note(at + 960, 900, 43, 2);
        for (int q = 0; q < 4; ++q) {
            lead.Note(at + q * 480, 240, tune[(bar * 4 + q) % 16], 3);
            lead.Note(at + q * 480 + 240, 220, tune[(bar * 4 + q + 1) % 16], 3);
            drums.Note(at + q * 480, 60, 36, 9);
        }
    }
    return testmidi::File(1, 480, {conductor, strings, bass, lead, drums});
}

TEST(SongImport, ArrangementFindsTheLeadAndKeepsItOnTop) {
    const std::string bytes = Arrangement();
    const songimport::Imported s = songimport::ImportBytes(bytes, "arrangement.mid", GameField());
    ASSERT_TRUE(s.Ok()) << s.error;
    EXPECT_EQ(s.name, "Harbour March");
    EXPECT_EQ(s.tuneTrack, 3);
    EXPECT_EQ(s.bpm, 132);
    EXPECT_EQ(s.tuneNotes, 64);
    EXPECT_GT(s.accompanimentNotes, 0);
    // 32 beats at 132: about 14.5 s.
    EXPECT_NEAR(s.seconds, 32 * 60.0 / 132, 0.5);
    // Where a tune note is struck, nothing with it (or ringing from a grace before) is higher, though the strings
    // were written up to G5: they go down an octave.
    const midi::File f = midi::Read(bytes);
    std::map<int32_t, int> tuneAt;
    const double ticksPerSecond = 480 * 132 / 60.0;
    for (const midi::Note& n : f.notes)
        if (n.track == 3) tuneAt[static_cast<int32_t>(std::llround(f.SecondsAt(n.start) * ticksPerSecond))] = n.key;
    int checked = 0;
    for (const auto& [tick, key] : NotesByTick(s.chart)) {
        auto it = tuneAt.find(tick);
        if (it == tuneAt.end()) continue;
        EXPECT_LE(key, it->second) << "tick " << tick;
        ++checked;
    }
    EXPECT_GT(checked, 64);   // the tune's own notes and what is struck with them
    for (const ChartEntry& e : s.chart.tiles)
        for (const ChartNote& n : e.notes) EXPECT_NE(n.id, 79) << "the strings' G5 stays above the tune";
}

TEST(SongImport, LongFilesAreCutAtThreeMinutesAndHeldNotesKeepToTheirRing) {
    Track t;
    t.Tempo(0, 120);
    for (int i = 0; i < 440; ++i) t.Note(i * 96, 80, 60 + (i * 5) % 12);   // 220 s of quarters at 120
    const songimport::Imported cut = songimport::ImportBytes(testmidi::File(0, 96, {t}), "long.mid", GameField());
    ASSERT_TRUE(cut.Ok()) << cut.error;
    EXPECT_LE(cut.seconds, songimport::kLongestSeconds);
    EXPECT_GT(cut.seconds, songimport::kLongestSeconds - 2);
    ASSERT_FALSE(cut.notes.empty());
    EXPECT_EQ(cut.notes.front(), "cut at three minutes");

    // A note that is never released is held only while its sample rings.
    Track open;
    open.Tempo(0, 60);
    for (int i = 0; i < 10; ++i) open.Note(i * 96, 90, 72);
    open.Raw(10 * 96, {0x90, 60, 80}).Raw(40 * 96, {0xFF, 0x01, 0x01, 'x'});   // C4 on, 30 s to the end
    const songimport::Imported held = songimport::ImportBytes(testmidi::File(0, 96, {open}), "held.mid", GameField());
    ASSERT_TRUE(held.Ok()) << held.error;
    const ChartEntry& last = held.chart.tiles.back();
    EXPECT_EQ(last.notes.front().id, 60);
    // 4.40 s at 60 a minute: 480 ticks a second.
    EXPECT_EQ(last.duration, static_cast<int32_t>(std::llround(4.40 * 480)));
}

TEST(SongImport, DifficultyBandFollowsTheMeasure) {
    struct Case {
        int bpm, notesPerBeat;
        const char* band;
    };
    for (const Case c : {Case{80, 1, "beginner"}, Case{150, 2, "hard"}}) {
        Track t;
        t.Tempo(0, c.bpm);
        const int step = 96 / c.notesPerBeat;
        for (int i = 0; i < 64 * c.notesPerBeat; ++i) t.Note(i * step, step - 4, 60 + (i * 7) % 12);
        const songimport::Imported s = songimport::ImportBytes(testmidi::File(0, 96, {t}), "x.mid", GameField());
        ASSERT_TRUE(s.Ok()) << s.error;
        EXPECT_EQ(s.band, c.band) << c.bpm << " a minute: " << s.difficulty;
    }
}

TEST(SongImport, RefusesFilesThatMakeNoLevel) {
    Track tune;
    for (int i = 0; i < 16; ++i) tune.Note(i * 96, 90, 60 + i % 8);
    Track drums;
    for (int i = 0; i < 16; ++i) drums.Note(i * 96, 30, 38, 9);
    Track few;
    for (int i = 0; i < 5; ++i) few.Note(i * 96, 90, 60);
    Track apart = tune;
    for (int i = 0; i < 16; ++i) apart.Note(96 * 16 + 96 * 40 + i * 96, 90, 64);   // 20 s of silence at 120
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"several pieces in one file", testmidi::File(2, 96, {tune, tune}), "2 separate pieces"},
        {"a long silence between two pieces", testmidi::File(0, 96, {apart}), "more than one piece"},
        {"drums only", testmidi::File(0, 96, {drums}), "only drums"},
        {"too few notes", testmidi::File(0, 96, {few}), "no tune to play"},
        {"empty", "", "can't be read: the file is empty"},
        {"a picture", "\x89PNG\r\n\x1a\n", "can't be read: not a standard MIDI file"},
        {"no notes", testmidi::File(0, 96, {Track{}}), "no notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const songimport::Imported s = songimport::ImportBytes(c.bytes, "x.mid", GameField());
        EXPECT_FALSE(s.Ok());
        EXPECT_NE(s.error.find(c.says), std::string::npos) << s.error;
        EXPECT_TRUE(s.chart.tiles.empty() || !s.Ok());
    }
}

TEST(SongImport, NamesFromTitleOrFile) {
    struct Case {
        const char* title;
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"Moonlit  Road\t", "a.mid", "Moonlit Road"},
        {"Track 1", "C:\\songs\\my_tune.MID", "my tune"},
        {"", "/x/y/  .mid", "My song"},
        {"A title far longer than any row could show in the list of songs", "a.mid",
         "A title far longer than any row could"},
        {"Caf\xC3\xA9 \xFF", "a.mid", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        midi::File f;
        f.trackNames.push_back(c.title);
        const std::string name = songimport::NameOf(f, c.file);
        EXPECT_EQ(name, c.name);
        EXPECT_LE(name.size(), songimport::kLongestName);
    }
}

// 49 000 notes a tick apart over three minutes and more: the largest work an import gets.
std::string Dense() {
    Track t;
    for (int i = 0; i < 49000; ++i) t.Note(i, 1, 40 + i % 60);
    return testmidi::File(0, 96, {t});
}

// The field as the game lays it out, measured as `keyfall-chart validate` measures the shipped songs.
charttool::Figures Measured(const songimport::Imported& s) {
    ChartLayoutInput in;
    in.sizeNode = PlayLayout::kSizeNode;
    in.range = [](int a, int) { return a; };
    const ChartRead read = ChartReader::ReadText(s.resource, "imported", in);
    EXPECT_TRUE(read.Ok()) << read.problem.reason;
    return charttool::Measure(s.chart, read.layout, PlayLayout::kSizeNode, GameField().speed);
}

std::string LanternWaltz() {
    std::ifstream in(std::string(KF_SOURCE_DIR) + "/tests/fixtures/lantern-waltz.mid", std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A slow tune alone: a short note every second beat at 50 a minute, so most of the field would be empty rows.
std::string SparseTune() {
    const int melody[] = {72, 74, 76, 72, 76, 77, 79, 76, 74, 72, 71, 72};
    Track t;
    t.Name("Slow Air").Tempo(0, 50);
    for (int i = 0; i < 36; ++i) t.Note(i * 192, 30, melody[i % 12]);
    return testmidi::File(0, 96, {t});
}

// The same tune over a bass held through each rest.
std::string SparseTuneOverBass() {
    const int melody[] = {72, 74, 76, 72, 76, 77, 79, 76, 74, 72, 71, 72};
    Track tune, bass;
    tune.Name("Lead").Tempo(0, 50);
    bass.Name("Bass");
    for (int i = 0; i < 36; ++i) {
        tune.Note(i * 192, 30, melody[i % 12]);
        bass.Note(i * 192, 190, i % 2 ? 43 : 48, 1);
    }
    return testmidi::File(1, 96, {tune, bass});
}

TEST(SongImport, LevelsLeaveAtMostTheShippedShareOfRowsEmptyWithTheTuneUntouched) {
    struct Case {
        const char* what;
        std::string bytes;
        bool filled;   // rests had to be filled
    };
    const Case cases[] = {
        {"one-track tune", OneTrackTune(), false},
        {"two-hand piano piece", TwoHandPiece(), false},
        {"arrangement", Arrangement(), false},
        {"the waltz fixture", LanternWaltz(), false},
        {"sparse tune alone", SparseTune(), true},
        {"sparse tune over a held bass", SparseTuneOverBass(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        const songimport::Imported s = songimport::ImportBytes(c.bytes, "x.mid", GameField());
        ASSERT_TRUE(s.Ok()) << s.error;
        const charttool::Figures f = Measured(s);
        EXPECT_LE(f.EmptyRowShare(), charttool::kMostEmptyRowShare) << f.emptyRows << " of " << f.rows << " rows empty";
        EXPECT_NEAR(s.emptyRowShare, f.EmptyRowShare(), 1e-9);
        const bool filled = std::any_of(s.notes.begin(), s.notes.end(),
                                        [](const std::string& n) { return n.find("rests filled") != std::string::npos; });
        EXPECT_EQ(filled, c.filled);
        // The tempo is the file's: the chart plays at its marking.
        EXPECT_NEAR(f.TempoRatio(), 1.0, charttool::kTempoTolerance);
    }
    // The sparse tune keeps its notes where they were, each still the top of what sounds with it, and its tempo;
    // what fills the rests sounds under the tune notes around it.
    for (const std::string& bytes : {SparseTune(), SparseTuneOverBass()}) {
        const songimport::Imported s = songimport::ImportBytes(bytes, "x.mid", GameField());
        ASSERT_TRUE(s.Ok()) << s.error;
        EXPECT_EQ(s.bpm, 50);
        EXPECT_EQ(s.tuneNotes, 36);
        const int melody[] = {72, 74, 76, 72, 76, 77, 79, 76, 74, 72, 71, 72};
        std::map<int32_t, int> tuneAt;
        for (int i = 0; i < 36; ++i) tuneAt[i * 2 * 480] = melody[i % 12];
        std::map<int32_t, const ChartEntry*> tileAt;
        for (const ChartEntry& e : s.chart.tiles) tileAt[e.start] = &e;
        for (const auto& [tick, key] : tuneAt) {
            ASSERT_TRUE(tileAt.count(tick)) << "tune note at " << tick;
            EXPECT_EQ(tileAt[tick]->notes.front().id, key);
        }
        int fillers = 0;
        for (const ChartEntry& e : s.chart.tiles) {
            if (tuneAt.count(e.start)) continue;
            ++fillers;
            auto next = tuneAt.upper_bound(e.start);
            auto before = std::prev(tuneAt.upper_bound(e.start));
            for (const ChartNote& n : e.notes) {
                if (next != tuneAt.end()) {
                    EXPECT_LT(n.id, next->second) << "at " << e.start;
                }
                EXPECT_LT(n.id, before->second) << "at " << e.start;
            }
        }
        EXPECT_GT(fillers, 0);
    }
}

// A job stepped a little at a time, as the browser runs it.
songimport::Imported Sliced(const std::string& bytes, size_t work, int& steps) {
    songimport::Job job(bytes, "x.mid", GameField());
    steps = 0;
    double progress = 0;
    while (!job.Step(work)) {
        ++steps;
        EXPECT_GE(job.Progress(), progress);
        progress = job.Progress();
    }
    return job.Take();
}

TEST(SongImport, AnImportInSlicesMakesTheSameLevelAsOneRun) {
    Track few;
    for (int i = 0; i < 5; ++i) few.Note(i * 96, 90, 60);
    const std::string files[] = {OneTrackTune(), TwoHandPiece(), Arrangement(), LanternWaltz(), SparseTuneOverBass(),
                                 testmidi::File(0, 96, {few}), "MThd\0\0\0\6"};
    for (const std::string& bytes : files) {
        for (size_t work : {size_t{1}, size_t{7}, size_t{300}}) {
            SCOPED_TRACE(work);
            const songimport::Imported whole = songimport::ImportBytes(bytes, "x.mid", GameField());
            int steps = 0;
            const songimport::Imported sliced = Sliced(bytes, work, steps);
            EXPECT_EQ(sliced.error, whole.error);
            EXPECT_EQ(sliced.resource, whole.resource);
            EXPECT_EQ(ChartToJson(sliced.chart), ChartToJson(whole.chart));
            if (whole.Ok()) {
                // The resource is the chart's encoding, and decodes to the chart again, as the game reads it.
                EXPECT_EQ(whole.resource, Base64Encode(ChartToJson(whole.chart).dump()));
                const ChartParse back = ChartReader::Decode(whole.resource);
                ASSERT_TRUE(back.Ok()) << back.problem.reason;
                EXPECT_EQ(ChartToJson(back.chart), ChartToJson(whole.chart));
            }
            EXPECT_EQ(sliced.name, whole.name);
            EXPECT_EQ(sliced.notes, whole.notes);
            EXPECT_EQ(sliced.seconds, whole.seconds);
            EXPECT_EQ(sliced.tuneTrack, whole.tuneTrack);
            if (whole.Ok()) {
                EXPECT_GT(steps, work == 1 ? 100 : 3);
            }
        }
    }
    // The reader stepped a few events at a time reads what it reads at once.
    const std::string bytes = Arrangement();
    const midi::File once = midi::Read(bytes);
    midi::Reader reader(bytes);
    while (!reader.Step(3)) {
    }
    const midi::File stepped = reader.Take();
    ASSERT_EQ(stepped.notes.size(), once.notes.size());
    for (size_t i = 0; i < once.notes.size(); ++i) {
        EXPECT_EQ(stepped.notes[i].start, once.notes[i].start);
        EXPECT_EQ(stepped.notes[i].key, once.notes[i].key);
        EXPECT_EQ(stepped.notes[i].track, once.notes[i].track);
        EXPECT_EQ(stepped.notes[i].length, once.notes[i].length);
    }
    EXPECT_EQ(stepped.trackNames, once.trackNames);
    EXPECT_EQ(stepped.warnings, once.warnings);
    EXPECT_EQ(stepped.tempoSeconds, once.tempoSeconds);
}

TEST(SongImport, ABigFileIsImportedInManySmallStepsToTheSameLevel) {
    // The browser's importer runs steps while its frame budget lasts, so a big file must come apart into many
    // steps; how long a step takes is for bench/midi_import.cpp to show, not for a test.
    const std::string bytes = Dense();
    songimport::Job job(bytes, "dense.mid", GameField());
    int steps = 0;
    while (!job.Done()) {
        job.Step();
        ++steps;
    }
    const songimport::Imported sliced = job.Take();
    const songimport::Imported whole = songimport::ImportBytes(bytes, "dense.mid", GameField());
    ASSERT_TRUE(whole.Ok()) << whole.error;
    EXPECT_EQ(sliced.resource, whole.resource);
    EXPECT_EQ(whole.resource, Base64Encode(ChartToJson(whole.chart).dump()));
    EXPECT_GT(steps, 50) << "the import of a big file must come apart into steps a frame can take";
}

}  // namespace
}  // namespace kf
