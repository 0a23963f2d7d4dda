// The MIDI reader on hostile and awkward files: every one either refused with a sentence or read within bounds.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/MidiFile.h"
#include "support/MidiWriter.h"

namespace kf {
namespace {

using testmidi::Be;
using testmidi::Track;

// The six header bytes are three 16-bit fields, written as given and not checked, so a test can
// claim a format or track count that the rest does not bear out.
std::string Header(int format, int tracks, uint32_t division) {
    return "MThd" + Be(6, 4) + Be(static_cast<uint32_t>(format), 2) + Be(static_cast<uint32_t>(tracks), 2) +
           Be(division, 2);
}

// The length always fits the body, and no end-of-track event is added: a body that needs one must
// bring it.
std::string RawTrack(const std::string& body) { return "MTrk" + Be(static_cast<uint32_t>(body.size()), 4) + body; }

std::string Scale(int notes) {
    Track t;
    for (int i = 0; i < notes; ++i) t.Note(i * 480, 480, 60 + i % 12);
    return testmidi::File(0, 480, {t});
}

// A refusal must leave three signs: Ok() false, a sentence naming the cause, and no notes at all.
TEST(MidiFile, RefusesWhatItCannotUse) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    // An SMPTE division has its top bit set, the frame rate as a negative number in the high byte
    // and the ticks per frame in the low one: 256 - 25 is -25 in a byte.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"not MIDI", "RIFF....WAVEfmt ", "no MThd"},
        {"short header", "MThd" + Be(4, 4) + Be(0, 2) + Be(1, 2), "cut off"},
        {"zero division", Header(0, 1, 0) + RawTrack(std::string("\x00\xFF\x2F\x00", 4)), "0 ticks"},
        {"unknown format", Header(7, 1, 480), "unknown format"},
        {"SMPTE rate of 13 frames", Header(0, 1, 0x8000 | ((256 - 13) << 8) | 40), "not a SMPTE rate"},
        {"SMPTE with 0 ticks a frame", Header(0, 1, 0x8000 | ((256 - 25) << 8)), "not a SMPTE rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        midi::File f = midi::Read(c.bytes);
        EXPECT_FALSE(f.Ok());
        EXPECT_NE(f.error.find(c.says), std::string::npos) << f.error;
        EXPECT_TRUE(f.notes.empty());
    }
    midi::Limits small;
    // Size is the limit that refuses the file; the limits in the next test cut the reading short
    // and keep what was read.
    small.maxBytes = 100;
    midi::File big = midi::Read(Scale(40), small);
    EXPECT_FALSE(big.Ok());
    EXPECT_NE(big.error.find("larger than"), std::string::npos);
}

TEST(MidiFile, BoundsTracksNotesEventsAndTime) {
    // Three tracks of five notes each.
    std::vector<Track> tracks(3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 5; ++i) tracks[static_cast<size_t>(k)].Note(i * 100, 100, 60 + k);
    const std::string file = testmidi::File(1, 96, tracks);
    midi::Limits fewTracks;
    // The third track is left out and the file is still good: two tracks of five notes make 10.
    fewTracks.maxTracks = 2;
    midi::File a = midi::Read(file, fewTracks);
    ASSERT_TRUE(a.Ok());
    EXPECT_EQ(a.tracks, 2);
    EXPECT_EQ(a.notes.size(), 10u);

    midi::Limits fewNotes;
    fewNotes.maxNotes = 7;
    midi::File b = midi::Read(file, fewNotes);
    ASSERT_TRUE(b.Ok());
    EXPECT_LE(b.notes.size(), 7u);
    EXPECT_FALSE(b.warnings.empty());

    midi::Limits fewEvents;
    // A note takes an on and an off event, so 12 events cannot complete more than 6 notes.
    fewEvents.maxEvents = 12;
    midi::File c = midi::Read(file, fewEvents);
    EXPECT_LE(c.notes.size(), 6u);
    EXPECT_FALSE(c.warnings.empty());

    // A delta time that runs the track far past any song stops it there.
    Track far;
    // 0x0FFFFFFF is the largest value that a four-byte MIDI time can hold.
    far.Note(0, 10, 60).Note(int64_t{0x0FFFFFFF}, 10, 62);
    midi::Limits shortTime;
    shortTime.maxTicks = 1000;
    midi::File d = midi::Read(testmidi::File(0, 96, {far}), shortTime);
    ASSERT_EQ(d.notes.size(), 1u);
    // The end is held to the limit too, not only the notes.
    EXPECT_LE(d.endTick, 1000);
}

TEST(MidiFile, RunningStatusTempoChangesAndNotesThatNeverEnd) {
    std::string body;
    // The lengths are spelled out because the bytes contain zeros, at which a string made from the
    // bare literal would end. A changed literal needs its count changed with it.
    body += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);   // 120 a minute
    body += std::string("\x00\x90\x3C\x40", 4);                // C4 on
    body += std::string("\x00\x40\x40", 3);                    // running status: E4 on
    // A time carries seven bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480.
    body += std::string("\x83\x60\x3C\x00", 4);                // 480 later, C4 off (velocity 0)
    body += std::string("\x00\xFF\x51\x03\x0F\x42\x40", 7);    // 60 a minute from tick 480
    body += std::string("\x00\x43\x40", 3);                    // G4 on, running status over the meta event
    body += std::string("\x83\x60\x80\x43\x00", 5);            // 480 later, G4 off
    body += std::string("\x83\x60\xFF\x2F\x00", 5);            // the end 480 later: E4 was never released
    midi::File f = midi::Read(Header(0, 1, 480) + RawTrack(body));
    ASSERT_TRUE(f.Ok()) << f.error;
    ASSERT_EQ(f.notes.size(), 3u);
    EXPECT_EQ(f.notes[0].key, 60);
    EXPECT_EQ(f.notes[0].length, 480);
    EXPECT_EQ(f.notes[1].key, 64);
    // E4 starts at 0 and is closed at the track's end, 3 * 480 = 1440. It still stands before G4,
    // which ends earlier, since the notes are ordered by start.
    EXPECT_EQ(f.notes[1].length, 1440);   // ends with its track
    EXPECT_EQ(f.unfinished, 1);
    EXPECT_EQ(f.notes[2].key, 67);
    EXPECT_EQ(f.notes[2].start, 480);
    ASSERT_EQ(f.tempos.size(), 2u);
    EXPECT_DOUBLE_EQ(f.SecondsAt(480), 0.5);
    // The first 480 ticks take half a second at 120 a minute, the next 480 a full second at 60.
    EXPECT_DOUBLE_EQ(f.SecondsAt(960), 1.5);
    // Tempo is in microseconds a quarter note: the bytes 07 A1 20 are 500000.
    EXPECT_EQ(f.TempoAt(100), 500000);
    EXPECT_EQ(f.TempoAt(960), 1000000);
}

TEST(MidiFile, DamagedTracksKeepWhatWasRead) {
    const std::string noteOn("\x00\x90\x3C\x40\x60\x80\x3C\x00", 8);   // C4 for 96 ticks
    struct Case {
        const char* what;
        std::string body;
        const char* says;
    };
    // The literal is split before "abc" because a \x escape takes in every hex digit that follows,
    // and a, b and c are hex digits.
    const Case cases[] = {
        {"data byte with no status", std::string("\x00\x3C\x40", 3), "without a status"},
        {"five-byte time", noteOn + std::string("\xFF\xFF\xFF\xFF\x7F\x90\x3E\x40", 8), "malformed time"},
        {"meta event longer than the track", noteOn + std::string("\x00\xFF\x01\x7F" "abc", 7), "cut off"},
        {"system byte", noteOn + std::string("\x00\xF8", 2), "system byte"},
        {"cut in a note", noteOn + std::string("\x00\x90\x3E", 3), "cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        midi::File f = midi::Read(Header(0, 1, 96) + RawTrack(c.body));
        // Damage inside a track is a warning, not a refusal.
        ASSERT_TRUE(f.Ok()) << f.error;
        EXPECT_LE(f.notes.size(), 1u);
        bool said = false;
        for (const std::string& w : f.warnings) said = said || w.find(c.says) != std::string::npos;
        EXPECT_TRUE(said) << (f.warnings.empty() ? "no warning" : f.warnings.front());
    }
    // Every cut of a whole file reads without a fault, and never more notes than the whole.
    const std::string whole = Scale(12);
    // Ok() is not asked for, since a cut within the header may well be refused. A cut between a
    // note's on and off must still give it a length of 0 or more.
    for (size_t len = 1; len < whole.size(); ++len) {
        midi::File f = midi::Read(whole.substr(0, len));
        EXPECT_LE(f.notes.size(), 12u);
        for (const midi::Note& n : f.notes) EXPECT_GE(n.length, 0);
    }
}

TEST(MidiFile, HugeDivisionAndSmpteTiming) {
    Track t;
    t.Note(0, 0x7FFF, 60).Note(0x7FFF, 0x7FFF, 62);
    midi::File f = midi::Read(testmidi::File(0, 0x7FFF, {t}));
    ASSERT_TRUE(f.Ok());
    // One quarter note is 0x7FFF ticks here, and with no tempo set it lasts half a second, as at
    // 120 a minute.
    EXPECT_DOUBLE_EQ(f.SecondsAt(0x7FFF), 0.5);
    // 25 frames of 40 ticks: 1000 ticks a second, read as 500 ticks a quarter at 120; tempo events do not apply.
    Track s;
    // The tempo of 60 is there to be ignored: if it applied, 1000 ticks, or two quarters of 500,
    // would take 2 seconds instead of 1.
    s.Tempo(0, 60).Note(0, 1000, 60).Note(1000, 1000, 62);
    midi::File g = midi::Read(testmidi::File(0, 0x8000 | ((256 - 25) << 8) | 40, {s}));
    ASSERT_TRUE(g.Ok()) << g.error;
    EXPECT_DOUBLE_EQ(g.SecondsAt(1000), 1.0);
}

}  // namespace
}  // namespace kf
