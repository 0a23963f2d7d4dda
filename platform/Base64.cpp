// Base64 encoder and strict decoder.
#include "platform/Base64.h"

#include <array>

namespace kf {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> MakeTable() {
    std::array<int, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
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
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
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
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0, digits = 0, padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            if (digits % 4 < 2 || padding > 2) {
                Fail(error, "misplaced '=' at character " + std::to_string(i));
                return std::nullopt;
            }
            continue;
        }
        if (padding > 0) {
            Fail(error, "data after padding at character " + std::to_string(i));
            return std::nullopt;
        }
        const int v = kTable[static_cast<unsigned char>(c)];
        if (v < 0) {
            Fail(error, "invalid character at " + std::to_string(i));
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        ++digits;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    if ((digits + padding) % 4 != 0 && padding > 0) {
        Fail(error, "padding does not complete the last group");
        return std::nullopt;
    }
    if (digits % 4 == 1) {
        Fail(error, "truncated input: a lone final character");
        return std::nullopt;
    }
    // Leftover bits of a short final group must be zero in canonical Base64.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        Fail(error, "non-zero bits in the final group");
        return std::nullopt;
    }
    return out;
}

}  // namespace kf
