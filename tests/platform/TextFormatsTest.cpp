// Base64 decoding and rich-text parsing, as tables of inputs and what they must give.
#include <gtest/gtest.h>

#include "platform/Base64.h"
#include "platform/RichText.h"

namespace kf {
namespace {

// Both parsers are pure functions from a string to a value, so the tests are mostly tables walked
// by a loop, with the input printed on failure. Base64Decode gives an optional and fills an error
// text when it refuses. ParseRichText never refuses in these cases: it gives a list of runs, and a
// tag it cannot use stays in them as text.
struct B64Case {
    const char* in;
    bool ok;
    const char* out;
};

TEST(Base64, DecodesStandardAndRejectsMalformed) {
    // Two characters carry 12 bits for one byte, and the 4 left over must be zero. In "Zg" the g
    // is 32, binary 100000, so the byte is "f"; in "Zh" the h is 33, binary 100001, and the last
    // bit belongs to nothing.
    const B64Case cases[] = {
        {"", true, ""},
        {"Zg==", true, "f"},
        {"Zm8=", true, "fo"},
        {"Zm9v", true, "foo"},
        {"Zm9vYmFy", true, "foobar"},
        {"Zm9v\nYmFy\r\n", true, "foobar"},     // line breaks between groups
        {"eyJhIjoxfQ==", true, "{\"a\":1}"},
        {"Zm8", true, "fo"},                     // unpadded final group
        {"Zg", true, "f"},
        {"Z", false, ""},                        // a lone character cannot be a byte
        {"Zm9v!", false, ""},                    // not in the alphabet
        {"Zm-v", false, ""},                     // URL-safe alphabet is not standard
        {"Zg=a", false, ""},                     // data after padding
        {"=Zg=", false, ""},
        {"Zg===", false, ""},
        {"Zh==", false, ""},                     // non-zero leftover bits
        {"Zm9vYg=", false, ""},                  // padding short of the group
    };
    for (const auto& c : cases) {
        std::string error;
        auto got = Base64Decode(c.in, &error);
        EXPECT_EQ(got.has_value(), c.ok) << "input \"" << c.in << "\": " << error;
        // The check of got keeps a wrongly refused input from reading an empty optional; the
        // expectation above has already reported it.
        if (c.ok && got) {
            EXPECT_EQ(*got, c.out) << c.in;
        }
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.in;
        }
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Lengths 256 down to 250 leave remainders of 1, 0 and 2 when divided by 3, so each form of
    // the final group is met.
    for (size_t n = 0; n < 7; ++n) {
        const std::string part = all.substr(0, all.size() - n);
        EXPECT_EQ(Base64Decode(Base64Encode(part)).value_or("?"), part);
    }
}

struct RichCase {
    const char* in;
    const char* plain;
    size_t runs;
};

TEST(RichText, TagsBecomeRunsAndUnknownTagsStayText) {
    // PlainText writes a sprite as its number in brackets. Neighbouring text in one style is a
    // single run, while a line break is a run of its own, so "two\nlines" gives 3. A refused
    // opening tag stays as text, but its closing tag still disappears.
    const RichCase cases[] = {
        {"plain", "plain", 1},
        {"<sprite=3>", "[3]", 1},
        {"<sprite=1><sprite=0><sprite=10>", "[1][0][10]", 3},
        {"Bestscore: 120", "Bestscore: 120", 1},
        {"<color=red>Hot</color> song", "Hot song", 2},
        {"<color=#ffcc00>gold</color>", "gold", 1},
        {"<size=40>big</size>small", "bigsmall", 2},
        {"<b>bold</b>", "bold", 1},
        {"a < b", "a < b", 1},                        // a lone '<' is text
        {"<unknown>x", "<unknown>x", 1},
        {"<sprite=x>", "<sprite=x>", 1},              // malformed sprite number stays text
        {"<color=notacolour>x</color>", "<color=notacolour>x", 1},
        {"two\nlines", "two\nlines", 3},
        {"</color>stray close", "stray close", 1},
        {"<sprite=2", "<sprite=2", 1},                // unclosed tag
    };
    for (const auto& c : cases) {
        const auto runs = ParseRichText(c.in);
        EXPECT_EQ(PlainText(runs), c.plain) << c.in;
        EXPECT_EQ(runs.size(), c.runs) << c.in;
    }
}

TEST(RichText, StylesNestAndApplyToSprites) {
    const auto runs = ParseRichText("<color=#ff0000>a<size=50%><color=blue>b</color><sprite=4></size></color>c");
    // The four runs are "a", "b", the sprite and "c". Closing the blue returns to the red around
    // it, and closing everything leaves the last run with no colour and a scale of 1.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].color, Color::Hex(0xff0000));
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_EQ(runs[1].color, Color::Hex(0x0000ff));
    EXPECT_FLOAT_EQ(runs[1].sizeScale, 0.5f);
    EXPECT_EQ(runs[2].kind, RichRun::Kind::Sprite);
    EXPECT_EQ(runs[2].sprite, 4);
    EXPECT_EQ(runs[2].color, Color::Hex(0xff0000)) << "the inner colour closed before the sprite";
    EXPECT_FLOAT_EQ(runs[2].sizeScale, 0.5f);
    EXPECT_FALSE(runs[3].color.has_value());
    EXPECT_FLOAT_EQ(runs[3].sizeScale, 1.f);
    const auto abs = ParseRichText("<size=48>x</size>");
    ASSERT_EQ(abs.size(), 1u);
    // A size without a percent sign is absolute and goes to sizeUnits; with one it goes to
    // sizeScale, as the 50% above does.
    EXPECT_EQ(abs[0].sizeUnits, 48.f);
}

TEST(RichText, NumbersOutOfRangeKeepTheirTagAsText) {
    // Text from the catalogue or a download can hold any number; none may turn into an integer out of range.
    const char* kept[] = {
        "<sprite=1e30>",          "<sprite=2147483648>", "<sprite=1234567890123456789012345678901234567890>",
        "<sprite=inf>",           "<sprite=nan>",        "<sprite=65536>",
        "<sprite=-1>",            "<sprite=2.5>",        "<size=1e30>x",
        "<size=inf>x",            "<size=nan>x",         "<size=1234567890123456789012345678901234567890>x",
        "<size=2049>x",           "<size=1e30%>x",       "<size=1001%>x",
        "<size=-4>x",
    };
    for (const char* text : kept) {
        const auto runs = ParseRichText(text);
        // The refused tag and the x after it make one run, so the text equals the input exactly.
        ASSERT_EQ(runs.size(), 1u) << text;
        EXPECT_EQ(runs[0].kind, RichRun::Kind::Text) << text;
        EXPECT_EQ(runs[0].text, text);
        EXPECT_FALSE(runs[0].sizeUnits.has_value()) << text;
        EXPECT_FLOAT_EQ(runs[0].sizeScale, 1.f) << text;
    }
    // The largest numbers still understood.
    const auto sprite = ParseRichText("<sprite=65535>");
    ASSERT_EQ(sprite.size(), 1u);
    EXPECT_EQ(sprite[0].sprite, 65535);
    const auto units = ParseRichText("<size=2048>x");
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].sizeUnits, 2048.f);
    const auto percent = ParseRichText("<size=1000%>x");
    ASSERT_EQ(percent.size(), 1u);
    EXPECT_FLOAT_EQ(percent[0].sizeScale, 10.f);
}

}  // namespace
}  // namespace kf
