// keyfall-chart: the song makers' tool. Encodes, decodes, checks and lays out chart resources with the game's own
// reader, imports MIDI files, and builds the shipped songs and the catalogue from tools/songs/.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/CatalogueReader.h"
#include "gameplay/ChartReader.h"
#include "platform/Base64.h"
#include "platform/Random.h"
#include "tools/chart/ChartAnalysis.h"
#include "tools/chart/ChartTools.h"
#include "catalogue/MidiFile.h"
#include "tools/chart/SongNotation.h"
#ifdef KF_CHART_RENDER
#include "tools/chart/Render.h"
#endif

namespace fs = std::filesystem;
using namespace kf;

namespace {

// The catalogue order the song builder writes (see the catalogue reader).
constexpr int kCatalogueOrder = 3;
// Whether a store in kCatalogueOrder can exist on a player's phone. Until it has shipped, a song may still move
// within the order (a re-arrangement changes its difficulty) as long as its "was" keeps naming its id in the
// catalogue players have; once it ships, set this and a move needs a raised order number.
constexpr bool kCatalogueOrderShipped = false;

// Main and the commands print this text to stderr, always through "%s", and exit with code 2 when
// the command line is wrong. The options named here are repeated in main's ParseArgs calls, so a
// new option has to be added in both places. The render entry is listed even in a build without
// KF_CHART_RENDER, where main answers it with an error.
const char* kUsage =
    "usage: keyfall-chart COMMAND ...\n"
    "  encode FILE.json [-o OUT]        chart JSON -> the Base64 resource (checked first)\n"
    "  decode FILE [-o OUT]             chart resource -> indented JSON\n"
    "  validate FILE... [--size-node S] every fault that stops a chart from playing, and warnings;\n"
    "                                   a FILE.song is compiled (its bars, parts and pickups in step) and\n"
    "                                   checked for its tune on top and its long tiles within their ring;\n"
    "                                   a catalogue.json is checked with the charts it names;\n"
    "                                   lengths, tempo and difficulty at the game's Original speed, tiles\n"
    "                                   320 high unless S; a catalogue's levels must keep the content rules\n"
    "  layout FILE --size-node S [--score-step K] [--seed N] [--prev-lane X]\n"
    "                                   the tiles as the game lays them out, as JSON\n"
    "  import FILE.mid [-o OUT] [--encode] [--tile-ticks N] [--channel C]\n"
    "                                   a standard MIDI file -> chart JSON (or the resource with --encode)\n"
    "  song FILE.song [-o OUT]          one song of the notation -> chart JSON\n"
    "  songs SONGDIR ASSETDIR           builds every SONGDIR/*.song into ASSETDIR/metadata/ and\n"
    "                                   ASSETDIR/catalogue.json\n"
    "  render LEVEL|all [--assets DIR] [-o OUT.wav]\n"
    "                                   autoplays level LEVEL (its id, 1 = the first) through the game's own\n"
    "                                   note mixer, limiter and effects into a 48 kHz stereo WAV, and prints its\n"
    "                                   peak, clipped samples, voices, loudness and limiting; `all` prints the\n"
    "                                   table of every level (and fails if any clips or cuts a voice)\n";

// Binary mode keeps the bytes as they are on disk, which matters for MIDI input and for text that
// is encoded as read. False means the file could not be opened, and `out` is then left as it was;
// an empty file gives true and an empty string.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// An empty path, which is what Get("-o") gives when the option is absent, or "-" sends the text to
// stdout. Otherwise the file is replaced in binary mode, so line ends are written as given. A
// failure is reported here, and callers only turn the result into an exit code.
bool WriteOut(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::cout << text;
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::cerr << "keyfall-chart: cannot write " << path << "\n";
        return false;
    }
    return true;
}

// The command line after the command word: `files` holds the plain arguments in order, `options`
// those that take a value, `flags` those that do not. Keys keep their dashes ("-o", "--encode").
// When `error` is set the parse stopped midway, so main checks it before it runs a command.
struct Args {
    std::vector<std::string> files;
    std::map<std::string, std::string> options;
    std::vector<std::string> flags;
    std::string error;
    [[nodiscard]] bool Has(const std::string& f) const { return std::count(flags.begin(), flags.end(), f) > 0; }
    [[nodiscard]] std::string Get(const std::string& k, std::string d = "") const {
        auto it = options.find(k);
        return it == options.end() ? d : it->second;
    }
};

// Sorts the arguments from index `first` on, against the options this one command knows; anything
// else with a dash is an error. How many files a command needs is left to the command itself. An
// option given twice keeps its last value.
Args ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& withValue,
               const std::vector<std::string>& flags) {
    Args a;
    for (int i = first; i < argc; ++i) {
        std::string s = argv[i];
        if (std::find(withValue.begin(), withValue.end(), s) != withValue.end()) {
            // The argument after such an option is its value whatever it looks like, so
            // "--prev-lane -1" and "-o -" both work.
            if (i + 1 >= argc) {
                a.error = s + " needs a value";
                return a;
            }
            a.options[s] = argv[++i];
        } else if (std::find(flags.begin(), flags.end(), s) != flags.end()) {
            // The length test lets a lone "-" through as a file name; only longer words that start
            // with a dash count as unknown options.
            a.flags.push_back(s);
        } else if (s.size() > 1 && s[0] == '-') {
            a.error = "unknown option " + s;
            return a;
        } else {
            a.files.push_back(s);
        }
    }
    return a;
}

// Takes the whole string as a decimal integer or fails, leaving `out` unchanged. std::stol stops
// at the first character that is no digit, so "12x" gives 12 with two characters used and is
// refused by the size test. An empty string, a word or a number too large for long throws, which
// the catch turns into false.
bool ToInt(const std::string& s, int& out) {
    try {
        size_t used = 0;
        const long v = std::stol(s, &used);
        if (used != s.size() || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

std::string Where(const ChartProblem& p) { return p.reason; }

// Checks the JSON as a chart, then encodes the text exactly as it was read; the parsed chart is
// dropped, so the author's spacing and key order survive in the resource. The exit codes follow
// the pattern of the other commands: 2 for wrong usage, 1 for work that failed, 0 for success. The
// comma in the returns prints the message and yields the code after it.
int Encode(const Args& a) {
    if (a.files.size() != 1) return std::fprintf(stderr, "%s", kUsage), 2;
    std::string text;
    if (!ReadFile(a.files[0], text)) return std::fprintf(stderr, "keyfall-chart: cannot read %s\n", a.files[0].c_str()), 1;
    ChartParse p = ChartReader::FromJsonText(text);
    if (!p.Ok()) {
        std::cerr << a.files[0] << ": " << Where(p.problem) << "\n";
        return 1;
    }
    return WriteOut(a.Get("-o"), Base64Encode(text)) ? 0 : 1;
}

// Undoes the encoding in three steps, Base64, UTF-8 and JSON, each with its own message. The
// content is not checked as a chart, so a resource that would not play can still be decoded and
// read.
int Decode(const Args& a) {
    if (a.files.size() != 1) return std::fprintf(stderr, "%s", kUsage), 2;
    std::string text;
    if (!ReadFile(a.files[0], text)) return std::fprintf(stderr, "keyfall-chart: cannot read %s\n", a.files[0].c_str()), 1;
    std::string why;
    auto bytes = Base64Decode(text, &why);
    if (!bytes) {
        std::cerr << a.files[0] << ": the text is not Base64 (" << why << ")\n";
        return 1;
    }
    if (!IsValidUtf8(*bytes)) {
        std::cerr << a.files[0] << ": the decoded bytes are not UTF-8\n";
        return 1;
    }
    // With exceptions turned off the parser hands back a discarded value for bad input, which is
    // tested next.
    Json doc = Json::parse(*bytes, nullptr, false);
    if (doc.is_discarded()) {
        std::cerr << a.files[0] << ": the decoded text is not a JSON document\n";
        return 1;
    }
    // The document is written out anew with an indent of one space, so the layout of the JSON that
    // was encoded is not kept.
    return WriteOut(a.Get("-o"), doc.dump(1) + "\n") ? 0 : 1;
}

// One level's figures on one line.
std::string FiguresLine(const charttool::Figures& f) {
    // snprintf cuts a line that would not fit the buffer. The tempo's percentage is the distance
    // from the marking: a TempoRatio of 1.05 prints as +5 %.
    char text[320];
    std::snprintf(text, sizeof text,
                  "%3.0f s, tempo %3.0f against %3.0f (%+3.0f %%), difficulty %4.1f %-8s (%.2f touches/s, busiest 3 s "
                  "%.2f, %2.0f %% double, %2.0f %% back to back, run %d), %2.0f %% rows empty, %2.0f %% repeated, most plays %d",
                  f.seconds, f.playedBpm, f.markedBpm, (f.TempoRatio() - 1) * 100, f.difficulty,
                  charttool::BandName(f.difficulty), f.touchesPerSecond, f.busiestPerSecond, f.doubleShare * 100, f.quickShare * 100,
                  f.longestQuickRun, f.EmptyRowShare() * 100, f.repeatedShare * 100, f.mostPlays);
    return text;
}

// Prints one chart's check and figures; returns whether it is playable (and, for a shipped level, within the
// content rules). `figures` receives the measures when it is given.
bool ValidateOne(const std::string& label, const std::string& text, int sizeNode, bool shipped,
                 charttool::Figures* figures = nullptr) {
    // The check comes first because the figures are only measured for a chart without a fault. On
    // a fault the function returns before `figures` is written, so the caller's object keeps the
    // values it had.
    charttool::Check c = charttool::CheckChart(text, sizeNode);
    if (!c.Ok()) {
        std::cout << label << ": FAULT (" << ChartFaultName(c.problem.fault) << ") " << c.problem.reason << "\n";
        return false;
    }
    charttool::Figures f;
    charttool::MeasureText(text, f, sizeNode);
    if (figures) *figures = f;
    char summary[200];
    std::snprintf(summary, sizeof summary, "%d entries, %d tiles (%d long, %d double)", c.entries, c.tiles,
                  c.longTiles, c.doubles);
    std::cout << label << ": ok, " << summary << "; " << FiguresLine(f) << "\n";
    for (const std::string& w : c.warnings) std::cout << label << ": warning: " << w << "\n";
    bool ok = true;
    // The same broken rule is a FAULT for a shipped level and a warning for any other chart. Only
    // the first kind turns the result false; the chart's own warnings above never do.
    for (const std::string& rule : charttool::BrokenRules(f)) {
        std::cout << label << (shipped ? ": FAULT " : ": warning: ") << rule << "\n";
        ok = !shipped && ok;
    }
    return ok;
}

// The checks of a song file beyond its chart's: the tune on top of its accompaniment and long tiles within their
// notes' ring. Prints the share of buried tune notes; returns the broken rules.
std::vector<std::string> SongRules(const std::string& label, const songs::Song& song, bool report) {
    // `report` only decides whether the share is printed; the rules are measured and returned
    // either way, as finished sentences without a label. The share may reach the limit but not
    // pass it: with 40 tune notes, 2 buried make 5 % and pass, 3 make 7.5 % and break the rule.
    std::vector<std::string> broken;
    const songs::TuneOnTop top = songs::MeasureTuneOnTop(song);
    if (report) std::printf("%s: tune on top: %d of %d tune notes (%.1f %%) under an accompaniment note struck with them or "
                "still ringing within 10 dB\n", label.c_str(), top.buried, top.tuneNotes, top.Share() * 100);
    if (top.Share() > songs::kMostBuriedShare) {
        char line[200];
        // Beats are counted from 1 in the message: a first buried note at tick 960 is 960 / 480 +
        // 1 = beat 3.0.
        std::snprintf(line, sizeof line, "the tune is buried under its accompaniment at %.1f %% of its notes (at most "
                      "%.0f %%), the first at beat %.1f", top.Share() * 100, songs::kMostBuriedShare * 100,
                      static_cast<double>(top.firstBuriedTick) / songs::kBeatTicks + 1);
        broken.emplace_back(line);
    }
    for (const std::string& held : songs::HeldPastTheirRing(song)) broken.push_back(held);
    return broken;
}

// Reads the catalogue, then checks each level's chart as a shipped one and the run of difficulties
// across the levels. A failed level does not end the loop, so one call lists the faults of the
// whole catalogue.
bool ValidateCatalogue(const std::string& path, const std::string& text, int sizeNode) {
    CatalogueRead read = CatalogueReader::Read(text);
    if (!read.Ok()) {
        std::cout << path << ": FAULT " << read.error << "\n";
        return false;
    }
    std::cout << path << ": ok, " << read.catalogue.levels.size() << " levels, " << read.catalogue.lstID_Hot.size()
              << " Hot, " << read.catalogue.lstID_Tessan.size() << " Corvale, " << read.catalogue.lstID_Velmora.size()
              << " Nimbrette\n";
    bool ok = true;
    // Charts are looked up relative to the folder the catalogue lies in, by the same ResourcePath
    // that Songs uses to write them.
    const fs::path root = fs::path(path).parent_path();
    // Below zero means no level has been measured yet, so the first level is not held to the
    // largest step.
    double previous = -1;
    for (const InfoDataLevel& l : read.catalogue.levels) {
        const std::string res = ChartReader::ResourcePath(l.singer, l.nameLevel);
        std::string chart;
        if (!ReadFile((root / res).string(), chart)) {
            std::cout << path << ": FAULT level " << l.idLevel << " has no chart at " << res << "\n";
            ok = false;
            continue;
        }
        charttool::Figures f;
        const std::string label = "level " + std::to_string(l.idLevel) + " " + res;
        // The call stands before `&& ok` so that it still runs, and prints, after an earlier level
        // has failed. Validate keeps the same order for its files.
        ok = ValidateOne(label, chart, sizeNode, true, &f) && ok;
        if (f.difficulty < previous) {
            std::cout << label << ": FAULT the catalogue runs easy to hard, and this level is easier than the one before\n";
            ok = false;
        } else if (previous >= 0 && f.difficulty - previous > charttool::kLargestDifficultyStep) {
            std::cout << label << ": FAULT difficulty " << f.difficulty << " after " << previous
                      << ": a step of more than " << charttool::kLargestDifficultyStep << " over the level before\n";
            ok = false;
        }
        // The highest difficulty so far is kept, not the last one, so one level that is too easy
        // does not lower the mark for the next. With 4.0, 3.5 and 4.2, the 3.5 is a fault and the
        // 4.2 is then compared with 4.0, a step of 0.2.
        previous = std::max(previous, f.difficulty);
        // A price under 100 puts a level on the Hot page, which may not hold songs at or above the
        // middle band's upper limit. Songs applies the same test before it builds.
        if (l.price < 100 && f.difficulty >= charttool::kMiddleBelow) {
            std::cout << label << ": FAULT priced " << l.price << " for the Hot page, but a hard song\n";
            ok = false;
        }
    }
    return ok;
}

// Takes any mix of files and picks the check by what each one is: a .song by its extension, a
// catalogue by its "Level" key, the rest as charts. Every file is looked at before the exit code
// is decided, and a single fault makes it 1.
int Validate(const Args& a) {
    if (a.files.empty()) return std::fprintf(stderr, "%s", kUsage), 2;
    int sizeNode = charttool::kSizeNode;
    // The default goes through the same ToInt as a given value, so one test covers a missing, a
    // malformed and a non-positive size.
    if (!ToInt(a.Get("--size-node", std::to_string(charttool::kSizeNode)), sizeNode) || sizeNode <= 0)
        return std::fprintf(stderr, "keyfall-chart: --size-node needs a positive integer\n"), 2;
    bool ok = true;
    for (const std::string& f : a.files) {
        std::string text;
        if (!ReadFile(f, text)) {
            std::cout << f << ": FAULT (missing) cannot read the file\n";
            ok = false;
            continue;
        }
        if (fs::path(f).extension() == ".song") {
            // The song is compiled for the field's standard tile height and Original speed, as
            // Songs does it; --size-node only changes the chart check further down. Dividing the
            // height by the speed gives the seconds one tile takes to scroll by.
            songs::SongRead song = songs::CompileSong(text, charttool::kSizeNode / charttool::kOriginalSpeed);
            if (!song.Ok()) {
                std::cout << f << ": FAULT " << song.error << "\n";
                ok = false;
                continue;
            }
            // The label lines go through std::cout and the song rules through printf. Flushing one
            // before the other starts keeps the report in order even when the two buffer
            // separately.
            std::cout << std::flush;
            for (const std::string& rule : SongRules(f, song.song, true)) {
                std::printf("%s: FAULT %s\n", f.c_str(), rule.c_str());
                ok = false;
            }
            std::fflush(stdout);
            // The compiled chart is put into the same form Songs stores, JSON with a newline in
            // Base64, so the check sees what would ship. Content rules count as warnings here,
            // while the song rules above are faults.
            ok = ValidateOne(f, Base64Encode(ChartToJson(song.song.chart).dump() + "\n"), sizeNode, false) && ok;
            continue;
        }
        if (charttool::LooksLikeJson(text)) {
            Json doc = Json::parse(text, nullptr, false);
            // Only an object with a "Level" key is taken for a catalogue. Other JSON, and text
            // that looked like JSON but does not parse, falls through to the chart check, which
            // names the fault.
            if (!doc.is_discarded() && doc.is_object() && doc.contains("Level")) {
                ok = ValidateCatalogue(f, text, sizeNode) && ok;
                continue;
            }
        }
        ok = ValidateOne(f, text, sizeNode, false) && ok;
    }
    return ok ? 0 : 1;
}

// Runs the game's own LayOut on one chart and prints the result as JSON. The tile height has no
// default: "0" stands in for a missing --size-node and is refused by the same test as a bad value.
int Layout(const Args& a) {
    if (a.files.size() != 1) return std::fprintf(stderr, "%s", kUsage), 2;
    ChartLayoutInput in;
    int seed = 0;
    if (!ToInt(a.Get("--size-node", "0"), in.sizeNode) || in.sizeNode <= 0)
        return std::fprintf(stderr, "keyfall-chart: layout needs --size-node S (a positive integer)\n"), 2;
    if (!ToInt(a.Get("--score-step", "5"), in.scorePlusOneTap) || !ToInt(a.Get("--seed", "0"), seed) ||
        !ToInt(a.Get("--prev-lane", "0"), in.xPosOld))
        return std::fprintf(stderr, "keyfall-chart: --score-step, --seed and --prev-lane take integers\n"), 2;
    // The seed is set before LayOut runs, so random draws made there repeat for the same --seed.
    // Going through uint32_t first stops a negative seed from being sign-extended: -1 becomes
    // 4294967295.
    Random::Seed(static_cast<uint64_t>(static_cast<uint32_t>(seed)));
    std::string text;
    if (!ReadFile(a.files[0], text)) return std::fprintf(stderr, "keyfall-chart: cannot read %s\n", a.files[0].c_str()), 1;
    ChartParse p = charttool::ParseChartFile(text);
    // A parse fault is copied into the layout's result, so the one test below reports both kinds.
    ChartRead r;
    if (p.Ok()) r = ChartReader::LayOut(p.chart, in);
    else r.problem = p.problem;
    if (!r.Ok()) {
        std::cerr << a.files[0] << ": " << r.problem.reason << "\n";
        return 1;
    }
    const ChartLayout& l = r.layout;
    using Ordered = nlohmann::ordered_json;   // keys in the order a reader expects them
    Ordered tiles = Ordered::array();
    for (const InfoDataTiles& t : l.lstTiles)
        tiles.push_back({{"xPos", t.xPos}, {"yPos", t.yPos}, {"duration", t.duration}, {"lstKey", t.lstKey},
                         {"lstAppear", t.lstAppear}, {"isDouble", t.isDouble}, {"xPosDouble", t.xPosDouble},
                         {"isLongNotes", t.isLongNotes}});
    Ordered out = {{"totalScore", l.totalScore}, {"totalNotes", l.totalNotes}, {"yPosFirts", l.yPosFirts},
                {"idNodeShowed", l.idNodeShowed}, {"xPosOld", l.xPosOld}, {"tiles", std::move(tiles)}};
    std::cout << out.dump(1) << "\n";
    return 0;
}

// Turns a MIDI file into a chart in two stages, midi::Read and ImportMidi, each of which can fail
// with its own message. Messages go to stderr, so without -o the chart on stdout can be piped on.
int Import(const Args& a) {
    if (a.files.size() != 1) return std::fprintf(stderr, "%s", kUsage), 2;
    std::string bytes;
    if (!ReadFile(a.files[0], bytes)) return std::fprintf(stderr, "keyfall-chart: cannot read %s\n", a.files[0].c_str()), 1;
    charttool::ImportOptions opt;
    if (!ToInt(a.Get("--tile-ticks", "0"), opt.tileTicks) || !ToInt(a.Get("--channel", "-1"), opt.channel))
        return std::fprintf(stderr, "keyfall-chart: --tile-ticks and --channel take integers\n"), 2;
    midi::File file = midi::Read(bytes);
    // Warnings are printed before the error test, so they are seen even when the file turns out to
    // be unreadable.
    for (const std::string& w : file.warnings) std::cerr << a.files[0] << ": warning: " << w << "\n";
    if (!file.Ok()) {
        std::cerr << a.files[0] << ": " << file.error << "\n";
        return 1;
    }
    ChartParse p = charttool::ImportMidi(file, opt, "imported from " + fs::path(a.files[0]).filename().string());
    if (!p.Ok()) {
        std::cerr << a.files[0] << ": " << p.problem.reason << "\n";
        return 1;
    }
    const std::string json = ChartToJson(p.chart).dump() + "\n";
    return WriteOut(a.Get("-o"), a.Has("--encode") ? Base64Encode(json) : json) ? 0 : 1;
}

// Compiles one song and writes its chart as plain JSON. It stops only on a compile error; the
// tune, ring and content rules are left to `validate` and `songs`.
int SongOne(const Args& a) {
    if (a.files.size() != 1) return std::fprintf(stderr, "%s", kUsage), 2;
    std::string text;
    if (!ReadFile(a.files[0], text)) return std::fprintf(stderr, "keyfall-chart: cannot read %s\n", a.files[0].c_str()), 1;
    songs::SongRead s = songs::CompileSong(text, charttool::kSizeNode / charttool::kOriginalSpeed);
    if (!s.Ok()) {
        std::cerr << a.files[0] << ": " << s.error << "\n";
        return 1;
    }
    return WriteOut(a.Get("-o"), ChartToJson(s.song.chart).dump() + "\n") ? 0 : 1;
}

// Builds in stages: compile and check each song, sort by difficulty, compare the ids with the
// catalogue being replaced, then write the charts and the new catalogue. A song's id is its place
// after the sort, starting at 1, so a changed note can move other songs, which is why the id
// checks sit between the sort and the writing.
int Songs(const Args& a) {
    if (a.files.size() != 2) return std::fprintf(stderr, "%s", kUsage), 2;
    const fs::path songDir = a.files[0], assetDir = a.files[1];
    std::vector<fs::path> files;
    std::error_code ec;
    // With an error code the iterator does not throw: a missing folder gives an empty loop and
    // sets `ec`, which is tested with the empty list below.
    for (const auto& entry : fs::directory_iterator(songDir, ec))
        if (entry.path().extension() == ".song") files.push_back(entry.path());
    if (ec || files.empty()) return std::fprintf(stderr, "keyfall-chart: no .song files in %s\n", songDir.c_str()), 1;
    // A directory is listed in no set order. Sorting by path makes the build repeatable, because
    // the stable sort below leaves songs of equal difficulty in this order.
    std::sort(files.begin(), files.end());
    fs::create_directories(assetDir / "metadata");
    // Charts this command wrote before and no longer makes are removed, so a renamed song leaves nothing behind.
    for (const auto& entry : fs::directory_iterator(assetDir / "metadata")) fs::remove(entry.path());

    struct Built {
        songs::Song song;
        std::string resource;
        charttool::Check check;
        charttool::Figures figures;
    };
    std::vector<Built> built;
    // Failures are collected here instead of ending the loop, so one run reports the problems of
    // every song. A song that does not compile or has a chart fault is skipped at once; one that
    // breaks a rule goes on to the remaining rules.
    bool ok = true;
    for (const fs::path& f : files) {
        std::string text;
        ReadFile(f.string(), text);
        songs::SongRead s = songs::CompileSong(text, charttool::kSizeNode / charttool::kOriginalSpeed);
        if (!s.Ok()) {
            std::cerr << f.string() << ": " << s.error << "\n";
            ok = false;
            continue;
        }
        Built b;
        b.song = std::move(s.song);
        b.resource = Base64Encode(ChartToJson(b.song.chart).dump() + "\n");
        b.check = charttool::CheckChart(b.resource);
        if (!b.check.Ok()) {
            std::cerr << f.string() << ": " << b.check.problem.reason << "\n";
            ok = false;
            continue;
        }
        for (const std::string& w : b.check.warnings) std::cerr << f.string() << ": warning: " << w << "\n";
        for (const std::string& rule : SongRules(f.string(), b.song, false)) {
            std::cerr << f.string() << ": " << rule << "\n";
            ok = false;
        }
        charttool::MeasureText(b.resource, b.figures);
        for (const std::string& rule : charttool::BrokenRules(b.figures)) {
            std::cerr << f.string() << ": " << rule << "\n";
            ok = false;
        }
        if (b.song.price < 100 && b.figures.difficulty >= charttool::kMiddleBelow) {
            std::cerr << f.string() << ": priced " << b.song.price << " for the Hot page, but a hard song (difficulty "
                      << b.figures.difficulty << ")\n";
            ok = false;
        }
        built.push_back(std::move(b));
    }
    // One failed song stops the build before ids are given out, since a missing song would shift
    // the id of each one after it.
    if (!ok) return 1;
    // The catalogue runs easy to hard; files of equal difficulty keep their file order.
    std::stable_sort(built.begin(), built.end(),
                     [](const Built& x, const Built& y) { return x.figures.difficulty < y.figures.difficulty; });
    // Each "was" may be claimed by one song only, or two songs would follow the same stored
    // progress. Zero marks a new level and may appear any number of times.
    std::vector<int> seenWas;
    for (const Built& b : built) {
        if (b.song.was == 0) continue;
        if (b.song.was < 0 || std::count(seenWas.begin(), seenWas.end(), b.song.was))
            return std::fprintf(stderr, "keyfall-chart: %s: \"was\" %d is not a distinct earlier id\n",
                                b.song.name.c_str(), b.song.was), 1;
        seenWas.push_back(b.song.was);
    }

    // Stored progress follows a level's index, so the order may only change together with the catalogue's order
    // number and each level's "was" (its id in the catalogue being replaced).
    std::string before;
    // Each song's ids in every order before kCatalogueOrder (by its place in `built`), carried from the catalogue
    // being replaced, so a store kept in any earlier order finds its songs.
    std::vector<std::vector<int32_t>> history(built.size());
    // Without a catalogue that can be read there is nothing to carry over: the move checks are
    // skipped and each history stays empty.
    if (ReadFile((assetDir / "catalogue.json").string(), before)) {
        CatalogueRead old = CatalogueReader::Read(before);
        if (old.Ok()) {
            for (size_t p = 0; p < built.size(); ++p) {
                const std::vector<InfoDataLevel>& levels = old.catalogue.levels;
                for (size_t i = 0; i < levels.size(); ++i) {
                    // A song is recognised by name and singer together. A change to either makes
                    // it a new song here, with no earlier ids.
                    if (levels[i].nameLevel != built[p].song.name || levels[i].singer != built[p].song.singer) continue;
                    std::vector<int32_t> ids = i < old.catalogue.ids.size() ? old.catalogue.ids[i] : std::vector<int32_t>{};
                    // Entry k of `ids` is the song's id in order k + 1, with 0 where it had none.
                    // Going from order 2 to 3, a song with id 7 and "was" 4 and no stored ids gets
                    // {4}, then {4, 7}. From order 1 it gets {7}, and the last resize pads it to
                    // {7, 0} for the order that was skipped. When the order number is unchanged
                    // the stored ids are taken over as they are.
                    if (old.catalogue.order < kCatalogueOrder) {
                        // Orders before the old one: its ids, or only its "was" for the order right before it.
                        if (ids.empty() && old.catalogue.order >= 2) {
                            ids.assign(static_cast<size_t>(old.catalogue.order - 2), 0);
                            ids.push_back(old.catalogue.was[i]);
                        }
                        ids.resize(static_cast<size_t>(old.catalogue.order - 1), 0);
                        ids.push_back(levels[i].idLevel);
                        ids.resize(static_cast<size_t>(kCatalogueOrder - 1), 0);
                    }
                    history[p] = std::move(ids);
                }
            }
            // A song's id and its "was" in the catalogue being replaced (0, 0 when it is new).
            auto oldIds = [&old](const songs::Song& song) {
                const std::vector<InfoDataLevel>& levels = old.catalogue.levels;
                for (size_t i = 0; i < levels.size(); ++i)
                    if (levels[i].nameLevel == song.name && levels[i].singer == song.singer)
                        return std::pair<int32_t, int32_t>{levels[i].idLevel,
                                                            i < old.catalogue.was.size() ? old.catalogue.was[i] : 0};
                return std::pair<int32_t, int32_t>{0, 0};
            };
            // Compares each song's declared "was" with what the old catalogue says, and stops at
            // the first mismatch before a chart is written. In this loop `was` is the song's id in
            // the old catalogue, and `song.was` is what its file declares.
            for (size_t p = 0; p < built.size(); ++p) {
                const songs::Song& song = built[p].song;
                const auto [was, wasBefore] = oldIds(song);
                bool moved = was != song.was;   // a raised order: "was" is the id in the catalogue being replaced
                // Within one order the rule depends on whether it has shipped. Before that a song
                // may change its place but must keep the "was" it already had; afterwards its
                // place itself must stay, so a song with id 5 has to come out at p = 4. A song
                // that is not in the old catalogue passes both ways.
                if (old.catalogue.order == kCatalogueOrder)
                    moved = kCatalogueOrderShipped ? was != 0 && was != static_cast<int32_t>(p + 1)
                                                   : was != 0 && wasBefore != song.was;
                if (moved)
                    return std::fprintf(stderr,
                                        "keyfall-chart: %s would move from id %d to %zu: stored progress is kept by "
                                        "position, so raise the catalogue order and give each song its \"was\"\n",
                                        song.name.c_str(), was, p + 1), 1;
            }
        }
    }

    Json levels = Json::array();
    int id = 0;
    for (const Built& b : built) {
        const songs::Song& song = b.song;
        // `id` still counts from 0 on this line, so it is the song's place in `built` and finds
        // its history; after the increment it is the id that players' progress follows.
        const std::vector<int32_t>& ids = history[static_cast<size_t>(id)];
        ++id;
        std::ofstream out(assetDir / ChartReader::ResourcePath(song.singer, song.name), std::ios::binary);
        out << b.resource;
        // The rank written is the new id, so it follows the difficulty order and not the rank in
        // the song file.
        Json level = {{"id", id}, {"name", song.name}, {"singer", song.singer}, {"status", song.status},
                      {"rank", id}, {"price", song.price}};
        // "was" and "ids" are left out when they hold nothing but zeros, so a new level carries
        // neither key.
        if (song.was > 0) level["was"] = song.was;
        if (std::any_of(ids.begin(), ids.end(), [](int32_t v) { return v > 0; })) level["ids"] = ids;
        levels.push_back(std::move(level));
        const charttool::Figures& f = b.figures;
        std::printf("%2d %-30s %-10s %4d tiles %3.0f s  tempo %3.0f/%3.0f  difficulty %4.1f %-8s empty %2.0f %%  new %3.0f %%\n",
                    id, song.name.c_str(), song.singer.c_str(), b.check.tiles, f.seconds, f.playedBpm, f.markedBpm,
                    f.difficulty, charttool::BandName(f.difficulty), f.EmptyRowShare() * 100,
                    (1 - f.repeatedShare) * 100);
    }
    // One level per line keeps the catalogue readable and its diffs small. "Order" 2 is the catalogue sorted by
    // difficulty, 3 sorted by the busiest passages; each level's "was" is its id in the catalogue before and "ids"
    // its id in every order before, so stored progress of any earlier order follows its song.
    std::string catalogue = "{\"Order\": " + std::to_string(kCatalogueOrder) + ", \"Level\": [\n";
    for (size_t i = 0; i < levels.size(); ++i) catalogue += "  " + levels[i].dump() + (i + 1 < levels.size() ? ",\n" : "\n");
    catalogue += "]}\n";
    // The finished text has to pass the catalogue reader before it replaces the old file.
    if (!CatalogueReader::Read(catalogue).Ok()) return std::fprintf(stderr, "keyfall-chart: catalogue came out broken\n"), 1;
    return WriteOut((assetDir / "catalogue.json").string(), catalogue) ? 0 : 1;
}

#ifdef KF_CHART_RENDER
// Renders one level or the whole catalogue and prints a row of measures for each. A level that
// cannot be rendered gets its error as its row, and the rest still run.
int Render(const Args& a) {
    if (a.files.size() != 1) return std::fprintf(stderr, "%s", kUsage), 2;
    const fs::path assets = a.Get("--assets", KF_ASSETS_DIR);
    std::vector<int> levels;
    if (a.files[0] == "all") {
        std::string text;
        if (!ReadFile((assets / "catalogue.json").string(), text)) return std::fprintf(stderr, "keyfall-chart: no catalogue in %s\n", assets.c_str()), 1;
        CatalogueRead read = CatalogueReader::Read(text);
        if (!read.Ok()) return std::fprintf(stderr, "keyfall-chart: %s\n", read.error.c_str()), 1;
        // The list holds indexes from 0, while the command line and the table use ids from 1:
        // "render 1" renders index 0, and the rows print level + 1.
        for (size_t i = 0; i < read.catalogue.levels.size(); ++i) levels.push_back(static_cast<int>(i));
    } else {
        int id = 0;
        if (!ToInt(a.files[0], id) || id < 1) return std::fprintf(stderr, "keyfall-chart: render takes a level id (1, 2, ...) or all\n"), 2;
        levels.push_back(id - 1);
    }
    std::printf("%-5s %6s %8s %8s %7s %6s %6s %9s %9s %8s %8s %8s\n", "level", "length", "peak", "true pk", "clipped",
                "voices", "stolen", "loudness", "loud 3 s", "GR quiet", "GR most", "effects over the mix");
    bool ok = true;
    for (int level : levels) {
        render::Options o;
        o.assets = assets;
        o.level = level;
        const render::Result r = render::RenderLevel(o);
        if (!r.Ok()) {
            std::printf("%5d %s\n", level + 1, r.error.c_str());
            ok = false;
            continue;
        }
        const render::Figures f = render::Measure(r, assets);
        std::printf("%5d %5.0fs %5.1fdBFS %5.1fdBTP %7d %6d %6llu %5.1fLUFS %5.1fLUFS %6.2fdB %6.2fdB %+6.1fdB %s\n", level + 1,
                    r.seconds, f.peakDb, f.truePeakDb, f.clipped, f.mostVoices, static_cast<unsigned long long>(f.stolen),
                    f.loudness, f.loudest3s, f.quietReductionDb, f.mostReductionDb, f.effectMarginDb,
                    f.quietestEffect.c_str());
        std::fflush(stdout);
        // A level passes with no clipped sample, no stolen voice and a true peak of at most -1.0
        // dB. One that misses any of these makes the exit code 1 after the whole table is printed.
        ok = ok && f.clipped == 0 && f.stolen == 0 && f.truePeakDb <= -1.0;
        // -o takes effect only when a single level is rendered; with more in the list it is
        // ignored. The WAV is written even if the measures above failed, so the fault can be
        // listened to.
        if (levels.size() == 1 && !a.Get("-o").empty() && !render::WriteWav(a.Get("-o"), r.stream)) {
            std::fprintf(stderr, "keyfall-chart: cannot write %s\n", a.Get("-o").c_str());
            return 1;
        }
    }
    return ok ? 0 : 1;
}
#endif

}  // namespace

// Runs in two steps: the command word picks the options ParseArgs accepts, then the parsed
// arguments go to the command, whose return value is the exit code. An option that belongs to
// another command is refused as unknown.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const std::string cmd = argv[1];
    Args a;
    if (cmd == "encode" || cmd == "decode" || cmd == "song") a = ParseArgs(argc, argv, 2, {"-o"}, {});
    else if (cmd == "validate") a = ParseArgs(argc, argv, 2, {"--size-node"}, {});
    else if (cmd == "layout") a = ParseArgs(argc, argv, 2, {"--size-node", "--score-step", "--seed", "--prev-lane"}, {});
    else if (cmd == "import") a = ParseArgs(argc, argv, 2, {"-o", "--tile-ticks", "--channel"}, {"--encode"});
    else if (cmd == "songs") a = ParseArgs(argc, argv, 2, {}, {});
    else if (cmd == "render") a = ParseArgs(argc, argv, 2, {"-o", "--assets"}, {});
    else {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (!a.error.empty()) {
        std::fprintf(stderr, "keyfall-chart: %s\n%s", a.error.c_str(), kUsage);
        return 2;
    }
    if (cmd == "encode") return Encode(a);
    if (cmd == "decode") return Decode(a);
    if (cmd == "validate") return Validate(a);
    if (cmd == "layout") return Layout(a);
    if (cmd == "import") return Import(a);
    if (cmd == "song") return SongOne(a);
    // The command is known in every build, so without the mixer it gets this message and not the
    // usage text.
    if (cmd == "render") {
#ifdef KF_CHART_RENDER
        return Render(a);
#else
        std::fprintf(stderr, "keyfall-chart: render needs the SDL backend's mixer; this build has none\n");
        return 2;
#endif
    }
    // Only "songs" is left here, as an unknown command has already returned above. A new command
    // needs a line in both chains, or it would end up in this call.
    return Songs(a);
}
