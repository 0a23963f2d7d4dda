// Reading the promotion's content text: the split at underscores, the package check and the display name's cleaning.
#include "ads/PromoContent.h"

#include <cstdint>

namespace kf {

namespace {

// One UTF-8 sequence at `i`: its code point and length, or length 0 when it is not well-formed (overlong forms,
// surrogates and values past U+10FFFF included).
struct Decoded {
    uint32_t cp = 0;
    size_t length = 0;
};

Decoded DecodeAt(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) { n = 2; cp = b0 & 0x1Fu; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; cp = b0 & 0x0Fu; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; cp = b0 & 0x07u; min = 0x10000; }
    else return {};
    if (i + n > s.size()) return {};
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, n};
}

// Characters that would move, hide or reorder what the player reads: C0 and C1 controls, DEL, zero-width and
// direction marks, line and paragraph separators, bidirectional embeddings and isolates, the byte-order mark.
bool IsControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

std::string_view DropTrailingLineBreak(std::string_view s) {
    if (s.ends_with("\r\n")) s.remove_suffix(2);
    else if (s.ends_with('\n') || s.ends_with('\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool PromoContent::IsStorePackage(std::string_view id) {
    if (id.empty() || id.front() == '.' || id.back() == '.') return false;
    char previous = 0;
    for (char c : id) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.') return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

std::string PromoContent::DisplayName(std::string_view field) {
    std::string out;
    size_t kept = 0;
    for (size_t i = 0; i < field.size() && kept < kNameLength;) {
        const Decoded d = DecodeAt(field, i);
        if (d.length == 0) {
            ++i;   // a byte that starts no well-formed character is dropped on its own
            continue;
        }
        if (!IsControl(d.cp)) {
            out.append(field.substr(i, d.length));
            ++kept;
        }
        i += d.length;
    }
    return out;
}

std::optional<PromoContent> PromoContent::Parse(std::string_view text, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<PromoContent> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const size_t first = text.find('_');
    if (first == std::string_view::npos) return fail("no underscore between the name and the package");
    const size_t second = text.find('_', first + 1);
    const std::string_view field1 =
        text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    const std::string_view package = DropTrailingLineBreak(field1);
    if (!IsStorePackage(package)) return fail("the package is not a store package name (letters, digits and dots)");
    return PromoContent{DisplayName(text.substr(0, first)), std::string(package)};
}

}  // namespace kf
