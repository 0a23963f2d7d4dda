// libFuzzer target for the sprite sheets' JSON frame lists: any text gives a sheet or a reason, never an exception;
// a sheet's frames have no negative position or size and its scale is above 0.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "platform/Sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (kf::Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto sheet = kf::SpriteLibrary::Parse(text, "fuzz", &error);
    if (!sheet) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (!(sheet->pixelsPerUnit > 0)) __builtin_trap();
    for (size_t i = 0; i < sheet->frames.size(); ++i) {
        const auto& f = sheet->frames[i];
        if (f.x < 0 || f.y < 0 || f.w < 0 || f.h < 0) __builtin_trap();
        const kf::Sprite s{&*sheet, static_cast<int>(i)};
        (void)s.Size();
        if (s.Name().empty()) __builtin_trap();
        if (sheet->IndexOf(f.name) < 0) __builtin_trap();
    }
    return 0;
}
