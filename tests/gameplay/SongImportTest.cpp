// MIDI files made into levels of the player's own: the tune found in a one-track tune, a two-hand piano piece and
// a multi-track arrangement, at the file's tempo and length; files that make no level refused with a sentence.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/PlayScreen.h"
#include "gameplay/SongImport.h"
#include "gameplay/SpawnNode.h"
#include "support/MidiWriter.h"

namespace kf {
namespace {

using testmidi::Track;

songimport::Options GameField() {
    songimport::Options o;
    o.sizeNode = PlayLayout::kSizeNode;
    o.speed = static_cast<double>(SpawnNode::kSpeedOriginal) / PlayLayout::kScaleUI;
    return o;
}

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

}  // namespace
}  // namespace kf
