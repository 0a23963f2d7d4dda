// The Base64 decoder reads whole groups through a table and falls back to one character at a time; this holds it to
// a plain character-by-character decoder of the same rules: the same bytes, the same refusals, the same reasons.
#include <gtest/gtest.h>

#include <random>

#include "platform/Base64.h"

namespace kf {
namespace {

// The rules one character at a time: whitespace skipped, '=' only as the third or fourth character of a group and
// at most two, nothing after it, no lone final character, no set bits left over in a short final group.
std::optional<std::string> Reference(std::string_view text, std::string* error) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned acc = 0;
    int bits = 0, digits = 0, padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            if (digits % 4 < 2 || ++padding > 2) return *error = "misplaced '=' at character " + std::to_string(i), std::nullopt;
            continue;
        }
        if (padding > 0) return *error = "data after padding at character " + std::to_string(i), std::nullopt;
        const size_t v = alphabet.find(c);
        if (v == std::string_view::npos) return *error = "invalid character at " + std::to_string(i), std::nullopt;
        acc = acc << 6 | static_cast<unsigned>(v);
        bits += 6;
        ++digits;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 0xff);
        }
    }
    if ((digits + padding) % 4 != 0 && padding > 0) return *error = "padding does not complete the last group", std::nullopt;
    if (digits % 4 == 1) return *error = "truncated input: a lone final character", std::nullopt;
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return *error = "non-zero bits in the final group", std::nullopt;
    return out;
}

void ExpectSameDecode(std::string_view text) {
    std::string wantError, gotError;
    const auto want = Reference(text, &wantError);
    const auto got = Base64Decode(text, &gotError);
    ASSERT_EQ(got.has_value(), want.has_value()) << "\"" << text << "\": " << gotError << " / " << wantError;
    if (want) EXPECT_EQ(*got, *want) << text;
    else EXPECT_EQ(gotError, wantError) << text;
}

TEST(Base64Decode, GroupsBrokenAnywhereByWhitespacePaddingOrBadCharacters) {
    // Each text has whole groups around the spot where the fast path must hand over to the careful one and back.
    const char* const cases[] = {
        "TWFuTWFu", "TWFu TWFu", "TWF uTWFu", "T\nWFuTWFu", "TWFuTWF\r\nu", "TWFuTW==", "TWFuTWE=", "TWFuTW=", "TWFuTW=A",
        "TWFu=TWFu", "TWFuT===", "TWFuTW= =", "TWFuTW==TWFu", "TWFuTWFuT", "TWFuTWFuTW", "TWFuTWFuTWF", "TWFuTWFh*",
        "TWFu-WFu", "TWFuTWF\xC3\xA9", "TWFuTWFuTR==", "TWFuTWFuTWG=", "    ", "====", "TWFu\tTWFu\tTWFu\t", "TQ==TWFu",
        "TWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFuTWFu\nTWFuTWFu",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        ExpectSameDecode(c);
    }
    std::string nul = "TWFu";
    nul += '\0';
    nul += "TWFu";
    ExpectSameDecode(nul);
}

TEST(Base64Decode, MutatedChartTextDecodesAlike) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 37 % 256);
    const std::string encoded = Base64Encode(bytes);
    std::string wrapped;   // as a mail program would wrap it
    for (size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
    const std::string seeds[] = {encoded, wrapped, Base64Encode("{\"tickPerTile\":480}"), "Zg==", "Zm8="};
    const std::string noise = "AZaz09+/= \t\r\n=*-_.\xC3\x80";
    std::mt19937 rng(7);
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string s = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < edits && !s.empty(); ++k) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = noise[rng() % noise.size()]; break;
                case 1: s.insert(at, 1, noise[rng() % noise.size()]); break;
                case 2: s.erase(at, 1 + rng() % 3); break;
                default: s.resize(at); break;
            }
        }
        SCOPED_TRACE(i);
        ExpectSameDecode(s);
        refused += !Base64Decode(s).has_value();
        if (HasFailure()) break;
    }
    // Both answers must come up often, or the comparison says little.
    EXPECT_GT(refused, 400);
    EXPECT_LT(refused, 3600);
}

}  // namespace
}  // namespace kf
