// libFuzzer target for the product settings file: any text gives the built-in settings or settings whose addresses
// have the shapes the game relies on, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Log.h"
#include "platform/ProductSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kf::Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kf::ProductSettings s = kf::ProductSettings::Parse(text, "fuzz");
    if (s == kf::ProductSettings{}) return 0;
    if (!s.urlPolicy.starts_with("https://")) __builtin_trap();
    if (!s.urlAds.starts_with("https://") || !s.urlAds.ends_with("/")) __builtin_trap();
    if (!s.urlPackAgeDefault.starts_with("market://details?id=")) __builtin_trap();
    return 0;
}
