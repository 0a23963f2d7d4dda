// Base64 encoder and strict decoder; the decoder reads through one table, whole groups at a time.
#include "platform/Base64.h"

#include <array>

namespace kf {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's meaning for the decoder: its digit value (0 to 63), or one of the markers below.
constexpr unsigned char kSpace = 64, kPad = 65, kInvalid = 255;
// Built at compile time. The markers 64, 65 and 255 all have bit 6 set and digits never do, which
// lets the decoder test four characters with one comparison.
constexpr std::array<unsigned char, 256> MakeTable() {
    std::array<unsigned char, 256> t{};
    for (auto& v : t) v = kInvalid;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    for (char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kSpace;
    t['='] = kPad;
    return t;
}
constexpr auto kTable = MakeTable();

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}
}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes reserve 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes remain; the missing ones count as zero bits and '=' fills the group. "M"
    // (77) gives digits 19 and 16, so "TQ==", and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text, std::string* error) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // Room for every whole group plus three bytes. The up to three characters beyond those groups
    // add at most two bytes, so the writes through o need no bounds check; the surplus is cut off
    // at the end.
    std::string out(n / 4 * 3 + 3, '\0');
    char* o = out.data();
    unsigned acc = 0;
    int bits = 0, digits = 0, padding = 0;
    size_t i = 0;
    while (i < n) {
        // Whole groups of four digits are nearly all of a chart: decoded four characters at a time. Anything else
        // (whitespace, padding, a bad character) goes through the character-by-character rules below.
        if (bits == 0 && padding == 0) {
            // Entered only on a group boundary, so after a line break between groups the fast path
            // resumes. A break inside a group leaves the rest of that group to the slow path.
            while (i + 4 <= n) {
                const unsigned a = kTable[s[i]], b = kTable[s[i + 1]], c = kTable[s[i + 2]], d = kTable[s[i + 3]];
                if ((a | b | c | d) >= 64) break;
                const unsigned v = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<char>(v >> 16);
                o[1] = static_cast<char>(v >> 8 & 0xff);
                o[2] = static_cast<char>(v & 0xff);
                o += 3;
                i += 4;
                digits += 4;
                acc = v;
            }
            if (i >= n) break;
        }
        const unsigned char c = s[i];
        const unsigned v = kTable[c];
        if (v == kSpace) { ++i; continue; }
        if (v == kPad) {
            ++padding;
            // '=' may only follow two or three digits of a group, and at most two are accepted in
            // the whole text.
            if (digits % 4 < 2 || padding > 2) {
                Fail(error, "misplaced '=' at character " + std::to_string(i));
                return std::nullopt;
            }
            ++i;
            continue;
        }
        // Once a '=' is seen, only whitespace and further padding may follow.
        if (padding > 0) {
            Fail(error, "data after padding at character " + std::to_string(i));
            return std::nullopt;
        }
        if (v >= 64) {
            Fail(error, "invalid character at " + std::to_string(i));
            return std::nullopt;
        }
        acc = (acc << 6) | v;
        bits += 6;
        ++digits;
        // For "TQ" acc becomes 19 * 64 + 16 = 1232 with 12 bits pending; shifting by the 4 left
        // over yields 77, "M".
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<char>((acc >> bits) & 0xff);
        }
        ++i;
    }
    // Padding may be left out altogether, but not in part: "TQ" and "TQ==" both decode, "TQ="
    // fails.
    if ((digits + padding) % 4 != 0 && padding > 0) {
        Fail(error, "padding does not complete the last group");
        return std::nullopt;
    }
    // A single digit carries 6 bits, too few for a byte.
    if (digits % 4 == 1) {
        Fail(error, "truncated input: a lone final character");
        return std::nullopt;
    }
    // Leftover bits of a short final group must be zero in canonical Base64.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        // "TR" would also yield "M", but its last four bits are 0001, so it is refused and each
        // byte string has one accepted digit sequence.
        Fail(error, "non-zero bits in the final group");
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

}  // namespace kf
