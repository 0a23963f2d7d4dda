// libFuzzer target for the promotion's content text: any text gives a checked package and a clean name, or nothing;
// whatever it gives makes a store link the URL opener accepts, and never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ads/PromoContent.h"
#include "platform/AppServices.h"

namespace {

// Well-formed UTF-8 of at most `limit` characters, none of them a control, direction or zero-width character.
bool CleanName(std::string_view s, size_t limit) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++count) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? b : b & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3Fu);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
            (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF)
            return false;
        i += n;
    }
    return count <= limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string name = kf::PromoContent::DisplayName(text);
    if (!CleanName(name, kf::PromoContent::kNameLength)) __builtin_trap();
    if (kf::PromoContent::DisplayName(name) != name) __builtin_trap();

    std::string why;
    const auto parsed = kf::PromoContent::Parse(text, &why);
    if (text.find('_') == std::string_view::npos && parsed) __builtin_trap();
    if (!parsed) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (!kf::PromoContent::IsStorePackage(parsed->package)) __builtin_trap();
    if (parsed->package.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.") != std::string::npos)
        __builtin_trap();
    if (parsed->name != kf::PromoContent::DisplayName(text.substr(0, text.find('_')))) __builtin_trap();
    if (!kf::AppServices::IsAllowedUrl("market://details?id=" + parsed->package)) __builtin_trap();
    return 0;
}
