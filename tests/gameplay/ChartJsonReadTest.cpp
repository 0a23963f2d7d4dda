// The chart's JSON is read in one pass without a document tree; these tests hold it to the same answers as parsing
// the text into a nlohmann-json document and checking that (ChartReader::FromJson): the same fault, reason, entry
// and chart, for odd inputs chosen by hand, for thousands of seeded mutations of the fixture charts and for every
// shipped chart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "gameplay/ChartReader.h"
#include "platform/Base64.h"

namespace kf {
namespace {

// The way charts were read before the one-pass reader: the whole document parsed, then checked.
ChartParse ThroughDocument(std::string_view text) {
    ChartParse p;
    // UTF-8 is checked before parsing, so a stray byte is reported as NotUtf8. The JSON parser
    // rejects such bytes inside strings too, but its failure would come out as NotJson below.
    if (!IsValidUtf8(text)) {
        p.problem = {ChartFault::NotUtf8, "the decoded bytes are not UTF-8", -1};
        return p;
    }
    // The null argument is the parser's unused callback. With exceptions off, bad syntax comes
    // back as a discarded value, which must be tested before the document is used.
    const Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        p.problem = {ChartFault::NotJson, "the decoded text is not a JSON document", -1};
        return p;
    }
    // Syntax is settled by now, so the remaining faults, about shape and values, come from
    // FromJson, and its entry number is passed on unchanged.
    return ChartReader::FromJson(doc);
}

// The checks are EXPECTs, so one odd text reports each way the two reads differ. The charts are
// compared after a fault as well: whatever a failed read leaves in its chart must also match.
void ExpectSameRead(std::string_view text) {
    const ChartParse want = ThroughDocument(text);
    const ChartParse got = ChartReader::FromJsonText(text);
    EXPECT_EQ(got.problem.fault, want.problem.fault) << ChartFaultName(got.problem.fault) << " / " << ChartFaultName(want.problem.fault);
    EXPECT_EQ(got.problem.reason, want.problem.reason);
    EXPECT_EQ(got.problem.entry, want.problem.entry);
    EXPECT_TRUE(got.chart == want.chart) << "the charts differ";
}

// Binary mode hands over the bytes unchanged, line endings included. A file that cannot be opened
// gives an empty string rather than an error.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A chart of one good entry, with members spliced in at the front of the document, of the entry and of its note.
std::string Chart(std::string_view top, std::string_view entry = "", std::string_view note = "") {
    // Each argument is empty or ends with its own comma, because a member always follows it. A
    // spliced name that is repeated further on loses to the good value: a top of
    // "tickPerTile":"x", is followed by "tickPerTile":480, and 480 counts.
    std::string s = "{";
    s += top;
    s += "\"tickPerTile\":480,\"tiles\":[{";
    s += entry;
    s += "\"start\":0,\"duration\":480,\"notes\":[{";
    s += note;
    // The text ends in ]}]}, closing the notes, the entry, the tiles and the document. Several
    // cases find that tail and replace it to add members after the good ones.
    s += "\"id\":60,\"appear\":0}]}]}";
    return s;
}

// `text` with its first `from` replaced by `to`.
std::string With(std::string text, std::string_view from, std::string_view to) {
    // The piece looked for must occur in the text: find would otherwise return npos and replace
    // would throw std::out_of_range.
    return text.replace(text.find(from), from.size(), to);
}

TEST(ChartJsonRead, OddInputsGiveTheDocumentParsersAnswer) {
    struct Case {
        const char* what;
        // A std::string keeps its length, so the cases with a NUL in them reach the readers whole.
        std::string text;
        ChartFault fault;
    };
    // With 100000 open brackets, a reader that called itself once per level could run out of
    // stack. The cases use it both balanced, which is accepted, and left open, which is not.
    const std::string deep(100000, '[');
    // Three rules run through the cases. The last of a repeated name counts, so "tiles":[7] is
    // forgiven once a good "tiles" follows. A tick fault outranks bad entries even when written
    // after them, as in the last case with -5. Numbers must fit a double even in members whose
    // value is not otherwise checked: 300 nines pass, while 310 exceed the largest double, about
    // 1.8e308.
    const Case cases[] = {
        {"a plain chart", Chart(""), ChartFault::None},
        {"a repeated name keeps its last value", Chart("\"tickPerTile\":\"x\","), ChartFault::None},
        {"the last tickPerTile counts", "{\"tickPerTile\":480,\"tiles\":[{\"start\":0,\"duration\":480,\"notes\":[{\"id\":1,"
                                        "\"appear\":0}]}],\"tickPerTile\":0}", ChartFault::TickPerTileNotPositive},
        {"a bad first tiles replaced by a good one", "{\"tiles\":[7],\"tickPerTile\":480,\"tiles\":[{\"start\":0,"
                                                      "\"duration\":480,\"notes\":[{\"id\":1,\"appear\":0}]}]}", ChartFault::None},
        {"a good tiles replaced by a bad one", With(Chart(""), "]}]}", "]}],\"tiles\":{}}"), ChartFault::BadShape},
        {"repeated notes: the last one is empty", With(Chart(""), "]}]}", "],\"notes\":[]}]}"), ChartFault::NoNotes},
        {"a wrong start then a good one", Chart("", "\"start\":\"x\","), ChartFault::None},
        {"a wrong value after the good one", With(Chart(""), ",\"notes\"", ",\"start\":1.5,\"notes\""),
         ChartFault::BadShape},
        {"names written with escapes", "{\"tick\\u0050erTile\":480,\"ti\\u006ces\":[{\"st\\u0061rt\":0,\"duration\":480,"
                                       "\"notes\":[{\"\\u0069d\":60,\"appear\":0}]}]}", ChartFault::None},
        {"an author with escapes and a surrogate pair", Chart("\"author\":\"\\u00e9\\n\\ud83c\\udfb9\\/\","), ChartFault::None},
        {"an author with a lone high surrogate", Chart("\"author\":\"\\ud83c\","), ChartFault::NotJson},
        {"an author with a lone low surrogate", Chart("\"author\":\"\\udfb9\","), ChartFault::NotJson},
        {"an author that is a number", Chart("\"author\":5,"), ChartFault::None},
        {"a tab inside a string", Chart("\"author\":\"a\tb\","), ChartFault::NotJson},
        {"an unknown escape", Chart("\"author\":\"\\x\","), ChartFault::NotJson},
        {"a byte order mark", "\xEF\xBB\xBF" + Chart(""), ChartFault::None},
        {"a byte order mark after a space", " \xEF\xBB\xBF" + Chart(""), ChartFault::NotJson},
        {"a NUL ends the text", Chart("") + std::string(1, '\0') + "anything", ChartFault::None},
        {"a NUL inside the document", Chart("").insert(1, 1, '\0'), ChartFault::NotJson},
        {"text after the document", Chart("") + " x", ChartFault::NotJson},
        {"a trailing comma", With(Chart(""), "]}]}", "]}],}"), ChartFault::NotJson},
        {"an empty text", "", ChartFault::NotJson},
        {"only spaces", " \r\n\t", ChartFault::NotJson},
        {"a document that is an array", "[1,2]", ChartFault::BadShape},
        {"a document that is a number", "480", ChartFault::BadShape},
        {"deep nesting in an unknown member", Chart("\"x\":" + deep + std::string(deep.size(), ']') + ","),
         ChartFault::None},
        {"deep nesting left open", Chart("\"x\":" + deep + ","), ChartFault::NotJson},
        {"minus zero", With(Chart(""), "\"appear\":0", "\"appear\":-0"), ChartFault::None},
        {"the smallest 32-bit integer", Chart("", "\"start\":-2147483648,"), ChartFault::None},
        {"the largest 32-bit integer", Chart("", "\"duration\":2147483647,"), ChartFault::None},
        {"just past the largest", With(Chart(""), "\"start\":0", "\"start\":2147483648"), ChartFault::BadShape},
        {"just past the smallest", With(Chart(""), "\"start\":0", "\"start\":-2147483649"), ChartFault::BadShape},
        {"an integer written as a real", With(Chart(""), "\"start\":0", "\"start\":0.0"), ChartFault::BadShape},
        {"an exponent", With(Chart(""), "\"start\":0", "\"start\":1e2"), ChartFault::BadShape},
        {"a huge integer is still a number", Chart("\"bpm\":" + std::string(300, '9') + ","), ChartFault::None},
        {"a number too large for a double", Chart("\"bpm\":1e309,"), ChartFault::NotJson},
        {"an integer too large for a double", Chart("\"bpm\":" + std::string(310, '9') + ","), ChartFault::NotJson},
        {"just below the largest double", Chart("\"bpm\":1.7976931348623157e308,"), ChartFault::None},
        {"just above it", Chart("\"bpm\":1.7976931348623159e308,"), ChartFault::NotJson},
        {"a tiny number rounds to zero", Chart("\"bpm\":1e-400,"), ChartFault::None},
        {"a leading zero", Chart("\"bpm\":01,"), ChartFault::NotJson},
        {"a bare minus", Chart("\"bpm\":-,"), ChartFault::NotJson},
        {"a point with no digits after it", Chart("\"bpm\":1.,"), ChartFault::NotJson},
        {"a misspelt literal", Chart("\"bpm\":nul,"), ChartFault::NotJson},
        {"an entry that is not an object", "{\"tickPerTile\":480,\"tiles\":[{\"start\":0,\"duration\":480,\"notes\":[]},"
                                           "null,{\"start\":0}]}", ChartFault::BadShape},
        {"a note that is not an object", With(Chart(""), "[{\"id\"", "[[],{\"id\""), ChartFault::BadShape},
        {"the first bad entry is named, not the first written", "{\"tiles\":[{\"start\":0,\"duration\":1,\"notes\":[]},"
                                                                "{\"duration\":\"x\"}],\"tickPerTile\":-5}",
         ChartFault::TickPerTileNotPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameRead(c.text);
        // Agreement alone would pass if both ways were wrong alike, so the expected fault is also
        // pinned by hand.
        EXPECT_EQ(ChartReader::FromJsonText(c.text).problem.fault, c.fault)
            << ChartReader::FromJsonText(c.text).problem.reason;
    }
}

// Mutations in the spirit of a fuzzer, aimed at what the reader decides: names, numbers, strings, structure.
std::string Mutate(std::string s, std::mt19937& rng) {
    static const char* const kTokens[] = {
        "{", "}", "[", "]", ":", ",", "\"", "\\", " ", "\n", "\"tickPerTile\"", "\"tiles\"", "\"start\"", "\"duration\"",
        "\"notes\"", "\"id\"", "\"appear\"", "\"author\"", "\"bpm\"", "\"tiles\":[],", "\"notes\":[],", "\"start\":\"x\",",
        "\"tickPerTile\":0,", "\"id\":1,", "\\u0069", "\\ud83d\\ude00", "\\udc00", "-0", "-", "01", "1.0", "1e2", "1e999",
        "2147483647", "2147483648", "-2147483649", "99999999999999999999", "true", "nul", "\xEF\xBB\xBF", "\xC3\xA9",
        "\xC3", "{}", "[]", "[1,]"};
    // Gives an index from 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    auto pick = [&rng](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    const int edits = 1 + static_cast<int>(pick(3));
    for (int k = 0; k < edits; ++k) {
        // The position is drawn afresh for each edit, since earlier ones change the length. It may
        // equal the size, which inserts at the very end.
        const size_t at = pick(s.size() + 1);
        switch (pick(5)) {
            case 0:
                // Writes a printable ASCII character, 0x20 to 0x7E. Landing on one byte of a
                // longer UTF-8 sequence, it leaves the text invalid.
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(0x20 + pick(95));
                break;
            case 1:
                // Removes up to six bytes; erase stops at the end of the text by itself.
                if (!s.empty()) s.erase(pick(s.size()), 1 + pick(6));
                break;
            case 2:
                // The piece of up to 40 bytes is a separate copy, so inserting it into the string
                // it came from is sound.
                if (!s.empty()) s.insert(at, s.substr(pick(s.size()), 1 + pick(40)));
                break;
            case 3: s.insert(at, kTokens[pick(std::size(kTokens))]); break;
            default: {
                // A member repeated at the front of an object.
                const size_t brace = s.find('{', at);
                static const char* const kMembers[] = {"\"start\":\"x\",", "\"start\":5,", "\"notes\":[{\"id\":1}],",
                                                       "\"tiles\":7,", "\"tickPerTile\":-1,", "\"author\":\"a\",", "\"id\":null,"};
                // The member goes in front, so a later one of the same name still wins and many of
                // these texts stay readable. In an empty object its comma is left trailing, which
                // is a syntax error. With no brace from the position onwards, this edit changes
                // nothing.
                if (brace != std::string::npos) s.insert(brace + 1, kMembers[pick(std::size(kMembers))]);
            }
        }
    }
    return s;
}

TEST(ChartJsonRead, MutatedFixtureChartsReadAlikeBothWays) {
    std::vector<std::string> seeds;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KF_TEST_FIXTURES) / "charts"))
        if (e.path().extension() == ".json" && e.path().filename() != "catalogue.json") seeds.push_back(Slurp(e.path()));
    // This must stop the test rather than only record a failure: with no seeds the remainder below
    // would divide by zero.
    ASSERT_GE(seeds.size(), 5u);
    std::mt19937 rng(20261224);
    int accepted = 0, shapeFaults = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = Mutate(seeds[rng() % seeds.size()], rng);
        // The text itself is in the trace because the number alone does not identify it:
        // directory_iterator promises no order for the seeds.
        SCOPED_TRACE("mutation " + std::to_string(i) + ": " + text);
        ExpectSameRead(text);
        // Either reader would do for the count, as the line above has just compared their faults.
        const ChartFault f = ChartReader::FromJsonText(text).problem.fault;
        accepted += f == ChartFault::None;
        shapeFaults += f == ChartFault::BadShape;
        // Stops at the first text that reads differently, instead of printing thousands of traces.
        if (HasFailure()) break;
    }
    // The mutations must reach past the syntax into the checks, or the comparison says little.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(shapeFaults, 100);
}

TEST(ChartJsonRead, ShippedChartsReadAlikeBothWays) {
    int charts = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(KF_ASSETS_DIR) / "metadata")) {
        SCOPED_TRACE(e.path().filename().string());
        // Shipped charts are stored as Base64, unlike the plain JSON fixtures, and both readers
        // take the decoded text.
        const auto json = Base64Decode(Slurp(e.path()));
        ASSERT_TRUE(json);
        ExpectSameRead(*json);
        // Two matching refusals would satisfy the comparison, so each shipped chart must also be
        // accepted.
        EXPECT_TRUE(ChartReader::FromJsonText(*json).Ok());
        ++charts;
    }
    // An empty folder would otherwise pass without comparing anything.
    EXPECT_GT(charts, 0);
}

}  // namespace
}  // namespace kf
